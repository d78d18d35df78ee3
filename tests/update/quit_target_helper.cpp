// Stands in for the main program when the updater asks it to end: the
// window the updater looks for, and a start-up box open, so that the
// request arrives before the main event loop ever runs.
//
//   quit_target_helper READY-FILE
// Creates READY-FILE once the box is open. Exit code 0: ended by the close
// request while the box was open; 3: the box closed otherwise; 4: no
// request within a minute.
#include "app/QuitTarget.h"
#include "ui/Application.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

int main(int argc, char *argv[]) {
    tovirel::Application app(argc, argv);
    if (argc != 2)
        return 2;
    const QString ready = QString::fromLocal8Bit(argv[1]);
    tovirel::QuitTarget target;
    QTimer::singleShot(60000, [] { std::_Exit(4); });
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovirel"),
                    QStringLiteral("Нет связи с сервером"));
    QTimer::singleShot(0, &box, [ready] {
        QFile file(ready);
        if (!file.open(QIODevice::WriteOnly))
            std::_Exit(5);
    });
    box.exec();
    return app.terminated() ? 0 : 3;
}
