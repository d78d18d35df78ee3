#include "workers/loader/ThreadLoadTransactions.h"

#include "database/CentralConnection.h"
#include "database/SqliteConnection.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "workers/loader/LoadCycle.h"
#include "workers/loader/ScratchDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

// One box for what a cycle held back, however much it is.
QString heldBackText(const QStringList &reports) {
    constexpr int kShown = 20;
    QString text = QStringLiteral("Из журнала кассы не выгружено:");
    for (qsizetype i = 0; i < reports.size() && i < kShown; ++i)
        text += QLatin1Char('\n') + reports[i];
    if (reports.size() > kShown)
        text += QStringLiteral("\n… и ещё %1").arg(reports.size() - kShown);
    return text;
}

} // namespace

TThreadLoadTransactions::TThreadLoadTransactions(const QString &aptNum, const QString &configFile,
                                                 QObject *parent)
    : QThread(parent), apt(aptNum) {
    using namespace tovirel;
    const IniFile ini(configFile);
    interval = ini.readInteger(keys::kDataBase, keys::kLoadTransactionInterval,
                               keys::kDefaultLoadTransactionInterval);
    // 0 would have the owner's timer fire without pause and the loader hit
    // the central server cycle after cycle; a negative one stops the timer.
    if (interval < kMinInterval) {
        m_intervalReport =
            QStringLiteral("Период загрузки транзакций %1 мс меньше секунды; используется %2 мс")
                .arg(interval)
                .arg(keys::kDefaultLoadTransactionInterval);
        interval = keys::kDefaultLoadTransactionInterval;
    }
    path = ini.readString(keys::kDataBase, keys::kLogTransaction, QString());
    kassa_num = ini.readString(keys::kApteka, keys::kKassaNum, QStringLiteral("0"));
    m_central = CentralSettings::read(ini, keys::defaultServerB());
    // Beside Config.ini rather than in the working folder: nothing here
    // depends on, or changes, the process's working folder.
    m_programFolder = QFileInfo(configFile).absolutePath();
    m_scratchFile = QDir(m_programFolder).filePath(QStringLiteral("temp.sqlite"));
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

    if (!m_intervalReport.isEmpty())
        emit errorMessage(m_intervalReport);

    tovirel::db::SqliteConnection bd;
    const auto scratch = tovirel::loader::openScratch(
        bd, m_scratchFile, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!scratch.report.isEmpty())
        emit errorMessage(scratch.report);

    // The loader's own central connection. Time limits keep a dead network
    // from holding the loader, and with it the program's exit, for good.
    tovirel::db::CentralConnection bdMy;
    bdMy.setSettings(m_central);
    bdMy.setTimeouts(15, 120, 120);

    tovirel::loader::LoadCycle cycle({apt, kassa_num, path, m_programFolder}, bd, bdMy);
    const auto stopRequested = [this] {
        QMutexLocker lock(&m_mutex);
        return m_stopRequested;
    };
    while (waitForWakeUp()) {
        const auto outcome = cycle.run(QDateTime::currentDateTime(), stopRequested);
        const bool ok = outcome.status != tovirel::loader::CycleOutcome::Failed;
        if (!outcome.reports.isEmpty())
            emit errorMessage(heldBackText(outcome.reports));
        if (outcome.status == tovirel::loader::CycleOutcome::Uploaded)
            m_lastShown.clear();
        else if (!ok)
            report(outcome.errorText);
        emit cycleFinished(ok);
    }
    bd.close();
    bdMy.close();
}
