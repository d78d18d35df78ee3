// When the pointer hook counts as removed: the pointer moved between two
// checks and the hook heard nothing.
#include "platform/HookWatch.h"

#include <QTest>

using tovirel::HookWatch;

class TestHookWatch : public QObject {
    Q_OBJECT
private slots:
    // Each step is either a position the hook heard or a check with the
    // pointer's position; the checks' answers in order.
    void aSilentHookIsInstalledAgain_data() {
        QTest::addColumn<QString>("steps"); // h x,y = heard; c x,y = check
        QTest::addColumn<QString>("answers");
        QTest::newRow("pointer still, nothing heard") << "c 5,5 c 5,5" << "00";
        QTest::newRow("moved and heard") << "h 6,5 h 7,5 c 7,5" << "0";
        QTest::newRow("moved, nothing heard") << "c 9,9" << "1";
        QTest::newRow("heard, then moved unheard before the next check")
            << "h 6,5 c 8,5 c 20,20" << "01";
        QTest::newRow("silent once, then heard again after re-installing")
            << "c 9,9 h 10,9 c 10,9 c 10,9" << "100";
        QTest::newRow("heard where the last check left it") << "c 5,5 h 5,5 c 5,5" << "00";
    }
    void aSilentHookIsInstalledAgain() {
        QFETCH(QString, steps);
        QFETCH(QString, answers);
        HookWatch watch;
        watch.start(QPoint(5, 5));
        QString got;
        const QStringList parts = steps.split(QLatin1Char(' '));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QStringList xy = parts[i + 1].split(QLatin1Char(','));
            const QPoint pos(xy[0].toInt(), xy[1].toInt());
            if (parts[i] == QLatin1String("h"))
                watch.heard(pos);
            else
                got += watch.wentSilent(pos) ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(got, answers);
    }
};

QTEST_APPLESS_MAIN(TestHookWatch)
#include "test_hook_watch.moc"
