/*
 * Builds a made-up pharmacy chain and writes it as tab-separated table files plus an SQL script
 * that loads them. generate() works in one pass: it builds the INN list and the products in
 * memory, then writes the product, pharmacy, analog, stock and sales tables, and ends with the
 * script. Products are known by their index throughout, and every code in the tables is derived
 * from it, so rows of different tables match without look-ups. Each section draws from its own Rng
 * stream, while TableFile does the escaping, counting and saving. Stock must be written before
 * sales, because the batches recorded there are what the tills sell. Indexes 0 to 3 are
 * hand-written showcase products and are kept out of most random steps.
 */
#include "DemoChain.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tovirel::demochain {
namespace {

// SplitMix64: fully specified, so a seed gives the same chain with every
// compiler and library (the standard distributions are not portable).
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next() {
        // Unsigned 64-bit arithmetic wraps by definition, so the overflow in this sum and in the
        // products below is part of the algorithm.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Result lies in 0..n-1. For n of 1 or less it returns 0 without drawing, so the stream does
    // not advance; adding a second choice to a one-entry list therefore shifts every later draw of
    // that stream.
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); } // both inclusive
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
    // at least 0 and always below 1, so a scaled value such as unit() * 300 stays under 300.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses up one draw whatever p is. Behind a && or in a ?: the draw happens only when that
    // operand is evaluated, so reordering such conditions changes the data that follows.
    bool chance(double p) { return unit() < p; }
    template <typename T, size_t N> const T &pick(const std::array<T, N> &a) {
        return a[size_t(below(int(N)))];
    }
    // The vector must not be empty: below(0) gives 0 and v[0] would then be read out of bounds.
    // Callers test for empty first or pass a list known to hold at least one entry.
    template <typename T> const T &pick(const std::vector<T> &v) {
        return v[size_t(below(int(v.size())))];
    }

private:
    quint64 m_state;
};

// Separate streams per table, so that a change to one table's rules leaves
// the others as they were.
Rng stream(quint64 seed, quint64 salt) {
    // The salt is spread over all 64 bits before it meets the seed, so neighbouring salts 1, 2, 3
    // start from distant states. Two tables given the same salt would draw identical sequences.
    Rng r(seed ^ (salt * 0xD1B54A32D192ED03ull));
    r.next();
    return r;
}

using Str = const char *;

// ---------------------------------------------------------------- writing

// One table file in LOAD DATA's default text format.
class TableFile {
public:
    TableFile(const QString &dir, const QString &table, QStringList columns)
        : m_file(dir + QLatin1Char('/') + table + QStringLiteral(".tsv")), m_table(table),
          m_columns(std::move(columns)) {
        m_buf.reserve(1 << 20);
    }
    bool open(QString *error) {
        if (m_file.open(QIODevice::WriteOnly))
            return true;
        *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    // Escapes the characters that LOAD DATA would take as structure: the escape character itself,
    // the field separator and the line end. An empty value writes nothing between the tabs and so
    // loads as an empty string, which is different from null().
    TableFile &text(const QByteArray &v) {
        sep();
        for (char c : v) {
            switch (c) {
            case '\\':
                m_buf += "\\\\";
                break;
            case '\t':
                m_buf += "\\t";
                break;
            case '\n':
                m_buf += "\\n";
                break;
            default:
                m_buf += c;
            }
        }
        return *this;
    }
    TableFile &text(Str v) { return text(QByteArray(v)); }
    TableFile &text(const QString &v) { return text(v.toUtf8()); }
    // Written past the escaping in text(), because the bare two characters \N are the marker for
    // NULL. The same two characters passed to text() come out as \\N and load as ordinary text.
    TableFile &null() {
        sep();
        m_buf += "\\N";
        return *this;
    }
    TableFile &num(qint64 v) {
        sep();
        m_buf += QByteArray::number(v);
        return *this;
    }
    // Fixed notation with two decimals and a dot, independent of the locale: 45.5 is written as
    // 45.50.
    TableFile &money(double v) {
        sep();
        m_buf += QByteArray::number(v, 'f', 2);
        return *this;
    }
    TableFile &date(const QDate &d) {
        sep();
        m_buf += d.toString(Qt::ISODate).toLatin1();
        return *this;
    }
    // secondsOfDay counts from midnight and should be within 0..86399. For example 45296 gives
    // 45296 / 3600 = 12, 45296 / 60 % 60 = 34 and 45296 % 60 = 56, so " 12:34:56".
    TableFile &dateTime(const QDate &d, int secondsOfDay) {
        sep();
        m_buf += d.toString(Qt::ISODate).toLatin1();
        char t[32];
        std::snprintf(t, sizeof t, " %02d:%02d:%02d", secondsOfDay / 3600, secondsOfDay / 60 % 60,
                      secondsOfDay % 60);
        m_buf += t;
        return *this;
    }
    // Finishes the row and resets m_first so that the next field starts without a tab. The size is
    // tested only here, so a write to disk holds whole rows; the limit is 1048576 - 4096 = 1044480
    // bytes.
    void end() {
        m_buf += '\n';
        m_first = true;
        ++m_rows;
        if (m_buf.size() > (1 << 20) - 4096)
            flush();
    }
    // Writes what is left and then commits. QSaveFile keeps the data in a temporary file until
    // commit(), so after a failed write, or an early return that skips close(), a file already
    // present under the final name stays as it was.
    bool close(QString *error) {
        flush();
        if (m_ok && m_file.commit())
            return true;
        *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    // The table name fills both places marked %1. The file name is relative, which is why the
    // script has to be run from the output folder. The separators named here must agree with what
    // sep(), end() and text() write.
    QString loadStatement() const {
        return QStringLiteral("LOAD DATA LOCAL INFILE '%1.tsv' INTO TABLE `%1` CHARACTER SET "
                              "utf8mb4\n  FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES "
                              "TERMINATED BY '\\n'\n  (%2);\n")
            .arg(m_table, m_columns.join(QLatin1Char(',')));
    }
    TableCount count() const { return {m_table, m_rows}; }

private:
    void sep() {
        if (!m_first)
            m_buf += '\t';
        m_first = false;
    }
    // A short write is remembered in m_ok instead of being reported at once, so the row methods
    // can be chained without error checks; close() then refuses to commit.
    void flush() {
        if (m_file.write(m_buf) != m_buf.size())
            m_ok = false;
        m_buf.clear();
    }
    QSaveFile m_file;
    QString m_table;
    QStringList m_columns;
    QByteArray m_buf;
    bool m_first = true;
    bool m_ok = true;
    qint64 m_rows = 0;
};

// Pads with zeros on the left: 42 becomes 00000042. Longer numbers are not cut. With equal length,
// comparing codes as text gives the numeric order, which the sorting of the analog links relies
// on.
QByteArray code8(int n) {
    return QByteArray::number(n).rightJustified(8, '0');
}
QByteArray code5(int n) {
    return QByteArray::number(n).rightJustified(5, '0');
}

// ---------------------------------------------------------------- vocabulary

constexpr std::array<Str, 80> kRealInn = {
    "парацетамол",
    "ибупрофен",
    "ацетилсалициловая кислота",
    "амоксициллин",
    "амоксициллин+клавулановая кислота",
    "азитромицин",
    "кларитромицин",
    "ципрофлоксацин",
    "левофлоксацин",
    "цефтриаксон",
    "метронидазол",
    "флуконазол",
    "ацикловир",
    "омепразол",
    "пантопразол",
    "ранитидин",
    "фамотидин",
    "дротаверин",
    "метформин",
    "гликлазид",
    "аторвастатин",
    "розувастатин",
    "симвастатин",
    "эналаприл",
    "лизиноприл",
    "периндоприл",
    "лозартан",
    "валсартан",
    "амлодипин",
    "нифедипин",
    "бисопролол",
    "метопролол",
    "индапамид",
    "гидрохлоротиазид",
    "фуросемид",
    "спиронолактон",
    "варфарин",
    "клопидогрел",
    "диклофенак",
    "кеторолак",
    "нимесулид",
    "мелоксикам",
    "цетиризин",
    "лоратадин",
    "дезлоратадин",
    "хлоропирамин",
    "амброксол",
    "ацетилцистеин",
    "бромгексин",
    "ксилометазолин",
    "нафазолин",
    "оксиметазолин",
    "лоперамид",
    "панкреатин",
    "домперидон",
    "урсодезоксихолевая кислота",
    "метилпреднизолон",
    "преднизолон",
    "дексаметазон",
    "левотироксин натрия",
    "аскорбиновая кислота",
    "колекальциферол",
    "фолиевая кислота",
    "пирацетам",
    "глицин",
    "эсциталопрам",
    "сертралин",
    "карбамазепин",
    "габапентин",
    "инсулин гларгин",
    "гепарин натрия",
    "хлоргексидин",
    "повидон-йод",
    "тетрациклин",
    "нистатин",
    "мометазон",
    "будесонид",
    "сальбутамол",
    "силденафил",
    "тамсулозин",
};
// Syllables for invented INNs, used once the real ones run out: one head, one to three middles and
// one tail, as put together in makeInns().
constexpr std::array<Str, 18> kInnHead = {"ал", "бен", "кар", "дер", "ли", "мо", "но", "пра", "ре",
                                          "со", "тра", "фе",  "це",  "зо", "ми", "ва", "ге",  "ду"};
constexpr std::array<Str, 12> kInnMid = {"ло", "ри", "та", "ке", "ни", "за",
                                         "ме", "ду", "са", "ви", "ро", "ка"};
constexpr std::array<Str, 20> kInnTail = {"мицин",     "прил",   "олол",    "сартан",  "статин",
                                          "празол",    "тидин",  "профен",  "зепам",   "вир",
                                          "флоксацин", "дипин",  "глиптин", "триптан", "кортон",
                                          "ксацин",    "лукаст", "фибрат",  "тиазид",  "пиридон"};

// Parts of an invented brand: one head, none to two middles, one tail and now and then a suffix,
// as put together in brandName().
constexpr std::array<Str, 26> kBrandHead = {"Ам", "Бе", "Ва", "Ги", "До", "Ке", "Ли", "Ма", "Не",
                                            "Ор", "Па", "Ре", "Са", "Те", "Ур", "Фе", "Це", "Эр",
                                            "Юн", "Ал", "Ко", "Ни", "Ро", "Ви", "Зо", "Гла"};
constexpr std::array<Str, 15> kBrandMid = {"ра", "ли", "но", "ко", "ве", "зи", "ту", "ме",
                                           "ро", "фа", "ни", "са", "да", "го", "ле"};
constexpr std::array<Str, 15> kBrandTail = {"кс", "н",  "л",  "ин", "ол", "ан", "ек", "ит",
                                            "ум", "он", "ет", "ал", "ид", "оф", "ис"};
constexpr std::array<Str, 8> kBrandSuffix = {" Форте", " Ретард", " Лонг",     " Нео",
                                             " Плюс",  " Адванс", " Экспресс", " Лайт"};

// The dose and pack lists belong to the form, so a drawn name never pairs a syrup with a tablet
// count. Entries must fill the arrays from the front, because counting stops at the first nullptr.
struct Form {
    Str text;                // before the dose
    std::array<Str, 6> dose; // nullptr-terminated choices
    std::array<Str, 6> pack;
    // Whether a pack of this form may be split at all; the single product then gets its flag by a
    // further draw.
    bool divisible;
};
const std::array<Form, 18> kForms = {{
    {"таб.",
     {"5мг", "10мг", "20мг", "50мг", "100мг", "500мг"},
     {"№10", "№20", "№30", "№50", "№100", nullptr},
     true},
    {"таб. п/о",
     {"10мг", "40мг", "200мг", "250мг", "400мг", "850мг"},
     {"№10", "№20", "№28", "№30", "№60", nullptr},
     true},
    {"таб. п/о пролонг.",
     {"30мг", "60мг", "500мг", "1000мг", nullptr, nullptr},
     {"№30", "№60", nullptr, nullptr, nullptr, nullptr},
     false},
    {"таб. шип.",
     {"200мг", "500мг", "1г", nullptr, nullptr, nullptr},
     {"№10", "№20", nullptr, nullptr, nullptr, nullptr},
     false},
    {"таб. жев.",
     {"100мг", "250мг", "500мг", nullptr, nullptr, nullptr},
     {"№20", "№30", "№60", nullptr, nullptr, nullptr},
     false},
    {"капс.",
     {"20мг", "50мг", "150мг", "250мг", "300мг", nullptr},
     {"№7", "№14", "№20", "№28", "№30", nullptr},
     true},
    {"капс. кишечнораств.",
     {"10мг", "20мг", "40мг", nullptr, nullptr, nullptr},
     {"№14", "№28", nullptr, nullptr, nullptr, nullptr},
     false},
    {"р-р д/ин.",
     {"5мл", "2мл", "1мл", "10мл", nullptr, nullptr},
     {"№5", "№10", nullptr, nullptr, nullptr, nullptr},
     true},
    {"лиоф. д/р-ра д/ин.",
     {"500мг", "1г", nullptr, nullptr, nullptr, nullptr},
     {"фл. №1", "фл. №5", nullptr, nullptr, nullptr, nullptr},
     false},
    {"сироп",
     {"100мл", "150мл", "200мл", nullptr, nullptr, nullptr},
     {"фл.", nullptr, nullptr, nullptr, nullptr, nullptr},
     false},
    {"сусп. д/приема внутрь",
     {"100мг/5мл", "200мг/5мл", nullptr, nullptr, nullptr, nullptr},
     {"100мл фл.", "60мл фл.", nullptr, nullptr, nullptr, nullptr},
     false},
    {"мазь д/наруж. прим.",
     {"1%", "2%", "5%", "10%", nullptr, nullptr},
     {"15г туба", "30г туба", "50г туба", nullptr, nullptr, nullptr},
     false},
    {"гель д/наруж. прим.",
     {"1%", "2.5%", "5%", nullptr, nullptr, nullptr},
     {"30г туба", "50г туба", "100г туба", nullptr, nullptr, nullptr},
     false},
    {"крем д/наруж. прим.",
     {"0.05%", "0.1%", "1%", nullptr, nullptr, nullptr},
     {"15г туба", "30г туба", nullptr, nullptr, nullptr, nullptr},
     false},
    {"капли глазн.",
     {"0.1%", "0.25%", "0.5%", nullptr, nullptr, nullptr},
     {"5мл фл.-кап.", "10мл фл.-кап.", nullptr, nullptr, nullptr, nullptr},
     false},
    {"спрей наз.",
     {"0.05%", "0.1%", nullptr, nullptr, nullptr, nullptr},
     {"10мл", "15мл", "20мл", nullptr, nullptr, nullptr},
     false},
    {"пор. д/р-ра д/приема внутрь",
     {"3г", "5г", "500мг", nullptr, nullptr, nullptr},
     {"пак. №10", "пак. №20", nullptr, nullptr, nullptr, nullptr},
     true},
    {"супп. рект.",
     {"100мг", "250мг", "500мг", nullptr, nullptr, nullptr},
     {"№5", "№10", nullptr, nullptr, nullptr, nullptr},
     true},
}};

// Goods without an INN: {name with "{B}" for a brand, category}.
struct Goods {
    Str pattern;
    Str category;
};
constexpr std::array<Goods, 16> kGoods = {{
    {"Бинт марлевый стерильный 7м х 14см", "Медизделия"},
    {"Бинт эластичный {B} 1.5м", "Медизделия"},
    {"Шприц 3-х комп. 5мл №10", "Медизделия"},
    {"Пластырь бактерицидный {B} 1.9х7.2см №20", "Медизделия"},
    {"Маска медицинская трехслойная №50", "Медизделия"},
    {"Термометр электронный {B}", "Медизделия"},
    {"Перчатки смотровые нитриловые р.M №100", "Медизделия"},
    {"Салфетки спиртовые {B} №20", "Медизделия"},
    {"Тест для определения беременности {B} №1", "Медизделия"},
    {"{B} Витамины для взрослых таб. №60", "БАД"},
    {"{B} Омега-3 капс. 1000мг №30", "БАД"},
    {"{B} Магний, B6 таб. №50", "БАД"},
    {"{B} Кальций, Д3 таб. жев. №60", "БАД"},
    {"Крем для рук {B} 75мл", "Косметика"},
    {"Зубная паста {B} Сенситив 75мл", "Гигиена"},
    {"Шампунь детский {B} 200мл", "Гигиена"},
}};

// Product::maker is an index into this list. The showcase products take the entries with their own
// index, 0 to 3.
constexpr std::array<Str, 24> kMakers = {
    "Волжский фармзавод АО (Россия)", "Уралбиофарм ООО (Россия)",
    "Северфарм АО (Россия)",          "Медисинтез ООО (Россия)",
    "Самарамедпром АО (Россия)",      "Озерный химфармкомбинат АО (Россия)",
    "Фармакон-Юг ООО (Россия)",       "Новосибхимфарм АО (Россия)",
    "Биолек-Поволжье ООО (Россия)",   "Дальхимфарм Восток АО (Россия)",
    "Дунайфарм АД (Болгария)",        "Рейнхольд Фарма ГмбХ (Германия)",
    "Сандхейм АГ (Швейцария)",        "Кришна Лабс Лтд (Индия)",
    "Полфарм Краков СА (Польша)",     "Минскфармсинтез РУП (Беларусь)",
    "Балтфарма АО (Латвия)",          "Ляньшань Фармасьютикал Ко (Китай)",
    "Анатолия Илач АШ (Турция)",      "Моравия Фарма а.с. (Чехия)",
    "Дельта Медикал Лтд (Индия)",     "Эгерфарм Зрт (Венгрия)",
    "Тосканофарм СпА (Италия)",       "Лионель Лаборатуар (Франция)",
};
constexpr std::array<Str, 8> kMarketing = {
    "Выкладка у кассы",           "Рекомендовать при покупке от 500 руб.",
    "Приоритетный товар месяца",  "Мотивация: 5 руб. за упаковку",
    "Выкладка на полке в зоне А", "Предлагать как альтернативу импорту",
    "Товар партнера сети",        "Рекомендовать постоянным покупателям",
};
constexpr std::array<Str, 6> kPromo = {
    "Скидка 10% по карте",        "2 упаковки по цене 1",      "Подарок при покупке 2 упаковок",
    "Скидка 15% до конца месяца", "Третья упаковка в подарок", "Скидка 5% пенсионерам",
};
constexpr std::array<Str, 3> kNoncondition = {"Повреждена вторичная упаковка", "Мятая коробка",
                                              "Без инструкции"};

// ---------------------------------------------------------------- pharmacies

struct Pharmacy {
    int code;
    Str name;
    Str nearest;
    Str phonePrefix;
};
constexpr std::array<Pharmacy, kPharmacyCount> kPharmacies = {{
    {1, "Самара, ул. Ленина 12", "Самара-Центр", "+7 (846) 332-"},
    {2, "Самара, ул. Куйбышева 101", "Самара-Центр", "+7 (846) 333-"},
    {3, "Самара, ул. Молодогвардейская 84", "Самара-Центр", "+7 (846) 334-"},
    {4, "Самара, ул. Ленинградская 47", "Самара-Центр", "+7 (846) 332-"},
    {5, "Самара, пр. Кирова 210", "Самара-Север", "+7 (846) 995-"},
    {6, "Самара, ул. Ново-Вокзальная 155", "Самара-Север", "+7 (846) 951-"},
    {7, "Самара, Московское ш. 276", "Самара-Север", "+7 (846) 953-"},
    {8, "Самара, ул. Стара-Загора 90", "Самара-Север", "+7 (846) 954-"},
    {9, "Самара, ул. Гагарина 63", "Самара-Юг", "+7 (846) 262-"},
    {10, "Самара, ул. Победы 86", "Самара-Юг", "+7 (846) 995-"},
    {11, "Самара, ул. Ташкентская 117", "Самара-Юг", "+7 (846) 266-"},
    {12, "Самара, ул. Дачная 24", "", "+7 (846) 270-"},
    {13, "Самара, пос. Управленческий, ул. Крайняя 15", "", "+7 (846) 950-"},
    {14, "Самара, ул. Южное ш. 5", "", "+7 (846) 273-"},
    {15, "Тольятти, ул. Юбилейная 31", "Тольятти-Автозаводский", "+7 (8482) 31-"},
    {16, "Тольятти, б-р Туполева 8", "Тольятти-Автозаводский", "+7 (8482) 34-"},
    {17, "Тольятти, ул. 40 лет Победы 46", "Тольятти-Автозаводский", "+7 (8482) 35-"},
    {18, "Тольятти, Ленинский пр. 23", "Тольятти-Автозаводский", "+7 (8482) 36-"},
    {19, "Тольятти, ул. Победы 29", "Тольятти-Центральный", "+7 (8482) 22-"},
    {20, "Тольятти, ул. Мира 77", "Тольятти-Центральный", "+7 (8482) 26-"},
    {21, "Тольятти, ул. Горького 56", "Тольятти-Центральный", "+7 (8482) 28-"},
    {22, "Тольятти, ул. Никонова 2", "", "+7 (8482) 48-"},
    {23, "Сызрань, ул. Советская 34", "Сызрань", "+7 (8464) 98-"},
    {24, "Сызрань, пр. 50 лет Октября 12", "Сызрань", "+7 (8464) 33-"},
    {25, "Сызрань, ул. Ульяновская 73", "Сызрань", "+7 (8464) 37-"},
    {26, "Новокуйбышевск, ул. Миронова 19", "Новокуйбышевск", "+7 (84635) 2-"},
    {27, "Новокуйбышевск, пр. Победы 4", "Новокуйбышевск", "+7 (84635) 6-"},
    {28, "Чапаевск, ул. Ленина 91", "", "+7 (84639) 2-"},
    {29, "Жигулевск, ул. Морквашинская 21", "Жигулевск", "+7 (84862) 2-"},
    {30, "Жигулевск, ул. Мира 11", "Жигулевск", "+7 (84862) 3-"},
    {31, "Отрадный, ул. Гагарина 43", "", "+7 (84661) 2-"},
    {32, "Кинель, ул. Маяковского 72", "Кинель", "+7 (84663) 6-"},
    {33, "Кинель, ул. Украинская 50", "Кинель", "+7 (84663) 2-"},
    {34, "Похвистнево, ул. Ленинградская 10", "", "+7 (84656) 2-"},
    {35, "Самара, пр. Кирова, 391", "", "+7 (846) 993-"},
    {36, "Аптечный пункт в ТЦ Парк Хаус", "", "+7 (846) 373-"},
}};

// ---------------------------------------------------------------- model

struct Product {
    QByteArray code;
    QString name;
    int inn = -1; // index into inns, -1: none
    // Index into kMakers.
    int maker = 0;
    // Centre for the stock prices: a batch costs about 90% to 115% of it, unless it was drawn with
    // price zero.
    double basePrice = 0;
    // Copied into the stock rows; stays empty for goods without an INN.
    QByteArray dosage;
};

// What the sales section needs to know about a stock row: enough to rebuild its batch code and to
// charge the same price.
struct Batch {
    int product; // index
    int batchNo; // 1..3
    double price;
};

// Names are not checked for repeats, so two INNs can end up with the same brand. The suffix comes
// in about 15% of the cases.
QString brandName(Rng &r) {
    QString s = QString::fromUtf8(r.pick(kBrandHead));
    for (int i = r.below(3); i > 0; --i)
        s += QString::fromUtf8(r.pick(kBrandMid));
    s += QString::fromUtf8(r.pick(kBrandTail));
    if (r.chance(0.15))
        s += QString::fromUtf8(r.pick(kBrandSuffix));
    return s;
}

// Takes the real names first and then invents more until count is reached. With count 100 that
// makes 80 real and 20 invented ones.
QStringList makeInns(int count, Rng &r) {
    QStringList inns;
    QSet<QString> seen;
    for (Str n : kRealInn) {
        if (inns.size() == count)
            break;
        inns << QString::fromUtf8(n);
        seen.insert(inns.back());
    }
    // Repeats are thrown away and drawn again, so the loop ends only while unused spellings
    // remain. The syllables allow at most 18 * (12 + 144 + 1728) * 20 = 678240 combinations.
    while (inns.size() < count) {
        QString s = QString::fromUtf8(r.pick(kInnHead));
        for (int i = r.below(3); i >= 0; --i)
            s += QString::fromUtf8(r.pick(kInnMid));
        s += QString::fromUtf8(r.pick(kInnTail));
        if (!seen.contains(s)) {
            seen.insert(s);
            inns << s;
        }
    }
    return inns;
}

// Rounds to the nearest multiple of step, halves away from zero: 45.37 with step 0.1 is about
// 453.7 steps, which becomes 454 and so 45.4.
double roundTo(double v, double step) {
    return std::round(v / step) * step;
}

// A drug name: brand, form, dose, pack.
QString drugName(const QString &brand, Rng &r, QByteArray *dosage, bool *divisible) {
    const Form &f = r.pick(kForms);
    // Counts the entries in use. The limit of 6 is needed because a full list, such as the doses
    // of plain tablets, has no nullptr at its end.
    int nd = 0, np = 0;
    while (nd < 6 && f.dose[size_t(nd)])
        ++nd;
    while (np < 6 && f.pack[size_t(np)])
        ++np;
    Str dose = f.dose[size_t(r.below(nd))];
    Str pack = f.pack[size_t(r.below(np))];
    *dosage = dose;
    *divisible = f.divisible;
    return brand + QLatin1Char(' ') + QString::fromUtf8(f.text) + QLatin1Char(' ') +
           QString::fromUtf8(dose) + QLatin1Char(' ') + QString::fromUtf8(pack);
}

// The brand is drawn even when the pattern has no place for it, so the number of draws does not
// depend on the pattern having "{B}".
QString goodsName(const Goods &g, Rng &r) {
    QString s = QString::fromUtf8(g.pattern);
    s.replace(QStringLiteral("{B}"), brandName(r));
    return s;
}

// Fills an optional column with a mix of real notes, empty strings, single spaces and NULL, all
// split by one draw. With share 0.08, u = 0.05 gives a note, 0.20 an empty string (below 0.28),
// 0.35 a space (below 0.40) and 0.70 NULL. Only a note costs a second draw.
void noteColumn(TableFile &f, Rng &r, double share, Str const *notes, int count) {
    const double u = r.unit();
    if (u < share)
        f.text(notes[r.below(count)]);
    else if (u < share + 0.2)
        f.text("");
    else if (u < share + 0.32)
        f.text(" ");
    else
        f.null();
}

} // namespace

// Returns false with *error set at the first failure. Tables are committed one after another, so
// those finished before the failure remain in the folder. The table list in summary must be empty
// on entry, since the load script pairs its entries with the statements by position.
bool generate(const Options &o, Summary *summary, QString *error) {
    // Products 0 to 8 are addressed by fixed numbers further down, so the minimum has to cover
    // them. Both option checks come before mkpath(), so bad options leave the disk untouched.
    if (o.products < kMinProducts) {
        *error = QStringLiteral("at least %1 products are needed").arg(kMinProducts);
        return false;
    }
    if (!o.today.isValid()) {
        *error = QStringLiteral("no valid day to count from");
        return false;
    }
    if (!QDir().mkpath(o.outDir)) {
        *error = QStringLiteral("cannot create %1").arg(o.outDir);
        return false;
    }
    const QString dir = QDir(o.outDir).absolutePath();
    const int n = o.products;
    // Grows in step with summary->tables: entry k of both must describe the same table.
    QStringList loads; // one LOAD DATA per table file, in load order

    // ---- INN dictionary
    Rng rInn = stream(o.seed, 1);
    // One INN per 20 products but at least 40: 2000 products give 100 INNs, 600 products give 40
    // and not 30.
    const int innCount = std::max(40, n / 20);
    const QStringList inns = makeInns(innCount, rInn);

    // ---- products
    Rng rp = stream(o.seed, 2);
    std::vector<Product> products(static_cast<size_t>(n));
    // Product indexes for each INN, the source for the analog links. Goods without an INN are not
    // in it.
    std::vector<std::vector<int>> byInn(static_cast<size_t>(innCount));
    std::vector<int> goodsProducts;
    // Brands per INN, drawn when first needed.
    std::vector<QStringList> brands(static_cast<size_t>(innCount));
    // This vector and the two after it run parallel to products and are read by the same index.
    std::vector<bool> divisible(static_cast<size_t>(n), false);
    std::vector<QByteArray> category(static_cast<size_t>(n));
    std::vector<bool> recipe(static_cast<size_t>(n), false);

    // Gives product i a drug name and its attributes under one INN. The first product of an INN
    // always creates a brand; later ones add another with a 25% chance until there are six, so
    // products of one INN share brands and differ in form, dose or pack.
    auto innProduct = [&](int i, int inn) {
        Product &p = products[size_t(i)];
        p.inn = inn;
        QStringList &b = brands[size_t(inn)];
        // The || keeps the list from being empty when a brand is picked from it below. One brand
        // in five is the INN itself with a capital first letter, like a generic sold under its
        // plain name.
        if (b.isEmpty() || (b.size() < 6 && rp.chance(0.25)))
            b << (rp.chance(0.2) ? inns[inn].left(1).toUpper() + inns[inn].mid(1) : brandName(rp));
        bool div = false;
        p.name = drugName(b[rp.below(int(b.size()))], rp, &p.dosage, &div);
        // The form sets the upper limit: for a form that cannot be split, && stops before the draw
        // and the flag stays false.
        divisible[size_t(i)] = div && rp.chance(0.6);
        recipe[size_t(i)] = rp.chance(0.35);
        category[size_t(i)] = rp.chance(0.3) ? "ЖНВЛП" : "Лекарственные средства";
    };
    for (int i = 0; i < n; ++i) {
        Product &p = products[size_t(i)];
        p.code = code8(i + 1);
        p.maker = rp.below(int(kMakers.size()));
        // Prices spread over two orders of magnitude, most of them cheap.
        p.basePrice = roundTo(30.0 * std::pow(100.0, rp.unit() * rp.unit()), 0.1);
        // These four are filled in by fixed() after the loop, which also replaces the maker and
        // price just drawn and enters them in byInn.
        if (i < 4) {
            continue;
        } else if (i < 9) {
            innProduct(i, 0); // more of paracetamol for the showcase product
        } else if (rp.chance(0.12)) {
            // Goods keep inn at -1 and the defaults of the other vectors: not divisible and
            // without recipe.
            const Goods &g = rp.pick(kGoods);
            p.name = goodsName(g, rp);
            category[size_t(i)] = g.category;
            goodsProducts.push_back(i);
        } else {
            // Popular INNs get more products: a skewed pick.
            const double u = rp.unit();
            // The power pulls draws towards low indexes: u = 0.5 gives 0.5^1.3 = 0.406, so index
            // 40 of 100 instead of 50. The modulo keeps the index valid should rounding ever reach
            // innCount itself.
            innProduct(i, int(std::pow(u, 1.3) * innCount) % innCount);
        }
        if (p.inn >= 0)
            byInn[size_t(p.inn)].push_back(i);
    }
    // The showcase products.
    auto fixed = [&](int i, Str name, int inn, Str dosage, double price, Str cat, bool rx) {
        Product &p = products[size_t(i)];
        p.name = QString::fromUtf8(name);
        p.inn = inn;
        p.dosage = dosage;
        p.basePrice = price;
        p.maker = i;
        category[size_t(i)] = cat;
        recipe[size_t(i)] = rx;
        if (inn >= 0)
            byInn[size_t(inn)].push_back(i);
    };
    fixed(0, "Парацетамол таб. 500мг №10", 0, "500мг", 45.5, "ЖНВЛП", false);
    fixed(1, "Ибупрофен таб. п/о 200мг №50", 1, "200мг", 118.0, "ЖНВЛП", false);
    fixed(2, "Цитрамон П таб. №10", -1, "", 24.9, "Лекарственные средства", false);
    fixed(3, "Бинт марлевый стерильный 7м х 14см", -1, "", 39.0, "Медизделия", false);
    divisible[0] = true;

    {
        TableFile mnn(dir, QStringLiteral("mnn"), {QStringLiteral("code"), QStringLiteral("name")});
        TableFile prod(dir, QStringLiteral("products"),
                       {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("recipe"),
                        QStringLiteral("devide"), QStringLiteral("category"),
                        QStringLiteral("marketing"), QStringLiteral("promoAction"),
                        QStringLiteral("code_mnn")});
        // Both files are opened before a row is written, so a failure with the second one leaves
        // neither committed.
        if (!mnn.open(error) || !prod.open(error))
            return false;
        for (int k = 0; k < innCount; ++k)
            mnn.text(code5(k + 1)).text(inns[k]).end();
        Rng rn = stream(o.seed, 3);
        for (int i = 0; i < n; ++i) {
            const Product &p = products[size_t(i)];
            prod.text(p.code).text(p.name);
            prod.text(recipe[size_t(i)] ? "Да" : "Нет").text(divisible[size_t(i)] ? "Да" : "Нет");
            prod.text(category[size_t(i)]);
            // The showcase products get fixed contents here: a note beside NULL for product 0,
            // NULL with an empty string for 1 and 3, NULL with a single space for 2. They take
            // nothing from rn.
            if (i == 0) {
                prod.text(kMarketing[0]).null();
            } else if (i < 4) {
                prod.null().text(i == 2 ? " " : "");
            } else {
                noteColumn(prod, rn, 0.08, kMarketing.data(), int(kMarketing.size()));
                noteColumn(prod, rn, 0.06, kPromo.data(), int(kPromo.size()));
            }
            // A product without an INN gets an empty code, not NULL.
            prod.text(p.inn >= 0 ? code5(p.inn + 1) : QByteArray());
            prod.end();
        }
        if (!mnn.close(error) || !prod.close(error))
            return false;
        summary->tables << mnn.count() << prod.count();
        loads << mnn.loadStatement() << prod.loadStatement();
    }

    // ---- pharmacies
    {
        TableFile apt(dir, QStringLiteral("apteki"),
                      {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("nearest"),
                       QStringLiteral("phone")});
        if (!apt.open(error))
            return false;
        Rng ra = stream(o.seed, 4);
        for (const Pharmacy &ph : kPharmacies) {
            QByteArray phone = ph.phonePrefix;
            // Two pairs of digits from 10 to 99 complete the prefix, so "+7 (846) 332-" can become
            // "+7 (846) 332-47-15".
            phone +=
                QByteArray::number(ra.range(10, 99)) + '-' + QByteArray::number(ra.range(10, 99));
            apt.num(ph.code).text(ph.name).text(ph.nearest).text(phone).end();
        }
        if (!apt.close(error))
            return false;
        summary->tables << apt.count();
        loads << apt.loadStatement();
    }

    // ---- analog links
    {
        TableFile an(
            dir, QStringLiteral("analog"),
            {QStringLiteral("code"), QStringLiteral("AnalogType"), QStringLiteral("code_analog")});
        if (!an.open(error))
            return false;
        Rng rl = stream(o.seed, 5);
        std::vector<std::pair<int, int>> links; // (type, target) of one product
        for (int i = 0; i < n; ++i) {
            links.clear();
            const Product &p = products[size_t(i)];
            // Product 0 shows all three link types with known targets: type 1 to the five products
            // of its own INN made for it, type 2 to product 1, type 3 to products 2 and 3. Product
            // 1 links back with type 2, while 2 and 3 have no links.
            if (i == 0) {
                for (int t = 4; t < 9; ++t)
                    links.emplace_back(1, t);
                links.emplace_back(2, 1);
                links.emplace_back(3, 2);
                links.emplace_back(3, 3);
            } else if (i < 4) {
                if (i == 1)
                    links.emplace_back(2, 0);
            } else {
                if (p.inn >= 0) {
                    const std::vector<int> &same = byInn[size_t(p.inn)];
                    // The list includes the product itself, hence the minus one: an INN with a
                    // single product wants 0 links and skips the loop.
                    const int want = std::min(int(same.size()) - 1, rl.range(1, 6));
                    // A draw can hit the product itself, which does not count towards want, so the
                    // limit of 20 tries guarantees an end. Repeated targets do count and are
                    // dropped later, so a product may finish with fewer links than wanted.
                    for (int k = 0, tries = 0; k < want && tries < 20; ++tries) {
                        const int t = rl.pick(same);
                        if (t != i) {
                            links.emplace_back(1, t);
                            ++k;
                        }
                    }
                    // Offered for choice: products of a neighbouring INN, a
                    // stand-in for the same therapeutic group.
                    if (rl.chance(0.6)) {
                        // One to three places further on, wrapping at the end: with 100 INNs, INN
                        // 98 leads to 99, 0 or 1. As there are at least 40 INNs this is never the
                        // product's own, so no test against i is needed.
                        const int other = (p.inn + 1 + rl.below(3)) % innCount;
                        // An INN may have been drawn for no product at all, which is why the loop
                        // below tests for an empty list before picking.
                        const std::vector<int> &cand = byInn[size_t(other)];
                        for (int k = rl.range(1, 3); k > 0 && !cand.empty(); --k)
                            links.emplace_back(2, rl.pick(cand));
                    }
                }
                // Type 3 is open to goods as well as drugs. The target is one of the goods in
                // about 60% of the cases, otherwise any product from index 4 on, which keeps the
                // showcase products out of random links of this type.
                if (rl.chance(0.35)) {
                    for (int k = rl.range(1, 2); k > 0; --k) {
                        const int t = !goodsProducts.empty() && rl.chance(0.6)
                                          ? rl.pick(goodsProducts)
                                          : 4 + rl.below(n - 4);
                        if (t != i)
                            links.emplace_back(3, t);
                    }
                }
            }
            // Sorting by type and then by code brings equal pairs next to each other, which
            // std::unique needs in order to remove them. The same target under two different types
            // is kept as two links.
            std::sort(links.begin(), links.end(), [&](const auto &a, const auto &b) {
                return a.first != b.first
                           ? a.first < b.first
                           : products[size_t(a.second)].code < products[size_t(b.second)].code;
            });
            links.erase(std::unique(links.begin(), links.end()), links.end());
            for (const auto &[type, target] : links)
                an.text(p.code).num(type).text(products[size_t(target)].code).end();
        }
        if (!an.close(error))
            return false;
        summary->tables << an.count();
        loads << an.loadStatement();
    }

    // ---- stock
    std::vector<std::vector<Batch>> held(kHistoryPharmacies); // for the sales history
    {
        TableFile st(dir, QStringLiteral("stock"),
                     {QStringLiteral("apt_number"), QStringLiteral("code_part"),
                      QStringLiteral("code"), QStringLiteral("price"), QStringLiteral("balance"),
                      QStringLiteral("dosage"), QStringLiteral("expirationDate"),
                      QStringLiteral("noncondition"), QStringLiteral("Manufacturer"),
                      QStringLiteral("adress")});
        if (!st.open(error))
            return false;
        Rng rs = stream(o.seed, 6);
        // Writes the shelf position in four shapes: 55% two places such as "12-3;7-5", 25% a
        // single place, 12% an empty string and 8% NULL.
        auto adress = [&]() {
            const double u = rs.unit();
            auto field = [&]() {
                return QByteArray::number(rs.range(1, 30)) + '-' +
                       QByteArray::number(rs.range(1, 8));
            };
            if (u < 0.55)
                st.text(field() + ';' + field());
            else if (u < 0.80)
                st.text(field());
            else if (u < 0.92)
                st.text("");
            else
                st.null();
        };
        // Writes one stock row and, for a pharmacy with a sales history, records the batch for the
        // tills. Negative expiryDays give a date in the past; noExpiry writes NULL and ignores
        // expiryDays.
        auto batch = [&](int apt, int i, int b, double price, int balance, int expiryDays,
                         bool noExpiry) {
            const Product &p = products[size_t(i)];
            // The batch code is the product number times ten plus the batch number: product index
            // 0, batch 2 gives 12. This holds only while batch numbers stay within one digit.
            // Different pharmacies use the same code for the same product and batch.
            st.num(apt).text(QByteArray::number(qint64(i + 1) * 10 + b)).text(p.code);
            st.money(price).num(balance).text(p.dosage);
            if (noExpiry)
                st.null();
            else
                st.date(o.today.addDays(expiryDays));
            st.text(rs.chance(0.01) ? rs.pick(kNoncondition) : "");
            // One batch in twenty draws its maker anew from the whole list, so the maker of a
            // batch can differ from that of other batches of the product.
            st.text(kMakers[size_t(rs.chance(0.95) ? p.maker : rs.below(int(kMakers.size())))]);
            adress();
            st.end();
            // Batches with zero or negative balance are recorded too, so the history can contain
            // sales of goods no longer in stock.
            if (apt >= 1 && apt <= kHistoryPharmacies)
                held[size_t(apt - 1)].push_back({i, b, price});
        };
        std::vector<int> codes;
        for (const Pharmacy &ph : kPharmacies)
            codes.push_back(ph.code);
        // Gets stock rows only: the apteki table is written from kPharmacies alone and receives no
        // row for this number.
        codes.push_back(kUnlistedPharmacy);
        for (int apt : codes) {
            // The showcase batches first.
            if (apt == 1) {
                batch(1, 0, 1, 45.5, 12, 400, false);
                batch(1, 0, 2, 38.9, 3, 60, false);
                batch(1, 2, 1, 0.0, -1, -10, false);
            } else if (apt == 2) {
                batch(2, 0, 1, 45.5, 0, 380, false);
            } else if (apt == 3) {
                batch(3, 1, 1, 118.0, 7, 500, false);
            } else if (apt == 7) {
                batch(7, 0, 1, 47.0, -2, 300, false);
            } else if (apt == 15) {
                batch(15, 0, 3, 44.0, 25, 90, false);
            } else if (apt == kUnlistedPharmacy) {
                batch(kUnlistedPharmacy, 0, 1, 46.0, 1, 200, false);
            }
            // The part of the assortment a pharmacy carries: 20% in pharmacy 1, 0.5% in the
            // unlisted one, and between 8% and 25%, drawn once per pharmacy, in the rest.
            const double share = apt == kUnlistedPharmacy ? 0.005
                                 : apt == 1               ? 0.20
                                                          : 0.08 + 0.17 * rs.unit();
            // Starts at 4, so the showcase products have no stock beyond the rows written above.
            for (int i = 4; i < n; ++i) {
                if (!rs.chance(share))
                    continue;
                const double u = rs.unit();
                // About 70% of the carried products have one batch, 22% two and 8% three, numbered
                // from 1.
                const int batches = u < 0.70 ? 1 : u < 0.92 ? 2 : 3;
                const Product &p = products[size_t(i)];
                for (int b = 1; b <= batches; ++b) {
                    // A zero price turns up in 1.5% of the batches. Otherwise a base price of 100
                    // leads to something between 90 and 115, drawn for each batch, so batches of
                    // one product differ in price.
                    const double price = rs.chance(0.015)
                                             ? 0.0
                                             : roundTo(p.basePrice * (0.9 + 0.25 * rs.unit()), 0.1);
                    const double v = rs.unit();
                    // Out of 100 batches about 8 are at zero, 4 are negative down to -5, 80 hold 1
                    // to 40 and 8 hold 41 to 200.
                    const int balance = v < 0.08   ? 0
                                        : v < 0.12 ? -rs.range(1, 5)
                                        : v < 0.92 ? rs.range(1, 40)
                                                   : rs.range(41, 200);
                    const double e = rs.unit();
                    // Days from today: about 4% have expired, 10% expire within 179 days and the
                    // rest in 180 to 1100 days.
                    const int expiry = e < 0.04   ? -rs.range(1, 120)
                                       : e < 0.14 ? rs.range(1, 179)
                                                  : rs.range(180, 1100);
                    batch(apt, i, b, price, balance, expiry, rs.chance(0.005));
                }
            }
        }
        if (!st.close(error))
            return false;
        summary->tables << st.count();
        loads << st.loadStatement();
    }

    // ---- sales history
    {
        TableFile cl(dir, QStringLiteral("ChequeList"),
                     {QStringLiteral("num"), QStringLiteral("DateTimeCheque"),
                      QStringLiteral("sum"), QStringLiteral("apt"), QStringLiteral("kassa_num")});
        TableFile ch(dir, QStringLiteral("cheques"),
                     {QStringLiteral("TrunsuctionNum"), QStringLiteral("Code"),
                      QStringLiteral("Price"), QStringLiteral("positionCount"),
                      QStringLiteral("ChequeNum"), QStringLiteral("apt"),
                      QStringLiteral("Code_nomenklatura"), QStringLiteral("DateTimeTrun"),
                      QStringLiteral("kassa_num")});
        if (!cl.open(error) || !ch.open(error))
            return false;
        Rng rc = stream(o.seed, 7);
        for (int apt = 1; apt <= kHistoryPharmacies; ++apt) {
            const std::vector<Batch> &stockHere = held[size_t(apt - 1)];
            // Without stock there is nothing to pick from, and pick() must not be given an empty
            // list.
            if (stockHere.empty())
                continue;
            for (int till = 1; till <= kHistoryTills; ++till) {
                // Both counters start again at every till, so a cheque or transaction number
                // identifies a sale only together with the pharmacy and the till.
                qint64 trun = 1000;
                qint64 cheque = 0;
                // Runs from the oldest day to yesterday, so numbers rise with the date. Today
                // itself has no sales.
                for (int d = kHistoryDays; d >= 1; --d) {
                    const QDate day = o.today.addDays(-d);
                    const int count = rc.range(25, 60);
                    std::vector<int> times;
                    for (int k = 0; k < count; ++k)
                        times.push_back(rc.range(8 * 3600, 21 * 3600));
                    // Times between 08:00 and 21:00 are drawn in any order; sorting them first
                    // makes the cheque numbers follow the clock within the day.
                    std::sort(times.begin(), times.end());
                    for (int t : times) {
                        ++cheque;
                        double sum = 0;
                        const int lines = rc.range(1, 4);
                        for (int l = 0; l < lines; ++l) {
                            // Steps of 1 to 3 leave gaps in the transaction numbers but keep them
                            // rising.
                            trun += rc.range(1, 3);
                            const int qty = rc.chance(0.8) ? 1 : rc.range(2, 3);
                            ch.num(trun);
                            if (rc.chance(0.03)) {
                                // A code the till knows and the central stock
                                // does not (sold before the stock was updated).
                                const double price = roundTo(20 + 300 * rc.unit(), 0.1);
                                // Such a line has an empty Code_nomenklatura, since no product
                                // stands behind it. Codes built from products stay below this
                                // range up to 89999 products, where the highest is 899993.
                                ch.text(QByteArray::number(rc.range(900000, 999999)))
                                    .money(price)
                                    .num(qty);
                                ch.num(cheque).num(apt).text("");
                                sum += price * qty;
                            } else {
                                const Batch &b = rc.pick(stockHere);
                                // Must be the same formula as in batch(), so that the line finds
                                // its stock row by pharmacy and code.
                                ch.text(QByteArray::number(qint64(b.product + 1) * 10 + b.batchNo))
                                    .money(b.price)
                                    .num(qty);
                                ch.num(cheque).num(apt).text(products[size_t(b.product)].code);
                                sum += b.price * qty;
                            }
                            // Completes the row begun in either branch. All lines of a cheque
                            // carry the cheque's own time.
                            ch.dateTime(day, t).num(till).end();
                        }
                        // Uses up a number that gets no row in cheques, so consecutive cheques are
                        // at least two transaction numbers apart.
                        trun += 1; // the closing transaction
                        // The header follows its lines because the sum is known only now; this is
                        // why both files are open at the same time.
                        cl.num(cheque).dateTime(day, t).money(sum).num(apt).num(till).end();
                    }
                }
            }
        }
        if (!cl.close(error) || !ch.close(error))
            return false;
        // The order here has to match that of the statements on the next line.
        summary->tables << cl.count() << ch.count();
        loads << cl.loadStatement() << ch.loadStatement();
    }

    // ---- load script
    {
        // The script comes last, after the table files have been committed; a run that fails
        // earlier returns without writing a new one.
        QSaveFile f(dir + QLatin1Char('/') + QLatin1String(kLoadScript));
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
        // With the checks off for this session, rows load without being compared with other
        // tables, so the order of the LOAD DATA statements is free of foreign keys.
        QString s =
            QStringLiteral(
                "-- Demo chain: %1 products, seed %2, counted from %3. Run from this folder:\n"
                "--   mariadb --local-infile=1 DATABASE < load.sql\n"
                "SET NAMES utf8mb4;\n"
                "SET SESSION unique_checks = 0, foreign_key_checks = 0;\n")
                .arg(n)
                .arg(o.seed)
                .arg(o.today.toString(Qt::ISODate));
        QStringList tables;
        for (qsizetype k = 0; k < loads.size(); ++k) {
            // Position k reads the row count from the summary and the statement from loads, which
            // works because the sections above append to both together.
            s += QStringLiteral("-- %1 rows\n").arg(summary->tables[k].rows);
            s += loads[k];
            tables << QLatin1Char('`') + summary->tables[k].table + QLatin1Char('`');
        }
        // Fresh index statistics for the look-ups' plans: a bulk load leaves
        // the ones sampled while the tables were still nearly empty.
        s += QStringLiteral("ANALYZE TABLE %1;\n").arg(tables.join(QStringLiteral(", ")));
        // The result is not tested here because QSaveFile remembers a write error and makes
        // commit() fail.
        f.write(s.toUtf8());
        if (!f.commit()) {
            *error = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
    }
    return true;
}

} // namespace tovirel::demochain
