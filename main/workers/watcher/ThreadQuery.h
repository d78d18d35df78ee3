#pragma once

#include "logic/TillWatch.h"
#include "workers/PeriodicWorker.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tovirel::watcher {
class TillTable;
}

// The till watcher: polls the till's table of temporary transactions every
// `interval` milliseconds and hands the product code of the newest line to
// the user-interface thread whenever a line has been added or a new cheque
// has begun (logic::TillWatch says when).
//
// The till's file is only read: opened read-only in SQLite's normal locking
// mode for each poll and closed after it, so that the till writes freely
// between polls; a poll reads two rows (the first product line and the
// newest), however long the table. A file the till deleted or replaced is
// read afresh: its lines are news, even under the keys of the old file. A poll
// that fails (the file missing, busy or locked by the till, the table not
// there) is skipped without a message; the next one tries again.
//
// The hand-off runs on the thread of its context object while the watcher
// waits for it to return, so no poll overlaps it; the hand-off never waits
// for the watcher, and stop() ends a wait for a hand-off that has not run
// yet (that hand-off is then dropped).
class TThreadQuery : public tovirel::workers::PeriodicWorker {
    Q_OBJECT
public:
    using HandOff = std::function<void(const QString &code)>;

    // Reads DataBase/tempTransaction and DataBase/tempTransactionInterval from
    // configFile; the till's file is opened later, on the watcher's thread.
    explicit TThreadQuery(const QString &configFile, QObject *parent = nullptr);
    ~TThreadQuery() override;

    // Set before start(): handOff runs on context's thread for each report.
    void setHandOff(QObject *context, HandOff handOff);

    // Polling period in milliseconds; one below kMinInterval is replaced by
    // the default.
    int interval = 3000;
    static constexpr int kMinInterval = 100;
    // How long a poll waits for the till's lock before it is skipped.
    static constexpr int kBusyTimeoutMs = 250;

    const QString &tillFile() const { return m_file; }

protected:
    void begin() override;
    Outcome runCycle() override;
    void end() override;

private:
    // Hands newcode over and waits until it has been handled or a stop comes.
    void SyncNewCode();

    QString m_file;
    QString newcode;
    tovirel::logic::TillWatch m_watch;
    std::unique_ptr<tovirel::watcher::TillTable> m_table;
    QPointer<QObject> m_context;
    HandOff m_handOff;
};
