/*
 * Builds an SQLite database of invented pharmacies, products, markup rules and suppliers' price
 * lists. readProducts picks the products, which the caller hands to generate in its options;
 * generate replaces the file, has createSchema make the tables and then inserts the rows in one
 * transaction. Rows refer to each other by the text that id() makes, and the items collected while
 * products are written are what the price lines are drawn from later. All random choices come from
 * one generator seeded with the day, so adding, dropping or moving a draw changes the data after
 * it. Failures come back as false with a text in *error.
 */
#include "AccountingDemo.h"

#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>

namespace tovirel::accounting {
namespace {

// One statement per entry, because Qt's SQLite driver runs a single statement per exec(). Most
// inserts in generate name no columns, so column order and count here must match them: 17 values
// for SC3414, 10 for SC18017, 14 for dt13066.
const char *const kSchema[] = {
    // Pharmacies: code, pricing variant, automatic markup, region.
    "create table SC31 (ID char(9), CODE char(3), SP17793 numeric, SP18312 numeric, "
    "SP17076 char(9))",
    // Nomenclature: products and, below them, their elements.
    "create table SC3414 (ID char(9), ParentID char(9), CODE char(8), DESCR varchar(150), "
    "SP16764 char(6), SP15074 char(9), SP3417 char(6), SP18001 char(9), SP18060 numeric, "
    "SP18285 numeric, SP18286 numeric, SP18287 numeric, SP18288 numeric, SP18289 numeric, "
    "SP18290 numeric, SP18291 numeric, SP18384 numeric)",
    "create table SC18017 (ID char(9), SP18004 numeric, SP18005 numeric, SP18006 numeric, "
    "SP18007 numeric, SP18008 numeric, SP18009 numeric, SP18010 numeric, SP18011 numeric, "
    "SP18012 numeric)",
    "create table SC15194 (SP15188 char(9), SP15190 numeric, SP15191 numeric, SP16775 numeric)",
    "create table SC18317 (SP18313 numeric, SP18314 numeric, SP18315 numeric)",
    "create table SC15076 (ID char(9), SP17799 numeric, SP17800 numeric)",
    "create table _1SCONST (ID integer, VALUE varchar(255))",
    // Price lists: headers, lines, the suppliers' items, the journal.
    "create table dh13066 (IDDOC char(9), sp13054 char(9))",
    "create table dt13066 (IDDOC char(9), sp13056 char(9), sp13058 numeric, sp13059 numeric, "
    "sp13060 numeric, sp13061 numeric, sp13062 numeric, sp18085 numeric, sp18133 numeric, "
    "sp18132 numeric, sp18143 numeric, sp18332 numeric, sp18353 numeric, sp14119 timestamp)",
    "create table sc11859 (ID char(9), IsMark integer, ParentExt char(9), sp11860 varchar(100), "
    "sp13043 varchar(100), sp11861 char(9))",
    "create table _1Sjourn (IDDOC char(9), IDDocDef integer, Date_Time_IDDoc char(23), "
    "Closed integer)",
};

// A small deterministic generator: the same day gives the same file.
class Rng {
public:
    // The + 1 keeps a seed of 0 from giving state 0, which the shifts and xors in next() could not
    // leave.
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Only the shifted and xored state is kept; the product is just the returned value. Unsigned
    // arithmetic makes the overflow well defined.
    quint64 next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    // Gives 0 to n - 1. n must be positive, as 0 would divide by zero.
    int below(int n) { return int(next() % quint64(n)); }
    // Takes one draw in steps of a millionth: chance(0.3) is true when the remainder is below
    // 300,000.
    bool chance(double p) { return double(next() % 1000000) < p * 1000000; }

private:
    quint64 m_state;
};

// Pads with blanks on the left to six characters: id("A", 7) is "    A7" and id("", 1) is "
// 1". Longer text is not cut. References are compared as text, so a literal that should match must
// have the same width.
QString id(const char *prefix, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n).rightJustified(6, QLatin1Char(' '));
}

// Values are bound by position, so their order and number must match the question marks. prepare()
// drops the previous statement, which lets generate use one query object throughout.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error) {
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = sql + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    return true;
}

// placeholders(3) gives "?,?,?".
QString placeholders(int n) {
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// Backslash t and backslash n become tab and newline, and any other escaped character stands for
// itself, so a doubled backslash gives one. A lone backslash at the end of the field is kept.
QString unescape(const QString &field) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
            const QChar c = field[++i];
            out += c == QLatin1Char('t') ? QChar(u'\t') : c == QLatin1Char('n') ? QChar(u'\n') : c;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A supplier's position gives its id: index 0 is S1 and index 4 is S5.
const std::array<const char *, 5> kSuppliers = {"Протек", "Катрен", "Пульс", "СИА Интернейшнл",
                                                "Фармкомплект"};
// generate draws from this array with below(10) and from the next with below(8). Those bounds are
// written out there and must change with the array sizes.
const std::array<const char *, 10> kMakers = {
    "Фармстандарт", "Озон", "Биохимик", "Татхимфармпрепараты", "Обновление",
    "Вертекс",      "Акрихин", "Гедеон Рихтер", "КРКА", "Тева"};
const std::array<const char *, 8> kDosages = {"таб. 500мг №10", "таб. 200мг №20", "капс. №30",
                                              "р-р 10мл",       "таб. п/о №50",   "мазь 30г",
                                              "сироп 100мл",    "пор. №10"};

} // namespace

// Needs a database without these tables, since create table fails on one that exists. It stops at
// the first failure and opens no transaction of its own, so tables made before that stay unless
// the caller rolls back.
bool createSchema(QSqlDatabase db, QString *error) {
    QSqlQuery q(db);
    for (const char *statement : kSchema) {
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Appends to *products without clearing it. With a limit of 500 and enough distinct codes it adds
// between 500 and 1,000 products, depending on how far the two selections overlap.
bool readProducts(const QString &productsTsv, int limit, QList<Product> *products,
                  QString *error) {
    QFile f(productsTsv);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(productsTsv, f.errorString());
        return false;
    }
    QList<Product> all;
    while (!f.atEnd()) {
        // Split first and unescape afterwards, so an escaped tab inside a name does not separate
        // fields. Trimming takes off the line end; lines with fewer than two fields are passed
        // over.
        const QStringList fields = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() >= 2)
            all.append({unescape(fields[0]), unescape(fields[1])});
    }
    // The first products of the file and the first by name, where the
    // catalog opens: a demo finds offers wherever it starts.
    QList<Product> byName = all;
    // Names that differ only in case compare equal, and the stable sort leaves them in file order,
    // so the same file gives the same selection.
    std::stable_sort(byName.begin(), byName.end(), [](const Product &a, const Product &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // limit counts places in each list, not products added. With limit 2 and a file of B, C, A the
    // first pass takes B and C; the second looks at A and B and adds only A, giving three.
    QSet<QString> taken;
    for (const QList<Product> *list : {&all, &byName})
        for (qsizetype i = 0; i < list->size() && i < limit; ++i)
            if (!taken.contains((*list)[i].code)) {
                taken.insert((*list)[i].code);
                products->append((*list)[i]);
            }
    return true;
}

// The summary's price list and line counts are added to, so the caller should pass a fresh one.
// After a failure the file may remain with tables but no rows.
bool generate(const Options &o, Summary *summary, QString *error) {
    QFile::remove(o.file);
    // addDatabase replaces a connection of the same name, so each call uses a name of its own.
    const QString name = QStringLiteral("accounting-demo-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(o.file);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            // Run on the spot, the lambda lets any failed step return false and still reach
            // close() and removeDatabase() below.
            ok = [&] {
                if (!createSchema(db, error))
                    return false;
                // Without a transaction SQLite would commit each insert separately, which is very
                // slow for this many rows. When a step fails, closing the connection rolls back
                // what was inserted.
                db.transaction();
                QSqlQuery q(db);
                Rng rng(quint64(o.today.toJulianDay()));

                // Pharmacies: 1 sells at recommended prices where they exist.
                for (int n = 1; n <= 36; ++n)
                    if (!run(q, QStringLiteral("insert into SC31 values (?,?,?,?,?)"),
                             {id("A", n), QString::number(n).rightJustified(3, QLatin1Char(' ')),
                              n == 1 ? 1 : n % 9, n == 1 || n % 4 == 0 ? 1 : 0,
                              QStringLiteral("    R1")},
                             error))
                        return false;
                // Each group gets nine markups, for variants 0 to 8: group 1 has 22 to 30 and
                // group 3 has 30 to 38.
                for (int g = 1; g <= 3; ++g) {
                    QVariantList row{id("", g)};
                    for (int v = 0; v <= 8; ++v)
                        row << 18 + 4 * g + v;
                    if (!run(q, QStringLiteral("insert into SC18017 values (%1)").arg(placeholders(10)),
                             row, error))
                        return false;
                }
                // The first element of a row is its SQL and the rest are the values to bind. The
                // region text must equal, blanks included, the one written to SC31 above.
                const QList<QVariantList> fixed = {
                    {QStringLiteral("insert into SC15194 values (?,?,?,?)"), "    R1", 0, 50, 32},
                    {QStringLiteral("insert into SC15194 values (?,?,?,?)"), "    R1", 50, 500, 28},
                    {QStringLiteral("insert into SC15194 values (?,?,?,?)"), "    R1", 500, 100000,
                     20},
                    {QStringLiteral("insert into SC18317 values (?,?,?)"), 1, 90, 15},
                    {QStringLiteral("insert into SC18317 values (?,?,?)"), 91, 180, 7},
                    {QStringLiteral("insert into SC15076 values (?,?,?)"), id("", 1), 0, 1000},
                    {QStringLiteral("insert into SC15076 values (?,?,?)"), id("", 2), 0, 5000},
                    {QStringLiteral("insert into _1SCONST values (?,?)"), 15025, "25"},
                };
                for (const QVariantList &row : fixed)
                    if (!run(q, row.front().toString(), row.mid(1), error))
                        return false;

                // Products, their elements and the suppliers' items for them.
                struct Item {
                    QString id;
                    double basePrice;
                    bool vat20;
                };
                QList<Item> items;
                // Counted over all products rather than per product, which keeps element and item
                // ids unique in the file.
                int elementNo = 0, itemNo = 0;
                for (qsizetype i = 0; i < o.products.size(); ++i) {
                    const Product &p = o.products[i];
                    const QString productId = id("P", int(i) + 1);
                    // From 20.00 to 3,019.99. Above 800 the product refers to price category 2,
                    // otherwise to category 1.
                    const double base = 20 + rng.below(300000) / 100.0;
                    const bool vital = rng.chance(0.3);
                    // About one product in five gets "   0", which is none of the group ids
                    // written above; the others get group 1, 2 or 3.
                    const QString group = rng.chance(0.2) ? QStringLiteral("   0") : id("", 1 + rng.below(3));
                    if (!run(q, QStringLiteral("insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,"
                                               "SP15074,SP3417,SP18001) values (?,?,?,?,?,?,?,?)"),
                             {productId, QStringLiteral("     0"), p.code, p.name,
                              rng.chance(0.1) ? QStringLiteral("     1") : QStringLiteral("     0"),
                              id("", base > 800 ? 2 : 1),
                              vital ? QStringLiteral("   2N1") : QStringLiteral("     0"), group},
                             error))
                        return false;
                    const int elements = 1 + rng.below(2);
                    for (int e = 0; e < elements; ++e) {
                        const QString elementId = id("E", ++elementNo);
                        QVariantList rec;
                        const bool hasRec = rng.chance(0.5);
                        // An element has either all nine prices or nine zeros. For a base of 100
                        // they run from 130 (v = 0) to 146 (v = 8), rounded to whole numbers.
                        for (int v = 0; v < 9; ++v)
                            rec << (hasRec ? QVariant(double(qRound(base * (1.3 + 0.02 * v)))) : QVariant(0));
                        QVariantList row{elementId, productId, QString(), p.name,
                                         QStringLiteral("     0"), QString(), QString(), QString()};
                        // Appends the nine values one by one, bringing the row to the 17 that the
                        // insert expects.
                        row += rec;
                        if (!run(q, QStringLiteral("insert into SC3414 values (%1)").arg(placeholders(17)),
                                 row, error))
                            return false;
                        for (std::size_t s = 0; s < kSuppliers.size(); ++s) {
                            if (!rng.chance(0.6))
                                continue;
                            const QString itemId = id("I", ++itemNo);
                            if (!run(q, QStringLiteral("insert into sc11859 values (?,?,?,?,?,?)"),
                                     {itemId, rng.chance(0.05) ? 1 : 0, elementId,
                                      QString::fromUtf8(kDosages[std::size_t(rng.below(8))]),
                                      QString::fromUtf8(kMakers[std::size_t(rng.below(10))]),
                                      id("S", int(s) + 1)},
                                     error))
                                return false;
                            // The item's price lies between 90% and 109% of the product's base.
                            // The VAT rate is settled here too, so an item has the same rate on
                            // each list.
                            items.append({itemId, base * (0.9 + rng.below(20) / 100.0), rng.chance(0.2)});
                        }
                    }
                }
                summary->products = int(o.products.size());

                // Price lists: every supplier on a few of the last ten days,
                // all of its items on each.
                int docNo = 0;
                for (std::size_t s = 0; s < kSuppliers.size(); ++s) {
                    const QString supplier = id("S", int(s) + 1);
                    // Goes from the oldest day to today, so a supplier's document numbers rise
                    // with the date. Day back == s is certain: S1 has a list today and S5 one four
                    // days ago. Other days have a 30% chance.
                    for (int back = 9; back >= 0; --back) {
                        if (back != int(s) && !rng.chance(0.3))
                            continue;
                        const QDate day = o.today.addDays(-back);
                        // Two lists on a supplier's latest day now and then.
                        const int lists = back == int(s) && s % 2 == 0 ? 2 : 1;
                        for (int l = 0; l < lists; ++l) {
                            // The number also ends the journal key: eight digits of date and
                            // fifteen of number fill its 23 characters, so sorting the keys as
                            // text sorts by day and then by number.
                            const QString doc = id("D", ++docNo);
                            // About one list in ten is left unposted, but not on the supplier's
                            // certain day.
                            const bool posted = !rng.chance(0.1) || back == int(s);
                            if (!run(q, QStringLiteral("insert into dh13066 values (?,?)"),
                                     {doc, supplier}, error) ||
                                !run(q, QStringLiteral("insert into _1Sjourn values (?,?,?,?)"),
                                     {doc, 13066,
                                      day.toString(QStringLiteral("yyyyMMdd")) +
                                          QStringLiteral("%1").arg(docNo, 15, 10, QLatin1Char('0')),
                                      posted ? 1 : 0},
                                     error))
                                return false;
                            ++summary->priceLists;
                            for (const Item &it : std::as_const(items)) {
                                if (!rng.chance(0.5))
                                    continue;
                                // Moves the item's price by -5% to +4% and rounds it to two
                                // decimals.
                                const double price4 = qRound(it.basePrice * (0.95 + rng.below(10) / 100.0) * 100) / 100.0;
                                const double vat = it.vat20 ? 20 : 10;
                                // Braced values are evaluated left to right, which fixes the order
                                // of the draws. For a price4 of 100 the prices before it are 97,
                                // 98 and 99, and the one after it is 90% of the price without VAT:
                                // 81.82 at 10%, 75.00 at 20%. The null QTime makes the expiry date
                                // midnight.
                                if (!run(q, QStringLiteral("insert into dt13066 values (%1)").arg(placeholders(14)),
                                         {doc, it.id, rng.chance(0.08) ? 0 : 1 + rng.below(300),
                                          qRound(price4 * 97) / 100.0, qRound(price4 * 98) / 100.0,
                                          qRound(price4 * 99) / 100.0, price4,
                                          qRound(price4 / (vat / 100 + 1) * 90) / 100.0, 0,
                                          1 + rng.below(5), rng.chance(0.15) ? 0 : 1,
                                          rng.chance(0.1) ? 1 : 0, vat,
                                          QDateTime(o.today.addDays(30 + rng.below(900)), QTime())
                                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                                         error))
                                    return false;
                                ++summary->lines;
                            }
                        }
                    }
                }
                // The comma expression stores the error text and yields false when the commit
                // fails.
                return db.commit() || (*error = db.lastError().text(), false);
            }();
        }
        db.close();
    }
    // Has to stay outside the block: Qt wants the handle and the queries on a connection destroyed
    // before the connection is removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace tovirel::accounting
