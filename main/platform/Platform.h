#pragma once

#include <QKeyCombination>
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
// Hot keys are named in Qt's terms (Qt::Key and Qt::KeyboardModifiers,
// Qt::MetaModifier being the Windows key); each implementation translates
// them into its system's own. One implementation is compiled per operating
// system; tests use FakePlatform.
class Platform : public QObject {
    Q_OBJECT
public:
    // The key of a hot key that is its modifiers alone (Alt+Windows).
    static constexpr Qt::Key kModifiersAlone = Qt::Key_unknown;

    using QObject::QObject;
    ~Platform() override = default;

    // The single-instance rule: true when this process is now the one
    // running copy; false when another live copy holds it. A claim left by a
    // copy that died without releasing it never blocks.
    virtual bool claimSingleInstance() = 0;
    virtual void releaseSingleInstance() = 0;

    // Registers a system-wide hot key for window: keys' modifiers with its
    // key, or the modifiers alone when the key is kModifiersAlone. name is
    // the hot key's name to the system, so that an identifier an earlier run
    // left behind under it is dropped first. Returns the identifier that
    // hotKeyPressed reports; 0 on failure, with the system's own error text
    // in *error.
    virtual quint16 registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                                   QString *error) = 0;
    // Unknown ids are ignored.
    virtual void unregisterHotKey(QWidget *window, quint16 id) = 0;

    // From now on frameChanging reports the system's notice that window's
    // frame is about to move or change size, where the system gives one
    // before the fact (Windows); elsewhere a move is seen afterwards only,
    // as Qt's move event.
    virtual void watchFrame(QWidget *window) = 0;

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

    // Whether window may become the active window, by the program or by the
    // window manager when it maps the window. A window shown without being
    // asked for activation is still activated by Wine's window manager on
    // X11 (Windows' own focus rules are not enforced there); kept from
    // activation, it stays out of the keyboard's way until allowed again.
    virtual void setActivatable(QWidget *window, bool activatable) = 0;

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
    // window's frame is about to change: moves when its place changes,
    // resizes when its size does.
    void frameChanging(QWidget *window, bool moves, bool resizes);
    // Global position of the pointer, in the coordinates Qt uses for windows.
    void pointerMoved(QPoint globalPos);
    // The pointer is in the primary monitor's top right corner
    // (ScreenCorner.h).
    void pointerInCorner();
};

// The implementation for the operating system the program was built for.
Platform *createPlatform(QObject *parent = nullptr);

} // namespace tovirel
