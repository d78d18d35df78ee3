// The catalog's fallbacks when no name begins with the typed text: the typed
// words at the start of the name's words, the Latin layout read as the
// Russian one, and the batch to sell first (test_catalog checks them wired
// to the panes on the private MariaDB).
#include "logic/NameSearch.h"

#include <QTest>

using namespace tovirel::logic;

// Three separate rules are checked, each by a slot that QTest runs once per row of its _data
// partner. The word rows say when a typed text finds a name, the layout rows give the Cyrillic
// text meant by Latin keys, and the batch rows give the position of the batch to sell first. The
// rules share no state here, so a row can be added to one table without touching the others.
class TestNameSearch : public QObject {
    Q_OBJECT
private slots:
    void words_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        // The rows below rely on this name splitting at blanks, the dot and №, which gives
        // Парацетамол, таб, 500мг and 10.
        const QString para = QStringLiteral("Парацетамол таб. 500мг №10");
        QTest::newRow("two words, in order") << para << QStringLiteral("таб 500") << true;
        QTest::newRow("two words, the other order") << para << QStringLiteral("500 таб") << true;
        QTest::newRow("with the name's dot") << para << QStringLiteral("таб. 500") << true;
        QTest::newRow("upper case") << para << QStringLiteral("ТАБ 500МГ") << true;
        QTest::newRow("the first word too") << para << QStringLiteral("пар 10") << true;
        QTest::newRow("after №") << para << QStringLiteral("10") << true;
        QTest::newRow("inside a word is no match") << para << QStringLiteral("цетамол") << false;
        // "таб" begins a word of the name but "250" begins none, so one failing word rejects the
        // whole text.
        QTest::newRow("one word missing") << para << QStringLiteral("таб 250") << false;
        // The typed word must be a prefix of the name's word, not the reverse: "таб" begins
        // "табл", and that is not enough.
        QTest::newRow("a word longer than the name's") << para << QStringLiteral("табл") << false;
        // Without any typed word the answer is false, although "each typed word is found" would
        // hold trivially for an empty list.
        QTest::newRow("only blanks") << para << QStringLiteral("  ") << false;
        QTest::newRow("empty") << para << QString() << false;
        QTest::newRow("empty name") << QString() << QStringLiteral("таб") << false;
        QTest::newRow("slash separates") << QStringLiteral("Амоксиклав 875/125мг")
                                         << QStringLiteral("125") << true;
        // The texts differ only at the fourth letter, е against ё, so folding the two letters
        // together would turn this row into a match.
        QTest::newRow("ё is its own letter") << QStringLiteral("Зелёнка р-р")
                                             << QStringLiteral("зеле") << false;
    }
    void words() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        QCOMPARE(wordsBeginWords(name, typed), match);
    }

    void layout_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meant");
        QTest::newRow("letters") << QStringLiteral("gfhf") << QStringLiteral("пара");
        QTest::newRow("whole alphabet row") << QStringLiteral("qwertyuiop")
                                            << QStringLiteral("йцукенгшщз");
        // These keys carry letters in the Russian layout, and the slash gives the full stop.
        QTest::newRow("punctuation keys") << QStringLiteral("[];',.`/")
                                          << QStringLiteral("хъжэбюё.");
        QTest::newRow("shifted punctuation") << QStringLiteral("{}:\"<>~?")
                                             << QStringLiteral("ХЪЖЭБЮЁ,");
        QTest::newRow("shift") << QStringLiteral("Gfhfwtnfvjk") << QStringLiteral("Парацетамол");
        // The comma here is the key of the letter б, so "nf," becomes "таб" while the blank and
        // the digits pass through.
        QTest::newRow("digits and blanks stay") << QStringLiteral("nf, 500")
                                                << QStringLiteral("таб 500");
        // Conversion goes character by character: only the Latin w changes, to ц.
        QTest::newRow("cyrillic stays") << QStringLiteral("параw") << QStringLiteral("парац");
        QTest::newRow("empty") << QString() << QString();
    }
    void layout() {
        QFETCH(QString, typed);
        QFETCH(QString, meant);
        QCOMPARE(latinToCyrillicLayout(typed), meant);
        // The expected flag is derived from the row: true exactly when conversion changes the
        // text. Among these rows only the empty text expects false.
        QCOMPARE(hasLatinLayoutKeys(typed), typed != meant);
    }

    void sellFirst_data() {
        QTest::addColumn<QVariantList>("dates");
        QTest::addColumn<QVariantList>("balances");
        // A position counted from 0 in both lists, or -1 when no batch qualifies.
        QTest::addColumn<int>("first");
        const QVariant null;
        const QVariant jan(QDate(2027, 1, 31)), mar(QDate(2027, 3, 1)), may(QDate(2027, 5, 1));
        QTest::newRow("nearest date") << QVariantList{may, jan, mar}
                                      << QVariantList{1, 2, 3} << 1;
        // January at position 1 is nearest but has a balance of 0, so March at position 2 is taken
        // before May.
        QTest::newRow("nearest has no stock") << QVariantList{may, jan, mar}
                                              << QVariantList{1, 0, 3} << 2;
        QTest::newRow("negative balance") << QVariantList{jan, may}
                                          << QVariantList{-2, 1} << 1;
        // The balance has to be compared as a fraction; cut to an integer, 0.5 would become 0 and
        // May would win.
        QTest::newRow("fractional stock counts") << QVariantList{jan, may}
                                                 << QVariantList{0.5, 1} << 0;
        QTest::newRow("no date: no batch here") << QVariantList{null, may}
                                                << QVariantList{null, 4} << 1;
        QTest::newRow("a tie: the first") << QVariantList{mar, mar} << QVariantList{1, 1} << 0;
        QTest::newRow("none with stock") << QVariantList{jan, may} << QVariantList{0, null}
                                         << -1;
        QTest::newRow("no batches") << QVariantList{} << QVariantList{} << -1;
        // Both values arrive as text and still have to count as a date and a number: 1 April comes
        // before 1 May, so position 0 wins.
        QTest::newRow("date as text") << QVariantList{QStringLiteral("2027-04-01"), may}
                                      << QVariantList{QStringLiteral("3"), 1} << 0;
    }
    void sellFirst() {
        QFETCH(QVariantList, dates);
        QFETCH(QVariantList, balances);
        QFETCH(int, first);
        std::vector<StockBatch> batches;
        // The lists are paired by position and the loop follows the dates, so a new row needs a
        // balance for each date.
        for (int i = 0; i < dates.size(); ++i)
            batches.push_back({dates[i], balances[i]});
        QCOMPARE(batchToSellFirst(batches), first);
    }
};

QTEST_GUILESS_MAIN(TestNameSearch)
#include "test_name_search.moc"
