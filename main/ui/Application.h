#pragma once

#include <QApplication>

#include <exception>
#include <optional>
#include <stdexcept>

namespace tovirel {

// The program's application object. It carries the general error report:
// an exception that would leave an event handler is shown in a message box
// with its text (through the program-wide facade) and the program goes on.
// It also keeps the request to end, which start-up code may make before the
// event loop runs.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Ends the event loop, or keeps it from starting when it does not run yet.
    void terminate();
    bool terminated() const { return m_terminated; }
    // For tests that run several start-ups in one process.
    void clearTerminated() { m_terminated = false; }

    static Application *instance();

protected:
    // A request to end ends the event loops. QApplication would first ask
    // every top-level window to close and drop the request when one
    // refuses; the program's windows hide instead of closing, and the tray
    // icon's own window would be closed on the way.
    bool event(QEvent *e) override;

private:
    bool m_terminated = false;
};

// A failure whose text is written for the user (a number field that holds
// no number, the system's refusal of a hot key): the general error report
// shows it as it stands.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Shows the given exception as the general error report does. what says in
// the user's words what failed ("Товар, пробитый на кассе, не открыт.").
void reportError(std::exception_ptr error, const QString &what = {});
// The text the report shows for an exception. An error whose text is for the
// user (setUserTextOf) shows that text; any other is a fault of the program,
// whose own words are for its developer: the user reads what failed, and the
// fault's text goes to standard error.
QString errorText(std::exception_ptr error, const QString &what = {});

// The text for the user of an error that has one; nothing for a fault of
// the program. The layers that raise such errors know them.
using UserTextOf = std::optional<QString> (*)(std::exception_ptr error);
void setUserTextOf(UserTextOf userTextOf);

} // namespace tovirel
