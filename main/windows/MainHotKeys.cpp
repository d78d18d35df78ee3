#include "windows/MainHotKeys.h"

#include "windows/CatalogPanes.h"
#include "windows/Main.h"

#include "database/CentralConnection.h"
#include "grid/DBGrid.h"
#include "platform/Platform.h"
#include "platform/ScreenCorner.h"
#include "ui/Look.h"
#include "windows/Another.h"
#include "windows/Info.h"
#include "windows/mnn.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// A drag sends a notice per step, and a window being mapped gets its frame
// from the window manager in more than one: the place counts once they stop.
constexpr int kMoveSettleMs = 150;

} // namespace

TMainHotKeys::TMainHotKeys(TMainForm &form, tovirel::Platform &platform, tovirel::Windows &windows)
    : QObject(&form), m_form(form), m_platform(platform), m_windows(windows) {
    m_userMove.setSingleShot(true);
    m_userMove.setInterval(kMoveSettleMs);
    connect(&m_userMove, &QTimer::timeout, this, &TMainHotKeys::takeUserMove);
    connect(&m_platform, &tovirel::Platform::hotKeyPressed, this, &TMainHotKeys::WMHotKey);
    connect(&m_platform, &tovirel::Platform::pointerMoved, this, &TMainHotKeys::MouseHookProc);
    connect(&m_platform, &tovirel::Platform::pointerInCorner, this, &TMainHotKeys::showFromCorner);
    // The window sees every key of its controls first.
    new tovirel::KeyPreview(&m_form, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
}

void TMainHotKeys::WMHotKey(quint16 id) {
    if (id == 0)
        return;
    if (id == m_form.OpenMainHotKey) {
        if (m_form.isBeingShown())
            return;
        m_platform.beep();
        if (m_form.isMinimized()) {
            // Window managers that ignore the missing buttons let the user
            // iconify it; it still counts as shown, so one press brings it back.
            restoreMinimised();
        } else if (m_form.isVisible()) {
            hide();
            return;
        } else {
            SetLeft(1);
            SetTop(1);
            m_form.show();
            m_platform.raiseWithoutActivation(&m_form);
        }
        m_form.activateWindow();
        m_form.catalog->MainGrid->setFocus();
    } else if (id == m_form.OpenMNNHotKey && m_form.isVisible() && m_windows.mnnForm) {
        TMnnForm *mnn = m_windows.mnnForm;
        if (mnn->isVisible()) {
            mnn->hide();
        } else {
            const QRect frame = m_form.frameGeometry();
            tovirel::moveFrame(mnn, QPoint(frame.x() + frame.width() + 1, frame.y()));
            mnn->show();
        }
    }
}

void TMainHotKeys::MouseHookProc(QPoint pos) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen && tovirel::inScreenCorner(pos, screen->geometry()))
        showFromCorner();
}

void TMainHotKeys::showFromCorner() {
    if (m_form.isBeingShown())
        return;
    if (m_form.isMinimized()) {
        restoreMinimised();
    } else if (!m_form.isVisible()) {
        SetLeft(1);
        SetTop(1);
        m_form.show();
        m_platform.raiseWithoutActivation(&m_form);
    }
}

void TMainHotKeys::restoreMinimised() {
    m_form.setWindowState(m_form.windowState() & ~Qt::WindowMinimized);
    m_form.show();
    m_platform.raiseWithoutActivation(&m_form);
}

void TMainHotKeys::FormCloseQuery(bool &CanClose) {
    CanClose = false;
    FormKeyPress(QChar(27));
}

bool TMainHotKeys::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    // The companions go with it: one left on screen, always on top, would
    // take the keyboard that goes back to the program the pharmacist left.
    for (QWidget *companion : {static_cast<QWidget *>(m_windows.infoForm),
                               static_cast<QWidget *>(m_windows.anotherApt)})
        if (companion)
            companion->hide();
    hide();
    m_form.moveWindow = false;
    m_form.FDConnection1->close();
    return true;
}

void TMainHotKeys::WMWindowPosChanging(bool noMove, bool noSize) {
    if (noMove || noSize || !m_form.moveWindow)
        return;
    const QRect frame = m_form.frameGeometry();
    m_form.position = {frame.x(), frame.y()};
    placeCompanions(frame);
}

void TMainHotKeys::placeCompanions(const QRect &frame) {
    for (QWidget *companion : {static_cast<QWidget *>(m_windows.infoForm),
                               static_cast<QWidget *>(m_windows.anotherApt)}) {
        if (companion)
            tovirel::placeCompanion(companion, frame, -2);
    }
}

void TMainHotKeys::FormMoved() {
    if (!m_placing)
        m_userMove.start();
}

void TMainHotKeys::takeUserMove() {
    m_userMove.stop();
    if (!m_form.isVisible() || m_form.isMinimized() || !m_form.moveWindow)
        return;
    const QRect frame = m_form.frameGeometry();
    if (frame.topLeft() == m_placedAt)
        return;
    m_placedAt = frame.topLeft();
    m_form.position = {frame.x(), frame.y()};
    placeCompanions(frame);
}

void TMainHotKeys::hide() {
    if (m_userMove.isActive())
        takeUserMove();
    m_form.hide();
}

void TMainHotKeys::SetLeft(int left) {
    if (left == m_form.frameGeometry().x())
        return;
    WMWindowPosChanging(false, false);
    placeFrame(left, m_form.frameGeometry().y());
}

void TMainHotKeys::SetTop(int top) {
    if (top == m_form.frameGeometry().y())
        return;
    WMWindowPosChanging(false, false);
    placeFrame(m_form.frameGeometry().x(), top);
}

void TMainHotKeys::placeFrame(int left, int top) {
    const QScopedValueRollback placing(m_placing, true);
    m_placedAt = QPoint(left, top);
    tovirel::moveFrame(&m_form, m_placedAt);
}

#ifdef Q_OS_WIN
void TMainHotKeys::nativeEvent(const QByteArray &eventType, void *message) {
    if (eventType == "windows_generic_MSG" && !m_placing) {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_WINDOWPOSCHANGING) {
            const auto *change = reinterpret_cast<const WINDOWPOS *>(msg->lParam);
            WMWindowPosChanging((change->flags & SWP_NOMOVE) != 0,
                                (change->flags & SWP_NOSIZE) != 0);
        }
    }
}
#endif
