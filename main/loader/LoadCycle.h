#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

class QSqlDatabase;

namespace tovirel::db {
class CentralConnection;
class SqliteConnection;
}

namespace tovirel::loader {

struct LogContent;

// What one load cycle needs to know about this workstation.
struct LoaderConfig {
    QString apt;       // this pharmacy's number, as text
    QString kassaNum;  // this till's number, as text
    QString logFolder; // the till's log folder; empty: none configured
};

struct CycleOutcome {
    enum Status {
        NoLog,    // no log file to read: the central database was not contacted
        Uploaded, // the central transaction was committed (possibly with nothing new)
        Failed,   // nothing of the cycle was kept; errorText says why (empty: a local failure)
    };
    Status status = NoLog;
    QString errorText; // user-visible text of a central failure
    int cheques = 0;   // cheques committed to ChequeList
    int positions = 0; // rows committed to cheques
    int skippedLines = 0;
};

// One upload of the till's logs into the central database, all or nothing:
// the cheques of a cycle and their positions are committed together, and a
// failed cycle leaves the central tables as they were, so that the next cycle
// sends the same cheques again.
//
// Works on the local scratch database and on the central connection, both of
// the calling thread.
class LoadCycle {
public:
    LoadCycle(LoaderConfig config, db::SqliteConnection &scratch, db::CentralConnection &central);

    // now: the workstation's local time; stopRequested is polled between
    // cheques (the cheques staged so far are still uploaded).
    CycleOutcome run(const QDateTime &now, const std::function<bool()> &stopRequested = {});

    const LoaderConfig &config() const { return m_config; }

    // Rows per multi-row INSERT.
    static constexpr int kRowsPerStatement = 1000;

private:
    // Loads one day's log into the scratch table and stages its cheques after
    // the threshold; true when a stop was requested between two cheques.
    bool stageDay(QSqlDatabase &bd, const LogContent &log, const QString &threshold,
                  std::vector<QVariantList> &staged, std::vector<QVariantList> &closed,
                  const std::function<bool()> &stopRequested);

    LoaderConfig m_config;
    db::SqliteConnection &m_scratch;
    db::CentralConnection &m_central;
};

} // namespace tovirel::loader
