#include "windows/Window.h"

#include "settings/IniFile.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"

#include <QLayout>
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
    } catch (const UserError &e) {
        return QString::fromUtf8(e.what());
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

void placeCompanion(QWidget *companion, const QRect &mainFrame, int dx) {
    companion->resize(companion->width(),
                      mainFrame.height() -
                          (companion->frameGeometry().height() - companion->height()));
    moveFrame(companion, QPoint(mainFrame.x() + mainFrame.width() + dx, mainFrame.y()));
}

} // namespace tovirel
