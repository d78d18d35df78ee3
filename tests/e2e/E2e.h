#pragma once

// Running the real Tovirel executable on the test X display. Each run gets
// a folder of its own that holds a copy of the program (Config.ini and the
// updater live beside it) and serves as its temporary folder, where the
// single-instance lock lives; runs in different folders never see each
// other's lock.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <climits>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tovirel::e2e {

// The display scripts/test started; empty when there is none.
inline QString testDisplay() {
    return qEnvironmentVariable("TOVIREL_TEST_DISPLAY");
}

#define TOVIREL_REQUIRE_DISPLAY()                                                                  \
    do {                                                                                           \
        if (tovirel::e2e::testDisplay().isEmpty())                                                 \
            QFAIL("TOVIREL_TEST_DISPLAY is not set: these tests need the Xvfb display that "       \
                  "scripts/test starts (or export TOVIREL_TEST_DISPLAY=:N yourself)");             \
    } while (false)

// Copies the program into folder; false on failure.
inline bool installProgram(const QString &folder) {
    const QString target = QDir(folder).filePath(QStringLiteral("Tovirel"));
    QFile::remove(target);
    return QFile::copy(QStringLiteral(TOVIREL_PATH), target) &&
           QFile::setPermissions(target, QFile::permissions(QStringLiteral(TOVIREL_PATH)));
}

inline QProcessEnvironment programEnvironment(const QString &folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), testDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TMPDIR"), folder);
    const QString runtime = QDir(folder).filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The saved catalog of one copy's folder is not another's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(folder).filePath(QStringLiteral("data")));
    return env;
}

// Starts the copy in folder; the caller owns the process.
inline std::unique_ptr<QProcess> startProgram(const QString &folder) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QDir(folder).filePath(QStringLiteral("Tovirel")));
    p->setWorkingDirectory(folder);
    p->setProcessEnvironment(programEnvironment(folder));
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start();
    return p;
}

inline QString lockFileIn(const QString &folder) {
#ifdef Q_OS_UNIX
    return QDir(folder).filePath(QStringLiteral("Tovirel-%1.lock").arg(::getuid()));
#else
    return QDir(folder).filePath(QStringLiteral("Tovirel.lock"));
#endif
}

// The process id the lock file names, 0 when there is none.
inline qint64 lockOwner(const QString &folder) {
    QFile f(lockFileIn(folder));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

// Ends a copy still running (SIGKILL: the program has no other outside way
// to be ended without a window manager).
inline void killProgram(QProcess *p) {
    if (p && p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
}

inline QProcessEnvironment displayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), testDisplay());
    return env;
}

// Runs a short X client on the test display to its end (killed after 15 s);
// what it printed.
inline QString runOnDisplay(const QString &program, const QStringList &args,
                            int *exitCode = nullptr) {
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The root window keeps naming the check window of a window manager that
// has ended, so the check window itself must exist and name openbox.
inline bool openboxRunning() {
    const QString root =
        runOnDisplay(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const qsizetype at = root.indexOf(QStringLiteral("# "));
    if (at < 0)
        return false;
    const QString id = root.mid(at + 2).trimmed();
    return runOnDisplay(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")})
        .contains(QStringLiteral("\"Openbox\""));
}

// Starts a helper program (window manager, panel) on the test display, its
// errors on the test's own output; the caller owns the process.
inline std::unique_ptr<QProcess> startHelper(const QString &program, const QStringList &args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(displayEnvironment());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    return p;
}

// Starts openbox on the test display and waits until it manages the screen;
// null when it does not.
inline std::unique_ptr<QProcess> startOpenbox() {
    auto p = startHelper(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!p->waitForStarted(10000))
        return nullptr;
    const bool up = QTest::qWaitFor(
        [&] { return p->state() == QProcess::NotRunning || openboxRunning(); }, 15000);
    if (!up || p->state() == QProcess::NotRunning)
        return nullptr;
    return p;
}

// Ends a helper the test started, by its own process.
inline void stopHelper(QProcess *p) {
    if (p && p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

// What the window-system tools see of the program's windows.

inline QString x(const QString &program, const QStringList &args) {
    return runOnDisplay(program, args);
}

inline void key(const QString &keys) {
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// The mapped windows of process pid whose title matches pattern.
inline QStringList windows(qint64 pid, const QString &pattern) {
    return x(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
              QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The client area on the screen, as xwininfo sees it; INT_MIN where it says nothing.
inline QRect clientOf(const QString &window) {
    const QString info = x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto number = [&](const char *label) {
        const auto m =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(info);
        return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

// The frame: the client area grown by the extents the window manager
// announces; empty when either is unknown.
inline QRect frameOf(const QString &window) {
    const QRect client = clientOf(window);
    const auto extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(x(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
    if (!extents.hasMatch() || client.x() == INT_MIN || client.width() == INT_MIN)
        return QRect();
    return client.adjusted(-extents.captured(1).toInt(), -extents.captured(3).toInt(),
                           extents.captured(2).toInt(), extents.captured(4).toInt());
}

inline QString focusedWindow() {
    return x(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

} // namespace tovirel::e2e
