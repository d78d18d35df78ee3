#include "workers/watcher/ThreadQuery.h"

#include "database/DbError.h"
#include "database/SqliteConnection.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "workers/watcher/TillTable.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

using namespace tovirel;

namespace {

// A hand-off between the watcher, which waits, and the thread that runs it.
struct HandOffState {
    QMutex mutex;
    QWaitCondition done;
    bool finished = false;
    bool abandoned = false; // the watcher stopped waiting: the hand-off is dropped
};

// How often a waiting watcher looks whether it is asked to stop.
constexpr int kStopCheckMs = 50;

} // namespace

TThreadQuery::TThreadQuery(const QString &configFile, QObject *parent) : PeriodicWorker(parent) {
    const IniFile ConfigFile(configFile);
    interval = ConfigFile.readInteger(keys::kDataBase, keys::kTempTransactionInterval,
                                      keys::kDefaultTempTransactionInterval);
    if (interval < kMinInterval)
        interval = keys::kDefaultTempTransactionInterval;
    m_file = ConfigFile.readString(keys::kDataBase, keys::kTempTransaction,
                                   keys::defaultTempTransaction());
    setPeriodMs(interval);
    db::prepareDrivers();
    // Lines already on the till at start are reported at once.
    setFirstCycle(FirstCycle::AtStart);
}

TThreadQuery::~TThreadQuery() {
    stop();
}

void TThreadQuery::setHandOff(QObject *context, HandOff handOff) {
    m_context = context;
    m_handOff = std::move(handOff);
}

void TThreadQuery::begin() {
    // The connection belongs to this thread.
    m_table = std::make_unique<tovirel::watcher::TillTable>(m_file, kBusyTimeoutMs);
}

void TThreadQuery::end() {
    m_table.reset();
}

workers::PeriodicWorker::Outcome TThreadQuery::runCycle() {
    // A till that made its file anew starts over in it: whatever the new
    // file holds is news, even a cheque of the same number under the same keys.
    if (m_table->replaced())
        m_watch = {};
    // Looking at a new file may have waited on its open (a share that stopped
    // answering): a stop asked for meanwhile ends the cycle before the read
    // opens it again.
    if (stopRequested())
        return {Outcome::Done, {}};
    tovirel::watcher::TillTable::Ends ends;
    try {
        ends = m_table->read();
    } catch (const db::DbError &) {
        if (!QFileInfo::exists(m_file))
            m_watch = {};
        return {Outcome::Failed, {}};
    }
    if (ends.first && ends.newest) {
        if (const auto code = m_watch.poll(*ends.first, *ends.newest)) {
            newcode = *code;
            SyncNewCode();
        }
    }
    return {Outcome::Done, {}};
}

void TThreadQuery::SyncNewCode() {
    // A watcher left running at the exit (its open returned only after the
    // stop) hands nothing to a program that is ending.
    if (stopRequested())
        return;
    QObject *context = m_context.data();
    if (!context || !m_handOff)
        return;
    auto state = std::make_shared<HandOffState>();
    QMetaObject::invokeMethod(
        context,
        [state, handOff = m_handOff, code = newcode] {
            {
                QMutexLocker lock(&state->mutex);
                if (state->abandoned)
                    return;
            }
            handOff(code);
            QMutexLocker lock(&state->mutex);
            state->finished = true;
            state->done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&state->mutex);
    while (!state->finished && !stopRequested())
        state->done.wait(&state->mutex, kStopCheckMs);
    if (!state->finished)
        state->abandoned = true;
}
