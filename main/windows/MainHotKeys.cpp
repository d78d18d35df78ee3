// The main window's hot keys, the screen-corner trigger, Escape and the
// placement of the windows that sit against its right edge.
#include "windows/Main.h"

#include "windows/CatalogPanes.h"

#include "database/CentralConnection.h"
#include "grid/DBGrid.h"
#include "platform/Platform.h"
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

// The corner is the top right 11 x 11 pixels of the primary screen.
constexpr int kCorner = 10;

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
        catalog->MainGrid->setFocus();
    } else if (id == OpenMNNHotKey && isVisible() && m_windows.mnnForm) {
        TMnnForm *mnn = m_windows.mnnForm;
        if (mnn->isVisible()) {
            mnn->hide();
        } else {
            const QRect frame = frameGeometry();
            tovirel::moveFrame(mnn, QPoint(frame.x() + frame.width() + 1, frame.y()));
            mnn->show();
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
    for (QWidget *companion : {static_cast<QWidget *>(m_windows.infoForm),
                               static_cast<QWidget *>(m_windows.anotherApt)}) {
        if (companion)
            tovirel::placeCompanion(companion, frame, -2);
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
    tovirel::moveFrame(this, QPoint(left, top));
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
