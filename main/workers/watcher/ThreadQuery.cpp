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

// SQLite's words for a file another connection holds (SQLITE_BUSY, SQLITE_LOCKED).
bool isBusy(const QString &text) {
    return text.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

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

void TThreadQuery::begin() {}

void TThreadQuery::end() {
    m_table.reset();
}

workers::PeriodicWorker::Outcome TThreadQuery::runCycle() {
    // Without the file or its table the till held nothing at start; a file
    // the till holds locked may hold lines, and the next poll reads them.
    const auto unread = [this](bool missing, const QString &why) {
        if (missing)
            m_watch = {};
        if (!m_started && (missing || !isBusy(why))) {
            m_started = true;
            newcode.clear();
            SyncNewCode();
        }
        return Outcome{Outcome::Failed, {}};
    };
    // The file's connection, made on this thread once the till has made the
    // file: until then SQLite is not even loaded.
    const bool present = QFileInfo::exists(m_file);
    if (present && !m_table)
        m_table = std::make_unique<tovirel::watcher::TillTable>(m_file, kBusyTimeoutMs);
    // A till that made its file anew starts over in it: whatever the new
    // file holds is news, even a cheque of the same number under the same keys.
    if (m_table && m_table->replaced())
        m_watch = {};
    // Looking at a new file may have waited on its open (a share that stopped
    // answering): a stop asked for meanwhile ends the cycle before the read
    // opens it again.
    if (stopRequested())
        return {Outcome::Done, {}};
    if (!present)
        return unread(true, QString());
    tovirel::watcher::TillTable::Ends ends;
    try {
        ends = m_table->read();
    } catch (const db::DbError &e) {
        return unread(!QFileInfo::exists(m_file), e.databaseText());
    }
    const bool lines = ends.first && ends.newest;
    if (!m_started) {
        m_started = true;
        newcode = lines ? m_watch.poll(*ends.first, *ends.newest).value_or(QString()) : QString();
        SyncNewCode();
    } else if (lines) {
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
