#include "windows/Window.h"

#include "settings/IniFile.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"

#include <QLayout>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tovirel {

void setUpWindow(QWidget *window, const QString &caption, QSize size) {
    if (!caption.isEmpty())
        window->setWindowTitle(caption);
    window->setFont(windowFont());
    window->resize(size);
}

void showDbError(QWidget *parent, const db::DbError &e, std::optional<db::DbError::Kind> as) {
    messageBoxes().show(parent, MessageBoxes::Icon::Error,
                        db::DbError::prefix(as.value_or(e.kind())) + e.databaseText());
}

std::optional<QString> userTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.userText();
    } catch (const IniWriteError &e) {
        return e.text();
    } catch (const IniEncodingError &e) {
        return e.text();
    } catch (...) {
    }
    return std::nullopt;
}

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

namespace {

// How much higher a companion's frame is than its client area, once seen.
const char *const kFrameExtra = "tovirelFrameExtra";
// On X11 a window learns its frame from the window manager some time after
// it is mapped (and forgets it when unmapped): until then its frame reads as
// its client area, and a height set from it is the caption bar's too high.
// A companion placed without a known frame is placed again once it has one.
constexpr int kFitCheckMs = 20;
constexpr int kFitChecks = 100;

class CompanionFit : public QTimer {
public:
    explicit CompanionFit(QWidget *companion) : QTimer(companion), m_companion(companion) {
        setObjectName(QStringLiteral("tovirelCompanionFit"));
        setInterval(kFitCheckMs);
        connect(this, &QTimer::timeout, this, &CompanionFit::check);
    }
    void fitTo(const QRect &mainFrame, int dx) {
        m_mainFrame = mainFrame;
        m_dx = dx;
        m_checks = 0;
        start();
    }

private:
    void check() {
        if (++m_checks > kFitChecks) {
            stop();
            return;
        }
        if (!m_companion->isVisible() ||
            m_companion->frameGeometry().height() == m_companion->height())
            return;
        stop();
        placeCompanion(m_companion, m_mainFrame, m_dx);
    }

    QWidget *m_companion;
    QRect m_mainFrame;
    int m_dx = 0;
    int m_checks = 0;
};

} // namespace

void placeCompanion(QWidget *companion, const QRect &mainFrame, int dx) {
    int extra = companion->frameGeometry().height() - companion->height();
    const bool frameKnown = extra > 0;
    if (frameKnown)
        companion->setProperty(kFrameExtra, extra);
    else
        extra = companion->property(kFrameExtra).toInt();
    companion->resize(companion->width(), mainFrame.height() - extra);
    moveFrame(companion, QPoint(mainFrame.x() + mainFrame.width() + dx, mainFrame.y()));
    auto *fit = companion->findChild<CompanionFit *>(QStringLiteral("tovirelCompanionFit"),
                                                      Qt::FindDirectChildrenOnly);
    if (frameKnown) {
        if (fit)
            fit->stop();
        return;
    }
    if (!fit)
        fit = new CompanionFit(companion);
    fit->fitTo(mainFrame, dx);
}

} // namespace tovirel
