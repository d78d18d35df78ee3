#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>

class QMainWindow;

namespace tovirel {
class Workstation;
} // namespace tovirel

// The main window's remembered top-left corner; x is -1 until the first showing.
struct TFormPosition {
    qint32 x = -1;
    qint32 y = 0;
};

// How the main window is called up and put away, and where it stands: the
// main hot key, the screen corner, Escape and the window manager's close
// request, the place the window is shown at and the place the user dragged
// it to. The workstation tells of the hot key and the corner and hears of
// the window's moves, which the companion windows follow. The main window
// owns it.
class TMainHotKeys : public QObject {
    Q_OBJECT
public:
    // focus gets the keyboard when the hot key shows the window; beingShown
    // says that the window's showing is under way (its box may be open).
    TMainHotKeys(QMainWindow &form, tovirel::Workstation &workstation, QWidget *focus,
                 std::function<bool()> beingShown);

    // Has the system's notices of the window's coming moves sent here. It
    // asks for the native window: the form calls it once it is complete.
    void watchFrame();
    // The main hot key.
    void WMHotKey();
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
    // Windows too: its notice of a drag says that the size stays, which
    // WMWindowPosChanging ignores, and it comes before the move, when the
    // frame is still the old one.
    void FormMoved();

    // Where the window is shown next; x is -1 before its first showing.
    const TFormPosition &position() const { return m_position; }
    void setPosition(TFormPosition position) { m_position = position; }
    // Whether the window's moves are tracked: from a showing until Escape.
    bool moveWindow() const { return m_moveWindow; }
    void setMoveWindow(bool track) { m_moveWindow = track; }

protected:
    // The main window's moves and close requests.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreMinimised();
    void placeCompanions(const QRect &frame);
    // Takes a drag that has settled; before hiding, so that a drag followed
    // at once by Escape is not lost.
    void takeUserMove();
    void hide();

    QMainWindow &m_form;
    tovirel::Workstation &m_workstation;
    QWidget *m_focus;
    std::function<bool()> m_beingShown;
    TFormPosition m_position;
    bool m_moveWindow = false;
    // Set while placeFrame moves the window: that move has been announced
    // already, or is not one to track.
    bool m_placing = false;
    // Where the program last put the frame: the window manager's notices of
    // that move are not the user's.
    QPoint m_placedAt{-1, -1};
    QTimer m_userMove;
    // Eats the chord's Alt and Windows keys once the main hot key has shown
    // the window, so that their release does not put the menu bar into
    // keyboard mode (MainHotKeys.cpp).
    class ChordRelease;
    ChordRelease *m_chordRelease = nullptr;
};
