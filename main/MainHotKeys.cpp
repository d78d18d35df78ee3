// The main window's hot keys, the screen-corner trigger, Escape and the
// placement of the windows that sit against its right edge.
#include "Main.h"

#include "Another.h"
#include "Connection.h"
#include "DBGrid.h"
#include "Info.h"
#include "Look.h"
#include "Platform.h"
#include "mnn.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

// The corner is the top right 11 x 11 pixels of the primary screen.
constexpr int kCorner = 10;

} // namespace

void TMainForm::createHotKeyHandlers() {
    connect(&m_platform, &tovirel::Platform::hotKeyPressed, this, &TMainForm::WMHotKey);
    connect(&m_platform, &tovirel::Platform::pointerMoved, this, &TMainForm::MouseHookProc);
    // The window sees every key of its controls first.
    new tovirel::KeyPreview(this, [this](QKeyEvent *event) {
        // 27 is the character code of Escape, which FormKeyPress() compares with.
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
}

void TMainForm::WMHotKey(quint16 id) {
    // Dropped before the comparisons, so that 0 cannot match a hot key id that itself holds 0.
    if (id == 0)
        return;
    if (id == OpenMainHotKey) {
        m_platform.beep();
        if (isVisible()) {
            hide();
            return;
        }
        // Placed while still hidden, so the window appears in its corner at once.
        SetLeft(1);
        SetTop(1);
        show();
        m_platform.raiseWithoutActivation(this);
        // A hot key is meant for typing, so focus goes to the grid; the corner trigger in
        // MouseHookProc() does not ask for activation.
        activateWindow();
        MainGrid->setFocus();
    } else if (id == OpenMNNHotKey && isVisible() && MnnForm) {
        if (MnnForm->isVisible()) {
            MnnForm->hide();
        } else {
            // With the frame at x 1 and 400 wide, the window goes to 402, leaving one pixel free.
            const QRect frame = frameGeometry();
            MnnForm->move(frame.x() + frame.width() + 1, frame.y());
            MnnForm->show();
        }
    }
}

void TMainForm::MouseHookProc(QPoint pos) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // On a screen 1920 wide this holds from x 1910 and down to y 10. The visibility test keeps
    // further pointer moves in the corner from showing the window again.
    if (pos.x() >= screen->geometry().width() - kCorner && pos.y() <= kCorner && !isVisible()) {
        SetLeft(1);
        SetTop(1);
        show();
        m_platform.raiseWithoutActivation(this);
    }
}

bool TMainForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    // Cleared before hiding, so WMWindowPosChanging() leaves the companions alone from here on.
    // Unlike hiding by hot key, Escape also closes the connection.
    moveWindow = false;
    hide();
    FDConnection1->close();
    return true;
}

void TMainForm::WMWindowPosChanging(bool noMove, bool noSize) {
    if (noMove || noSize || !moveWindow)
        return;
    const QRect frame = frameGeometry();
    position = {frame.x(), frame.y()};
    for (QWidget *companion :
         {static_cast<QWidget *>(InfoForm), static_cast<QWidget *>(AnotherApt)}) {
        if (!companion)
            continue;
        // resize() takes the size without the frame, so the companion's own decoration is
        // subtracted: for a main frame of 700 and a decoration of 30 it gets 670, and the outer
        // heights match.
        companion->resize(companion->width(),
                          frame.height() -
                              (companion->frameGeometry().height() - companion->height()));
        companion->move(frame.x() + frame.width() - 2, frame.y());
    }
}

// move() positions the frame, hence the comparison with frameGeometry() and not geometry().
void TMainForm::SetLeft(int left) {
    if (left == frameGeometry().x())
        return;
    WMWindowPosChanging(false, false);
    move(left, frameGeometry().y());
}

void TMainForm::SetTop(int top) {
    if (top == frameGeometry().y())
        return;
    WMWindowPosChanging(false, false);
    move(frameGeometry().x(), top);
}
