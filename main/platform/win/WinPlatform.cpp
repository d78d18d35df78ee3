#include "platform/win/WinPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace tovirel {

namespace {

WinPlatform *g_hookOwner = nullptr;

LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode >= 0 && wParam == WM_MOUSEMOVE && g_hookOwner) {
        const auto *info = reinterpret_cast<const MSLLHOOKSTRUCT *>(lParam);
        g_hookOwner->reportPointer(info->pt.x, info->pt.y);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

QString systemErrorText(DWORD code) {
    wchar_t *buffer = nullptr;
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

quint16 WinPlatform::addAtom(const QString &name) {
    return GlobalAddAtomW(wide(name).c_str());
}

void WinPlatform::deleteAtom(quint16 atom) {
    if (atom != 0)
        GlobalDeleteAtom(atom);
}

void WinPlatform::deleteAtomByName(const QString &name) {
    const ATOM atom = GlobalFindAtomW(wide(name).c_str());
    if (atom != 0)
        GlobalDeleteAtom(atom);
}

bool WinPlatform::registerHotKey(QWidget *window, quint16 id, quint32 modifiers, quint32 virtualKey,
                                 QString *error) {
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    if (RegisterHotKey(handleOf(window), id, modifiers, virtualKey))
        return true;
    if (error)
        *error = systemErrorText(GetLastError());
    return false;
}

void WinPlatform::unregisterHotKey(QWidget *window, quint16 id) {
    if (window && id != 0)
        UnregisterHotKey(handleOf(window), id);
}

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
    if (m_hook)
        return true;
    g_hookOwner = this;
    m_hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, GetModuleHandleW(nullptr), 0);
    if (!m_hook)
        g_hookOwner = nullptr;
    return m_hook != nullptr;
}

void WinPlatform::stopPointerWatch() {
    if (!m_hook)
        return;
    UnhookWindowsHookEx(static_cast<HHOOK>(m_hook));
    m_hook = nullptr;
    g_hookOwner = nullptr;
}

void WinPlatform::reportPointer(long x, long y) {
    // The hook reports physical pixels; windows are placed in Qt's logical ones.
    QPoint pos{int(x), int(y)};
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal ratio = screen->devicePixelRatio();
        if (ratio > 0 && ratio != 1.0)
            pos = QPoint(qRound(x / ratio), qRound(y / ratio));
    }
    emit pointerMoved(pos);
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
    SetWindowLongPtrW(h, GWL_STYLE,
                      GetWindowLongPtrW(h, GWL_STYLE) &
                          ~LONG_PTR(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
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
    return reinterpret_cast<INT_PTR>(result) > 32;
}

Platform *createPlatform(QObject *parent) {
    return new WinPlatform(parent);
}

} // namespace tovirel
