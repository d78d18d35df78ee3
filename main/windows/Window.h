#pragma once

#include "database/DbError.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

class QWidget;

namespace tovirel {

// What every window of the program shares, so that a window's constructor
// says only what is its own.

// The program's font, the caption (none when empty) and the client size.
// The window kind and stay-on-top go to QWidget's constructor as flags.
void setUpWindow(QWidget *window, const QString &caption, QSize size);

// The error box for a database failure, over parent: the kind's prefix
// ("Ошибка подключения к серверу", "Ошибка выполнения запроса") and the
// database's own text. as, when given, names the kind shown.
void showDbError(QWidget *parent, const db::DbError &e,
                 std::optional<db::DbError::Kind> as = std::nullopt);

// Runs handler; a database failure becomes the error box over parent and
// the result is false. Other failures go on to the general error report.
template <class F>
bool guarded(QWidget *parent, F &&handler, std::optional<db::DbError::Kind> as = std::nullopt) {
    try {
        handler();
        return true;
    } catch (const db::DbError &e) {
        showDbError(parent, e, as);
        return false;
    }
}

// The general error report's text for the errors that carry one for the
// user: the database's failures and the configuration file's (UserError is
// the report's own).
std::optional<QString> userTextOf(std::exception_ptr error);

// Puts the top-left corner of window's frame at pos, hidden or shown.
void moveFrame(QWidget *window, QPoint pos);

// A companion window against the main window's frame: its frame as high as
// mainFrame and its left edge at mainFrame's right edge plus dx.
void placeCompanion(QWidget *companion, const QRect &mainFrame, int dx);

} // namespace tovirel
