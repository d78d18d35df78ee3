#include "workers/watcher/ThreadQuery.h"

#include "database/DbError.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <vector>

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

void TThreadQuery::begin() {
    // The connection belongs to this thread.
    bd = std::make_unique<db::SqliteConnection>();
    bd->setFile(m_file);
    bd->setReadOnly(true);
    bd->setBusyTimeoutMs(kBusyTimeoutMs);
    query = std::make_unique<db::Query>(bd.get());
    query->addSql(QStringLiteral("select `Код`,`НомерЧека`,`КодТовара` from "
                                 "Kassir5_TempTransactions where `ТипТранзакции` = 11 order by "
                                 "`Код`"));
}

void TThreadQuery::end() {
    query.reset();
    bd.reset();
}

workers::PeriodicWorker::Outcome TThreadQuery::runCycle() {
    std::vector<logic::TillLine> lines;
    try {
        query->open();
        lines.reserve(std::size_t(query->recordCount()));
        for (int r = 0; r < query->recordCount(); ++r)
            lines.push_back({query->value(r, QStringLiteral("Код")).toLongLong(),
                             query->value(r, QStringLiteral("НомерЧека")).toLongLong(),
                             query->value(r, QStringLiteral("КодТовара")).toString()});
    } catch (const db::DbError &e) {
        bd->close();
        // A till that lost its file starts over in a new one: whatever the
        // new file holds is news, even a cheque of the same number.
        const bool missing = !QFileInfo::exists(m_file);
        if (missing)
            m_watch = {};
        // Without the file or its table the till held nothing at start; a
        // file the till holds locked may hold lines, and the next poll reads them.
        if (!m_started && (missing || !isBusy(e.databaseText()))) {
            m_started = true;
            newcode.clear();
            SyncNewCode();
        }
        return {Outcome::Failed, {}};
    }
    bd->close();
    if (!m_started) {
        m_started = true;
        newcode = m_watch.poll(lines).value_or(QString());
        SyncNewCode();
    } else if (const auto code = m_watch.poll(lines)) {
        newcode = *code;
        SyncNewCode();
    }
    return {Outcome::Done, {}};
}

void TThreadQuery::SyncNewCode() {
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
