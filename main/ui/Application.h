#pragma once

#include <QApplication>

#include <exception>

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

// Shows the current or given exception as the general error report does.
void reportError(std::exception_ptr error);
// The text the report shows for an exception.
QString errorText(std::exception_ptr error);

} // namespace tovirel
