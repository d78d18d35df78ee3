#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

namespace tovirel::workers {

// A background thread that runs one cycle at a time: when its period has
// passed since it began to wait, or at once when wake() is called while it
// waits. A wake() that comes while a cycle runs is not remembered (the
// running cycle does the work it asked for). Start it with QThread::start;
// stop() ends it.
//
// The wait never misses a wake-up or a stop: the check and the wait are
// under one lock, and stop() may come at any moment, also before the body
// has begun.
//
// A failure is reported once through errorMessage(); while the same failure
// repeats it is not reported again, until a cycle goes through.
class PeriodicWorker : public QThread {
    Q_OBJECT
public:
    // Whether the first cycle waits for the period or a wake-up, or runs at once.
    enum class FirstCycle { AfterWait, AtStart };

    explicit PeriodicWorker(QObject *parent = nullptr);
    // Stops the body (a subclass stops it in its own destructor, before its
    // members go).
    ~PeriodicWorker() override;

    // Milliseconds between cycles; 0 or less: only wake() starts a cycle.
    // Takes effect from the next wait.
    void setPeriodMs(int ms);
    int periodMs() const;
    void setFirstCycle(FirstCycle first) { m_first = first; }

    // Starts a cycle now if the worker is waiting.
    void wake();
    // Requests the stop, wakes the worker and waits until its body has ended.
    void stop();
    // The same, waiting at most ms; true when the body has ended. A body
    // still inside a call that does not return (opening a file on a share
    // that stopped answering, a FIFO) is left to end with the process: the
    // worker must then not be destroyed.
    bool stopWithin(int ms);
    // True while the body waits for its next cycle (for the owner and the tests).
    bool isWaiting() const;
    // Whether stop() was called; a cycle checks it between its steps.
    bool stopRequested() const;

    struct Outcome {
        enum Status {
            Idle,   // nothing to do; an earlier failure stays reported
            Done,   // the work went through; the next failure is reported again
            Failed, // text says why (empty: a failure without a message)
        };
        Status status = Idle;
        QString text;
    };

signals:
    // The text to show in an error box; emitted from the worker's thread.
    void errorMessage(const QString &text);
    // After every cycle: ok is false when the cycle failed.
    void cycleFinished(bool ok);

protected:
    void run() final;

    // On the worker's thread: before the first cycle, one cycle, after the last.
    virtual void begin() {}
    virtual Outcome runCycle() = 0;
    virtual void end() {}

    // On the thread that calls stop(), once the request is set and before
    // stop() waits for the body: a worker whose cycle can block in a call
    // (a server that stops answering) cuts that call short here.
    virtual void stopping() {}

    // On the worker's thread, from begin() or a cycle: the body ends after
    // it, without waiting for a wake-up or a stop (a worker with nothing to
    // do on this workstation). end() still runs.
    void retire();

private:
    // Waits for the period, a wake-up or the stop; false on the stop.
    bool waitForNextCycle();
    void note(const Outcome &outcome);

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    int m_periodMs = 0;
    FirstCycle m_first = FirstCycle::AfterWait;
    bool m_waiting = false;
    bool m_woken = false;
    bool m_stopRequested = false;
    bool m_retired = false;

    QString m_lastShown; // the failure last reported; empty after a cycle went through
};

} // namespace tovirel::workers
