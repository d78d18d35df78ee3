#pragma once

#include "platform/Platform.h"
#include "platform/SingleInstanceLock.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QTimer>

struct xcb_connection_t;

namespace tovirel {

// X11 through Qt's own xcb connection. Hot keys are passive key grabs on
// the root window. The pointer is watched through XInput2 raw motion on the
// root window: the program wakes only when a pointing device moves, and
// then asks where the pointer is. Raw motion comes from devices alone, so a
// pointer warped by a program (XWarpPointer, xdotool mousemove) goes
// unseen until it next really moves; a server without XInput2 is polled
// instead, which sees both. Outside an X11 session (Wayland without
// XWayland, offscreen) hot keys and the pointer watch report failure and
// the rest works.
class X11Platform : public Platform, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11Platform(QObject *parent = nullptr);
    ~X11Platform() override;

    bool claimSingleInstance() override;
    void releaseSingleInstance() override;

    quint16 registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                           QString *error) override;
    void unregisterHotKey(QWidget *window, quint16 id) override;
    // X11 tells of a move once it has happened.
    void watchFrame(QWidget *) override {}

    bool startPointerWatch() override;
    void stopPointerWatch() override;
    bool pointerWatchRunning() const override { return m_pointerTimer.isActive() || m_rawMotion; }

    void raiseWithoutActivation(QWidget *window) override;
    void setActivatable(QWidget *window, bool activatable) override;
    void removeCaptionButtons(QWidget *window) override;
    void beep() override;
    bool startProgram(const QString &program) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers; // without the lock masks
    };
    void pollPointer();
    bool selectRawMotion(bool on);
    void installFilter();
    void ungrab(const QList<Grab> &grabs);
    QList<quint16> lockVariants() const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    SingleInstanceLock m_lock;
    quint16 m_nextId = 0xC000;
    QHash<quint16, QList<Grab>> m_hotKeys;
    QTimer m_pointerTimer;
    QPoint m_lastPointer{-1, -1};
    bool m_filterInstalled = false;
    int m_xiOpcode = -1; // the XInput extension's major opcode; -1 without XInput 2
    bool m_rawMotion = false;  // raw motion selected on the root window
    bool m_pointerQueued = false; // a look at the pointer is on its way
};

} // namespace tovirel
