/*
 * Turns Win32 messages and hook calls into Platform's signals. Hot keys and frame notices reach
 * nativeEventFilter, which registerHotKey and watchFrame install on first need. Pointer moves go
 * from MouseHookProc through g_hookOwner to reportPointer, on the hook's thread, and from there a
 * corner hit is queued to this object's thread. startPointerWatch and stopPointerWatch manage that
 * thread together with g_hookOwner, which is set before the thread starts and cleared after it is
 * joined.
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

// A negative nCode must be passed on unexamined, and the moves are passed on too, so that other
// programs' hooks still get them.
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

QRect primaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return {};
    const RECT &r = info.rcMonitor;
    // A RECT's right and bottom lie just outside it, so the size is built from differences: left 0
    // and right 1920 give width 1920, and QRect's own right() is then 1919.
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

QString systemErrorText(DWORD code) {
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast of a pointer to a pointer and the LocalFree below. IGNORE_INSERTS is needed because
    // no arguments are passed for placeholders in the text.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("System error %1").arg(code);
    if (buffer)
        LocalFree(buffer);
    return text;
}

// winId() creates the native window when there is none yet, so a call through here can have that
// side effect.
HWND handleOf(QWidget *window) {
    return window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

std::wstring wide(const QString &text) {
    return text.toStdWString();
}

UINT systemModifiers(Qt::KeyboardModifiers modifiers) {
    UINT mask = 0;
    if (modifiers & Qt::AltModifier)
        mask |= MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mask |= MOD_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        mask |= MOD_SHIFT;
    if (modifiers & Qt::MetaModifier)
        mask |= MOD_WIN;
    return mask;
}

// The virtual-key code of the keys a hot key may have; 0 for any other.
UINT virtualKeyOf(Qt::Key key) {
    // Both systems number F1 to F24 without gaps: Key_F5 is 4 past Key_F1, which gives VK_F1 + 4,
    // the code of F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return UINT(key); // the codes are the characters
    return 0;
}

} // namespace

WinPlatform::WinPlatform(QObject *parent) : Platform(parent) {}

// The hook's thread uses this object's members, so it must be joined before they go; destroying a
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

void WinPlatform::installFilter() {
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

quint16 WinPlatform::registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                                    QString *error) {
    installFilter();
    const UINT modifiers = systemModifiers(keys.keyboardModifiers());
    // Key 0 has two meanings here: wanted for a hot key of modifiers alone, and "no such key" from
    // virtualKeyOf. The next test tells them apart.
    const UINT key = keys.key() == kModifiersAlone ? 0 : virtualKeyOf(keys.key());
    if (keys.key() != kModifiersAlone && key == 0) {
        if (error)
            *error = QStringLiteral("Key %1 cannot be registered").arg(int(keys.key()), 0, 16);
        return 0;
    }
    // An atom of this name that an earlier run left behind goes first.
    const std::wstring atomName = wide(name);
    if (const ATOM stale = GlobalFindAtomW(atomName.c_str()))
        GlobalDeleteAtom(stale);
    const ATOM id = GlobalAddAtomW(atomName.c_str());
    if (id == 0) {
        if (error)
            *error = systemErrorText(GetLastError());
        return 0;
    }
    // Without MOD_NOREPEAT a held key repeats the hot key, and the window
    // would show and hide over and over.
    if (RegisterHotKey(handleOf(window), id, modifiers | MOD_NOREPEAT, key))
        return id;
    // The error code is read before GlobalDeleteAtom, which could change it. The atom is then
    // given back, as no hot key uses it.
    if (error)
        *error = systemErrorText(GetLastError());
    GlobalDeleteAtom(id);
    return 0;
}

void WinPlatform::unregisterHotKey(QWidget *window, quint16 id) {
    if (!window || id == 0)
        return;
    // The hot key goes before its atom, so that the number is not free for another name while the
    // hot key still uses it.
    UnregisterHotKey(handleOf(window), id);
    GlobalDeleteAtom(id);
}

void WinPlatform::watchFrame(QWidget *window) {
    if (!window)
        return;
    installFilter();
    // The QPointer becomes null when the widget is destroyed, so a stale entry is skipped by the
    // filter even if the system gives the handle to another window.
    m_watchedFrames.insert(quintptr(handleOf(window)), window);
}

bool WinPlatform::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message == WM_WINDOWPOSCHANGING) {
        const auto watched = m_watchedFrames.constFind(quintptr(msg->hwnd));
        if (watched != m_watchedFrames.constEnd() && !watched.value().isNull()) {
            const auto *change = reinterpret_cast<const WINDOWPOS *>(msg->lParam);
            // The flags say what stays the same, so a clear bit means a change: SWP_NOSIZE without
            // SWP_NOMOVE reports moves true and resizes false. The message is then left to Qt,
            // unlike a hot key, which ends here.
            emit frameChanging(watched.value(), (change->flags & SWP_NOMOVE) == 0,
                               (change->flags & SWP_NOSIZE) == 0);
        }
        return false;
    }
    if (msg->message != WM_HOTKEY)
        return false;
    emit hotKeyPressed(static_cast<quint16>(msg->wParam));
    return true;
}

bool WinPlatform::startPointerWatch() {
    if (m_hookThread.joinable())
        return true;
    WinPlatform *none = nullptr;
    // Claims the single hook slot in one step; when another WinPlatform holds it, this one fails
    // and leaves that watch alone.
    if (!g_hookOwner.compare_exchange_strong(none, this))
        return false;
    // 0 while the thread starts, 1 with its hook installed, -1 without.
    std::atomic<int> started{0};
    m_hookThread = std::thread([this, &started] { runHook(&started); });
    // started lives on this stack frame, so the function must not return before the thread has
    // written to it; runHook does not touch it afterwards.
    while (started.load() == 0)
        std::this_thread::yield();
    if (started.load() < 0) {
        m_hookThread.join();
        g_hookOwner.store(nullptr);
        return false;
    }
    return true;
}

void WinPlatform::runHook(std::atomic<int> *started) {
    MSG msg;
    // Gives the thread its message queue before anyone posts to it.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    m_hookThreadId.store(GetCurrentThreadId());
    POINT at{};
    GetCursorPos(&at);
    // The starting position is set before the hook exists, so that the first check has something
    // to compare with.
    m_hookWatch.start(QPoint(int(at.x), int(at.y)));
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, GetModuleHandleW(nullptr), 0);
    started->store(hook ? 1 : -1);
    if (!hook)
        return;
    // A timer without a window gets its id from the system, so the loop compares with the returned
    // value.
    const UINT_PTR check = SetTimer(nullptr, 0, kHookCheckMs, nullptr);
    // The system calls the hook while this thread waits here for messages. WM_QUIT gives 0 and an
    // error -1, and both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_TIMER || msg.wParam != check)
            continue;
        // A removed hook may take two checks to show. If it heard a move at 0.5 s and was removed
        // at 1 s, the check at 2 s still finds m_heard set and clears it; the one at 4 s finds
        // silence if the pointer has moved since.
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
    // Once joined, the thread can run no more hook calls, so the owner may be cleared and another
    // watch may claim the slot.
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
    // exchange returns the old value: the first hit gets false and posts, and further hits get
    // true and stop here until the queued call has run.
    if (m_cornerPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a hit during a slow slot can queue the next one.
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

void WinPlatform::setActivatable(QWidget *window, bool activatable) {
    if (!window)
        return;
    const HWND h = handleOf(window);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_EXSTYLE);
    const LONG_PTR wanted =
        activatable ? style & ~LONG_PTR(WS_EX_NOACTIVATE) : style | LONG_PTR(WS_EX_NOACTIVATE);
    if (wanted != style)
        SetWindowLongPtrW(h, GWL_EXSTYLE, wanted);
}

void WinPlatform::removeCaptionButtons(QWidget *window) {
    // Without a system menu a caption has no buttons.
    if (!window)
        return;
    const HWND h = handleOf(window);
    SetWindowLongPtrW(h, GWL_STYLE,
                      GetWindowLongPtrW(h, GWL_STYLE) &
                          ~LONG_PTR(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out again; the other flags leave place, size, order and activation alone.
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
    // The result is a status number in the guise of a handle: above 32 means started, anything
    // lower is an error.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

Platform *createPlatform(QObject *parent) {
    return new WinPlatform(parent);
}

} // namespace tovirel
