#pragma once

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace tovirel {

// The windows' font: Tahoma, 11 pixels high (8 points at 96 dpi). Where
// Tahoma is not installed, a metric-compatible Tahoma shipped with the
// system (Wine's fonts on Linux) is loaded; failing that, DejaVu Sans.
QFont windowFont();

// The program's icon, for the windows and the notification area.
QIcon programIcon();

// Keyboard preview: every key pressed in a window or in any of its
// controls reaches the handler before the control; a handler that returns
// true consumes the key. Owned by the window.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent *)>;
    KeyPreview(QWidget *window, Handler handler);
    ~KeyPreview() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Handler m_handler;
    const QEvent *m_lastEvent = nullptr;
    QPointer<QWidget> m_lastWidget;
};

} // namespace tovirel
