#pragma once

#include "workers/loader/ChainColumns.h"
#include "workers/loader/RowBatch.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QMetaObject>

#include <functional>
#include <optional>
#include <vector>

namespace tovirel::db {
class CentralConnection;
class SqliteConnection;
} // namespace tovirel::db

namespace tovirel::loader {

struct LogContent;
struct LogCheque;
struct LogRow;

// What one load cycle needs to know about this workstation.
struct LoaderConfig {
    QString apt;       // this pharmacy's number, as text
    QString kassaNum;  // this till's number, as text
    QString logFolder; // the till's log folder; empty: none configured
    // Where a relative log folder is taken from (the program's folder, where
    // Config.ini is); empty: the working folder.
    QString programFolder;
};

// Where the last attempt of a cycle spent its time, phase by phase (ms on
// the wall clock), for whoever profiles the loader.
struct CyclePhases {
    double open = 0;    // the link checked, the last cheque asked for
    double read = 0;    // the logs read and their cheques gathered, the codes guessed
                        // from them resolved beside it
    double lookUp = 0;  // which of them are uploaded already
    double stage = 0;   // the new cheques' products summed
    double resolve = 0; // the codes the guess missed looked up
    double send = 0;    // the rows judged, built and inserted
    double commit = 0;
};

struct CycleOutcome {
    enum Status {
        NoLog,    // no log file to read: the central database was not contacted
        Uploaded, // the central transaction was committed (possibly with nothing new)
        Failed,   // nothing of the cycle was kept; errorText says why (empty: a local failure)
    };
    Status status = NoLog;
    QString errorText;    // user-visible text of the failure
    int cheques = 0;      // cheques committed to ChequeList
    int positions = 0;    // rows committed to cheques
    int skippedLines = 0; // lines of the logs read that could not be read
    int heldBack = 0;     // closed cheques not uploaded: a line that does not
                          // read, a value too large, a time in the future
    // What this cycle found that cannot be uploaded and no earlier cycle of
    // this object has reported: one text per problem, naming the log file,
    // the line and the reason.
    QStringList reports;
    CyclePhases phases;
};

// One upload of the till's logs into the central database, all or nothing:
// the cheques of a cycle and their positions are committed together, and a
// failed cycle leaves the central tables as they were, so that the next cycle
// sends the same cheques again.
//
// What is new is decided by identity: a closed cheque of the logs is uploaded
// when this pharmacy's till has no ChequeList row with its number and closing
// time. The last uploaded cheque only says from which day's log reading
// starts (never after today, never further back than the logs are kept). A
// cheque that cannot be uploaded is held back and reported, and the others
// go on without it.
//
// Works on the local scratch database and on the central connection, both of
// the calling thread.
class LoadCycle {
public:
    LoadCycle(LoaderConfig config, db::SqliteConnection &scratch, db::CentralConnection &central);
    ~LoadCycle();
    LoadCycle(const LoadCycle &) = delete;
    LoadCycle &operator=(const LoadCycle &) = delete;

    // now: the workstation's local time; stopRequested is polled between
    // cheques (the cheques staged so far are still uploaded).
    //
    // A cycle that failed in a way a second attempt may not (a link lost
    // in the middle, a conflict with another node's commit, which a cluster
    // reports at commit as a deadlock) is run again from the start, up to
    // kAttempts in all, on the next node of the connection if the link was
    // lost: what is new is looked up again, so a commit whose answer was
    // lost is never sent twice.
    CycleOutcome run(const QDateTime &now, const std::function<bool()> &stopRequested = {});
    static constexpr int kAttempts = 3;

    const LoaderConfig &config() const { return m_config; }

    // How the rows are sent (the tests and the benchmark choose; the
    // program takes what the server offers).
    void setInsertPath(InsertPath path) { m_path = path; }
    // How far past the present a closing time may lie before it counts as a
    // clock glitch.
    static constexpr int kFutureToleranceS = 600;

private:
    struct Candidate;
    void note(CycleOutcome &out, const QString &text);
    // One attempt; *again: whether it failed in a way another may not.
    CycleOutcome runOnce(const QDateTime &now, const std::function<bool()> &stopRequested,
                         bool *again);
    // The cheques closed at these times that this till has uploaded
    // already, as "number|time".
    QSet<QString> uploaded(const QStringList &times);
    // One product of a cheque to upload: its first line in the cheque, the
    // total of its lines.
    struct Staged {
        const LogRow *line;
        int total;
        // The catalogue codes it goes up with, once its code is resolved.
        const QStringList *products = nullptr;
    };
    struct StagedCheque {
        const Candidate *candidate;
        std::vector<Staged> products;
    };
    // Sums the positions of the new cheques per product, in memory, each
    // line once per transaction number. Stops between two cheques when a
    // stop is requested.
    void stage(const std::vector<Candidate> &fresh, CycleOutcome &out,
               std::vector<StagedCheque> &cheques, const std::function<bool()> &stopRequested);
    // The catalogue codes of these till codes, as this pharmacy's stock has
    // them: one per stock row (empty text for a stock row without its
    // product); a code the stock lacks is not in the result.
    QHash<QString, QStringList> resolve(const QSet<QString> &codes);
    // What the chain's tables take, read once per connection.
    const ChainColumns &columns();

    LoaderConfig m_config;
    db::SqliteConnection &m_scratch;
    db::CentralConnection &m_central;
    QSet<QString> m_reported; // every report this object has handed out
    InsertPath m_path = InsertPath::Auto;
    std::optional<ChainColumns> m_columns;
    // Cheques (number|time) the server refused while others went through,
    // on this link: such a cheque alone is no failure of the cycle.
    QSet<QString> m_refused;
    std::vector<QMetaObject::Connection> m_watches; // forget m_columns with the link
};

} // namespace tovirel::loader
