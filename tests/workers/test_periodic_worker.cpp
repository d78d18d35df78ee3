// The periodic worker base: its period, wake-ups, the stop, and failures
// reported once. A scripted worker counts its cycles and can be held inside
// one.
#include "workers/PeriodicWorker.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>

using tovirel::workers::PeriodicWorker;
using Outcome = PeriodicWorker::Outcome;

namespace {

class ScriptedWorker : public PeriodicWorker {
public:
    ~ScriptedWorker() override { stop(); }

    std::atomic<int> cycles{0};
    std::atomic<bool> begun{false}, ended{false}, sawStop{false};
    // When set, every cycle waits in the middle until released.
    std::atomic<bool> hold{false};
    QSemaphore inCycle, release;
    // The outcome of each cycle in turn; Done once they run out.
    QList<Outcome> script;
    // Where the body retires: never, in begin(), in the first cycle.
    enum class Retire { Never, InBegin, InCycle };
    Retire retireAt = Retire::Never;
    // What stop() saw in its hook: whether it was called, with the request set.
    std::atomic<bool> hookSawStop{false};
    // The hook releases a held cycle, as a worker aborts a blocked call.
    std::atomic<bool> hookReleases{false};

protected:
    void begin() override {
        begun = true;
        if (retireAt == Retire::InBegin)
            retire();
    }
    void end() override { ended = true; }
    void stopping() override {
        hookSawStop = stopRequested();
        if (hookReleases)
            release.release();
    }
    Outcome runCycle() override {
        const int n = cycles;
        if (retireAt == Retire::InCycle)
            retire();
        if (hold) {
            inCycle.release();
            release.acquire();
            sawStop = stopRequested();
        }
        ++cycles;
        return n < script.size() ? script.at(n) : Outcome{Outcome::Done, {}};
    }
};

// Runs stop() off the test's thread, so that a stop the worker missed fails
// the test instead of hanging it.
bool stopsWithin(PeriodicWorker &w, int ms) {
    auto done = std::async(std::launch::async, [&w] { w.stop(); });
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

const int kLongMs = 3600 * 1000; // a period no test waits for

// Polls without an event loop (the worker's signals reach their spies on
// the worker's thread), giving up after 10 s.
template <class Condition>
bool eventually(Condition condition) {
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(100);
    }
    return true;
}

// Until the worker has finished `cycles` cycles and waits again: what its
// cycles emitted is then in the spies (the emits come before the wait,
// under the worker's lock).
bool settled(const PeriodicWorker &w, const std::atomic<int> &counter, int cycles) {
    return eventually([&] { return counter == cycles && w.isWaiting(); });
}

} // namespace

class TestPeriodicWorker : public QObject {
    Q_OBJECT
private slots:
    void periodStartsCycles();
    void wakeStartsOneCycle();
    void wakeDuringACycleIsNotRemembered();
    void noWakeUpIsMissed();
    void firstCycleAtStart();
    void stopWhileWaiting();
    void stopBeforeTheBodyWaits();
    void stopDuringACycleIsSeenByIt();
    void stopHookCutsABlockedCycleShort();
    void retireEndsTheBody_data();
    void retireEndsTheBody();
    void failureReportedOnce_data();
    void failureReportedOnce();
};

void TestPeriodicWorker::periodStartsCycles() {
    ScriptedWorker w;
    w.setPeriodMs(20);
    w.start();
    QVERIFY(eventually([&] { return w.cycles >= 3; }));
    QVERIFY(stopsWithin(w, 10000));
    QVERIFY(w.begun);
    QVERIFY(w.ended);
}

void TestPeriodicWorker::wakeStartsOneCycle() {
    ScriptedWorker w;
    w.setPeriodMs(kLongMs);
    QSignalSpy finished(&w, &PeriodicWorker::cycleFinished);
    w.start();
    QVERIFY(settled(w, w.cycles, 0)); // the first cycle waits too
    w.wake();
    QVERIFY(settled(w, w.cycles, 1));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
}

void TestPeriodicWorker::wakeDuringACycleIsNotRemembered() {
    ScriptedWorker w;
    w.setPeriodMs(kLongMs);
    w.hold = true;
    w.start();
    QVERIFY(settled(w, w.cycles, 0));
    w.wake();
    QVERIFY(w.inCycle.tryAcquire(1, 10000));
    w.wake(); // "load new" pressed while the cycle runs
    w.wake();
    w.release.release();
    QVERIFY(settled(w, w.cycles, 1));
    // Another wake-up has its own cycle; the two above had none.
    w.wake();
    QVERIFY(w.inCycle.tryAcquire(1, 10000));
    QCOMPARE(w.cycles.load(), 1);
    w.release.release();
    QVERIFY(settled(w, w.cycles, 2));
    QVERIFY(!w.inCycle.tryAcquire(1, 100));
    QCOMPARE(w.cycles.load(), 2);
}

void TestPeriodicWorker::noWakeUpIsMissed() {
    // A wake-up the moment the worker begins to wait must start a cycle,
    // every time: without the period, a missed one would never be made up.
    ScriptedWorker w;
    w.setPeriodMs(0);
    w.start();
    for (int i = 1; i <= 2000; ++i) {
        QVERIFY(eventually([&] { return w.isWaiting(); }));
        w.wake();
        QVERIFY2(eventually([&] { return w.cycles == i; }), qPrintable(QString::number(i)));
    }
}

void TestPeriodicWorker::firstCycleAtStart() {
    ScriptedWorker w;
    w.setPeriodMs(kLongMs);
    w.setFirstCycle(PeriodicWorker::FirstCycle::AtStart);
    w.start();
    QVERIFY(settled(w, w.cycles, 1));
}

void TestPeriodicWorker::stopWhileWaiting() {
    ScriptedWorker w;
    w.setPeriodMs(kLongMs);
    w.start();
    QVERIFY(settled(w, w.cycles, 0));
    QVERIFY(stopsWithin(w, 10000));
    QVERIFY(w.isFinished());
    QVERIFY(w.ended);
    QCOMPARE(w.cycles.load(), 0);
}

void TestPeriodicWorker::stopBeforeTheBodyWaits() {
    // The stop lands anywhere between start() and the first wait.
    for (int i = 0; i < 200; ++i) {
        ScriptedWorker w;
        w.setPeriodMs(kLongMs);
        w.setFirstCycle(i % 2 ? PeriodicWorker::FirstCycle::AtStart
                              : PeriodicWorker::FirstCycle::AfterWait);
        w.start();
        QVERIFY2(stopsWithin(w, 10000), qPrintable(QString::number(i)));
        QVERIFY(w.cycles <= 1);
    }
    // ... and before start(): a worker never started stops at once.
    ScriptedWorker idle;
    QVERIFY(stopsWithin(idle, 10000));
}

void TestPeriodicWorker::stopDuringACycleIsSeenByIt() {
    ScriptedWorker w;
    w.setFirstCycle(PeriodicWorker::FirstCycle::AtStart);
    w.hold = true;
    w.start();
    QVERIFY(w.inCycle.tryAcquire(1, 10000));
    auto stopping = std::async(std::launch::async, [&w] { w.stop(); });
    // The cycle is held; stop() waits for it, and the cycle sees the request.
    QVERIFY(eventually([&] { return w.stopRequested(); }));
    QVERIFY(stopping.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    w.release.release();
    QVERIFY(stopping.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(w.sawStop);
    QCOMPARE(w.cycles.load(), 1); // no cycle after the stop
}

void TestPeriodicWorker::stopHookCutsABlockedCycleShort() {
    // The cycle waits for something that only the hook ends (without the
    // hook the stop would never come back).
    ScriptedWorker w;
    w.setFirstCycle(PeriodicWorker::FirstCycle::AtStart);
    w.hold = true;
    w.hookReleases = true;
    w.start();
    QVERIFY(w.inCycle.tryAcquire(1, 10000));
    QVERIFY(stopsWithin(w, 10000));
    QVERIFY(w.hookSawStop);
    QVERIFY(w.sawStop);
    QCOMPARE(w.cycles.load(), 1);
    QVERIFY(w.ended);
}

void TestPeriodicWorker::retireEndsTheBody_data() {
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("cycles");
    const int atStart = int(PeriodicWorker::FirstCycle::AtStart);
    const int afterWait = int(PeriodicWorker::FirstCycle::AfterWait);
    QTest::newRow("in begin, first cycle at start")
        << int(ScriptedWorker::Retire::InBegin) << atStart << 0;
    QTest::newRow("in begin, first cycle after a wait")
        << int(ScriptedWorker::Retire::InBegin) << afterWait << 0;
    QTest::newRow("in the first cycle") << int(ScriptedWorker::Retire::InCycle) << atStart << 1;
}

void TestPeriodicWorker::retireEndsTheBody() {
    QFETCH(int, where);
    QFETCH(int, first);
    QFETCH(int, cycles);
    ScriptedWorker w;
    w.retireAt = ScriptedWorker::Retire(where);
    w.setFirstCycle(PeriodicWorker::FirstCycle(first));
    w.setPeriodMs(20); // a period would start further cycles
    w.start();
    // Ends by itself: neither a wake-up nor a stop.
    QVERIFY(w.wait(10000));
    QVERIFY(w.ended);
    QCOMPARE(w.cycles.load(), cycles);
    w.wake(); // after the end: nothing happens
    QVERIFY(stopsWithin(w, 10000));
    QCOMPARE(w.cycles.load(), cycles);
}

void TestPeriodicWorker::failureReportedOnce_data() {
    QTest::addColumn<QList<Outcome>>("script");
    QTest::addColumn<QStringList>("shown");
    const Outcome a{Outcome::Failed, QStringLiteral("A")};
    const Outcome b{Outcome::Failed, QStringLiteral("B")};
    const Outcome quiet{Outcome::Failed, QString()};
    const Outcome idle{Outcome::Idle, {}};
    const Outcome done{Outcome::Done, {}};
    QTest::newRow("repeated") << QList<Outcome>{a, a, a} << QStringList{"A"};
    QTest::newRow("another failure") << QList<Outcome>{a, b, a} << QStringList{"A", "B", "A"};
    QTest::newRow("a good cycle between")
        << QList<Outcome>{a, done, a} << QStringList{"A", "A"};
    QTest::newRow("nothing to do between") << QList<Outcome>{a, idle, a} << QStringList{"A"};
    QTest::newRow("failure without text")
        << QList<Outcome>{quiet, a, quiet, a} << QStringList{"A"};
}

void TestPeriodicWorker::failureReportedOnce() {
    QFETCH(QList<Outcome>, script);
    QFETCH(QStringList, shown);
    ScriptedWorker w;
    w.script = script;
    w.setPeriodMs(0);
    QSignalSpy errors(&w, &PeriodicWorker::errorMessage);
    QSignalSpy finished(&w, &PeriodicWorker::cycleFinished);
    w.start();
    for (int i = 0; i < int(script.size()); ++i) {
        QVERIFY(settled(w, w.cycles, i));
        w.wake();
    }
    QVERIFY(settled(w, w.cycles, int(script.size())));
    QStringList got;
    for (const QList<QVariant> &e : std::as_const(errors))
        got << e.at(0).toString();
    QCOMPARE(got, shown);
    for (qsizetype i = 0; i < script.size(); ++i)
        QCOMPARE(finished.at(int(i)).at(0).toBool(), script.at(i).status != Outcome::Failed);
}

QTEST_GUILESS_MAIN(TestPeriodicWorker)
#include "test_periodic_worker.moc"
