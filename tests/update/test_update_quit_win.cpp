// The updater's request to the main program to end, against real Win32
// windows and processes: only the program in the updater's folder is
// asked, it ends although a start-up box is open, and the wait sees it end.
#include "QuitWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <memory>

using namespace tovirel;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

struct Helper {
    QString exe;
    QString ready;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

// A copy of the helper named as the main program, in folder, started.
bool startHelper(Helper &helper, const QString &folder) {
    if (!QDir().mkpath(folder))
        return false;
    helper.exe = QDir(folder).filePath(QStringLiteral("Tovirel.exe"));
    helper.ready = QDir(folder).filePath(QStringLiteral("ready"));
    if (!QFile::copy(QStringLiteral(HELPER_PATH), helper.exe))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // real windows, not offscreen ones
    helper.process->setProcessEnvironment(env);
    helper.process->start(helper.exe, {QDir::toNativeSeparators(helper.ready)});
    return helper.process->waitForStarted(20000) &&
           waitFor([&] { return QFile::exists(helper.ready); }, 30000);
}

} // namespace

class TestUpdateQuitWin : public QObject {
    Q_OBJECT
private slots:
    // A window of the same title in another program (an Explorer window on a
    // folder named so) is not the main program: nothing is asked, and it
    // stays open.
    void otherProgramsWindowIsLeftAlone() {
        HWND decoy = CreateWindowExW(0, L"STATIC", L"Tovirel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        QVERIFY(decoy);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MainProgramQuit quit;
        QVERIFY(!quit.request(dir.filePath(QStringLiteral("Tovirel.exe")), QStringLiteral("Tovirel")));
        QVERIFY(quit.ended());
        QTest::qWait(300); // a WM_CLOSE, had one been posted, would have destroyed it by now
        QVERIFY(IsWindow(decoy));
        DestroyWindow(decoy);
    }

    // The copy in the folder ends on the request although its start-up box
    // runs (a quit message would have been dropped there), the wait sees it
    // end, and the same program running from another folder goes on.
    void programInFolderEndsDuringStartUpBox() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Helper inFolder, elsewhere;
        QVERIFY(startHelper(inFolder, dir.filePath(QStringLiteral("apteka"))));
        QVERIFY(startHelper(elsewhere, dir.filePath(QStringLiteral("other"))));

        MainProgramQuit quit;
        QVERIFY(quit.request(inFolder.exe, QStringLiteral("Tovirel")));
        QVERIFY(waitFor([&] { return quit.ended(); }, 30000));
        // Ended means gone: the process has finished by now, not later.
        QTRY_COMPARE_WITH_TIMEOUT(inFolder.process->state(), QProcess::NotRunning, 5000);
        QCOMPARE(inFolder.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(inFolder.process->exitCode(), 0);

        QTest::qWait(300);
        QCOMPARE(elsewhere.process->state(), QProcess::Running);
        elsewhere.process->kill();
        elsewhere.process->waitForFinished(10000);
    }
};

QTEST_MAIN(TestUpdateQuitWin)
#include "test_update_quit_win.moc"
