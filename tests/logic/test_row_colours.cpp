// The colour rules and the marks of the main window's lists, case by case,
// without a server: each row is given as the statements return it
// (test_catalog and test_analogs check the same rules wired to the grids on
// the private MariaDB).
#include "logic/Contrast.h"
#include "logic/RowColours.h"

#include <QTest>

#include <cmath>

using namespace tovirel::logic;

// Test columns keep their cells by meta type, so Shade is declared as one for addColumn and QFETCH
// to carry it. The macro specialises a Qt template, so it has to stand at global scope and give
// the full name of the type.
Q_DECLARE_METATYPE(tovirel::logic::Shade)

namespace {
// An invalid QVariant plays SQL NULL in the rows. It differs from QVariant(QString()), which has a
// type and holds an empty string; marks_data lists both. Other cells are wrapped in QVariant by
// hand, because the type streamed into a row must be exactly the type of its column.
const QVariant null;
} // namespace

// Qt runs each test once per row of the slot that has the same name plus _data, and QFETCH finds a
// cell by the variable's name, so a column and its variable must be renamed together. The list
// tests hand a row's values to one rule function and compare shade and bold separately, since a
// later rule may replace the colour and leave the bold.
class TestRowColours : public QObject {
    Q_OBJECT
private slots:
    // A colour of the program's own on a look's panel: kept where it reads,
    // else the same hue, darker on a light panel and lighter on a dark one,
    // until it reads with a margin.
    void ownColoursReadOnEveryPanel_data() {
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<quint32>("panel");
        QTest::addColumn<bool>("kept");
        // By the WCAG formula this red has a luminance of about 0.112 and gets 1.05 / 0.162, about
        // 6.5, on white. Teal in the next row gets 1.05 / 0.22, about 4.8, and must change. The
        // two rows therefore pin kComfortableContrast between those ratios.
        QTest::newRow("dark red on white stays") << 0xC00000u << 0xFFFFFFu << true;
        QTest::newRow("teal on white, a touch darker") << 0x008080u << 0xFFFFFFu << false;
        QTest::newRow("teal on a light grey") << 0x008080u << 0xEFEFEFu << false;
        QTest::newRow("teal on a dark slate") << 0x008080u << 0x21262Cu << false;
        QTest::newRow("red on white") << 0xFF0000u << 0xFFFFFFu << false;
        // Yellow has a luminance of about 0.93, so it counts as a light panel and the red must go
        // darker, as on white.
        QTest::newRow("red on yellow") << 0xFF0000u << 0xFFFF00u << false;
        QTest::newRow("blue on a dark slate") << 0x0000FFu << 0x21262Cu << false;
        QTest::newRow("black on white stays") << 0x000000u << 0xFFFFFFu << true;
    }
    void ownColoursReadOnEveryPanel() {
        QFETCH(quint32, colour);
        QFETCH(quint32, panel);
        QFETCH(bool, kept);
        const quint32 shown = readableShadeOn(colour, panel);
        QVERIFY2(contrastRatio(shown, panel) >= kComfortableContrast,
                 qPrintable(QString::number(shown, 16)));
        // Works in both directions: a colour that already reads must come back bit for bit, and
        // one marked as not kept must really differ, even if only by a touch.
        QCOMPARE(shown == colour, kept);
        if (!kept) {
            // The hue stays: the strongest channel of the colour is still the
            // strongest one (teal's green and blue, red's red).
            auto channel = [](quint32 rgb, int shift) { return int((rgb >> shift) & 0xFF); };
            const bool lighter = relativeLuminance(shown) > relativeLuminance(colour);
            // When a colour is darkened, a channel that was 0 must still be 0: red 0xFF0000 on
            // white may lose red but may not gain green or blue. Lightened colours are left out,
            // because their zero channels may have to rise to reach the contrast.
            for (int shift : {16, 8, 0})
                if (channel(colour, shift) == 0 && !lighter)
                    QCOMPARE(channel(shown, shift), 0);
            // Black and white contrast equally with a luminance of about 0.179, so below 0.18
            // there is more room towards white and above it towards black. The slate panel, at
            // about 0.02, must give a lighter shade; white, light grey and yellow a darker one.
            QVERIFY(lighter == (relativeLuminance(panel) < 0.18));
        }
    }

    // WCAG's own reference points, and the choice on the light row colours.
    void contrast_data() {
        QTest::addColumn<uint>("background");
        QTest::addColumn<uint>("lookText");
        QTest::addColumn<double>("ratio"); // of background to lookText
        QTest::addColumn<uint>("text");    // what is drawn
        // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
        QTest::newRow("black on white") << 0xFFFFFFu << 0x000000u << 21.0 << 0x000000u;
        // Text of the background's own colour has ratio 1 and cannot be seen, so it is replaced.
        // Black on this grey reaches about 15.
        QTest::newRow("equal colours: black wins on light")
            << 0xDCDCDCu << 0xDCDCDCu << 1.0 << 0x000000u;
        QTest::newRow("light text on promotion green gives way")
            << 0x75FFB8u << 0xE1E8EFu << 1.1 << 0x000000u;
        QTest::newRow("dark text on short expiry red stays")
            << 0xFF6060u << 0x0F1F2Fu << 5.64 << 0x0F1F2Fu;
        QTest::newRow("white stays on a dark colour")
            << 0x1E2228u << 0xFFFFFFu << 16.0 << 0xFFFFFFu;
    }
    void contrast() {
        QFETCH(uint, background);
        QFETCH(uint, lookText);
        QFETCH(double, ratio);
        QFETCH(uint, text);
        // The expected ratios are rounded, hence the tolerance of 0.1. The background is the
        // lighter colour in the first row and the darker one in the last, yet both expect more
        // than 1, so contrastRatio must put the lighter luminance on top whatever the order of its
        // arguments.
        QVERIFY2(std::abs(contrastRatio(background, lookText) - ratio) < 0.1,
                 qPrintable(QString::number(contrastRatio(background, lookText))));
        QCOMPARE(readableTextOn(background, lookText), quint32(text));
    }

    void nomenklatura_data() {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("expirationDate");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<QVariant>("marketing");
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QVariant>("promoAction");
        QTest::addColumn<Shade>("shade");
        QTest::addColumn<bool>("bold");
        // The same date goes with 10, 179 and 400 days and the expected shades differ, so in these
        // rows only the presence of a date matters. The outcome does not depend on the day the
        // test is run.
        const QVariant date(QStringLiteral("2027-01-01"));
        const QVariant far(400), price(QStringLiteral("50")), one(1);
        // price, expiration, balance, marketing, days, promotion
        QTest::newRow("plain batch")
            << price << date << one << null << far << null << Shade::None << false;
        QTest::newRow("no batch here: grey")
            << null << null << null << null << null << null << Shade::NoStockGrey << false;
        QTest::newRow("price 0: lilac") << QVariant(QStringLiteral("0")) << date << QVariant(5)
                                        << null << far << null << Shade::ZeroPriceLilac << false;
        QTest::newRow("price 0, balance -1: pink")
            << QVariant(QStringLiteral("0")) << date << QVariant(-1) << null << far << null
            << Shade::NegativeBalancePink << false;
        // A missing price is not a price of 0: the same balance of -1 that turns a zero price pink
        // leaves this row grey.
        QTest::newRow("negative balance without a price: grey")
            << null << null << QVariant(-1) << null << null << null << Shade::NoStockGrey << false;
        // The limit itself is still long enough: the comparison is strict, so 180 against 180
        // stays plain and 179 in the next row turns red.
        QTest::newRow("days equal to srok: not red")
            << price << date << one << null << QVariant(180) << null << Shade::None << false;
        QTest::newRow("one day less: red, bold") << price << date << one << null << QVariant(179)
                                                 << null << Shade::ShortExpiryRed << true;
        // Compared as text, "30" would sort after "180" and the row would stay plain; as numbers
        // 30 < 180 makes it red.
        QTest::newRow("days as text: compared as a number")
            << price << date << one << null << QVariant(QStringLiteral("30")) << null
            << Shade::ShortExpiryRed << true;
        QTest::newRow("marketing: blue, bold")
            << price << date << one << QVariant(QStringLiteral("скидка 5%")) << far << null
            << Shade::MarketingBlue << true;
        QTest::newRow("marketing a single blank: nothing")
            << price << date << one << QVariant(QStringLiteral(" ")) << far << null << Shade::None
            << false;
        QTest::newRow("marketing empty: nothing")
            << price << date << one << QVariant(QString()) << far << null << Shade::None << false;
        QTest::newRow("short expiry over marketing: red")
            << price << date << one << QVariant(QStringLiteral("скидка")) << QVariant(10) << null
            << Shade::ShortExpiryRed << true;
        QTest::newRow("promotion: green")
            << price << date << one << null << far << QVariant(QStringLiteral("2+1"))
            << Shade::PromotionGreen << false;
        // The promotion replaces only the colour. The bold set by marketing, or by short expiry in
        // the next row, is kept, while a promotion alone sets none.
        QTest::newRow("promotion after marketing: green, still bold")
            << price << date << one << QVariant(QStringLiteral("скидка")) << far
            << QVariant(QStringLiteral("2+1")) << Shade::PromotionGreen << true;
        QTest::newRow("promotion over short expiry: green, still bold")
            << price << date << one << null << QVariant(10) << QVariant(QStringLiteral("2+1"))
            << Shade::PromotionGreen << true;
        // A missing batch outranks the promotion, which otherwise wins over both marketing and
        // short expiry.
        QTest::newRow("promotion without batch: grey")
            << null << null << null << null << null << QVariant(QStringLiteral("2+1"))
            << Shade::NoStockGrey << false;
    }
    void nomenklatura() {
        QFETCH(QVariant, price);
        QFETCH(QVariant, expirationDate);
        QFETCH(QVariant, balance);
        QFETCH(QVariant, marketing);
        QFETCH(QVariant, days);
        QFETCH(QVariant, promoAction);
        QFETCH(Shade, shade);
        QFETCH(bool, bold);
        // The values are matched by position and are all QVariant, so two swapped ones would still
        // compile. The order must stay price, expiry, balance, marketing, days, promotion; 180 is
        // the limit in days that the rows around 179 and 180 rely on.
        const RowLook look = nomenklaturaRowLook(
            {price, expirationDate, balance, marketing, days, promoAction}, 180);
        QCOMPARE(look.shade, shade);
        QCOMPARE(look.bold, bold);
    }

    // This rule gets only the two notes, with no price, stock or days, so grey, lilac, pink and
    // red do not occur here.
    void catalog_data() {
        QTest::addColumn<QVariant>("marketing");
        QTest::addColumn<QVariant>("promoAction");
        QTest::addColumn<Shade>("shade");
        QTest::newRow("neither") << null << null << Shade::None;
        QTest::newRow("marketing: blue")
            << QVariant(QStringLiteral("скидка 5%")) << null << Shade::MarketingBlue;
        QTest::newRow("a single blank is no note")
            << QVariant(QStringLiteral(" ")) << null << Shade::None;
        QTest::newRow("promotion wins over marketing")
            << QVariant(QStringLiteral("скидка")) << QVariant(QStringLiteral("2+1"))
            << Shade::PromotionGreen;
        // The note is compared with exactly one blank and is not trimmed, so two blanks already
        // colour the row.
        QTest::newRow("two blanks are a note")
            << QVariant(QStringLiteral("  ")) << null << Shade::MarketingBlue;
    }
    void catalog() {
        QFETCH(QVariant, marketing);
        QFETCH(QVariant, promoAction);
        QFETCH(Shade, shade);
        const RowLook look = catalogRowLook(marketing, promoAction);
        QCOMPARE(look.shade, shade);
        QVERIFY(!look.bold); // the catalog is never bold
    }
    void analogs_data() {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("expiry");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<QVariant>("marketing");
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QVariant>("promoAction");
        QTest::addColumn<Shade>("shade");
        QTest::addColumn<bool>("bold");
        const QVariant date(QStringLiteral("2027-01-01"));
        // Prices are doubles here, while the rows of nomenklatura use text; one row below repeats
        // the zero price as text, so that both forms must be recognised as 0.
        const QVariant far(400), price(120.5), zero(0.0), one(1);
        const QVariant note(QStringLiteral("скидка")), promo(QStringLiteral("2+1"));
        // price, expiry, balance, marketing, days, promotion
        QTest::newRow("plain batch")
            << price << date << one << null << far << null << Shade::None << false;
        QTest::newRow("price 0: lilac")
            << zero << date << one << null << far << null << Shade::ZeroPriceLilac << false;
        QTest::newRow("price 0 as text: lilac") << QVariant(QStringLiteral("0")) << date << one
                                                << null << far << null << Shade::ZeroPriceLilac
                                                << false;
        // Marketing replaces the lilac of a zero price and adds the bold, so the price rule has to
        // be applied before it.
        QTest::newRow("price 0 with marketing: blue, bold")
            << zero << date << one << note << far << null << Shade::MarketingBlue << true;
        QTest::newRow("price 0, balance -1: pink") << zero << date << QVariant(-1) << null << far
                                                   << null << Shade::NegativeBalancePink << false;
        QTest::newRow("days equal to srok: not red")
            << price << date << one << null << QVariant(180) << null << Shade::None << false;
        QTest::newRow("one day less: red, bold") << price << date << one << null << QVariant(179)
                                                 << null << Shade::ShortExpiryRed << true;
        QTest::newRow("short expiry over marketing: red")
            << price << date << one << note << QVariant(10) << null << Shade::ShortExpiryRed
            << true;
        QTest::newRow("promotion: green")
            << price << date << one << null << far << promo << Shade::PromotionGreen << false;
        QTest::newRow("promotion over short expiry: green, still bold")
            << price << date << one << null << QVariant(10) << promo << Shade::PromotionGreen
            << true;
        QTest::newRow("marketing a single blank: nothing")
            << price << date << one << QVariant(QStringLiteral(" ")) << far << null << Shade::None
            << false;
        // Last of all: no expiry date, or no price, is grey whatever else holds.
        QTest::newRow("no expiry date: grey over lilac")
            << zero << null << one << null << null << null << Shade::NotInStockGrey << false;
        // Grey replaces only the shade: the bold that marketing brought stays. The promotion row
        // that follows expects no bold, because a promotion never set it.
        QTest::newRow("no expiry date: grey over marketing, bold stays")
            << price << null << one << note << null << null << Shade::NotInStockGrey << true;
        QTest::newRow("no expiry date: grey over a promotion")
            << price << null << one << null << null << promo << Shade::NotInStockGrey << false;
        QTest::newRow("no expiry date: grey over pink")
            << price << null << QVariant(-3) << null << null << null << Shade::NotInStockGrey
            << false;
        // Either gap alone is enough for grey: here the price is missing although the date is
        // there, in the rows above it is the other way round.
        QTest::newRow("no price, an expiry date: grey")
            << null << date << one << null << far << null << Shade::NotInStockGrey << false;
        QTest::newRow("no batch here: grey")
            << null << null << null << null << null << null << Shade::NotInStockGrey << false;
        QTest::newRow("no batch, marketing: grey and bold")
            << null << null << null << note << null << promo << Shade::NotInStockGrey << true;
    }
    void analogs() {
        QFETCH(QVariant, price);
        QFETCH(QVariant, expiry);
        QFETCH(QVariant, balance);
        QFETCH(QVariant, marketing);
        QFETCH(QVariant, days);
        QFETCH(QVariant, promoAction);
        QFETCH(Shade, shade);
        QFETCH(bool, bold);
        const RowLook look =
            analogRowLook({price, expiry, balance, marketing, days, promoAction}, 180);
        QCOMPARE(look.shade, shade);
        QCOMPARE(look.bold, bold);
    }

    // The "M" and "П" marks read a note otherwise than the colours do: only
    // a single blank goes without the mark.
    void marks_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<bool>("colours"); // what the colour rules make of it
        QTest::newRow("a note") << QVariant(QStringLiteral("скидка")) << true << true;
        QTest::newRow("a single blank") << QVariant(QStringLiteral(" ")) << false << false;
        // Here the two readings part: an empty text and NULL get the mark but no colour, because
        // the mark is withheld from a single blank alone. Using one function for both purposes
        // would break these two rows.
        QTest::newRow("empty") << QVariant(QString()) << true << false;
        QTest::newRow("NULL") << null << true << false;
        QTest::newRow("two blanks") << QVariant(QStringLiteral("  ")) << true << true;
        QTest::newRow("a blank and a letter") << QVariant(QStringLiteral(" a")) << true << true;
    }
    void marks() {
        QFETCH(QVariant, value);
        QFETCH(bool, mark);
        QFETCH(bool, colours);
        QCOMPARE(hasNoteMark(value), mark);
        QCOMPARE(isNote(value), colours);
    }

    // "нет" / "в наличии" only where both the days and the price are missing.
    void analogWithoutBatch_data() {
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<bool>("without");
        QTest::newRow("no batch") << null << null << true;
        QTest::newRow("a batch") << QVariant(30) << QVariant(10.0) << false;
        // Zero counts as a value for the price here and for the days in the last row. The rule
        // must therefore ask whether a value is missing, not whether it is 0.
        QTest::newRow("price 0 is a price") << QVariant(30) << QVariant(0.0) << false;
        QTest::newRow("a price without an expiry date") << null << QVariant(10.0) << false;
        QTest::newRow("days 0 are days") << QVariant(0) << null << false;
    }
    void analogWithoutBatch() {
        QFETCH(QVariant, days);
        QFETCH(QVariant, price);
        QFETCH(bool, without);
        // Days come first and the price second, the reverse of their order in the row rules. Both
        // are QVariant, so the compiler would not notice a swap.
        QCOMPARE(isAnalogWithoutBatch(days, price), without);
    }
};

// Runs with a QCoreApplication only: the rules work on plain colour numbers and values, so no
// display is needed.
QTEST_GUILESS_MAIN(TestRowColours)
#include "test_row_colours.moc"
