// The till watcher against a real SQLite file that our till (tovirel-till,
// another process) writes while the watcher polls it. The hand-offs run on
// this thread, as they run on the program's user-interface thread.
#include "settings/IniFile.h"
#include "workers/watcher/ThreadQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Puts `from` in the place of `to` in one step, as a till that writes its
// file anew and moves it over the old one.
bool replaceFile(const QString &from, const QString &to) {
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
                       reinterpret_cast<const wchar_t *>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
           0;
#endif
}

constexpr int kPollMs = 100;

// Our till, driven line by line through its script mode.
class Till {
public:
    Till(const QString &file, const QStringList &options = {}) {
        m_process.setProgram(QStringLiteral(TOVIREL_TILL_PATH));
        m_process.setArguments(QStringList{"--db", file, "--script"} + options);
        m_process.start();
    }
    ~Till() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    // The till's answer to one command: "ok" or "error: ...".
    QString operator()(const QString &command) {
        m_process.write((command + '\n').toUtf8());
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return QStringLiteral("no answer: ") + m_process.readAllStandardError();
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

#define TILL(command) QCOMPARE(till(command), QStringLiteral("ok"))
#define TILL_ON(t, command) QCOMPARE(t(command), QStringLiteral("ok"))

} // namespace

class TestTillWatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TThreadQuery> m_watcher;
    std::unique_ptr<QObject> m_polls; // receives m_watcher's poll counts
    QStringList m_reports;
    int m_good = 0, m_failed = 0;

    QString file() const { return m_dir->filePath(QStringLiteral("TempTransactions.sqlite")); }

    void startWatcher() {
        const QString config = m_dir->filePath(QStringLiteral("Config.ini"));
        tovirel::IniFile ini(config);
        ini.writeString("DataBase", "tempTransaction", file());
        ini.writeInteger("DataBase", "tempTransactionInterval", kPollMs);
        m_watcher = std::make_unique<TThreadQuery>(config);
        QCOMPARE(m_watcher->interval, kPollMs);
        m_watcher->setHandOff(this, [this](const QString &code) { m_reports << code; });
        // Through a receiver of this watcher's own: the poll counts it still
        // has on their way when it goes are dropped with the receiver, not
        // counted as the next test's polls.
        m_polls = std::make_unique<QObject>();
        connect(m_watcher.get(), &TThreadQuery::cycleFinished, m_polls.get(),
                [this](bool ok) { ++(ok ? m_good : m_failed); });
        m_watcher->start(QThread::LowPriority);
    }
    // Waits until n more polls have gone through (or failed, with failed).
    void waitPolls(int n, bool failed = false) {
        int &count = failed ? m_failed : m_good;
        const int target = count + n;
        QTRY_VERIFY_WITH_TIMEOUT(count >= target, 10000);
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_reports.clear();
        m_good = m_failed = 0;
    }
    void cleanup() {
        m_watcher.reset();
        m_polls.reset();
    }

    void settingsAndTheirDefaults() {
        const QString config = m_dir->filePath(QStringLiteral("Config.ini"));
        {
            TThreadQuery watcher(config);
            QCOMPARE(watcher.interval, 3000);
            QVERIFY(watcher.tillFile().endsWith(QStringLiteral("\\DB\\TempTransactions.1.sqlite")));
        }
        tovirel::IniFile(config).writeInteger("DataBase", "tempTransactionInterval", 0);
        QCOMPARE(TThreadQuery(config).interval, 3000); // no polling without a pause
    }

    // Lines, other transactions, a closing and a new cheque as a till rings
    // them up, keys starting over in each cheque.
    void linesAndChequesAsTheyAreRungUp() {
        Till till(file(), {"--restart-keys"});
        TILL("line 1001");
        TILL("line 1002");
        TILL("line 1003");
        startWatcher();
        // What the table held at start: one report, the newest line.
        QTRY_COMPARE(m_reports, QStringList{"1003"});
        waitPolls(3);
        QCOMPARE(m_reports.size(), 1);

        TILL("line 1004");
        QTRY_COMPARE(m_reports, (QStringList{"1003", "1004"}));
        // A line taken back and rows of other types are no news.
        TILL("remove");
        TILL("other 12 1004");
        TILL("close");
        waitPolls(3);
        TILL("clear");
        waitPolls(3);
        QCOMPARE(m_reports.size(), 2);
        // The next cheque's first line: keys from 1 again, fewer lines.
        TILL("line 2001");
        QTRY_COMPARE(m_reports, (QStringList{"1003", "1004", "2001"}));
    }

    // A cheque far longer than one batch of rows: each new line is reported,
    // after the empty table's report at start.
    void everyLineOfALongChequeIsReported() {
        Till till(file());
        TILL("clear");
        startWatcher();
        QTRY_COMPARE(m_reports, QStringList{""});
        for (int i = 1; i <= 60; ++i) {
            const QString code = QString::number(5000 + i);
            TILL("line " + code);
            QTRY_COMPARE_WITH_TIMEOUT(m_reports.value(i), code, 10000);
        }
        waitPolls(2);
        QCOMPARE(m_reports.size(), 61);
    }

    // The till holds its file locked at start: no report until a poll reads
    // the table, and that one is what it held then.
    void aLockedFileAtStartIsReadOnceFree() {
        Till till(file());
        TILL("line 7001");
        TILL("lock");
        startWatcher();
        waitPolls(2, true);
        QVERIFY(m_reports.isEmpty());
        TILL("line 7002");
        TILL("unlock");
        QTRY_COMPARE(m_reports, QStringList{"7002"});
        TILL("line 7003");
        QTRY_COMPARE(m_reports, (QStringList{"7002", "7003"}));
    }

    // The till holds the file locked across polls: those polls are skipped,
    // the watcher keeps going, and the line written under the lock comes with
    // the first poll after it.
    void pollsWhileTheTillHoldsTheFileLockedAreSkipped() {
        Till till(file());
        TILL("line 3001");
        startWatcher();
        QTRY_COMPARE(m_reports, QStringList{"3001"});
        TILL("lock");
        TILL("line 3002");
        waitPolls(2, true);
        QCOMPARE(m_reports, QStringList{"3001"});
        TILL("unlock");
        QTRY_COMPARE(m_reports, (QStringList{"3001", "3002"}));
        QVERIFY(m_watcher->isRunning());
    }

    // No file at start, a file without the table, then the file deleted and
    // made again with a line of the same cheque: polls fail and are
    // repeated; the new file's line is reported. The till held nothing at
    // start: that is the first report, and the first line rung up the second.
    void aMissingFileOrTableIsTriedAgain() {
        startWatcher();
        waitPolls(2, true);
        QCOMPARE(m_reports, QStringList{""});
        // Polls of a file that is not there open nothing: no connection is
        // made, and SQLite is not loaded for them.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
        {
            // A file of the till's name without the till's table.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
            db.setDatabaseName(file());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("create table other (x integer)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        waitPolls(2, true);
        QCOMPARE(m_reports, QStringList{""});
        Till till(file());
        TILL("line 4001");
        QTRY_COMPARE(m_reports, (QStringList{"", "4001"}));
        TILL("delete");
        waitPolls(2, true);
        TILL("line 4002"); // the same cheque, its keys from 1 in the new file
        QTRY_COMPARE(m_reports, (QStringList{"", "4001", "4002"}));
        QVERIFY(m_watcher->isRunning());
    }

    // The till's file replaced between two polls by a new one whose keys
    // start again, with a cheque of the same number: its line is news.
    void aFileReplacedWithKeysStartingAgainIsReadAfresh() {
        {
            Till till(file());
            TILL("line 7001");
            TILL("line 7002");
            TILL("line 7003");
            startWatcher();
            QTRY_COMPARE(m_reports, QStringList{"7003"});
        } // the till closes its file before it puts the new one in its place
        const QString other = m_dir->filePath(QStringLiteral("New.sqlite"));
        {
            Till fresh(other);
            TILL_ON(fresh, "line 7101");
        }
        // Windows refuses while a poll has the file open: again, as a till would.
        bool replaced = false;
        for (int i = 0; i < 40 && !(replaced = replaceFile(other, file())); ++i)
            QTest::qWait(25);
        QVERIFY(replaced);
        QTRY_COMPARE(m_reports, (QStringList{"7003", "7101"}));
        waitPolls(3);
        QCOMPARE(m_reports.size(), 2);
    }

    // A till whose keys are row ids gives a line taken back's key to the
    // next line: that line is news.
    void aLineUnderTheKeyOfALineTakenBackIsReported() {
        Till till(file(), {"--restart-keys"});
        TILL("line 8001");
        TILL("line 8002");
        startWatcher();
        QTRY_COMPARE(m_reports, QStringList{"8002"});
        TILL("remove");
        waitPolls(2);
        TILL("line 8003");
        QTRY_COMPARE(m_reports, (QStringList{"8002", "8003"}));
        waitPolls(3);
        QCOMPARE(m_reports.size(), 2);
    }

    // The hand-off never waits for the watcher: stopping it while its
    // hand-off waits for this thread returns, and the hand-off is dropped.
    void stopWhileAHandOffWaits() {
        Till till(file());
        TILL("line 6001");
        startWatcher();
        QTest::qSleep(1000); // no events: the hand-off cannot run
        QVERIFY(m_watcher->isRunning());
        QVERIFY(!m_watcher->isWaiting()); // inside the hand-off, not between polls
        m_watcher->stop();
        QVERIFY(m_watcher->isFinished());
        QTest::qWait(200);
        QVERIFY(m_reports.isEmpty());
    }

#ifdef Q_OS_UNIX
    // A till path whose open does not return (a FIFO nobody writes to, as a
    // share that stopped answering): a bounded stop gives up on it and says
    // so; once the open returns, the watcher ends by itself and reports
    // nothing.
    void aStopGivesUpOnAnOpenThatDoesNotReturn() {
        QCOMPARE(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        startWatcher();
        QTest::qWait(300);
        QVERIFY(!m_watcher->isWaiting()); // inside the open
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!m_watcher->stopWithin(500));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(m_watcher->isRunning());
        {
            QFile writer(file()); // lets the open return, then reads its end
            QVERIFY(writer.open(QIODevice::WriteOnly));
        }
        QVERIFY(m_watcher->wait(10000));
        QVERIFY(m_reports.isEmpty());
    }
#endif
};

QTEST_GUILESS_MAIN(TestTillWatcher)
#include "test_till_watcher.moc"
