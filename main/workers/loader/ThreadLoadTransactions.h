#pragma once

#include "settings/CentralSettings.h"
#include "workers/PeriodicWorker.h"

#include <QMutex>
#include <QString>

#include <memory>

namespace tovirel::db {
class CentralConnection;
class Connection;
class SqliteConnection;
} // namespace tovirel::db

namespace tovirel::loader {
class LoadCycle;
}

// The background uploader of the till's daily logs. The owner constructs it,
// starts it with QThread::LowPriority and calls MyResume every loading period
// (`interval` milliseconds, which the owner's timer carries); each wake-up
// runs one load cycle. stop() ends the body and waits for it. User-visible
// failures arrive through errorMessage; the loader never waits for them to be
// acknowledged. A cycle waiting for the central server when stop() comes is
// cut short: its link is aborted, so the wait is not the read time-out's
// minutes (the program's exit waits for this thread).
//
// The loader keeps running after a failed cycle: the failed cycle leaves the
// central database as it was, and the next wake-up tries again. A failure is
// reported once; while the same failure repeats it is not reported again
// until a cycle has gone through. Cheques held back (a line that does not
// read, a time in the future) are reported once each, with their log file
// and line; so is a loading period below a second (the default is used).
class TThreadLoadTransactions : public tovirel::workers::PeriodicWorker {
    Q_OBJECT

public:
    // Reads the settings from configFile; the connections are opened later,
    // on the loader's own thread. A relative log folder is taken from
    // configFile's folder.
    TThreadLoadTransactions(const QString &aptNum, const QString &configFile,
                            QObject *parent = nullptr);
    ~TThreadLoadTransactions() override;

    // Load period in milliseconds; the owner copies it into its timer. One
    // below kMinInterval is replaced by the default.
    int interval = 600000;
    static constexpr int kMinInterval = 1000;

    // Wakes the loader if it is waiting for its next cycle; a call that comes
    // while a cycle runs is not remembered.
    void MyResume() { wake(); }

    // The settings as read at construction, for the owner and the tests.
    const QString &aptNumber() const { return apt; }
    const QString &tillNumber() const { return kassa_num; }
    const QString &logFolder() const { return path; }

    // errorMessage(text): the text to show in an error box, e.g. "Ошибка
    // выполнения запроса\n\r…"; cycleFinished(ok) after every cycle (for the
    // tests and the sales report's "load new" button).

protected:
    void begin() override;
    Outcome runCycle() override;
    void end() override;
    void stopping() override;

private:
    QString apt;
    QString path;
    QString kassa_num;
    tovirel::CentralSettings m_central;
    QString m_programFolder;
    QString m_intervalReport; // the stored period that was replaced; empty: none

    // The loader's own connections and its cycle: made on its thread in
    // begin(), gone in end().
    std::unique_ptr<tovirel::db::SqliteConnection> bd;
    std::unique_ptr<tovirel::db::CentralConnection> bdMy;
    std::unique_ptr<tovirel::loader::LoadCycle> m_cycle;
    // The central link while the body has one, for stopping() on the
    // stopping thread.
    QMutex m_linkMutex;
    tovirel::db::Connection *m_link = nullptr;
};
