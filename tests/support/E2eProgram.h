// The real Tovirel executable as an end-to-end test runs it on the test
// display: the desktop around it (openbox, and trayer as the notification
// area), a scratch central database with the server's log, and the program
// in a folder of its own with its Config.ini, driven and read from outside.
//
//   E2eDesktop m_desktop;                  // members of the test class
//   E2eCentral m_central;
//   ...initTestCase:
//   QVERIFY2(m_desktop.start(), m_desktop.why());
//   QVERIFY2(m_central.create("e2e_find", kFixture), m_central.why());
//   ...a test:
//   E2eProgram prog;
//   prog.writeConfig(m_central.counterKeys());
//   QVERIFY2(prog.start(), prog.why());
//   QVERIFY2(m_central.waitForSession(), m_central.why());
//   const QString main = prog.showByHotKey();
//   QVERIFY2(!main.isEmpty(), prog.why());
//   ...
//   prog.chooseExitInMenu(main);
//   QVERIFY2(prog.waitForExit(15000), prog.why());
//
// Each copy's folder holds the program (Config.ini and the updater live
// beside it) and serves as its temporary folder, where the single-instance
// lock lives: copies in different folders never see each other's lock.
#pragma once

#include "E2eDisplay.h"
#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tovirel::e2e {

// The titles of the program's windows, as patterns for windows().
namespace titles {
// The main window's: the pharmacy's name follows once the settings have
// read it from the central database.
inline const QString kMain = QStringLiteral("^Tovirel +v\\.1\\.50( |$)");
inline const QString kInfo = QStringLiteral("^Подробная информация$");
inline const QString kMnn = QStringLiteral("^МНН$");
inline const QString kOffers = QStringLiteral("^Предложения$");
inline const QString kSales = QStringLiteral("^Продажи$");
inline const QString kSettings = QStringLiteral("^Настройки$");
inline const QString kHelp = QStringLiteral("^Подсказка$");
// A message box bears the program's name alone.
inline const QString kBox = QStringLiteral("^Tovirel$");
} // namespace titles

// openbox on the test display, and trayer's panel when asked for; ended
// with the object.
class E2eDesktop {
public:
    E2eDesktop() = default;
    ~E2eDesktop() { stop(); }
    E2eDesktop(const E2eDesktop &) = delete;
    E2eDesktop &operator=(const E2eDesktop &) = delete;

    // openbox managing the screen; false, with errorString(), when there is
    // no test display or openbox does not come up.
    bool start();
    // trayer's panel at the top right (120 × 32), look: more of trayer's
    // options (its tint, for pictures); false when the panel does not show.
    bool startTray(const QStringList &look = {});
    void stop();
    const QString &errorString() const { return m_error; }
    // The same for a failure message: QVERIFY2(prog.start(), prog.why()).
    const char *why() const { return (m_why = m_error.toLocal8Bit()).constData(); }

private:
    std::unique_ptr<QProcess> m_wm, m_tray;
    QString m_error;
    mutable QByteArray m_why;
};

// A scratch central database with a fixture, the application's account on
// it and the server's general log, kept while the object lives.
class E2eCentral {
public:
    // The database named after tag with the fixture's statements, the
    // account, the log started; false with errorString().
    bool create(const QString &tag, const QString &fixture);
    const QString &errorString() const { return m_error; }
    // The same for a failure message: QVERIFY2(prog.start(), prog.why()).
    const char *why() const { return (m_why = m_error.toLocal8Bit()).constData(); }

    // The account's connection as a Config.ini names it.
    CentralSettings settings() const;
    // The keys of a workstation of pharmacy on the database (the pointer
    // watch off).
    test::ConfigKeys counterKeys(const QString &pharmacy = QStringLiteral("1")) const;

    // The program's sessions on the server, the oldest first; the first of
    // them (0 when there is none).
    QList<qint64> sessions() const { return log.sessions(user); }
    qint64 session() const { return log.firstSession(user); }
    // Waits until the program has a session, the connection that start-up
    // opens; false with errorString() after the time-out.
    bool waitForSession(int timeoutMs = 20000);

    test::TestMysql db;
    QString user, password;
    test::ServerLog log{db};

private:
    QString m_error;
    mutable QByteArray m_why;
};

// One copy of the program in a folder of its own, its output collected.
// Ended (SIGKILL) with the object when still running.
class E2eProgram {
public:
    E2eProgram();
    ~E2eProgram();
    E2eProgram(const E2eProgram &) = delete;
    E2eProgram &operator=(const E2eProgram &) = delete;

    QString dir() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString configFile() const { return filePath(QStringLiteral("Config.ini")); }
    // Adds the keys to the folder's Config.ini; throws as IniFile does.
    void writeConfig(const test::ConfigKeys &keys) const;

    // What the program runs with: the test display, the folder as its
    // temporary folder, runtime and data folders of its own.
    QProcessEnvironment environment() const;
    // In its place (the accessibility bus added to it, say).
    void setEnvironment(const QProcessEnvironment &env) { m_env = env; }

    // Starts the copy (installed into the folder the first time), ending one
    // started before; false, with errorString(), when it does not start
    // within 10 s.
    bool start();
    // A further process of the same copy; the caller owns it.
    std::unique_ptr<QProcess> launch();
    QProcess &process() { return *m_process; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    // Everything it has printed so far.
    QByteArray output();
    // Ends it at once (SIGKILL: the program has no other outside way to be
    // ended without a window manager).
    void kill();
    const QString &errorString() const { return m_error; }
    // The same for a failure message: QVERIFY2(prog.start(), prog.why()).
    const char *why() const { return (m_why = m_error.toLocal8Bit()).constData(); }

    // The single-instance lock file of the folder, and the process it names
    // (0 when none).
    QString lockFile() const;
    qint64 lockOwner() const;
    // Waits until the lock names this process.
    bool waitForLock(int timeoutMs = 15000);

    // Its mapped windows whose title matches pattern; the first of them.
    QStringList windows(const QString &pattern) const;
    QString window(const QString &pattern) const { return windows(pattern).value(0); }
    QString mainWindow() const { return window(titles::kMain); }
    QStringList boxes() const { return windows(titles::kBox); }
    // Waits for a window titled pattern, its id; empty, with errorString()
    // naming the windows it has, after the time-out.
    QString waitForWindow(const QString &pattern, int timeoutMs = 10000);
    // Waits until no window is titled pattern; false with errorString().
    bool waitForNoWindow(const QString &pattern, int timeoutMs = 10000);
    // Waits until the window has the keyboard focus; false with errorString().
    bool waitForFocus(const QString &window, int timeoutMs = 10000);
    // Alt+Super, then the main window, shown and focused (keyboard input
    // reaches it), each waited for up to timeoutMs; its id, or empty with
    // errorString().
    QString showByHotKey(int timeoutMs = 10000);

    // Its icon in trayer's panel at the top of the screen; null when none.
    QRect trayIcon() const;
    QRect waitForTrayIcon(int timeoutMs = 20000);
    // Closes its message boxes as the pharmacist would, with Return.
    void dismissBoxes() const;

    // The menu bar's title index places right of "Файл" ("Отчеты": 2),
    // opened by a click on "Файл" and Right presses: its menu shows, on its
    // first item.
    static void openMenu(const QString &mainWindow, int index);

    // "Выход": from the main window's menu bar ("Файл", then its only item),
    // or from the icon's menu ("Показать", "Выход").
    void chooseExitInMenu(const QString &mainWindow) const;
    bool chooseExitInTrayMenu(QRect icon);
    // Waits until it has ended, normally and with code 0; false, with
    // errorString() and what it printed, otherwise (killed if still running).
    bool waitForExit(int timeoutMs);

private:
    bool install();
    QString describeWindows() const;
    void fail(const QString &what);

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QString m_error;
    mutable QByteArray m_why;
    bool m_installed = false;
};

} // namespace tovirel::e2e
