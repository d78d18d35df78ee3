// The retail price rules case by case, without a server: the worked examples
// (a price category limited at 1000 unless a case says otherwise; the
// region's bands (0, 50] 30 %, (50, 500] 25 %, (500, 100000] 15 %), the
// loads' own rules, the bands and the days to expiry.
#include "logic/Pricing.h"

#include <QTest>

using namespace tovirel::logic;

Q_DECLARE_METATYPE(tovirel::logic::OfferPrices)

namespace {

// 14:00 on a working day: dates at midnight are that many days and 14 hours
// away.
const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 0));

Pricing regionPricing() {
    Pricing p;
    p.setClock([] { return kNow; });
    p.setJVProcents({{0, 50, 30}, {50, 500, 25}, {500, 100000, 15}});
    p.setDiscounts({{0, 90, 10}});
    return p;
}

OfferPrices offer(double price, double vat = 0, double maker = 0) {
    OfferPrices o;
    o.Цена = price;
    o.СтавкаНДС = vat;
    o.ЦенИзготовителя = maker;
    o.ЦеноваяКатегория = QStringLiteral("     7");
    o.НеУчитывать = QStringLiteral("0");
    o.СрокГодности = QDateTime(kNow.date().addDays(200), QTime());
    return o;
}

// The category statement as the accounting database answers it, counting
// the calls: a price on the recommended price runs none.
struct Category {
    double limit = 1000;
    int *calls = nullptr;
    float operator()(const QString &id, float price) const {
        if (calls)
            ++*calls;
        return id == QLatin1String("     7") ? Pricing::PriceForMargin(limit, price)
                                              : Pricing::PriceForMargin(std::nullopt, price);
    }
};

} // namespace

class TestPricing : public QObject {
    Q_OBJECT
private slots:
    void retailPrice_data() {
        QTest::addColumn<int>("procent");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("variant");
        QTest::addColumn<double>("limit");
        QTest::addColumn<OfferPrices>("row");
        QTest::addColumn<bool>("vital");
        QTest::addColumn<bool>("deficit");
        QTest::addColumn<float>("price");
        QTest::addColumn<int>("categoryCalls");

        QTest::newRow("136.5 rounds to the even 136")
            << 30 << false << -1 << 1000.0 << offer(105) << false << false << 136.0f << 1;
        QTest::newRow("137.5 rounds to the even 138")
            << 10 << false << -1 << 1000.0 << offer(125) << false << false << 138.0f << 1;
        QTest::newRow("markup charged on the category's 1000 only: 2200")
            << 20 << false << -1 << 1000.0 << offer(2000) << false << false << 2200.0f << 1;

        // Vital: net 100, GetMargin(100) 25, Floor(1.1 x 125) = 137.
        QTest::newRow("vital: 143 lowered to the 137 ceiling")
            << 30 << false << -1 << 1000.0 << offer(110, 10, 100) << true << false << 137.0f
            << 1;
        QTest::newRow("vital under its ceiling keeps its price")
            << 10 << false << -1 << 1000.0 << offer(110, 10, 100) << true << false << 121.0f
            << 1;
        QTest::newRow("vital and scarce: the ceiling whatever the markup")
            << 90 << false << -1 << 1000.0 << offer(110, 10, 100) << true << true << 137.0f
            << 0;
        QTest::newRow("scarce, not vital: 1.1 x (110 + 27.5) = 151.25 -> 151")
            << 30 << false << -1 << 1000.0 << offer(110, 10) << false << true << 151.0f << 1;

        OfferPrices rec = offer(110, 10);
        rec.rec[0] = 150;
        rec.СрокГодности = QDateTime(kNow.date().addDays(60), QTime());
        QTest::newRow("automatic, 60 days, 10 %: Round(128.7) = 129, not 150")
            << 30 << true << 0 << 1000.0 << rec << false << false << 129.0f << 1;
        OfferPrices far = rec;
        far.СрокГодности = QDateTime(kNow.date().addDays(200), QTime());
        QTest::newRow("automatic, 200 days, no band: the recommended 150")
            << 30 << true << 0 << 1000.0 << far << false << false << 150.0f << 0;
        OfferPrices ignore = far;
        ignore.НеУчитывать = QStringLiteral("1");
        QTest::newRow("НеУчитывать 1: the supplier's price and the markup")
            << 30 << true << 0 << 1000.0 << ignore << false << false << 143.0f << 1;
        OfferPrices ignoreNear = rec;
        ignoreNear.НеУчитывать = QStringLiteral("1");
        QTest::newRow("НеУчитывать 1: no discount even within a band")
            << 30 << true << 0 << 1000.0 << ignoreNear << false << false << 143.0f << 1;
        OfferPrices other = rec;
        other.НеУчитывать = QStringLiteral("2");
        QTest::newRow("НеУчитывать other than 0 or 1: no discount, the recommended")
            << 30 << true << 0 << 1000.0 << other << false << false << 150.0f << 0;
        OfferPrices vitalRec = far;
        vitalRec.ЦенИзготовителя = 100;
        QTest::newRow("automatic, vital: the recommended 150 lowered to 137")
            << 30 << true << 0 << 1000.0 << vitalRec << true << false << 137.0f << 0;
        // After a discount the ceiling counts from the discounted net price:
        // Floor(1.1 x (25 + 90)) = 126 under Round(128.7) = 129.
        OfferPrices vitalNear = rec;
        vitalNear.ЦенИзготовителя = 100;
        QTest::newRow("automatic, vital, discounted: ceiling from the new net, 126")
            << 30 << true << 0 << 1000.0 << vitalNear << true << false << 126.0f << 1;
        OfferPrices noRec = rec;
        noRec.rec[0] = 0;
        QTest::newRow("automatic without a recommended price: the plain markup")
            << 30 << true << 0 << 1000.0 << noRec << false << false << 143.0f << 1;
        OfferPrices ownColumn = far;
        ownColumn.rec[3] = 170;
        QTest::newRow("variant 3 reads РекЦенаРозн3")
            << 30 << true << 3 << 1000.0 << ownColumn << false << false << 170.0f << 0;
        QTest::newRow("variant 3 without its own price falls to the markup")
            << 30 << true << 3 << 1000.0 << far << false << false << 143.0f << 1;
        QTest::newRow("variant -1 (no pharmacy) reads РекЦенаРознБаз")
            << 30 << true << -1 << 1000.0 << far << false << false << 150.0f << 0;
        QTest::newRow("an unknown category: markup on the whole price")
            << 20 << false << -1 << 1000.0
            << [] {
                   OfferPrices o = offer(2000);
                   o.ЦеноваяКатегория = QStringLiteral("     9");
                   return o;
               }()
            << false << false << 2400.0f << 1;
    }
    void retailPrice() {
        QFETCH(int, procent);
        QFETCH(bool, automatic);
        QFETCH(int, variant);
        QFETCH(double, limit);
        QFETCH(OfferPrices, row);
        QFETCH(bool, vital);
        QFETCH(bool, deficit);
        QFETCH(float, price);
        QFETCH(int, categoryCalls);
        Pricing p = regionPricing();
        p.procent_nac = procent;
        p.apt_auto_nac = automatic;
        p.apt_var_nac = variant;
        int calls = 0;
        QCOMPARE(p.GetRetailPrice(row, vital, deficit, Category{limit, &calls}), price);
        QCOMPARE(calls, categoryCalls);
    }

    // The steps between which values are held as 32-bit floats. The part
    // of 11.6 that carries the markup comes back as a float (11.6000004), so
    // 11.6 + 25 % is a hair above 14.5 and gives 15; in double all the way it
    // would be 14.5 exactly and round to 14. The ceiling of 16.13 with VAT 20
    // and a manufacturer's price of 10.75 is 19 with the float steps, 20
    // without.
    void floatSteps() {
        Pricing p = regionPricing();
        p.procent_nac = 25;
        QCOMPARE(p.GetRetailPrice(offer(11.6), false, false, Category{}), 15.0f);
        QCOMPARE(p.GetRetailPrice(offer(16.13, 20, 10.75), true, true, Category{}), 19.0f);
        // Floor, not Round: 1.1 x 125 is 137.50000000000003.
        QCOMPARE(Floor(1.1 * 125), 137.0);
        QCOMPARE(Round(136.5), 136.0);
        QCOMPARE(Round(137.5), 138.0);
        QCOMPARE(Round(128.7), 129.0);
    }

    void margin_data() {
        QTest::addColumn<float>("cena");
        QTest::addColumn<float>("percent");
        QTest::newRow("inside the first band") << 10.0f << 30.0f;
        QTest::newRow("50, the second band's lower bound, belongs to the first") << 50.0f << 30.0f;
        QTest::newRow("just above 50") << 50.5f << 25.0f;
        QTest::newRow("500 is the second band's upper bound") << 500.0f << 25.0f;
        QTest::newRow("above every band: 0") << 200000.0f << 0.0f;
        QTest::newRow("0 is no band's price") << 0.0f << 0.0f;
    }
    void margin() {
        QFETCH(float, cena);
        QFETCH(float, percent);
        QCOMPARE(regionPricing().GetMargin(cena), percent);
    }

    // A region with more bands than the state holds: the extra rows are left
    // out; fewer bands keep the older contents of the rest; overlapping
    // bands: the later wins.
    void markupBands() {
        Pricing p;
        p.setJVProcents({{0, 50, 30}, {50, 500, 25}, {500, 1000, 15}, {1000, 5000, 5}});
        QCOMPARE(p.GetMargin(2000), 0.0f);
        QCOMPARE(p.pjv[2].PredelProcent, 15.0f);
        p.setJVProcents({{0, 40, 40}});
        QCOMPARE(p.GetMargin(20), 40.0f);  // the first band, new
        QCOMPARE(p.GetMargin(45), 0.0f);   // no longer in the first band
        QCOMPARE(p.GetMargin(400), 25.0f); // the second, kept from before
        QCOMPARE(p.GetMargin(700), 15.0f); // the third, kept from before
        p.setJVProcents({{0, 100, 40}}); // now overlapping the second band
        QCOMPARE(p.GetMargin(80), 25.0f);
    }

    void discounts() {
        Pricing p;
        QList<TDiscountBand> rows;
        for (int i = 0; i < 8; ++i)
            rows.append({i * 10, i * 10 + 9, float(i + 1)});
        rows.append({500, 600, 50}); // the ninth: kept, never applied
        rows.append({700, 800, 60}); // a tenth: nowhere to keep it
        p.setDiscounts(rows);
        QCOMPARE(p.GetDiscount(0), 1.0f);
        QCOMPARE(p.GetDiscount(79), 8.0f);
        QCOMPARE(p.GetDiscount(80), 0.0f);
        QCOMPARE(p.Skidka[8].Скидка, 50.0f);
        QCOMPARE(p.GetDiscount(550), 0.0f);
        QCOMPARE(p.GetDiscount(750), 0.0f);
        // Fewer rows keep the rest; overlaps: the later band wins.
        p.setDiscounts({{0, 100, 30}});
        QCOMPARE(p.GetDiscount(95), 30.0f);
        QCOMPARE(p.GetDiscount(55), 6.0f);
        // Bands never filled hold only a day count of 0.
        Pricing empty;
        QCOMPARE(empty.GetDiscount(1), 0.0f);
    }

    void daysToEnd_data() {
        QTest::addColumn<QDateTime>("srok");
        QTest::addColumn<int>("days");
        QTest::newRow("today (14 hours past)") << QDateTime(kNow.date(), QTime()) << 1;
        QTest::newRow("tomorrow at midnight (10 hours ahead)")
            << QDateTime(kNow.date().addDays(1), QTime()) << 1;
        QTest::newRow("yesterday 15:00 (23 hours past)")
            << QDateTime(kNow.date().addDays(-1), QTime(15, 0)) << 1;
        QTest::newRow("ten days past") << QDateTime(kNow.date().addDays(-10), QTime()) << 10;
        QTest::newRow("ten days ahead, 14 hours short")
            << QDateTime(kNow.date().addDays(10), QTime()) << 9;
        QTest::newRow("60 days ahead") << QDateTime(kNow.date().addDays(61), QTime()) << 60;
        QTest::newRow("no date at all") << QDateTime() << 1;
    }
    void daysToEnd() {
        QFETCH(QDateTime, srok);
        QFETCH(int, days);
        QCOMPARE(regionPricing().DaysToEnd(srok), days);
    }

    // The loads as the data side feeds them.
    void pharmacyAndMarkup() {
        Pricing p;
        p.procent_nac = 17;
        p.beginAptRascenka();
        p.setPharmacy({});
        QCOMPARE(p.apt_var_nac, -1);
        QVERIFY(!p.apt_auto_nac);
        QVERIFY(!p.needsProductMarkup());
        QCOMPARE(p.procent_nac, 17);
        p.setPharmacy({{2, 1}, {3, 0}}); // two pharmacies under one code
        QCOMPARE(p.apt_var_nac, -1);
        p.setPharmacy({{2, 5}});
        QCOMPARE(p.apt_var_nac, 2);
        QVERIFY(p.apt_auto_nac);
        QVERIFY(p.needsProductMarkup());

        std::array<double, 9> markups{10, 11, 12, 13, 14, 15, 16, 17, 18};
        int asked = 0;
        auto constant = [&asked] { ++asked; return 27.5f; };
        p.setProductMarkup(QStringLiteral("     3"), markups, constant);
        QCOMPARE(p.procent_nac, 12);
        QCOMPARE(asked, 0);
        markups[2] = 0; // an empty column reads as 0
        p.setProductMarkup(QStringLiteral("     3"), markups, constant);
        QCOMPARE(p.procent_nac, 0);
        p.setProductMarkup(QStringLiteral("   0"), markups, constant);
        QCOMPARE(p.procent_nac, 28);
        QCOMPARE(asked, 1);
        p.setProductMarkup(QStringLiteral("   0"), markups, [] { return 26.5f; });
        QCOMPARE(p.procent_nac, 26);
        p.setProductMarkup(QStringLiteral("   0"), markups,
                           [] { return Pricing::costPercentOf(std::nullopt); });
        QCOMPARE(p.procent_nac, 25);
        // A variant beyond the markup columns leaves the percent alone.
        p.apt_var_nac = 9;
        p.setProductMarkup(QStringLiteral("     3"), markups, constant);
        QCOMPARE(p.procent_nac, 25);
    }

    // A price or a markup the rules can use: a number of at least 0.
    void pricingInputs_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<double>("number");
        QTest::newRow("a price") << QVariant(150.3) << true << 150.3;
        QTest::newRow("zero") << QVariant(0) << true << 0.0;
        QTest::newRow("text of a number, blanks round it") << QVariant(QStringLiteral(" 30 "))
                                                          << true << 30.0;
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Double)) << false << 0.0;
        QTest::newRow("empty text") << QVariant(QString()) << false << 0.0;
        QTest::newRow("no number") << QVariant(QStringLiteral("б/ц")) << false << 0.0;
        QTest::newRow("negative") << QVariant(-105.0) << false << 0.0;
    }
    void pricingInputs() {
        QFETCH(QVariant, value);
        QFETCH(bool, usable);
        QFETCH(double, number);
        const std::optional<double> v = pricingInput(value);
        QCOMPARE(v.has_value(), usable);
        if (usable)
            QCOMPARE(*v, number);
    }

    // An offer without a usable price, or priced with a markup that is not
    // known, has no retail price; a scarce one is priced without the markup
    // and keeps its price. The −136 a negative price of 105 would give is
    // never shown.
    void noRetailPriceWithoutItsInputs() {
        Pricing p = regionPricing();
        p.apt_var_nac = 1;
        p.procent_nac = 30;
        QCOMPARE(p.retailPriceOf(offer(105), true, false, false, Category{}), 136.0f);
        QCOMPARE(p.GetRetailPrice(offer(-105), false, false, Category{}), -136.0f);
        QVERIFY(!p.retailPriceOf(offer(0), false, false, false, Category{}));
        p.markupUnknown();
        QVERIFY(!p.retailPriceOf(offer(105), true, false, false, Category{}));
        QVERIFY(p.retailPriceOf(offer(105), true, false, true, Category{}).has_value());
        // A markup read again makes the price known again.
        p.setProductMarkup(QStringLiteral("     3"), {0, 25, 0, 0, 0, 0, 0, 0, 0}, {});
        QVERIFY(p.markupKnown);
        QCOMPARE(p.retailPriceOf(offer(100), true, false, false, Category{}), 125.0f);
    }

    void codesAndColumns() {
        QCOMPARE(AptCode(QStringLiteral("7")), QStringLiteral("  7"));
        QCOMPARE(AptCode(QStringLiteral("123")), QStringLiteral("123"));
        QCOMPARE(AptCode(QStringLiteral("1234")), QStringLiteral("1234"));
        QCOMPARE(padLeft(QStringLiteral("12345"), 6), QStringLiteral(" 12345"));
        QCOMPARE(padLeft(QStringLiteral("00000001"), 6), QStringLiteral("00000001"));
        QCOMPARE(markupColumn(0), QStringLiteral("SP18004"));
        QCOMPARE(markupColumn(8), QStringLiteral("SP18012"));
        QVERIFY(markupColumn(9).isEmpty());
        QVERIFY(markupColumn(-1).isEmpty());
        QCOMPARE(recommendedColumn(recommendedIndex(0)), QStringLiteral("РекЦенаРознБаз"));
        QCOMPARE(recommendedColumn(recommendedIndex(1)), QStringLiteral("РекЦенаРозн"));
        QCOMPARE(recommendedColumn(recommendedIndex(8)), QStringLiteral("РекЦенаРозн8"));
        QCOMPARE(recommendedColumn(recommendedIndex(9)), QStringLiteral("РекЦенаРознБаз"));
        QCOMPARE(recommendedColumn(recommendedIndex(-1)), QStringLiteral("РекЦенаРознБаз"));
        QCOMPARE(Pricing::PriceForMargin(1000, 999.5f), 999.5f);
        QCOMPARE(Pricing::PriceForMargin(1000, 1000.0f), 1000.0f);
        QCOMPARE(Pricing::PriceForMargin(1000, 1000.5f), 1000.0f);
        QCOMPARE(Pricing::costPercentOf(27.5), 27.5f);
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "test_pricing.moc"
