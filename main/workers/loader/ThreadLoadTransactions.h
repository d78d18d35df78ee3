#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include "settings/CentralSettings.h"

// The background uploader of the till's daily logs. The owner constructs it,
// starts it with QThread::LowPriority and calls MyResume every loading period
// (`interval` milliseconds); each wake-up runs one load cycle. stop() ends the
// body and waits for it. User-visible failures arrive through errorMessage;
// the loader never waits for them to be acknowledged.
//
// The loader keeps running after a failed cycle: the failed cycle leaves the
// central database as it was, and the next wake-up tries again. A failure is
// reported once; while the same failure repeats it is not reported again
// until a cycle has gone through. Cheques held back (a line that does not
// read, a time in the future) are reported once each, with their log file
// and line; so are a loading period below a second (the default is used) and
// a scratch database that could not be opened beside the program (another
// one is used).
class TThreadLoadTransactions : public QThread {
    Q_OBJECT

public:
    // Reads the settings from configFile; the connections are opened later,
    // on the loader's own thread. "temp.sqlite" lives beside configFile, and
    // a relative log folder is taken from there too.
    TThreadLoadTransactions(const QString &aptNum, const QString &configFile,
                            QObject *parent = nullptr);
    ~TThreadLoadTransactions() override;

    // Load period in milliseconds; the owner copies it into its timer. One
    // below kMinInterval is replaced by the default.
    int interval = 600000;
    static constexpr int kMinInterval = 1000;

    // Wakes the loader if it is waiting for its next cycle; a call that comes
    // while a cycle runs is not remembered.
    void MyResume();
    // Requests the stop, wakes the loader and waits until its body has ended.
    void stop();

    // The settings as read at construction, for the owner and the tests.
    const QString &aptNumber() const { return apt; }
    const QString &tillNumber() const { return kassa_num; }
    const QString &logFolder() const { return path; }
    const QString &scratchFile() const { return m_scratchFile; }

signals:
    // The text to show in an error box, e.g. "Ошибка выполнения запроса\n\r…".
    void errorMessage(const QString &text);
    // Emitted after every finished cycle (for the tests and the sales report's
    // "load new" button): ok is false when the cycle failed.
    void cycleFinished(bool ok);

protected:
    void run() override;

private:
    bool waitForWakeUp();
    void report(const QString &text);

    QString apt;
    QString path;
    QString kassa_num;
    tovirel::CentralSettings m_central;
    QString m_scratchFile;
    QString m_programFolder;
    QString m_intervalReport; // the stored period that was replaced; empty: none

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_waiting = false;
    bool m_woken = false;
    bool m_stopRequested = false;

    QString m_lastShown; // the failure last reported; empty after a good cycle
};
