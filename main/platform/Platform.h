#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

namespace tovirel {

// What the program needs from the operating system beyond Qt: system-wide
// hot keys, a watch on the pointer for the screen-corner trigger, the
// single-instance rule, raising a stay-on-top window without activating it,
// the information beep and starting another program.
//
// Hot keys are described in the Windows terms the configuration and the
// rest of the program use (modifier flags and virtual-key codes); each
// implementation translates them. One implementation is compiled per
// operating system; tests use FakePlatform.
class Platform : public QObject {
    Q_OBJECT
public:
    // Modifier flags of a hot key.
    static constexpr quint32 kModAlt = 0x0001;
    static constexpr quint32 kModControl = 0x0002;
    static constexpr quint32 kModShift = 0x0004;
    static constexpr quint32 kModWin = 0x0008;
    // Virtual-key codes the program registers. 0 means "the modifiers alone".
    static constexpr quint32 kVkNone = 0;
    static constexpr quint32 kVkF11 = 0x7A;

    using QObject::QObject;
    ~Platform() override = default;

    // The single-instance rule: true when this process is now the one
    // running copy; false when another live copy holds it. A claim left by a
    // copy that died without releasing it never blocks.
    virtual bool claimSingleInstance() = 0;
    virtual void releaseSingleInstance() = 0;

    // Identifiers for hot keys, named so that a stale one left by an earlier
    // run can be found and dropped. addAtom returns 0 on failure.
    virtual quint16 addAtom(const QString &name) = 0;
    virtual void deleteAtom(quint16 atom) = 0;
    virtual void deleteAtomByName(const QString &name) = 0;

    // Registers a system-wide hot key for window under id. On failure
    // returns false and puts the system's own error text into *error.
    virtual bool registerHotKey(QWidget *window, quint16 id, quint32 modifiers, quint32 virtualKey,
                                QString *error) = 0;
    // Unknown ids are ignored.
    virtual void unregisterHotKey(QWidget *window, quint16 id) = 0;

    // Starts or stops the system-wide watch on the pointer; while it runs,
    // either pointerMoved is emitted for pointer moves anywhere on the
    // screen (X11), or the platform does the corner test itself and emits
    // pointerInCorner (Windows: on the hook's own thread, in physical
    // pixels, so that neither the scale nor a slow window stalls the
    // pointer). Stopping a watch that does not run has no effect.
    virtual bool startPointerWatch() = 0;
    virtual void stopPointerWatch() = 0;
    virtual bool pointerWatchRunning() const = 0;

    // Puts window at the top of the stay-on-top windows without activating,
    // moving or resizing it.
    virtual void raiseWithoutActivation(QWidget *window) = 0;

    // Leaves window's frame a caption bar without buttons: it cannot be
    // closed, minimised or maximised from its frame. Creates the native
    // window when it has none yet.
    virtual void removeCaptionButtons(QWidget *window) = 0;

    // The system's information sound.
    virtual void beep() = 0;

    // Starts program (a full path) with no arguments, in its own folder, not
    // waiting for it. False when it could not be started.
    virtual bool startProgram(const QString &program) = 0;

signals:
    void hotKeyPressed(quint16 id);
    // Global position of the pointer, in the coordinates Qt uses for windows.
    void pointerMoved(QPoint globalPos);
    // The pointer is in the primary monitor's top right corner
    // (ScreenCorner.h).
    void pointerInCorner();
};

// The implementation for the operating system the program was built for.
Platform *createPlatform(QObject *parent = nullptr);

} // namespace tovirel
