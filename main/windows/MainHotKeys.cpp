#include "windows/MainHotKeys.h"

#include "app/Workstation.h"
#include "database/StatementRunner.h"
#include "database/CentralConnection.h"
#include "platform/Platform.h"
#include "ui/Look.h"
#include "windows/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScopedValueRollback>

namespace {

// A drag sends a notice per step, and a window being mapped gets its frame
// from the window manager in more than one: the place counts once they stop.
constexpr int kMoveSettleMs = 150;
// Longer than a hand takes to let go of a chord.
constexpr int kChordReleaseMs = 2000;

bool isChordModifier(int key) {
    return key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R || key == Qt::Key_AltGr;
}

} // namespace

// The hot key fires while its keys are down, and the window takes the
// keyboard before they are let go: the lone Alt (under Wine its press too,
// replayed when the window is activated) would reach the menu bar, which
// goes into keyboard mode on an Alt pressed and released alone, and the next
// letter typed for the catalog would open "Файл" instead. Application-wide,
// and installed last, so the filter sees the keys before the menu bar's.
class TMainHotKeys::ChordRelease : public QObject {
public:
    explicit ChordRelease(QObject *parent) : QObject(parent) {
        m_end.setSingleShot(true);
        m_end.setInterval(kChordReleaseMs);
        // Ends it when the release never comes to this program (another
        // window took the keyboard meanwhile).
        connect(&m_end, &QTimer::timeout, this, &ChordRelease::stop);
    }

    void arm() {
        if (!m_armed) {
            qApp->installEventFilter(this);
            m_armed = true;
        }
        m_end.start();
    }

    void stop() {
        m_end.stop();
        if (m_armed) {
            qApp->removeEventFilter(this);
            m_armed = false;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (!isChordModifier(key->key())) {
                // Any other key is the pharmacist's own: the chord is over.
                stop();
                return false;
            }
            if (event->type() == QEvent::KeyRelease) {
                // The chord is over once the last of its keys is up; whether
                // the released key's own flag is still set differs between
                // systems.
                const Qt::KeyboardModifiers own =
                    key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr ? Qt::AltModifier
                                                                             : Qt::MetaModifier;
                const Qt::KeyboardModifiers held =
                    key->modifiers() & (Qt::AltModifier | Qt::MetaModifier) & ~own;
                if (!held)
                    stop();
            }
            return true;
        }
        case QEvent::MouseButtonPress:
            stop();
            return false;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QTimer m_end;
    bool m_armed = false;
};

TMainHotKeys::TMainHotKeys(QMainWindow &form, tovirel::Workstation &workstation, QWidget *focus,
                           std::function<bool()> beingShown)
    : QObject(&form), m_form(form), m_workstation(workstation), m_focus(focus),
      m_beingShown(std::move(beingShown)) {
    m_userMove.setSingleShot(true);
    m_userMove.setInterval(kMoveSettleMs);
    connect(&m_userMove, &QTimer::timeout, this, &TMainHotKeys::takeUserMove);
    m_chordRelease = new ChordRelease(this);
    connect(&m_workstation, &tovirel::Workstation::mainHotKeyPressed, this,
            &TMainHotKeys::WMHotKey);
    connect(&m_workstation, &tovirel::Workstation::pointerInCorner, this,
            &TMainHotKeys::showFromCorner);
    // The system's notice of a coming move, where it gives one (Windows).
    tovirel::Platform &platform = m_workstation.platform();
    connect(&platform, &tovirel::Platform::frameChanging, this,
            [this](QWidget *window, bool moves, bool resizes) {
                if (window == &m_form && !m_placing)
                    WMWindowPosChanging(!moves, !resizes);
            });
    m_form.installEventFilter(this);
    // The window sees every key of its controls first.
    new tovirel::KeyPreview(&m_form, [this](QKeyEvent *event) {
        if (event->key() == Qt::Key_F1 && m_workstation.session().helpers().quickHelp) {
            m_workstation.askForQuickHelp();
            return true;
        }
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
}

bool TMainHotKeys::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &m_form) {
        if (event->type() == QEvent::Move) {
            FormMoved();
        } else if (event->type() == QEvent::Close) {
            bool canClose = true;
            FormCloseQuery(canClose);
            event->setAccepted(canClose);
            return !canClose;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMainHotKeys::watchFrame() {
    m_workstation.platform().watchFrame(&m_form);
}

void TMainHotKeys::WMHotKey() {
    if (m_beingShown())
        return;
    tovirel::Platform &platform = m_workstation.platform();
    platform.beep();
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
        platform.raiseWithoutActivation(&m_form);
    }
    m_chordRelease->arm();
    m_form.activateWindow();
    m_focus->setFocus();
}

void TMainHotKeys::showFromCorner() {
    if (m_beingShown())
        return;
    if (m_form.isMinimized()) {
        restoreMinimised();
    } else if (!m_form.isVisible()) {
        SetLeft(1);
        SetTop(1);
        m_form.show();
        m_workstation.platform().raiseWithoutActivation(&m_form);
    }
}

void TMainHotKeys::restoreMinimised() {
    m_form.setWindowState(m_form.windowState() & ~Qt::WindowMinimized);
    m_form.show();
    m_workstation.platform().raiseWithoutActivation(&m_form);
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
    m_workstation.mainWindowPutAway();
    hide();
    m_moveWindow = false;
    m_workstation.central()->close();
    // The worker's link closes after what it is doing: a statement that
    // waits on a hung server does not hold the hiding.
    m_workstation.centralRunner()->closeLink();
    return true;
}

void TMainHotKeys::WMWindowPosChanging(bool noMove, bool noSize) {
    if (noMove || noSize || !m_moveWindow)
        return;
    const QRect frame = m_form.frameGeometry();
    m_position = {frame.x(), frame.y()};
    placeCompanions(frame);
}

void TMainHotKeys::placeCompanions(const QRect &frame) {
    m_workstation.mainFrameMoved(frame);
}

void TMainHotKeys::FormMoved() {
    // Each notice restarts the wait: moves at 0, 100 and 200 ms are taken once, at about 350 ms.
    if (!m_placing)
        m_userMove.start();
}

void TMainHotKeys::takeUserMove() {
    m_userMove.stop();
    if (!m_form.isVisible() || m_form.isMinimized() || !m_moveWindow)
        return;
    const QRect frame = m_form.frameGeometry();
    if (frame.topLeft() == m_placedAt)
        return;
    m_placedAt = frame.topLeft();
    m_position = {frame.x(), frame.y()};
    placeCompanions(frame);
}

void TMainHotKeys::hide() {
    if (m_userMove.isActive())
        takeUserMove();
    m_form.hide();
}

// The announcement records the corner as it was before the move. With moveWindow set and the frame
// at (500, 300), SetLeft(1) records (500, 300), and a following SetTop(1) records (1, 300).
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
