// The loader thread as its owner drives it: settings from Config.ini, the
// wake-up, the stop (also in the middle of a cycle held by the server), a
// failure shown once while it repeats, a loading period below a second and a
// scratch database that cannot be opened beside the program.

#include "LoaderFixture.h"
#include "TestMysql.h"
#include "workers/loader/ThreadLoadTransactions.h"

#include "TestConfig.h"
#include "settings/Keys.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace tovirel::test;
using namespace tovirel::test::loader;

namespace {

// Builds a log time stamp for the current day, so on 15 May 2024 today("00:00:01") gives
// "15.05.2024 00:00:01". The callers pass times just after midnight, to keep the cheques from
// being stamped later than the present.
QString today(const char *time) {
    return QDateTime(QDate::currentDate(),
                     QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")))
        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// How long a test waits for one cycle: a server that many tests share may
// answer slowly.
constexpr int kCycleWaitMs = 30000;

// What the loader said, heard as its owner hears it: queued onto the test's
// thread. The receiver goes first, and with it whatever is still queued for
// it: a cycle that was stopped, or waited for in vain, may report after the
// test has moved on, and that report must not reach a test that returned.
class Heard {
public:
    explicit Heard(TThreadLoadTransactions &t) {
        QObject::connect(&t, &TThreadLoadTransactions::errorMessage, &m_receiver,
                         [this](const QString &text) { texts << text; });
        QObject::connect(&t, &TThreadLoadTransactions::cycleFinished, &m_receiver,
                         [this](bool ok) { cycles << ok; });
    }
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;

    QStringList texts;
    QList<bool> cycles;

private:
    QObject m_receiver;
};

} // namespace

class TestLoaderThread : public QObject {
    Q_OBJECT

    std::unique_ptr<TestMysql> m;
    std::unique_ptr<QTemporaryDir> dir;

    QString configFile() const { return dir->filePath(QStringLiteral("Config.ini")); }
    QString logFolder() const { return dir->filePath(QStringLiteral("logs")); }

    void writeConfig(const QString &kassa, const QString &interval = QStringLiteral("1234")) {
        using namespace tovirel;
        const MysqlServer &s = m->server();
        test::writeConfig(
            configFile(),
            test::centralKeys(s.host, s.port, m->databaseName(), s.user, s.password) +
                test::ConfigKeys{{keys::kDataBase, keys::kLogTransaction, logFolder()},
                                 {keys::kDataBase, keys::kLoadTransactionInterval, interval}});
        if (!kassa.isNull())
            test::writeConfig(configFile(), {{keys::kApteka, keys::kKassaNum, kassa}});
    }

    // Appends, so a second call in one test adds lines behind those a running loader may already
    // have read. The "logs" folder must exist, as QFile does not create it; init makes it. The
    // file is not opened in text mode, so "\r\n" is written as given on every platform.
    void writeTodaysLog(const QStringList &lines) {
        QFile f(QDir(logFolder()).filePath(tovirel::loader::logFileName(QDate::currentDate())));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const QString &l : lines)
            f.write(l.toLatin1() + "\r\n");
    }

    int count(const char *table) {
        return m->scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
    }

    // The owner's timer: a tick only counts while the loader waits. Whether
    // the one cycle it set off went through; none when none ran. A cycle
    // posts its report before it waits again, so once the loader waits the
    // report of a cycle that has just ended is delivered before any further
    // wake-up: the tick never starts a second cycle behind the test's back.
    static std::optional<bool> cycle(TThreadLoadTransactions &t, const Heard &heard) {
        const qsizetype before = heard.cycles.size();
        const QDeadlineTimer deadline(kCycleWaitMs);
        while (heard.cycles.size() == before && !deadline.hasExpired()) {
            if (t.isWaiting()) {
                QCoreApplication::sendPostedEvents();
                if (heard.cycles.size() == before)
                    t.MyResume();
            }
            QTest::qWait(10);
        }
        if (heard.cycles.size() == before)
            return std::nullopt;
        return heard.cycles.last();
    }
    // True when a cycle ran and went through.
    static bool tick(TThreadLoadTransactions &t, const Heard &heard) {
        return cycle(t, heard).value_or(false);
    }

    // The sessions whose statement the server holds in a trigger's sleep;
    // none when the server could not be asked.
    std::optional<QList<qint64>> heldStatements() {
        QList<QSqlRecord> rows;
        if (!m->select(QStringLiteral("select id from information_schema.processlist "
                                      "where db = '%1' and state = 'User sleep'")
                           .arg(m->databaseName()),
                       &rows))
            return std::nullopt;
        QList<qint64> ids;
        for (const QSqlRecord &r : rows)
            ids << r.value(0).toLongLong();
        return ids;
    }

private slots:
    void init() {
        m = std::make_unique<TestMysql>();
        QVERIFY2(createChainSchema(*m, QStringLiteral("loaderthread")),
                 qPrintable(m->errorString()));
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("logs")));
    }
    void cleanup() {
        dir.reset();
        m.reset();
    }

    void readsItsSettings() {
        writeConfig(QStringLiteral("3"));
        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        QCOMPARE(t.interval, 1234);
        QCOMPARE(t.aptNumber(), QStringLiteral("12"));
        QCOMPARE(t.tillNumber(), QStringLiteral("3"));
        QCOMPARE(t.logFolder(), logFolder());
        // Not started: stop returns at once, and a wake-up is not remembered.
        t.MyResume();
        t.stop();
        QVERIFY(!t.isRunning());

        QFile::remove(configFile());
        TThreadLoadTransactions defaults(QStringLiteral("12"), configFile());
        QCOMPARE(defaults.interval, 600000);
        QCOMPARE(defaults.tillNumber(), QStringLiteral("0"));
        QCOMPARE(defaults.logFolder(), QString());
    }

    void noTillNumberUploadsNothing_data() {
        QTest::addColumn<QString>("kassa");
        QTest::newRow("0") << QStringLiteral("0");
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("none") << QString();
    }
    void noTillNumberUploadsNothing() {
        QFETCH(QString, kassa);
        writeConfig(kassa);
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;10;1;0",
                        "2;" + today("00:00:02") + ";55;1;1;0;;;0;0;10"});
        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        t.start(QThread::LowPriority);
        // The body ends by itself, without a wake-up or a stop.
        QVERIFY(t.wait(10000));
        t.MyResume();
        QCOMPARE(count("ChequeList"), 0);
        QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("temp.sqlite"))));
    }

    void keepsGoingAndShowsARepeatedFailureOnce() {
        writeConfig(QStringLiteral("3"));
        QVERIFY2(m->exec(QStringLiteral(
                     "create trigger refuse before insert on cheques for each row "
                     "if NEW.Code = 'BAD' then signal sqlstate '45000' set message_text = "
                     "'refused by the test'; end if")),
                 qPrintable(m->errorString()));
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;10;1;0",
                        "2;" + today("00:00:01") + ";11;1;1;0;'BAD';x;5;1;0",
                        "3;" + today("00:00:02") + ";55;1;1;0;;;0;0;15"});

        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        Heard heard(t);
        const QStringList &shown = heard.texts;
        const QString workingFolder = QDir::currentPath();
        t.start(QThread::LowPriority);
        const auto tick = [&] { return cycle(t, heard); };
        const std::optional<bool> failed(false), done(true);

        QCOMPARE(tick(), failed);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(QStringLiteral("refused by the test")), qPrintable(shown[0]));
        QCOMPARE(count("ChequeList"), 0);
        QCOMPARE(count("cheques"), 0);

        QCOMPARE(tick(), failed); // the same failure again: not shown again
        QCOMPARE(shown.size(), 1);
        QVERIFY(t.isRunning());

        QVERIFY(m->exec(QStringLiteral("drop trigger refuse")));
        QCOMPARE(tick(), done);
        QCOMPARE(count("ChequeList"), 1);
        QCOMPARE(count("cheques"), 2);
        QCOMPARE(shown.size(), 1);

        // After a good cycle the same failure is news again.
        QVERIFY(m->exec(
            QStringLiteral("create trigger refuse before insert on cheques for each row "
                           "if NEW.Code = 'BAD' then signal sqlstate '45000' set message_text = "
                           "'refused by the test'; end if")));
        writeTodaysLog({"4;" + today("00:01:01") + ";11;1;2;0;'BAD';x;5;1;0",
                        "5;" + today("00:01:02") + ";55;1;2;0;;;0;0;5"});
        QCOMPARE(tick(), failed);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(count("ChequeList"), 1);

        // No scratch file beside Config.ini; the working folder untouched.
        QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("temp.sqlite"))));
        QCOMPARE(QDir::currentPath(), workingFolder);

        t.stop();
        QVERIFY(t.isFinished());
        t.MyResume(); // after the end: nothing happens
    }

    void heldBackChequesAreShownInOneBoxOnce() {
        writeConfig(QStringLiteral("3"));
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;260,00;1;0",
                        "2;" + today("00:00:02") + ";55;1;1;0;;;0;0;260",
                        "3;" + today("00:00:03") + ";11;1;2;0;'B2';x;1,00;1;0",
                        "4;" + today("00:00:04") + ";55;1;2;0;;;0;0;1",
                        "5;" + today("00:00:05") + ";11;1;3;0;'B1';x;10;1;0",
                        "6;" + today("00:00:06") + ";55;1;3;0;;;0;0;10"});
        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        Heard heard(t);
        const QStringList &texts = heard.texts;
        t.start(QThread::LowPriority);
        QVERIFY(tick(t, heard));
        QVERIFY(tick(t, heard));
        t.stop();
        const QString file = tovirel::loader::logFileName(QDate::currentDate());
        const QString day = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(texts, QStringList{QStringLiteral("Из журнала кассы не выгружено:\n"
                                                   "%1, строка 2: чек № 1 от %2 00:00:02 не "
                                                   "выгружен: строка 1: цена «260,00» не число\n"
                                                   "%1, строка 4: чек № 2 от %2 00:00:04 не "
                                                   "выгружен: строка 3: цена «1,00» не число")
                                        .arg(file, day)});
        QCOMPARE(count("ChequeList"), 1);
        QCOMPARE(count("cheques"), 1);
    }

    void aStoredLoadingPeriodBelowASecondIsReplacedAndReportedOnce_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QStringList>("shown");
        const auto replaced = [](const char *v) {
            return QStringList{QStringLiteral("Период загрузки транзакций %1 мс меньше секунды; "
                                              "используется 600000 мс")
                                   .arg(QLatin1String(v))};
        };
        QTest::newRow("0") << "0" << 600000 << replaced("0");
        QTest::newRow("1") << "1" << 600000 << replaced("1");
        QTest::newRow("999") << "999" << 600000 << replaced("999");
        QTest::newRow("negative") << "-5" << 600000 << replaced("-5");
        QTest::newRow("a second") << "1000" << 1000 << QStringList();
    }
    void aStoredLoadingPeriodBelowASecondIsReplacedAndReportedOnce() {
        QFETCH(QString, stored);
        QFETCH(int, interval);
        QFETCH(QStringList, shown);
        writeConfig(QStringLiteral("3"), stored);
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;10;1;0",
                        "2;" + today("00:00:02") + ";55;1;1;0;;;0;0;10"});
        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        // The owner's timer takes this.
        QCOMPARE(t.interval, interval);
        Heard heard(t);
        t.start(QThread::LowPriority);
        QVERIFY(tick(t, heard));
        QVERIFY(tick(t, heard));
        QCOMPARE(heard.texts, shown);
        QCOMPARE(count("ChequeList"), 1);
        t.stop();
    }

    // Nothing is staged locally: a "temp.sqlite" beside the program that is
    // damaged, or that could not be created at all, is neither opened nor
    // reported, and the cycles go through.
    void noScratchDatabaseIsOpened_data() {
        QTest::addColumn<bool>("damagedFile");
        QTest::newRow("a damaged temp.sqlite") << true;
        QTest::newRow("temp.sqlite cannot be created") << false;
    }
    void noScratchDatabaseIsOpened() {
        QFETCH(bool, damagedFile);
        writeConfig(QStringLiteral("3"));
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;10;1;0",
                        "2;" + today("00:00:02") + ";55;1;1;0;;;0;0;10"});
        const QString scratch = dir->filePath(QStringLiteral("temp.sqlite"));
        const QByteArray damage(4096, 'x');
        if (damagedFile) {
            QFile file(scratch);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damage);
        } else {
            // What cannot be written for anybody, whoever runs the test.
            QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("temp.sqlite")));
        }
        QStringList texts;
        {
            TThreadLoadTransactions t(QStringLiteral("12"), configFile());
            Heard heard(t);
            t.start(QThread::LowPriority);
            const bool first = tick(t, heard);
            const bool second = tick(t, heard);
            t.stop();
            QVERIFY(first);
            QVERIFY(second);
            texts = heard.texts;
        }
        QCOMPARE(count("ChequeList"), 1);
        QCOMPARE(count("cheques"), 1);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(" | ")));
        if (damagedFile) {
            QFile file(scratch);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), damage);
        }
    }

    // A stop while the server holds the cycle's statement (a lock, a
    // server that stopped answering; here a trigger's sleep of a minute)
    // cuts the cycle short: stop() returns without waiting for the
    // statement, the cycle reports a failure, its transaction goes with the
    // link, and the next loader uploads the cheque once.
    void stopCutsACycleHeldByTheServerShort() {
        writeConfig(QStringLiteral("3"));
        QVERIFY2(m->exec(QStringLiteral(
                     "create trigger slow before insert on cheques for each row do sleep(60)")),
                 qPrintable(m->errorString()));
        writeTodaysLog({"1;" + today("00:00:01") + ";11;1;1;0;'B1';x;10;1;0",
                        "2;" + today("00:00:02") + ";55;1;1;0;;;0;0;10"});
        {
            TThreadLoadTransactions t(QStringLiteral("12"), configFile());
            Heard heard(t);
            t.start(QThread::LowPriority);
            QTRY_VERIFY_WITH_TIMEOUT(t.isWaiting(), kCycleWaitMs);
            t.MyResume();
            QTRY_COMPARE_WITH_TIMEOUT(heldStatements().value_or(QList<qint64>()).size(), 1,
                                      kCycleWaitMs);
            QElapsedTimer clock;
            clock.start();
            t.stop();
            // Half the sleep: a stop that waited for the statement takes all of it.
            QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(t.isFinished());
            QTRY_COMPARE_WITH_TIMEOUT(heard.cycles, QList<bool>{false}, kCycleWaitMs);
            QCOMPARE(count("ChequeList"), 0);
            QCOMPARE(count("cheques"), 0);
        }
        // The server's side of the cut link: the server ends it by itself
        // once it sees the link gone (between slices of the sleep); here it
        // is ended at once, rolled back, before the trigger can be dropped.
        for (const qint64 id : heldStatements().value_or(QList<qint64>()))
            m->exec(QStringLiteral("kill %1").arg(id)); // it may have ended meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(heldStatements() == QList<qint64>(), kCycleWaitMs);
        QCOMPARE(count("ChequeList"), 0);
        QCOMPARE(count("cheques"), 0);

        QVERIFY(m->exec(QStringLiteral("drop trigger slow")));
        TThreadLoadTransactions next(QStringLiteral("12"), configFile());
        Heard heard(next);
        next.start(QThread::LowPriority);
        QVERIFY(tick(next, heard));
        next.stop();
        QCOMPARE(count("ChequeList"), 1);
        QCOMPARE(count("cheques"), 1);
    }

    void stopEndsAWaitingLoaderPromptly() {
        writeConfig(QStringLiteral("3"));
        TThreadLoadTransactions t(QStringLiteral("12"), configFile());
        t.start(QThread::LowPriority);
        // Gives the thread time to reach its wait, so that the stop meets a loader that is waiting
        // and not one still starting up.
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        t.stop();
        QVERIFY(t.isFinished());
        // There is no owner's timer here and nothing calls MyResume, so only the stop itself can
        // end the wait; five seconds leaves room for a slow machine.
        QVERIFY2(clock.elapsed() < 5000, "stop waited for a wake-up that never came");
    }
};

// Creates an application object without a GUI, which is enough for the event loop that qWait and
// the queued signals need.
QTEST_GUILESS_MAIN(TestLoaderThread)
#include "test_loader_thread.moc"
