/*
 * Runs a subclass's cycles on a thread of its own, with a wait between them that wake(), stop() or
 * the period ends. The flags and the period are shared between threads under m_mutex, and m_wake
 * signals their changes. run() alternates runCycle() and waitForNextCycle(), and note() turns each
 * outcome into signals.
 */
#include "workers/PeriodicWorker.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace tovirel::workers {

PeriodicWorker::PeriodicWorker(QObject *parent) : QThread(parent) {}

PeriodicWorker::~PeriodicWorker() {
    // By now the subclass part is gone, so stopping() would reach the empty base version: a
    // subclass that overrides it has to stop earlier.
    stop();
}

void PeriodicWorker::setPeriodMs(int ms) {
    QMutexLocker lock(&m_mutex);
    m_periodMs = ms;
}

int PeriodicWorker::periodMs() const {
    QMutexLocker lock(&m_mutex);
    return m_periodMs;
}

void PeriodicWorker::wake() {
    QMutexLocker lock(&m_mutex);
    if (m_waiting) {
        m_woken = true;
        m_wake.wakeAll();
    }
}

void PeriodicWorker::stop() {
    stopWithin(-1);
}

bool PeriodicWorker::stopWithin(int ms) {
    {
        QMutexLocker lock(&m_mutex);
        // Nothing here clears the flag again: a stopped worker runs no further cycle.
        m_stopRequested = true;
        m_wake.wakeAll();
    }
    // Outside the lock: the hook may take locks of its own, and the body
    // takes this one between its steps.
    stopping();
    return wait(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
}

void PeriodicWorker::retire() {
    QMutexLocker lock(&m_mutex);
    m_retired = true;
}

bool PeriodicWorker::isWaiting() const {
    QMutexLocker lock(&m_mutex);
    return m_waiting;
}

bool PeriodicWorker::stopRequested() const {
    QMutexLocker lock(&m_mutex);
    return m_stopRequested;
}

bool PeriodicWorker::waitForNextCycle() {
    QMutexLocker lock(&m_mutex);
    if (m_retired)
        return false;
    // Forgets the wake-up that ended the previous wait.
    m_woken = false;
    m_waiting = true;
    // The deadline is set once: a spurious return from the wait does not
    // start the period again.
    QDeadlineTimer deadline(m_periodMs > 0 ? QDeadlineTimer(m_periodMs)
                                           : QDeadlineTimer(QDeadlineTimer::Forever));
    while (!m_woken && !m_stopRequested && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    m_waiting = false;
    return !m_stopRequested;
}

void PeriodicWorker::note(const Outcome &outcome) {
    switch (outcome.status) {
    case Outcome::Done:
        m_lastShown.clear();
        break;
    case Outcome::Idle:
        break;
    case Outcome::Failed:
        // Failing with A, Idle, then A reports A once; with Done between them, twice.
        if (!outcome.text.isEmpty() && outcome.text != m_lastShown) {
            m_lastShown = outcome.text;
            emit errorMessage(outcome.text);
        }
        break;
    }
    emit cycleFinished(outcome.status != Outcome::Failed);
}

void PeriodicWorker::run() {
    begin();
    const auto goOn = [this] {
        QMutexLocker lock(&m_mutex);
        return !m_stopRequested && !m_retired;
    };
    // A first cycle at start skips the wait, so a stop or a retire() in begin() is checked here.
    bool go = m_first == FirstCycle::AtStart ? goOn() : waitForNextCycle();
    while (go) {
        note(runCycle());
        go = waitForNextCycle();
    }
    end();
}

} // namespace tovirel::workers
