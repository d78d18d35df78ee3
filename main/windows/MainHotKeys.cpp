// The main window's hot keys, the screen-corner trigger, Escape and the
// placement of the windows that sit against its right edge.
#include "windows/Main.h"

#include "database/Connection.h"
#include "grid/DBGrid.h"
#include "platform/Platform.h"
#include "ui/Look.h"
#include "windows/Another.h"
#include "windows/Info.h"
#include "windows/mnn.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWindow>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// The corner is the top right 11 x 11 pixels of the primary screen.
constexpr int kCorner = 10;

// Puts the top-left corner of window's frame at pos, hidden or shown.
// move() places the frame only where Qt knows the frame's size. On X11 it
// learns it from the window manager once the window is mapped and forgets
// it when the window is unmapped, so a hidden window's move() would put the
// client area at pos and the caption bar above it (above the screen's edge
// at the main window's first showing). Asking the native window for the
// frame's position lets the window manager place the frame. The size must be
// final first: a resize at showing (the menu bar joins the main window's
// layout only then) would place the client area again.
void moveFrame(QWidget *window, QPoint pos) {
    if (window->isVisible()) {
        window->move(pos);
        return;
    }
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    window->move(pos);
    if (QWindow *native = window->windowHandle()) {
        native->resize(window->size());
        native->setFramePosition(pos);
    }
}

} // namespace

void TMainForm::createHotKeyHandlers() {
    connect(&m_platform, &tovirel::Platform::hotKeyPressed, this, &TMainForm::WMHotKey);
    connect(&m_platform, &tovirel::Platform::pointerMoved, this, &TMainForm::MouseHookProc);
    // The window sees every key of its controls first.
    new tovirel::KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
}

void TMainForm::WMHotKey(quint16 id) {
    if (id == 0)
        return;
    if (id == OpenMainHotKey) {
        m_platform.beep();
        if (isVisible()) {
            hide();
            return;
        }
        SetLeft(1);
        SetTop(1);
        show();
        m_platform.raiseWithoutActivation(this);
        activateWindow();
        MainGrid->setFocus();
    } else if (id == OpenMNNHotKey && isVisible() && MnnForm) {
        if (MnnForm->isVisible()) {
            MnnForm->hide();
        } else {
            const QRect frame = frameGeometry();
            moveFrame(MnnForm, QPoint(frame.x() + frame.width() + 1, frame.y()));
            MnnForm->show();
        }
    }
}

void TMainForm::MouseHookProc(QPoint pos) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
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
        companion->resize(companion->width(),
                          frame.height() -
                              (companion->frameGeometry().height() - companion->height()));
        moveFrame(companion, QPoint(frame.x() + frame.width() - 2, frame.y()));
    }
}

void TMainForm::SetLeft(int left) {
    if (left == frameGeometry().x())
        return;
    WMWindowPosChanging(false, false);
    placeFrame(left, frameGeometry().y());
}

void TMainForm::SetTop(int top) {
    if (top == frameGeometry().y())
        return;
    WMWindowPosChanging(false, false);
    placeFrame(frameGeometry().x(), top);
}

void TMainForm::placeFrame(int left, int top) {
    const QScopedValueRollback placing(m_placing, true);
    moveFrame(this, QPoint(left, top));
}

#ifdef Q_OS_WIN
bool TMainForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (eventType == "windows_generic_MSG" && !m_placing) {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_WINDOWPOSCHANGING) {
            const auto *change = reinterpret_cast<const WINDOWPOS *>(msg->lParam);
            WMWindowPosChanging((change->flags & SWP_NOMOVE) != 0,
                                (change->flags & SWP_NOSIZE) != 0);
        }
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif
