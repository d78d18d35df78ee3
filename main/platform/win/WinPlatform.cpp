/*
 * Carries out the platform calls on Win32 and turns system input into signals. Hot keys arrive as
 * WM_HOTKEY in the native event filter, which the first registration installs. The pointer takes a
 * longer path: startPointerWatch claims g_hookOwner and starts a thread in runHook, the hook
 * procedure hands moves to reportPointer, and a corner hit is queued back as pointerInCorner.
 * stopPointerWatch joins that thread before it frees the owner slot, so no hook call can still be
 * using the object.
 */
#include "platform/win/WinPlatform.h"

#include "platform/ScreenCorner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRect>
#include <QWidget>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace tovirel {

namespace {

// The hook procedure has no context argument; one watch runs at a time.
std::atomic<WinPlatform *> g_hookOwner{nullptr};

// Runs inside the message wait of runHook. A negative nCode must be passed on untouched, and every
// call ends in CallNextHookEx, so the move still reaches other hooks and the system.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode >= 0 && wParam == WM_MOUSEMOVE) {
        if (WinPlatform *owner = g_hookOwner.load()) {
            const auto *info = reinterpret_cast<const MSLLHOOKSTRUCT *>(lParam);
            owner->reportPointer(info->pt.x, info->pt.y);
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// How often the hook's thread checks that its hook still hears the pointer.
constexpr UINT kHookCheckMs = 2000;

// Asked anew on each call, so a changed resolution counts at once. The right and bottom edges of a
// RECT lie outside it, hence the size by subtraction: 0 to 1920 is 1920 wide. A failure gives a
// null rectangle.
QRect primaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return {};
    const RECT &r = info.rcMonitor;
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

QString systemErrorText(DWORD code) {
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer to its own buffer through this argument,
    // hence the cast and the LocalFree below. The text ends in a line break, which trimmed()
    // removes.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("System error %1").arg(code);
    if (buffer)
        LocalFree(buffer);
    return text;
}

HWND handleOf(QWidget *window) {
    return window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

std::wstring wide(const QString &text) {
    return text.toStdWString();
}

} // namespace

WinPlatform::WinPlatform(QObject *parent) : Platform(parent) {}

// The hook's thread uses this object's members and must be joined before they go; destroying a
// std::thread that is still joinable would also end the program.
WinPlatform::~WinPlatform() {
    WinPlatform::stopPointerWatch(); // this class's own, as in any destructor
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WinPlatform::claimSingleInstance() {
    return m_lock.tryLock();
}

void WinPlatform::releaseSingleInstance() {
    m_lock.unlock();
}

// Global atoms are counted: adding a name that exists returns the same atom and raises its count,
// so each add needs its own delete. 0 means failure.
quint16 WinPlatform::addAtom(const QString &name) {
    return GlobalAddAtomW(wide(name).c_str());
}

void WinPlatform::deleteAtom(quint16 atom) {
    if (atom != 0)
        GlobalDeleteAtom(atom);
}

void WinPlatform::deleteAtomByName(const QString &name) {
    // Finding an atom does not raise its count, so the one delete below takes off a single
    // reference.
    const ATOM atom = GlobalFindAtomW(wide(name).c_str());
    if (atom != 0)
        GlobalDeleteAtom(atom);
}

bool WinPlatform::registerHotKey(QWidget *window, quint16 id, quint32 modifiers, quint32 virtualKey,
                                 QString *error) {
    // Installed before the first RegisterHotKey, so that no press can arrive unfiltered. It then
    // stays until the destructor, even with no hot key left.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // Without MOD_NOREPEAT a held key repeats the hot key, and the window
    // would show and hide over and over.
    if (RegisterHotKey(handleOf(window), id, modifiers | MOD_NOREPEAT, virtualKey))
        return true;
    if (error)
        *error = systemErrorText(GetLastError());
    return false;
}

void WinPlatform::unregisterHotKey(QWidget *window, quint16 id) {
    if (window && id != 0)
        UnregisterHotKey(handleOf(window), id);
}

// The wParam of WM_HOTKEY is the id given to RegisterHotKey. Returning true ends the message here;
// everything else goes on to Qt.
bool WinPlatform::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY)
        return false;
    emit hotKeyPressed(static_cast<quint16>(msg->wParam));
    return true;
}

bool WinPlatform::startPointerWatch() {
    if (m_hookThread.joinable())
        return true;
    WinPlatform *none = nullptr;
    // Takes the one owner slot only if it is empty, so a second WinPlatform gets false while
    // another one's watch runs.
    if (!g_hookOwner.compare_exchange_strong(none, this))
        return false;
    // 0 while the thread starts, 1 with its hook installed, -1 without.
    std::atomic<int> started{0};
    // The thread holds a reference to a local of this function. That works because the loop below
    // waits for the result, and runHook must not touch it again after storing it.
    m_hookThread = std::thread([this, &started] { runHook(&started); });
    while (started.load() == 0)
        std::this_thread::yield();
    if (started.load() < 0) {
        m_hookThread.join();
        g_hookOwner.store(nullptr);
        return false;
    }
    return true;
}

// The order matters: the message queue and the thread id exist before the result is stored, so a
// stop that follows a successful start always has a queue to post WM_QUIT to.
void WinPlatform::runHook(std::atomic<int> *started) {
    MSG msg;
    // Gives the thread its message queue before anyone posts to it.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    m_hookThreadId.store(GetCurrentThreadId());
    POINT at{};
    GetCursorPos(&at);
    m_hookWatch.start(QPoint(int(at.x), int(at.y)));
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, GetModuleHandleW(nullptr), 0);
    started->store(hook ? 1 : -1);
    if (!hook)
        return;
    // A timer without a window posts WM_TIMER to this thread's queue with the returned id in
    // wParam, which the loop compares.
    const UINT_PTR check = SetTimer(nullptr, 0, kHookCheckMs, nullptr);
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop. Waiting here is also
    // what lets Windows call the hook.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_TIMER || msg.wParam != check)
            continue;
        if (!GetCursorPos(&at) || !m_hookWatch.wentSilent(QPoint(int(at.x), int(at.y))))
            continue;
        // Windows removes a hook it found slow and says nothing; a hook it
        // kept loses nothing by being installed afresh.
        UnhookWindowsHookEx(hook);
        hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, GetModuleHandleW(nullptr), 0);
        if (!hook)
            break;
    }
    if (check)
        KillTimer(nullptr, check);
    if (hook)
        UnhookWindowsHookEx(hook);
}

void WinPlatform::stopPointerWatch() {
    if (!m_hookThread.joinable())
        return;
    PostThreadMessageW(m_hookThreadId.load(), WM_QUIT, 0, 0);
    m_hookThread.join();
    m_hookThreadId.store(0);
    g_hookOwner.store(nullptr);
}

void WinPlatform::reportPointer(long x, long y) {
    m_hookWatch.heard(QPoint(int(x), int(y)));
    // Physical pixels against the primary monitor's rectangle: no scale
    // enters, and another monitor's top strip is not the corner.
    if (!inScreenCorner(QPoint(int(x), int(y)), primaryMonitor()))
        return;
    // exchange returns the old value: the first hit gets false and posts, later ones get true and
    // leave until the posted call has run.
    if (m_cornerPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a hit that comes while the slots run is posted anew.
            m_cornerPosted.store(false);
            emit pointerInCorner();
        },
        Qt::QueuedConnection);
}

void WinPlatform::raiseWithoutActivation(QWidget *window) {
    if (window)
        SetWindowPos(handleOf(window), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void WinPlatform::removeCaptionButtons(QWidget *window) {
    // Without a system menu a caption has no buttons.
    if (!window)
        return;
    const HWND h = handleOf(window);
    // Only these three bits are cleared; the rest of the style stays as the window had it.
    SetWindowLongPtrW(h, GWL_STYLE,
                      GetWindowLongPtrW(h, GWL_STYLE) &
                          ~LONG_PTR(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out again. The other flags leave place, size, order and focus alone.
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void WinPlatform::beep() {
    MessageBeep(MB_ICONASTERISK);
}

bool WinPlatform::startProgram(const QString &program) {
    const std::wstring file = wide(QDir::toNativeSeparators(program));
    const std::wstring folder = wide(QDir::toNativeSeparators(QFileInfo(program).absolutePath()));
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    // The returned value is not a real handle but a number; ShellExecuteW reports success as
    // anything above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

Platform *createPlatform(QObject *parent) {
    return new WinPlatform(parent);
}

} // namespace tovirel
