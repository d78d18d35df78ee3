// A spy for a signal that another thread emits (a worker's). QSignalSpy
// records on the emitting thread, while the test reads on its own: the two
// race on the list, and an emission still running when the spy goes writes
// into a spy that is gone. This one has the arguments queued onto its own
// thread and kept there, read by the test alone; what is still queued when
// it goes is dropped with it.
#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

namespace tovirel::test {

class QueuedSpy : public QObject {
public:
    // The signal may be declared by a base of the sender's class.
    template <typename Sender, typename Declarer, typename... Args>
    QueuedSpy(const Sender *sender, void (Declarer::*signal)(Args...)) {
        QObject::connect(
            sender, signal, this,
            [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }
    QueuedSpy(const QueuedSpy &) = delete;
    QueuedSpy &operator=(const QueuedSpy &) = delete;

    // Every emission delivered so far, with its arguments.
    const QList<QVariantList> &calls() const { return m_calls; }
    qsizetype count() const { return m_calls.size(); }
    bool isEmpty() const { return m_calls.isEmpty(); }
    const QVariantList &first() const { return m_calls.first(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }

private:
    QList<QVariantList> m_calls;
};

} // namespace tovirel::test
