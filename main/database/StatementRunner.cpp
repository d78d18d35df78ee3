#include "database/StatementRunner.h"

#include "database/Connection.h"
#include "database/Query.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <exception>

namespace tovirel::db {

namespace {

struct Entry {
    quint64 ticket = 0;
    QString pane;
    bool isWrite = false;
    bool closesLink = false;
    StatementRunner::Job job;
    StatementRunner::Done done;
};

} // namespace

// What the runner and its worker share. It outlives the runner when the
// worker could not be waited for.
struct StatementRunner::State {
    QMutex mutex;
    QWaitCondition wake;
    std::deque<Entry> queue;
    bool stop = false;
    Connection *connection = nullptr; // the worker's, while it lives
    Factory factory;
    // Read by the worker under the lock and only while stop is unset: the
    // runner sets stop before it goes.
    StatementRunner *runner = nullptr;
};

class StatementRunner::Worker : public QThread {
public:
    explicit Worker(std::shared_ptr<State> state) : m_state(std::move(state)) {}

protected:
    void run() override {
        std::unique_ptr<Connection> connection;
        for (;;) {
            Entry entry;
            {
                QMutexLocker lock(&m_state->mutex);
                while (!m_state->stop && m_state->queue.empty())
                    m_state->wake.wait(&m_state->mutex);
                if (m_state->stop)
                    break;
                entry = std::move(m_state->queue.front());
                m_state->queue.pop_front();
            }
            if (!connection) {
                connection = m_state->factory();
                hookUp(connection.get());
                QMutexLocker lock(&m_state->mutex);
                m_state->connection = connection.get();
                // A stop that came while the link was made: abort() is
                // what lets it end a statement, so it comes now.
                if (m_state->stop)
                    connection->abort();
            }
            if (entry.closesLink) {
                connection->close();
                continue;
            }
            std::optional<DbError> error;
            try {
                entry.job(*connection);
            } catch (const DbError &e) {
                error = e;
            } catch (const std::exception &e) {
                error = DbError(DbError::Execute, QString::fromLocal8Bit(e.what()));
            }
            post(entry, error);
        }
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->connection = nullptr;
        }
        if (connection)
            connection->close();
    }

private:
    void hookUp(Connection *connection) {
        const std::shared_ptr<State> state = m_state;
        QObject::connect(connection, &Connection::error, connection, [state](const DbError &e) {
            toRunner(*state, [e](StatementRunner *runner) { emit runner->linkError(e); });
        });
        QObject::connect(connection, &Connection::lost, connection, [state] {
            toRunner(*state, [](StatementRunner *runner) { emit runner->linkLost(); });
        });
    }

    // Queued onto the runner's thread. Posted under the lock, so that a
    // runner being destroyed has either taken the event with it or not
    // been posted to at all.
    template <typename F>
    static void toRunner(State &state, F call) {
        QMutexLocker lock(&state.mutex);
        if (state.stop || !state.runner)
            return;
        StatementRunner *runner = state.runner;
        QMetaObject::invokeMethod(
            runner, [runner, call = std::move(call)] { call(runner); }, Qt::QueuedConnection);
    }

    void post(const Entry &entry, const std::optional<DbError> &error) {
        toRunner(*m_state, [ticket = entry.ticket, pane = entry.pane, isWrite = entry.isWrite,
                            done = entry.done, error](StatementRunner *runner) {
            runner->answered(ticket, pane, isWrite, error, done);
        });
    }

    std::shared_ptr<State> m_state;
};

StatementRunner::StatementRunner(Factory factory, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>()) {
    m_state->factory = std::move(factory);
    m_state->runner = this;
    // Qt's driver loader is made here, on the runner's thread (see
    // prepareDrivers).
    prepareDrivers();
}

StatementRunner::~StatementRunner() {
    stopWithin(stopMs());
}

bool StatementRunner::workerStarted() const {
    return m_worker != nullptr;
}

void StatementRunner::read(const QString &pane, Job job, Done done) {
    enqueue(pane, false, std::move(job), std::move(done));
}

bool StatementRunner::write(const QString &pane, Job job, Done done) {
    if (m_writing.contains(pane) || m_stopped)
        return false;
    m_writing.insert(pane);
    enqueue(pane, true, std::move(job), std::move(done));
    return true;
}

bool StatementRunner::pending(const QString &pane) const {
    return m_latest.contains(pane) || m_writing.contains(pane);
}

void StatementRunner::cancel(const QString &pane) {
    m_latest.remove(pane);
    QMutexLocker lock(&m_state->mutex);
    std::erase_if(m_state->queue,
                  [&pane](const Entry &e) { return !e.isWrite && !e.closesLink && e.pane == pane; });
}

void StatementRunner::closeLink() {
    if (m_stopped || !m_worker)
        return; // no link was ever made
    Entry entry;
    entry.closesLink = true;
    QMutexLocker lock(&m_state->mutex);
    m_state->queue.push_back(std::move(entry));
    m_state->wake.wakeOne();
}

void StatementRunner::enqueue(const QString &pane, bool isWrite, Job job, Done done) {
    if (m_stopped)
        return;
    const quint64 ticket = ++m_next;
    if (!isWrite)
        m_latest.insert(pane, ticket);
    Entry entry{ticket, pane, isWrite, false, std::move(job), std::move(done)};
    {
        QMutexLocker lock(&m_state->mutex);
        if (!isWrite)
            // A read still queued for the pane would only be thrown away.
            std::erase_if(m_state->queue, [&pane](const Entry &e) {
                return !e.isWrite && !e.closesLink && e.pane == pane;
            });
        m_state->queue.push_back(std::move(entry));
        m_state->wake.wakeOne();
    }
    if (!m_worker) {
        m_worker = new Worker(m_state);
        m_worker->setObjectName(QStringLiteral("statements"));
        m_worker->start();
    }
}

void StatementRunner::answered(quint64 ticket, const QString &pane, bool isWrite,
                               const std::optional<DbError> &error, const Done &done) {
    if (isWrite) {
        m_writing.remove(pane);
    } else {
        const auto latest = m_latest.constFind(pane);
        if (latest == m_latest.cend() || *latest != ticket)
            return; // superseded or cancelled
        m_latest.erase(latest);
    }
    if (done)
        done(error);
}

bool StatementRunner::stopWithin(int ms) {
    if (m_stopped)
        return !m_worker || m_worker->isFinished();
    m_stopped = true;
    m_latest.clear();
    m_writing.clear();
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->stop = true;
        m_state->queue.clear();
        if (m_state->connection)
            m_state->connection->abort();
        m_state->wake.wakeAll();
    }
    if (!m_worker)
        return true;
    if (m_worker->wait(QDeadlineTimer(ms))) {
        delete m_worker;
        m_worker = nullptr;
        return true;
    }
    // Still inside a connect that no abort reaches: the thread keeps the
    // shared state and ends with the process; it is not destroyed while it
    // runs.
    m_worker = nullptr;
    return false;
}

void readRows(Connection &link, const Statement &statement, Rows *rows) {
    Query q(&link);
    q.setStatement(statement);
    q.open();
    q.takeRows(&rows->fields, &rows->cells);
}

} // namespace tovirel::db
