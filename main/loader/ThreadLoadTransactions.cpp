#include "loader/ThreadLoadTransactions.h"

#include "database/Connection.h"
#include "loader/LoadCycle.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>

namespace {

QString uniqueSuffix() {
    static QAtomicInteger<quint64> counter;
    return QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

TThreadLoadTransactions::TThreadLoadTransactions(const QString &aptNum, const QString &configFile,
                                                 QObject *parent)
    : QThread(parent), apt(aptNum) {
    using namespace tovirel;
    const IniFile ini(configFile);
    interval = ini.readInteger(keys::kDataBase, keys::kLoadTransactionInterval,
                               keys::kDefaultLoadTransactionInterval);
    path = ini.readString(keys::kDataBase, keys::kLogTransaction, QString());
    kassa_num = ini.readString(keys::kApteka, keys::kKassaNum, QStringLiteral("0"));
    m_central = CentralSettings::read(ini, keys::defaultServerB());
    // Beside Config.ini rather than in the working folder: nothing here
    // depends on, or changes, the process's working folder.
    m_scratchFile = QFileInfo(configFile).absoluteDir().filePath(QStringLiteral("temp.sqlite"));
}

TThreadLoadTransactions::~TThreadLoadTransactions() {
    stop();
}

void TThreadLoadTransactions::MyResume() {
    QMutexLocker lock(&m_mutex);
    if (m_waiting) {
        m_woken = true;
        m_wake.wakeAll();
    }
}

void TThreadLoadTransactions::stop() {
    {
        QMutexLocker lock(&m_mutex);
        m_stopRequested = true;
        m_wake.wakeAll();
        // A cycle waiting for the server ends now, not at the read time-out:
        // the program's exit waits for this thread.
        if (m_link)
            m_link->abort();
    }
    MyResume();
    wait();
}

bool TThreadLoadTransactions::waitForWakeUp() {
    // Under one lock from the check to the wait, so that a stop requested
    // just before the wait is never missed.
    QMutexLocker lock(&m_mutex);
    m_woken = false;
    m_waiting = true;
    while (!m_woken && !m_stopRequested)
        m_wake.wait(&m_mutex);
    m_waiting = false;
    return !m_stopRequested;
}

void TThreadLoadTransactions::report(const QString &text) {
    if (text.isEmpty() || text == m_lastShown)
        return;
    m_lastShown = text;
    emit errorMessage(text);
}

void TThreadLoadTransactions::run() {
    if (kassa_num.isEmpty() || kassa_num == QLatin1String("0"))
        return;

    const QString scratchName = QStringLiteral("tovirel-loader-scratch-") + uniqueSuffix();
    {
        QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), scratchName);
        bd.setDatabaseName(m_scratchFile);
        bd.open(); // a failure shows up in the cycle, which then loads nothing

        // The loader's own central connection. Time limits keep a dead
        // network from holding the loader, and with it the program's exit,
        // for good.
        tovirel::db::Connection bdMy;
        bdMy.setSettings(m_central);
        bdMy.database().setConnectOptions(QStringLiteral(
            "MYSQL_OPT_CONNECT_TIMEOUT=15;MYSQL_OPT_READ_TIMEOUT=120;MYSQL_OPT_WRITE_TIMEOUT=120"));

        {
            QMutexLocker lock(&m_mutex);
            m_link = &bdMy;
        }
        tovirel::loader::LoadCycle cycle({apt, kassa_num, path}, scratchName, bdMy);
        const auto stopRequested = [this] {
            QMutexLocker lock(&m_mutex);
            return m_stopRequested;
        };
        while (waitForWakeUp()) {
            const auto outcome = cycle.run(QDateTime::currentDateTime(), stopRequested);
            const bool ok = outcome.status != tovirel::loader::CycleOutcome::Failed;
            if (outcome.status == tovirel::loader::CycleOutcome::Uploaded)
                m_lastShown.clear();
            else if (!ok)
                report(outcome.errorText);
            emit cycleFinished(ok);
        }
        bd.close();
        {
            QMutexLocker lock(&m_mutex);
            m_link = nullptr;
        }
        bdMy.close();
    }
    QSqlDatabase::removeDatabase(scratchName);
}
