#pragma once

#include <QDateTime>
#include <QString>

#include <QVariantList>

#include <functional>
#include <vector>

class QSqlDatabase;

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
        NoLog,    // no log file to read: nothing touched
        Uploaded, // the central transaction was committed (possibly with nothing new)
        Failed,   // the cycle was rolled back; errorText says why (empty: local failure)
    };
    Status status = NoLog;
    QString errorText; // user-visible text for a central failure
    int cheques = 0;   // cheques committed to ChequeList
    int positions = 0; // rows committed to cheques
    int skippedLines = 0;
};

// One upload of the till's logs into the central database. Works on two
// connections that the caller added (by name) on the calling thread: the
// local scratch database and the central one.
class LoadCycle {
public:
    LoadCycle(LoaderConfig config, QString scratchConnection, QString centralConnection);

    // now: the workstation's local time; stopRequested is polled between cheques.
    CycleOutcome run(const QDateTime &now, const std::function<bool()> &stopRequested = {});

    const LoaderConfig &config() const { return m_config; }

private:
    // Loads one day's log into the scratch table and stages its cheques after
    // the threshold; true when a stop was requested between two cheques.
    bool stageDay(QSqlDatabase &bd, const LogContent &log, const QString &threshold,
                  std::vector<QVariantList> &staged, std::vector<QVariantList> &closed,
                  const std::function<bool()> &stopRequested);

    LoaderConfig m_config;
    QString m_scratch;
    QString m_central;
};

} // namespace tovirel::loader
