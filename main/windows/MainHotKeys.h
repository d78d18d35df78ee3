#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

class QByteArray;
class TMainForm;

namespace tovirel {
class Platform;
struct Windows;
} // namespace tovirel

// How the main window is called up and put away, and where it and its
// companions stand: the two hot keys, the screen corner, Escape, and the
// placement of the detailed information and other pharmacies' windows
// against its right edge. The main window owns it; the window's own state
// (moveWindow, position, the hot-key identifiers) stays on the window,
// where the other windows read it.
class TMainHotKeys : public QObject {
    Q_OBJECT
public:
    TMainHotKeys(TMainForm &form, tovirel::Platform &platform, tovirel::Windows &windows);

    void WMHotKey(quint16 id);
    // A pointer move reported by the platform (X11): the corner test against
    // the primary screen, in Qt's coordinates.
    void MouseHookProc(QPoint pos);
    // The pointer is in the screen corner: shows the hidden or minimised
    // window; a shown one stays as it is.
    void showFromCorner();
    // True when the key was Escape and has been handled: the main window is
    // hidden with its companions (the detailed information and the other
    // pharmacies' windows) and the connection closed.
    bool FormKeyPress(QChar key);
    // A close request from the system (the window manager's close button,
    // Alt+F4): the window is put away as Escape does, and CanClose is false.
    // Only "Выход" ends the program.
    void FormCloseQuery(bool &CanClose);
    // The main window is about to move or change size.
    void WMWindowPosChanging(bool noMove, bool noSize);
    // Left and top as the program sets them, of the window's frame: a
    // change is announced to WMWindowPosChanging first, as a move with a size.
    void SetLeft(int left);
    void SetTop(int top);
    // Puts the frame's top-left corner at (left, top), hidden or shown.
    void placeFrame(int left, int top);

    // The main window has moved. A drag by the caption bar is taken after
    // the fact: once the moves have settled, a place that is not the
    // program's own is remembered as position and the companions follow.
    // Windows too: its WM_WINDOWPOSCHANGING for a drag carries SWP_NOSIZE,
    // which WMWindowPosChanging ignores, and it comes before the move, when
    // the frame is still the old one.
    void FormMoved();

#ifdef Q_OS_WIN
    // The system's WM_WINDOWPOSCHANGING goes to WMWindowPosChanging, except
    // during placeFrame, whose moves are announced by SetLeft/SetTop or are
    // not to be tracked. A drag by the caption bar reaches FormMoved.
    void nativeEvent(const QByteArray &eventType, void *message);
#endif

private:
    void restoreMinimised();
    void placeCompanions(const QRect &frame);
    // Takes a drag that has settled; before hiding, so that a drag followed
    // at once by Escape is not lost.
    void takeUserMove();
    void hide();

    TMainForm &m_form;
    tovirel::Platform &m_platform;
    tovirel::Windows &m_windows;
    // Set while placeFrame moves the window: that move has been announced
    // already, or is not one to track.
    bool m_placing = false;
    // Where the program last put the frame: the window manager's notices of
    // that move are not the user's.
    QPoint m_placedAt{-1, -1};
    QTimer m_userMove;
};
