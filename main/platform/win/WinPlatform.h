#pragma once

#include "platform/Platform.h"
#include "platform/SingleInstanceLock.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

namespace tovirel {

// Win32: global atoms, RegisterHotKey on the window's handle with the
// WM_HOTKEY message read by a native event filter, a low-level mouse hook
// on the user-interface thread, SetWindowPos for the z-order and the
// shell's "open" to start a program.
class WinPlatform : public Platform, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WinPlatform(QObject *parent = nullptr);
    ~WinPlatform() override;

    bool claimSingleInstance() override;
    void releaseSingleInstance() override;

    quint16 addAtom(const QString &name) override;
    void deleteAtom(quint16 atom) override;
    void deleteAtomByName(const QString &name) override;

    bool registerHotKey(QWidget *window, quint16 id, quint32 modifiers, quint32 virtualKey,
                        QString *error) override;
    void unregisterHotKey(QWidget *window, quint16 id) override;

    bool startPointerWatch() override;
    void stopPointerWatch() override;
    bool pointerWatchRunning() const override { return m_hook != nullptr; }

    void raiseWithoutActivation(QWidget *window) override;
    void removeCaptionButtons(QWidget *window) override;
    void beep() override;
    bool startProgram(const QString &program) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Called by the hook procedure.
    void reportPointer(long x, long y);

private:
    SingleInstanceLock m_lock;
    void *m_hook = nullptr; // HHOOK
    bool m_filterInstalled = false;
};

} // namespace tovirel
