// The time zone read once: the file named in TZ is the one local times
// follow, and a TZ the user set is left alone.
#include "database/LocalTime.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <ctime>

namespace {
// A zone without summer time, five hours east of UTC, so that a conversion
// that ignored the file (and fell back to UTC) shows.
const char *const kZone = "/usr/share/zoneinfo/Asia/Yekaterinburg";
} // namespace

class TestLocalTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFile::exists(QString::fromLatin1(kZone)))
            QSKIP("the time zone database (tzdata) is not installed");
    }

    void anUnsetTzNamesTheFileAndLocalTimesFollowIt() {
        // Qt's calls, not the C library's: the test runner's watchdog reads
        // the environment on its own thread under Qt's lock.
        qunsetenv("TZ");
        ::tzset();
        tovirel::db::readLocalTimeZoneOnce(kZone);
        QCOMPARE(qgetenv("TZ"), QByteArray(":") + kZone);
        for (int month : {1, 7}) {
            const QDateTime noon(QDate(2026, month, 15), QTime(12, 0));
            QCOMPARE(noon.toUTC().time(), QTime(7, 0));
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(noon.toMSecsSinceEpoch()).time(), QTime(12, 0));
        }
    }

    void aTzThatIsSetIsLeftAlone() {
        qputenv("TZ", "UTC");
        ::tzset();
        tovirel::db::readLocalTimeZoneOnce(kZone);
        QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
        QCOMPARE(QDateTime(QDate(2026, 7, 15), QTime(12, 0)).toUTC().time(), QTime(12, 0));
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "test_localtime.moc"
