// When the till watcher reports: sequences of polls, each the product lines
// the till's table held, and what each poll reported.
#include "logic/TillWatch.h"

#include <QTest>

using tovirel::logic::TillLine;
using tovirel::logic::TillWatch;

namespace {

// Lines of one cheque with keys from..from+n-1, codes "c<key>".
std::vector<TillLine> cheque(qint64 number, qint64 from, int n) {
    // Codes follow from the key alone, so cheque(7, 1, 3) and cheque(8, 1, 1) both hold "c1" under
    // key 1 and differ only in the cheque number.
    std::vector<TillLine> lines;
    for (qint64 k = from; k < from + n; ++k)
        lines.push_back({k, number, QStringLiteral("c%1").arg(k)});
    return lines;
}

using Polls = QList<std::vector<TillLine>>;

} // namespace

// TillWatch remembers what earlier polls held, so the order of the polls is part of each case.
// Every test begins with a fresh watcher.
class TestTillWatch : public QObject {
    Q_OBJECT
private slots:
    void polls_data() {
        QTest::addColumn<Polls>("polls");
        QTest::addColumn<QStringList>("reports"); // per poll; "" for none

        QTest::newRow("lines at the first poll: the newest at once")
            << Polls{cheque(7, 1, 3)} << QStringList{"c3"};
        QTest::newRow("an empty table at first: nothing until a line comes")
            << Polls{{}, cheque(7, 1, 1)} << QStringList{"", "c1"};
        QTest::newRow("a new line of the same cheque")
            << Polls{cheque(7, 1, 2), cheque(7, 1, 3), cheque(7, 1, 3)}
            << QStringList{"c2", "c3", ""};
        // Key 1 is lower than the 3 already seen and its code is an old one too; the changed
        // cheque number alone makes it news.
        QTest::newRow("a new cheque with fewer lines, keys starting over")
            << Polls{cheque(7, 1, 3), cheque(8, 1, 1)} << QStringList{"c3", "c1"};
        QTest::newRow("the table emptied between cheques: no report, the next cheque is one")
            << Polls{cheque(7, 1, 3), {}, cheque(8, 4, 1)} << QStringList{"c3", "", "c4"};
        QTest::newRow("an emptied table keeps the state: the same lines again are old")
            << Polls{cheque(7, 1, 3), {}, cheque(7, 1, 3)} << QStringList{"c3", "", ""};
        // The watcher must keep the newest line seen, not the last poll's count: going from 1 line
        // back to 3 ends at key 3 with "c3" again, which was reported before.
        QTest::newRow("lines taken back out: no report, nor when as many come back")
            << Polls{cheque(7, 1, 3), cheque(7, 1, 1), cheque(7, 1, 3)}
            << QStringList{"c3", "", ""};
        QTest::newRow("a line after a take-back, newer than any: reported")
            << Polls{cheque(7, 1, 3), cheque(7, 1, 2), std::vector<TillLine>{{1, 7, "c1"}, {2, 7, "c2"}, {4, 7, "c4"}}}
            << QStringList{"c3", "", "c4"};
        // Key 3 was seen before, so a comparison of keys alone would miss this line; the code has
        // to be compared as well.
        QTest::newRow("a line under the key of one taken back, with another code: reported")
            << Polls{cheque(7, 1, 3), cheque(7, 1, 2),
                     std::vector<TillLine>{{1, 7, "c1"}, {2, 7, "c2"}, {3, 7, "x3"}}}
            << QStringList{"c3", "", "x3"};
        QTest::newRow("the first line gone, the rest of the same cheque: no report")
            << Polls{cheque(7, 1, 3), cheque(7, 2, 2)} << QStringList{"c3", ""};
        // A watcher that started with 0 as its last cheque number could take this cheque for one
        // already seen.
        QTest::newRow("a cheque numbered 0 at the first poll is still reported")
            << Polls{cheque(0, 1, 1)} << QStringList{"c1"};
    }
    void polls() {
        QFETCH(Polls, polls);
        QFETCH(QStringList, reports);
        TillWatch watch;
        QStringList seen;
        // A poll without a report becomes an empty string, which keeps one entry per poll and
        // compares equal to the "" in the rows.
        for (const auto &lines : polls)
            seen << watch.poll(lines).value_or(QString());
        QCOMPARE(seen, reports);
    }

    // A long cheque: every line past the fiftieth is reported too.
    void everyLineOfALongChequeIsReported() {
        TillWatch watch;
        std::vector<TillLine> lines;
        for (int k = 1; k <= 120; ++k) {
            lines.push_back({k, 9, QStringLiteral("c%1").arg(k)});
            QCOMPARE(watch.poll(lines).value_or(QString()), QStringLiteral("c%1").arg(k));
            // Polling the same lines again must stay silent, so each line is reported exactly
            // once.
            QVERIFY(!watch.poll(lines));
        }
    }
};

QTEST_APPLESS_MAIN(TestTillWatch)
#include "test_till_watch.moc"
