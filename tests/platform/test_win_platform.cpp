// The Windows platform under the system's own input: a held hot key, and
// the pointer watch while the user-interface thread is busy.
#include "platform/win/WinPlatform.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using tovirel::Platform;
using tovirel::WinPlatform;

namespace {

INPUT key(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// An absolute move to (x, y) of the primary monitor.
void movePointerTo(int x, int y) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((x * 65535 + width / 2) / (width - 1));
    input.mi.dy = LONG((y * 65535 + height / 2) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// Wine's own export, which Windows' ntdll lacks.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

class TestWinPlatform : public QObject {
    Q_OBJECT
private slots:
    // A key held down repeats its key-down; the hot key fires once per press
    // (else the main window shows and hides over and over). Wine fires it for
    // every repeat whatever the flags, so there only the first press and the
    // mark are checked; real Windows checks the count.
    void aHeldHotKeyFiresOnce() {
        WinPlatform platform;
        QWidget window;
        window.winId();
        QList<quint16> pressed;
        connect(&platform, &Platform::hotKeyPressed, this, [&](quint16 id) { pressed.append(id); });
        QString error;
        const quint16 f9 = platform.registerHotKey(
            &window, "TovirelTestF9", QKeyCombination(Qt::ControlModifier, Qt::Key_F9), &error);
        QVERIFY2(f9 != 0, qPrintable(error));
        const quint16 f8 = platform.registerHotKey(
            &window, "TovirelTestF8", QKeyCombination(Qt::ControlModifier, Qt::Key_F8), &error);
        QVERIFY2(f8 != 0, qPrintable(error));
        // Control, F9 held (three key-downs, as the keyboard's repeat sends
        // them), then F8 once, as the mark that all has arrived.
        INPUT inputs[] = {key(VK_CONTROL, false), key(VK_F9, false), key(VK_F9, false),
                          key(VK_F9, false),      key(VK_F9, true),  key(VK_F8, false),
                          key(VK_F8, true),       key(VK_CONTROL, true)};
        QCOMPARE(SendInput(UINT(std::size(inputs)), inputs, sizeof(INPUT)), UINT(std::size(inputs)));
        QTRY_VERIFY(pressed.contains(f8));
        if (underWine())
            QEXPECT_FAIL("", "Wine ignores MOD_NOREPEAT: every repeated key-down fires the hot key", Continue);
        QCOMPARE(pressed, (QList<quint16>{f9, f8}));
        platform.unregisterHotKey(&window, f9);
        platform.unregisterHotKey(&window, f8);
    }

    // A hot key's identifier is the global atom of its name; one that an
    // earlier run left behind under the name is dropped first, and
    // unregistering gives the atom back.
    void aStaleAtomOfTheNameIsDroppedAndTheAtomGivenBack() {
        WinPlatform platform;
        QWidget window;
        window.winId();
        const wchar_t *name = L"TovirelTestStale";
        const ATOM stale = GlobalAddAtomW(name);
        QVERIFY(stale != 0);
        QString error;
        const quint16 id =
            platform.registerHotKey(&window, "TovirelTestStale", QKeyCombination(Qt::Key_F7), &error);
        QVERIFY2(id != 0, qPrintable(error));
        QCOMPARE(GlobalFindAtomW(name), ATOM(id));
        platform.unregisterHotKey(&window, id);
        // The stale reference went at registration, ours at unregistration.
        QCOMPARE(GlobalFindAtomW(name), ATOM(0));
    }

    // The system's notice of a coming move of a watched window's frame
    // reaches frameChanging; a size-only change says it does not move.
    void aWatchedWindowsComingMoveIsReported() {
        WinPlatform platform;
        QWidget window;
        window.resize(200, 100);
        window.show();
        QList<QPair<bool, bool>> notices;
        connect(&platform, &Platform::frameChanging, this,
                [&](QWidget *w, bool moves, bool resizes) {
                    if (w == &window)
                        notices.append({moves, resizes});
                });
        platform.watchFrame(&window);
        const HWND h = reinterpret_cast<HWND>(window.winId());
        SetWindowPos(h, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        QVERIFY(notices.contains(qMakePair(true, false)));
        notices.clear();
        SetWindowPos(h, nullptr, 0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        QVERIFY(notices.contains(qMakePair(false, true)));
    }

    // The pointer reaches the corner while the user-interface thread is busy
    // and pumps no messages: the watch sees it all the same (its hook runs on
    // a thread of its own) and reports the corner once that thread is free.
    void theCornerIsSeenWhileTheUserInterfaceThreadIsBusy() {
        movePointerTo(100, 100);
        WinPlatform platform;
        int corners = 0;
        connect(&platform, &Platform::pointerInCorner, this, [&] { ++corners; });
        QVERIFY(platform.startPointerWatch());
        QVERIFY(platform.pointerWatchRunning());
        const int right = GetSystemMetrics(SM_CXSCREEN) - 1;
        // This thread waits for the moves without pumping its messages.
        std::thread mover([right] {
            movePointerTo(right - 200, 100);
            movePointerTo(right, 0);
        });
        mover.join();
        QTRY_COMPARE(corners, 1);
        platform.stopPointerWatch();
        QVERIFY(!platform.pointerWatchRunning());
        // Stopped: the corner is no longer reported.
        movePointerTo(100, 100);
        movePointerTo(right, 0);
        QCoreApplication::processEvents();
        QCOMPARE(corners, 1);
        // And a watch starts again.
        QVERIFY(platform.startPointerWatch());
        movePointerTo(100, 100);
        movePointerTo(right, 0);
        QTRY_COMPARE(corners, 2);
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    TestWinPlatform t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_win_platform.moc"
