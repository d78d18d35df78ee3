// The rules behind the position information panel, the detailed
// information window and the other pharmacies' list, case by case, without
// a server (test_info checks them wired to the windows on the private
// MariaDB).
#include "logic/Address.h"
#include "logic/OtherPharmacies.h"
#include "logic/PositionInfo.h"
#include "logic/RegionalFormat.h"

#include <QDate>
#include <QTest>

using namespace tovirel::logic;

// Feeds literal inputs to the address, other-pharmacy, regional-format and position-info functions
// and compares the returned texts, colours and rows with fixed answers. The data-driven tests come
// in pairs: a _data slot declares typed columns and fills rows, and Qt Test then runs the slot of
// the same name once per row, where QFETCH reads the columns back by name. A column name or type
// changed in one half must be changed in the other. Expected storage texts come from two small
// builders, so the address cases and the panel case agree on one wording. This declaration lets
// the colour enum travel as a column value.
Q_DECLARE_METATYPE(tovirel::logic::PharmacyLook::Shade)

namespace {

// A fixed locale keeps the expected texts, such as "1234,5" and "05.03.2026", independent of the
// regional settings of the machine that runs the test.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
// Line feed first, then carriage return, the reverse of the usual Windows pair. The texts are
// compared exactly, so swapping the two characters would fail the cases that show both places.
const QString kTwoLines = QStringLiteral("\n\r");

// Four blanks separate the two halves. An empty place still leaves its heading, so cabinet("",
// "7") has five blanks in a row between "№" and "Полка".
QString cabinet(const QString &place, const QString &shelf) {
    return QStringLiteral("Шкаф № ") + place + QStringLiteral("    Полка № ") + shelf;
}
// The wording for the part after the semicolon; it differs from the cabinet text in the first word
// alone.
QString showcase(const QString &place, const QString &shelf) {
    return QStringLiteral("Витрина № ") + place + QStringLiteral("    Полка № ") + shelf;
}

// Finds a row by its label, so the balance and price checks do not depend on where the rows stand
// in the list. With a repeated label the first one counts.
QString valueOf(const QList<DetailRow> &rows, const QString &label) {
    for (const DetailRow &r : rows)
        if (r.label == label)
            return r.value;
    // A missing row gives a text that names the label. An empty string here could be mistaken for
    // a row whose value is empty.
    return QStringLiteral("<no row %1>").arg(label);
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new one has to be declared among the
// private slots; a slot ending in _data is taken as the row source of its namesake.
class TestPositionRules : public QObject {
    Q_OBJECT
private slots:
    // An address is "cabinet;showcase", and each half is "place-shelf". A half that is empty gives
    // no line at all.
    void storagePlace_data() {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("text");
        QTest::newRow("cabinet only") << "12-3;" << cabinet("12", "3");
        QTest::newRow("showcase only") << ";4-2" << showcase("4", "2");
        // "12-3;4-2" is cut at the semicolon into "12-3" and "4-2", then each half at its hyphen:
        // cabinet 12, shelf 3, and on the next line showcase 4, shelf 2.
        QTest::newRow("both: two lines")
            << "12-3;4-2" << cabinet("12", "3") + kTwoLines + showcase("4", "2");
        QTest::newRow("no separator: cabinet") << "12-3" << cabinet("12", "3");
        QTest::newRow("separator alone: empty") << ";" << QString();
        QTest::newRow("empty") << "" << QString();
        // Without a hyphen the whole half counts as the shelf, not the place: "7" gives an empty
        // cabinet number and shelf 7.
        QTest::newRow("no hyphen: empty place number") << "7;" << cabinet("", "7");
        QTest::newRow("blanks around parts ignored")
            << " 12-3 ; 4-2 " << cabinet("12", "3") + kTwoLines + showcase("4", "2");
        // What follows the first hyphen stays whole, so "1-2-3" is place 1 and shelf "2-3";
        // splitting at every hyphen would lose the 3.
        QTest::newRow("only the first hyphen splits") << "1-2-3" << cabinet("1", "2-3");
        QTest::newRow("a third part is not shown")
            << "1-1;2-2;3-3" << cabinet("1", "1") + kTwoLines + showcase("2", "2");
        // Blanks are dropped before the test for emptiness, so this gives the same result as ";"
        // and no headings without numbers.
        QTest::newRow("blank parts: empty") << " ; " << QString();
    }
    void storagePlace() {
        QFETCH(QString, addr);
        QFETCH(QString, text);
        QCOMPARE(addressText(addr), text);
    }

    // The prefix runs up to and including the first comma. The pattern is that prefix with its
    // special characters escaped and a "%" added, as SQL LIKE reads it.
    void namePrefixAndPattern_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("town, street") << "Самара, ул. Ленина 12"
                                      << "Самара,"
                                      << "Самара,%";
        QTest::newRow("two commas: the first") << "Тольятти, Мира, 5"
                                               << "Тольятти,"
                                               << "Тольятти,%";
        // No comma means an empty prefix, which leaves the bare "%" that matches any name.
        QTest::newRow("no comma: every name") << "Аптека на Ленина"
                                              << ""
                                              << "%";
        QTest::newRow("empty name") << ""
                                    << ""
                                    << "%";
        // A comma at position 0 still counts as found, so the prefix is "," and not empty; a test
        // for a position above 0 would fail here.
        QTest::newRow("comma first") << ", угол"
                                     << ","
                                     << ",%";
        // In the C++ literal "\\" is one backslash. The prefix keeps the name's characters as they
        // are, while the pattern reads 100\%\_здоровье\\,% once unescaped: a backslash goes before
        // "%", "_" and the backslash itself, and the last "%" alone remains a wildcard.
        QTest::newRow("wildcards stand for themselves") << "100%_здоровье\\, центр"
                                                        << "100%_здоровье\\,"
                                                        << "100\\%\\_здоровье\\\\,%";
    }
    void namePrefixAndPattern() {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, pattern);
        QCOMPARE(namePrefix(name), prefix);
        QCOMPARE(namePattern(name), pattern);
    }

    // The group is looked at first and gives green with bold; the own name's prefix comes second
    // and gives yellow without bold.
    void otherPharmacyColours_data() {
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("rowNearest");
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QString>("ownNearest");
        QTest::addColumn<PharmacyLook::Shade>("shade");
        QTest::addColumn<bool>("bold");
        const QString own = QStringLiteral("Самара, ул. Ленина 12");
        QTest::newRow("same group: green, bold")
            << "Сызрань, ул. Мира 1"
            << "север" << own << "север" << PharmacyLook::OwnGroupGreen << true;
        QTest::newRow("same group and prefix: green wins")
            << "Самара, ул. Мира 3"
            << "север" << own << "север" << PharmacyLook::OwnGroupGreen << true;
        QTest::newRow("prefix at the start: yellow")
            << "Самара, пр. Кирова 7"
            << "юг" << own << "север" << PharmacyLook::SharedPrefixYellow << false;
        // The own prefix "Самара," may stand anywhere in the row's name, so a check of the
        // beginning alone would miss this row.
        QTest::newRow("prefix in the middle: yellow")
            << "Аптека Самара, Кирова"
            << "" << own << "север" << PharmacyLook::SharedPrefixYellow << false;
        QTest::newRow("prefix compared with case")
            << "самара, Кирова"
            << "" << own << "север" << PharmacyLook::None << false;
        // The two groups are equal here, yet a one-character value does not count as a group.
        // Equality alone is therefore not enough for green.
        QTest::newRow("one-character group: not green")
            << "Сызрань, ул. Мира 1"
            << "1" << own << "1" << PharmacyLook::None << false;
        QTest::newRow("both without a group: not green")
            << "Сызрань, ул. Мира 1"
            << "" << own << "" << PharmacyLook::None << false;
        QTest::newRow("another group") << "Сызрань, ул. Мира 1"
                                       << "юг" << own << "север" << PharmacyLook::None << false;
        // The row's name even begins with the whole own name, but without a comma the prefix is
        // empty. Every string contains the empty string, so without a guard all rows would turn
        // yellow.
        QTest::newRow("own name without a comma: nothing yellow")
            << "Аптека на Ленина 2"
            << ""
            << "Аптека на Ленина"
            << "север" << PharmacyLook::None << false;
        QTest::newRow("missing from the pharmacy list")
            << ""
            << "" << own << "север" << PharmacyLook::None << false;
    }
    void otherPharmacyColours() {
        QFETCH(QString, rowName);
        QFETCH(QString, rowNearest);
        QFETCH(QString, ownName);
        QFETCH(QString, ownNearest);
        QFETCH(PharmacyLook::Shade, shade);
        QFETCH(bool, bold);
        // All four arguments are strings, so swapping the row's pair with the own pair would still
        // compile. The case with the prefix in the middle catches it: "Аптека Самара," does not
        // occur in the own name.
        const PharmacyLook look = anotherAptRowLook(rowName, rowNearest, ownName, ownNearest);
        QCOMPARE(look.shade, shade);
        QCOMPARE(look.bold, bold);
    }

    void regionalTextForms_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("fraction, Russian") << QVariant(1234.5) << kRussian << "1234,5";
        QTest::newRow("fraction, English") << QVariant(1234.5) << english << "1234.5";
        QTest::newRow("whole price: no decimals") << QVariant(55.0) << kRussian << "55";
        // QLocale groups thousands by default; the expected text has no separators, so grouping
        // must be off.
        QTest::newRow("no digit grouping") << QVariant(1234567.25) << kRussian << "1234567,25";
        // The sum is 0.30000000000000004 in binary; the text form has to round before it prints.
        QTest::newRow("binary noise rounded away") << QVariant(0.1 + 0.2) << kRussian << "0,3";
        QTest::newRow("integer") << QVariant(12345) << kRussian << "12345";
        QTest::newRow("negative integer") << QVariant(-1) << kRussian << "-1";
        // Day 5 and month 3 differ, so an exchanged order shows: day first in Russian, month first
        // in the English case below.
        QTest::newRow("date, Russian") << QVariant(QDate(2026, 3, 5)) << kRussian << "05.03.2026";
        QTest::newRow("date, English") << QVariant(QDate(2026, 3, 5)) << english << "3/5/26";
        QTest::newRow("text as it stands")
            << QVariant(QStringLiteral("1,5 мг")) << kRussian << "1,5 мг";
        // A null variant that still has a type. Converted to a number it would read as 0, so the
        // null check must come before the conversion to give an empty text and not "0".
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Double)) << kRussian << "";
    }
    void regionalTextForms() {
        QFETCH(QVariant, value);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(textForm(value, locale), text);
    }

    // The C locale, which carries no regional conventions, is replaced by Russian; a real locale
    // such as German passes through unchanged.
    void workstationFormat() {
        QCOMPARE(workstationLocale(QLocale::c()), kRussian);
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(workstationLocale(german), german);
    }

    // The panel shows what the row holds with its unit; the detailed window
    // says when there is nothing in stock.
    void panelAndDetailedRows_data() {
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("panelBalance");
        QTest::addColumn<QString>("panelPrice");
        QTest::addColumn<QString>("detailBalance");
        QTest::addColumn<QString>("detailPrice");
        const QVariant null(QMetaType(QMetaType::Int));
        QTest::newRow("batch in stock") << QVariant(3) << QVariant(55.0) << "3 шт."
                                        << "55 руб."
                                        << "3 шт."
                                        << "55 руб.";
        // The same row gives two texts: the panel prints the zero with its unit, the detailed
        // window replaces it with words. The price is not affected by the missing stock.
        QTest::newRow("balance 0") << QVariant(0) << QVariant(55.0) << "0 шт."
                                   << "55 руб."
                                   << "Нет в наличии"
                                   << "55 руб.";
        // A null value becomes an empty text but the unit is still added, hence the leading blank
        // in " шт." and " руб.". For the detailed window a null balance counts as 0.
        QTest::newRow("no batch") << null << QVariant(QMetaType(QMetaType::Double)) << " шт."
                                  << " руб."
                                  << "Нет в наличии"
                                  << " руб.";
        // A negative balance is shown as a number in both places, so the "Нет в наличии" check
        // must be for null or zero, not for "less than 1".
        QTest::newRow("negative balance") << QVariant(-2) << QVariant(1234.5) << "-2 шт."
                                          << "1234,5 руб."
                                          << "-2 шт."
                                          << "1234,5 руб.";
    }
    void panelAndDetailedRows() {
        QFETCH(QVariant, balance);
        QFETCH(QVariant, price);
        QFETCH(QString, panelBalance);
        QFETCH(QString, panelPrice);
        QFETCH(QString, detailBalance);
        QFETCH(QString, detailPrice);
        PositionRow row;
        row.balance = balance;
        row.price = price;
        const PanelTexts panel = panelTexts(row, kRussian);
        QCOMPARE(panel.balance, panelBalance);
        QCOMPARE(panel.price, panelPrice);
        const QList<DetailRow> rows = detailRows(row, kRussian);
        QCOMPARE(valueOf(rows, QStringLiteral("Остаток:")), detailBalance);
        QCOMPARE(valueOf(rows, QStringLiteral("Цена:")), detailPrice);
    }

    // Compares the whole list, so an added, dropped or moved row fails here even when the lookups
    // by label still pass.
    void detailedRowsTheirOrderAndTheOtherFields() {
        PositionRow row;
        row.balance = 2;
        row.price = 70.0;
        row.Manufacturer = QStringLiteral("Фармстандарт");
        // The address, the maker and the mnn have no row in the expected list; they are checked
        // through the panel texts below.
        row.adress = QStringLiteral("12-3;4-2");
        row.mnn = QStringLiteral("парацетамол");
        row.recipe = QStringLiteral("Без рецепта");
        row.category = QStringLiteral("Анальгетики");
        row.devide = QStringLiteral("Да");
        row.marketing = QStringLiteral("скидка 5%");
        row.promoAction = QStringLiteral("2+1");
        row.dosage = QStringLiteral("500 мг");
        row.expirationDate = QDate(2027, 1, 31);
        row.noncondition = QStringLiteral("мятая упаковка");
        const QList<DetailRow> expected = {
            {"Остаток:", "2 шт."},
            {"Цена:", "70 руб."},
            {"Рецептурный:", "Без рецепта"},
            {"Категория:", "Анальгетики"},
            {"Деление:", "Да"},
            {"Маркетинг:", "скидка 5%"},
            {"Акция:", "2+1"},
            {"Дозировка:", "500 мг"},
            {"Срок годности:", "31.01.2027"},
            {"Некондиция:", "мятая упаковка"},
        };
        QCOMPARE(detailRows(row, kRussian), expected);
        const PanelTexts panel = panelTexts(row, kRussian);
        QCOMPARE(panel.maker, QStringLiteral("Фармстандарт"));
        QCOMPARE(panel.address, cabinet("12", "3") + kTwoLines + showcase("4", "2"));
        QCOMPARE(panel.mnn, QStringLiteral("парацетамол"));
    }
};

// Runs without an application object. The cases pass their locales explicitly and need no event
// loop; a test that needs either an application or events would call for another main macro.
QTEST_APPLESS_MAIN(TestPositionRules)
#include "test_position_rules.moc"
