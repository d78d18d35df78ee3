#pragma once

#include "platform/HookWatch.h"
#include "platform/Platform.h"
#include "platform/SingleInstanceLock.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>

#include <atomic>
#include <thread>

namespace tovirel {

// Win32: global atoms named after the hot keys, RegisterHotKey (without auto-repeat) on the window's
// handle with the WM_HOTKEY message read by a native event filter (which
// also reads a watched window's WM_WINDOWPOSCHANGING), a
// low-level mouse hook on a thread of its own, SetWindowPos for the z-order
// and the shell's "open" to start a program.
//
// The hook's thread does nothing but pump its messages and test the corner:
// Windows calls a low-level hook from the thread that installed it, and
// every pointer move in the system waits for that call, so a hook on the
// user-interface thread stalls the pointer whenever a window opens a box or
// a connection, and Windows then removes the hook without a word. A corner
// hit is posted to the user-interface thread; a hook that went silent while
// the pointer moved is installed again.
class WinPlatform : public Platform, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WinPlatform(QObject *parent = nullptr);
    ~WinPlatform() override;

    bool claimSingleInstance() override;
    void releaseSingleInstance() override;

    // The identifier is a global atom of the hot key's name.
    quint16 registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                           QString *error) override;
    void unregisterHotKey(QWidget *window, quint16 id) override;
    void watchFrame(QWidget *window) override;

    bool startPointerWatch() override;
    void stopPointerWatch() override;
    bool pointerWatchRunning() const override { return m_hookThread.joinable(); }

    void raiseWithoutActivation(QWidget *window) override;
    void setActivatable(QWidget *window, bool activatable) override;
    void removeCaptionButtons(QWidget *window) override;
    void beep() override;
    bool startProgram(const QString &program) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Called by the hook procedure, on the hook's thread, in physical pixels.
    void reportPointer(long x, long y);

private:
    void runHook(std::atomic<int> *started);

    void installFilter();

    SingleInstanceLock m_lock;
    bool m_filterInstalled = false;
    // The windows whose coming frame changes are reported, by their handle.
    QHash<quintptr, QPointer<QWidget>> m_watchedFrames;
    std::thread m_hookThread;
    std::atomic<unsigned long> m_hookThreadId{0};
    // Set while a corner hit waits for the user-interface thread, so that a
    // busy one is not flooded.
    std::atomic<bool> m_cornerPosted{false};
    // On the hook's thread alone: the hook procedure and the check run there.
    HookWatch m_hookWatch;
};

} // namespace tovirel
