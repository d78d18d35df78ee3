#include "workers/loader/ThreadLoadTransactions.h"

#include "database/CentralConnection.h"
#include "database/SqliteConnection.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "workers/loader/LoadCycle.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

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
    : PeriodicWorker(parent), apt(aptNum) {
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

    // The owner's timer keeps the period (it is the one "load new" and the
    // period share), so the worker's own is off: each cycle is a wake-up,
    // the first one included.
    setPeriodMs(0);
    setFirstCycle(FirstCycle::AfterWait);
    tovirel::db::prepareDrivers();
}

TThreadLoadTransactions::~TThreadLoadTransactions() {
    stop();
}

void TThreadLoadTransactions::begin() {
    // This workstation uploads nothing.
    if (kassa_num.isEmpty() || kassa_num == QLatin1String("0")) {
        retire();
        return;
    }
    if (!m_intervalReport.isEmpty())
        emit errorMessage(m_intervalReport);

    // The cycle stages nothing locally any more: its scratch connection is
    // never opened, so no file is made or needed beside the program.
    bd = std::make_unique<tovirel::db::SqliteConnection>();

    // The loader's own central connection. Time limits keep a dead network
    // from holding the loader, and with it the program's exit, for good.
    bdMy = std::make_unique<tovirel::db::CentralConnection>();
    bdMy->setSettings(m_central);
    bdMy->setTimeouts(15, 120, 120);
    // On a cluster, what is new is looked up on whatever node the link is
    // on; it must see what the loader committed through another one.
    bdMy->setCausalReads(true);
    {
        QMutexLocker lock(&m_linkMutex);
        m_link = bdMy.get();
    }

    m_cycle = std::make_unique<tovirel::loader::LoadCycle>(
        tovirel::loader::LoaderConfig{apt, kassa_num, path, m_programFolder}, *bd, *bdMy);
}

TThreadLoadTransactions::Outcome TThreadLoadTransactions::runCycle() {
    using tovirel::loader::CycleOutcome;
    const CycleOutcome outcome =
        m_cycle->run(QDateTime::currentDateTime(), [this] { return stopRequested(); });
    if (!outcome.reports.isEmpty())
        emit errorMessage(heldBackText(outcome.reports));
    switch (outcome.status) {
    case CycleOutcome::Uploaded:
        return {Outcome::Done, {}};
    case CycleOutcome::NoLog:
        return {Outcome::Idle, {}};
    case CycleOutcome::Failed:
        break;
    }
    return {Outcome::Failed, outcome.errorText};
}

void TThreadLoadTransactions::stopping() {
    QMutexLocker lock(&m_linkMutex);
    if (m_link)
        m_link->abort();
}

void TThreadLoadTransactions::end() {
    m_cycle.reset();
    {
        QMutexLocker lock(&m_linkMutex);
        m_link = nullptr;
    }
    if (bd)
        bd->close();
    if (bdMy)
        bdMy->close();
    bdMy.reset();
    bd.reset();
}
