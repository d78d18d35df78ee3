#pragma once

#include "database/Columns.h"
#include "database/DbError.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tovirel::db {

class Connection;
struct Rows;
struct Statement;

// Runs a statement on a worker's link and takes its rows into *rows.
void readRows(Connection &link, const Statement &statement, Rows *rows);

// Runs the statements of one link on a thread of its own, so that the
// user-interface thread never waits for a server. The thread makes its own
// connection (a Qt SQL connection belongs to the thread that made it) with
// the factory, on first use, and runs the jobs one at a time in the order
// they came.
//
// Each job belongs to a pane (a name the caller chooses: "catalog",
// "batches"). A read asked for again for the same pane supersedes the one
// before: a job still queued is dropped, and the answer of one already
// running is not handed over. A write is never dropped, and a second write
// of the same pane is refused while the first one waits (a key pressed
// twice inserts once).
//
// The job runs on the worker's thread and may throw DbError; whatever else
// it has to give back it writes into state it shares with its done call,
// which runs on the thread of the runner (queued, after the job, in the
// order the jobs ran) with the error, if any. A done call never runs after
// the runner is gone.
//
// The runner and all its calls belong to the thread that made it.
class StatementRunner : public QObject {
    Q_OBJECT
public:
    // Called on the worker's thread.
    using Factory = std::function<std::unique_ptr<Connection>()>;
    // On the worker's thread; throws DbError.
    using Job = std::function<void(Connection &)>;
    // On the runner's thread.
    using Done = std::function<void(const std::optional<DbError> &error)>;

    explicit StatementRunner(Factory factory, QObject *parent = nullptr);
    // Stops the worker within stopMs() (see stopWithin).
    ~StatementRunner() override;

    // A read for pane: supersedes the earlier ones of the same pane.
    void read(const QString &pane, Job job, Done done);
    // A write for pane; false (and nothing queued) while an earlier write of
    // the same pane has not been answered.
    bool write(const QString &pane, Job job, Done done);
    // Whether a job of pane waits or runs whose answer is still wanted.
    bool pending(const QString &pane) const;
    // The answers of pane's jobs asked for so far are not wanted: queued
    // reads are dropped, running ones answer nobody.
    void cancel(const QString &pane);
    // Closes the worker's link after the jobs queued so far; the next job
    // opens it again. Cuts nothing short: a job that waits for a server
    // goes on waiting (its answer may still be wanted).
    void closeLink();

    // Ends the worker: the queued jobs are dropped, a statement that waits
    // for the server is cut short (Connection::abort), and the thread is
    // waited for at most ms. True when it ended; otherwise (a connect that
    // has not reached the server yet) it ends with the process, and its
    // shared state stays alive for it. Idempotent; no job runs afterwards.
    bool stopWithin(int ms);
    static constexpr int stopMs() { return 2000; }

    // For tests and benchmarks: the worker's thread, null before the first job.
    bool workerStarted() const;

signals:
    // The worker's connection reported a failure of the link itself
    // (Connection::error), or that the link was lost.
    void linkError(const tovirel::db::DbError &error);
    void linkLost();

private:
    struct State;
    class Worker;
    void enqueue(const QString &pane, bool isWrite, Job job, Done done);
    void answered(quint64 ticket, const QString &pane, bool isWrite,
                  const std::optional<DbError> &error, const Done &done);

    std::shared_ptr<State> m_state;
    Worker *m_worker = nullptr;
    bool m_stopped = false;
    quint64 m_next = 0;
    QHash<QString, quint64> m_latest; // pane -> the ticket whose answer is wanted
    QSet<QString> m_writing;          // panes whose write is unanswered
};

} // namespace tovirel::db
