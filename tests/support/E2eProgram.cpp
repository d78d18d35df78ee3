/*
 * Sets up what an end-to-end test needs and drives a real copy of the program in it: a window
 * manager and tray panel on the test display, a scratch database with its own account and log, and
 * the executable in a temporary folder. The desktop and the database have to be up before the
 * program starts, because it is handed their display and connection settings. From then on it is
 * observed from outside, through its process, windows, lock file and server sessions. The waits
 * poll these until a time-out, and a failure leaves its text in the object's m_error, which for
 * the program also records its state, windows and output at that moment.
 */
#include "E2eProgram.h"

#include <QDir>
#include <QFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tovirel::e2e {

namespace {

// The tail of what a program printed, for a failure message.
QString tail(const QByteArray &output) {
    constexpr qsizetype kMost = 4000;
    if (output.isEmpty())
        return QStringLiteral("nothing");
    // The limit counts bytes, and the end is kept because the last lines usually explain a
    // failure: of 5000 bytes the first 1000 go and an ellipsis marks the cut.
    const QByteArray end = output.size() > kMost ? "…" + output.right(kMost) : output;
    return QString::fromLocal8Bit(end);
}

} // namespace

// The desktop.

bool E2eDesktop::start() {
    if (testDisplay().isEmpty()) {
        m_error = QStringLiteral("TOVIREL_TEST_DISPLAY is not set: these tests need the Xvfb "
                                 "display that scripts/test starts (or export "
                                 "TOVIREL_TEST_DISPLAY=:N yourself)");
        return false;
    }
    m_wm = startOpenbox();
    if (!m_wm) {
        m_error = QStringLiteral("openbox did not start on the test display");
        return false;
    }
    return true;
}

bool E2eDesktop::startTray(const QStringList &look) {
    const QStringList args = QStringList{QStringLiteral("--edge"),       QStringLiteral("top"),
                                         QStringLiteral("--align"),      QStringLiteral("right"),
                                         QStringLiteral("--widthtype"),  QStringLiteral("pixel"),
                                         QStringLiteral("--width"),      QStringLiteral("120"),
                                         QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                                         QStringLiteral("--height"),     QStringLiteral("32")} +
                             look +
                             QStringList{QStringLiteral("--SetDockType"), QStringLiteral("true")};
    const auto shown = [] {
        return !visibleWindows(QStringLiteral("--class"), QStringLiteral("trayer")).isEmpty();
    };
    // trayer maps its panel within a second; now and then a panel mapped
    // while openbox is still settling is never managed (trayer runs on, the
    // panel stays unmapped), and a second trayer shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The panel of the failed attempt has to go before its pointer is overwritten, or two
        // trayers could compete for the notification area.
        stopHelper(m_tray.get());
        m_tray = startHelper(QStringLiteral("trayer"), args);
        // A trayer that cannot be started ends the attempts at once; only a panel that does not
        // show is worth a second try.
        if (!m_tray->waitForStarted(10000)) {
            m_error = QStringLiteral("trayer is missing");
            return false;
        }
        // The first wait is short because a panel that openbox missed will not appear later; the
        // second gets the full 15 s, so the panel waits add up to at most about 20 s.
        if (QTest::qWaitFor(shown, attempt == 0 ? 5000 : 15000))
            return true;
        qWarning("trayer panel not shown (trayer %s, exit code %d; its windows: %s)",
                 m_tray->state() == QProcess::NotRunning ? "ended" : "running", m_tray->exitCode(),
                 qPrintable(x(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--class"),
                               QStringLiteral("trayer")})
                                .simplified()));
    }
    m_error = QStringLiteral("trayer's panel did not show on the test display");
    return false;
}

// The panel ends before the window manager that manages it. Resetting the pointers keeps the
// destructor's own stop() from reaching processes that an explicit call has already ended.
void E2eDesktop::stop() {
    stopHelper(m_tray.get());
    stopHelper(m_wm.get());
    m_tray.reset();
    m_wm.reset();
}

// The central database.

bool E2eCentral::create(const QString &tag, const QString &fixture) {
    // The order matters and the first failure stops the chain: the fixture needs the database, and
    // the account is made last, filling user and password, which settings() and the session
    // queries use.
    if (!db.create(tag) || !db.runScript(fixture) || !db.createAppUser(&user, &password)) {
        m_error = db.errorString();
        return false;
    }
    // The log has to run before the program connects, since session() and waitForSession() learn
    // of its connections from it alone.
    if (!log.start()) {
        m_error = log.errorString();
        return false;
    }
    return true;
}

// Meaningful only after create() has succeeded, which fills in the account and the database name.
CentralSettings E2eCentral::settings() const {
    CentralSettings s;
    s.dbo = QStringLiteral("MySQL1");
    s.server = db.server().host;
    s.port = db.server().port;
    s.database = db.databaseName();
    s.user = user;
    s.password = password;
    return s;
}

test::ConfigKeys E2eCentral::counterKeys(const QString &pharmacy) const {
    return test::counterKeys(settings(), pharmacy);
}

bool E2eCentral::waitForSession(int timeoutMs) {
    if (QTest::qWaitFor([&] { return session() > 0; }, timeoutMs))
        return true;
    m_error = QStringLiteral("the program opened no session on the central server (account %1) "
                             "within %2 ms")
                  .arg(user)
                  .arg(timeoutMs);
    return false;
}

// The program.

E2eProgram::E2eProgram() {
    // Starts from the test's own environment, so that PATH, the locale and the like carry over,
    // and then replaces what would tie the copy to the developer's desktop.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), testDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // lockFile() looks in this same folder, so this variable and that path have to change
    // together.
    env.insert(QStringLiteral("TMPDIR"), dir());
    const QString runtime = filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG specification wants the runtime folder open to its owner only, and Qt complains of
    // other permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The saved catalog of one copy's folder is not another's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
    m_env = env;
}

E2eProgram::~E2eProgram() {
    // The process has to be gone before the members are destroyed, because m_dir then deletes the
    // folder it runs in.
    kill();
}

void E2eProgram::writeConfig(const test::ConfigKeys &keys) const {
    test::writeConfig(configFile(), keys);
}

QProcessEnvironment E2eProgram::environment() const {
    return m_env;
}

bool E2eProgram::install() {
    if (m_installed)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the program: ") + m_dir.errorString();
        return false;
    }
    const QString target = filePath(QStringLiteral("Tovirel"));
    // QFile::copy() refuses to overwrite, so a file left by an earlier failed attempt would block
    // the next one; m_installed is set only after both steps succeed.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(TOVIREL_PATH), target) ||
        !QFile::setPermissions(target, QFile::permissions(QStringLiteral(TOVIREL_PATH)))) {
        m_error = QStringLiteral("the program could not be copied from %1 into %2")
                      .arg(QStringLiteral(TOVIREL_PATH), dir());
        return false;
    }
    m_installed = true;
    return true;
}

std::unique_ptr<QProcess> E2eProgram::launch() {
    auto p = std::make_unique<QProcess>();
    if (!install())
        return p; // not started: its state says so
    p->setProgram(filePath(QStringLiteral("Tovirel")));
    p->setWorkingDirectory(dir());
    p->setProcessEnvironment(m_env);
    // Errors and ordinary output arrive in one stream, in which output() finds both.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start();
    return p;
}

bool E2eProgram::start() {
    kill();
    m_output.clear();
    m_error.clear();
    // Installing here, ahead of launch(), keeps the precise reason in m_error; launch() would hand
    // back an unstarted process and the text below would replace that reason. Its own install()
    // call then returns at once.
    if (!install())
        return false;
    m_process = launch();
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("the program did not start: ") + m_process->errorString();
        return false;
    }
    return true;
}

QByteArray E2eProgram::output() {
    // readAll() empties the process's buffer, so the pieces are gathered in m_output and each call
    // returns the whole text since start().
    if (m_process)
        m_output += m_process->readAll();
    return m_output;
}

// Does nothing when no process runs. The ended QProcess is kept, so its output and exit state can
// still be read.
void E2eProgram::kill() {
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

// Call it before kill(): the state, pid and windows are taken at this moment, and after a kill the
// message would say the program is gone and has none.
void E2eProgram::fail(const QString &what) {
    m_error =
        what + QStringLiteral("; the program is ") +
        (isRunning() ? QStringLiteral("running (pid %1)").arg(pid()) : QStringLiteral("gone")) +
        QStringLiteral("; its windows: ") + describeWindows() + QStringLiteral("; it printed: ") +
        tail(output());
}

QString E2eProgram::describeWindows() const {
    // The pid is 0 once the process has ended, and a window search for process 0 would say nothing
    // about this program.
    if (!m_process || pid() <= 0)
        return QStringLiteral("none");
    QStringList out;
    for (const QString &w : visibleWindows(QStringLiteral("--pid"), QString::number(pid())))
        out << QStringLiteral("%1 \"%2\"").arg(w, windowName(w));
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

QString E2eProgram::lockFile() const {
#ifdef Q_OS_UNIX
    // The user id is part of the name: for user 1000 the file is Tovirel-1000.lock.
    return filePath(QStringLiteral("Tovirel-%1.lock").arg(::getuid()));
#else
    return filePath(QStringLiteral("Tovirel.lock"));
#endif
}

qint64 E2eProgram::lockOwner() const {
    QFile f(lockFile());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first line holds the process id. Text that is not a number converts to 0, the same
    // answer as for a file that cannot be opened.
    return f.readLine().trimmed().toLongLong();
}

bool E2eProgram::waitForLock(int timeoutMs) {
    // Without the check for a positive pid, an ended program (pid 0) and an absent lock (owner 0)
    // would compare equal and pass as success.
    if (QTest::qWaitFor([&] { return pid() > 0 && lockOwner() == pid(); }, timeoutMs))
        return true;
    fail(QStringLiteral("the lock file names process %1, not this one, after %2 ms")
             .arg(lockOwner())
             .arg(timeoutMs));
    return false;
}

QStringList E2eProgram::windows(const QString &pattern) const {
    return m_process ? e2e::windows(pid(), pattern) : QStringList();
}

QString E2eProgram::waitForWindow(const QString &pattern, int timeoutMs) {
    QString w;
    // The condition stores the id it tests, so the window returned is the very one that ended the
    // wait, with no second search.
    if (QTest::qWaitFor([&] { return !(w = window(pattern)).isEmpty(); }, timeoutMs))
        return w;
    fail(QStringLiteral("no window titled /%1/ within %2 ms").arg(pattern).arg(timeoutMs));
    return {};
}

bool E2eProgram::waitForNoWindow(const QString &pattern, int timeoutMs) {
    // A program that was never started has no windows and passes at once, so make sure it runs
    // where that matters.
    if (QTest::qWaitFor([&] { return window(pattern).isEmpty(); }, timeoutMs))
        return true;
    fail(
        QStringLiteral("a window titled /%1/ still shows after %2 ms").arg(pattern).arg(timeoutMs));
    return false;
}

bool E2eProgram::waitForFocus(const QString &window, int timeoutMs) {
    QString focused;
    if (QTest::qWaitFor([&] { return (focused = focusedWindow()) == window; }, timeoutMs))
        return true;
    fail(QStringLiteral("window %1 did not get the keyboard focus within %2 ms (%3 has it)")
             .arg(window)
             .arg(timeoutMs)
             .arg(focused));
    return false;
}

QString E2eProgram::showByHotKey(int timeoutMs) {
    key(QStringLiteral("super+alt"));
    const QString w = waitForWindow(titles::kMain, timeoutMs);
    if (w.isEmpty()) {
        m_error.prepend(QStringLiteral("Alt+Super: "));
        return {};
    }
    // A window can be mapped before it has the keyboard, and keys sent in between would go
    // elsewhere. Both waits get the full time, so the call can take twice timeoutMs.
    if (!waitForFocus(w, timeoutMs)) {
        m_error.prepend(QStringLiteral("Alt+Super: "));
        return {};
    }
    return w;
}

QRect E2eProgram::trayIcon() const {
    if (!m_process)
        return QRect();
    for (const QString &w : visibleWindows(QStringLiteral("--pid"), QString::number(pid()))) {
        const QRect g = geometryOf(w);
        // The icon is recognised by place and size alone: small and near the top edge, where the
        // 32-pixel panel sits. A 24 × 24 window at y = 4 qualifies, an 800 × 600 one at y = 0 does
        // not. The first match wins.
        if (g.isValid() && g.top() < 40 && g.height() <= 64 && g.width() <= 64)
            return g;
    }
    return QRect();
}

QRect E2eProgram::waitForTrayIcon(int timeoutMs) {
    QRect icon;
    if (QTest::qWaitFor([&] { return (icon = trayIcon()).isValid(); }, timeoutMs))
        return icon;
    fail(QStringLiteral("no icon in the notification area within %1 ms").arg(timeoutMs));
    return QRect();
}

void E2eProgram::dismissBoxes() const {
    // The list is taken once, so a box that opens in answer to a Return is left standing. The
    // --sync makes xdotool wait for the activation before it sends the key.
    for (const QString &w : boxes())
        x(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), w,
                                      QStringLiteral("key"), QStringLiteral("Return")});
}

void E2eProgram::openMenu(const QString &mainWindow, int index) {
    // In the window's own coordinates: the frame around it is openbox's.
    activate(mainWindow);
    clickIn(mainWindow, 20, 10);
    // The arrow keys move along the menu bar only while a menu is open, hence the click first;
    // index 2 sends Right twice, and 0 stays on the first menu.
    for (int i = 0; i < index; ++i)
        key(QStringLiteral("Right"));
}

void E2eProgram::chooseExitInMenu(const QString &mainWindow) const {
    // click() takes screen coordinates, so the offset is added to the client area's corner: with
    // the corner at (100, 80) the click lands at (116, 90).
    click(clientOf(mainWindow).topLeft() + QPoint(16, 10));
    // The menu needs time to open, or the keys would reach the window instead.
    QTest::qWait(500);
    keys({QStringLiteral("Down"), QStringLiteral("Return")});
}

bool E2eProgram::chooseExitInTrayMenu(QRect icon) {
    const QString ofPid = QString::number(pid());
    // Counted before the click, because the menu is recognised as one more mapped window of the
    // process: with one window showing, the wait ends at two.
    const qsizetype before = visibleWindows(QStringLiteral("--pid"), ofPid).size();
    click(icon.center(), 3);
    if (!QTest::qWaitFor(
            [&] { return visibleWindows(QStringLiteral("--pid"), ofPid).size() > before; },
            10000)) {
        fail(QStringLiteral("a right click on the icon opened no menu within 10000 ms"));
        return false;
    }
    QTest::qWait(300);
    // The first Down selects the upper item and the second the exit item, so a new entry in the
    // icon's menu changes this sequence.
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    return true;
}

bool E2eProgram::waitForExit(int timeoutMs) {
    if (!m_process) {
        m_error = QStringLiteral("the program was never started");
        return false;
    }
    // waitForFinished() says false of a process already seen to end.
    const bool ended =
        m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeoutMs);
    // Collects what was printed up to the end, whatever the outcome.
    output();
    if (!ended) {
        // The report comes before the kill, so that it still shows the hanging program's pid and
        // windows.
        fail(QStringLiteral("it did not end within %1 ms").arg(timeoutMs));
        kill();
        return false;
    }
    // Checked ahead of the exit code, which means something only after a normal exit.
    if (m_process->exitStatus() != QProcess::NormalExit) {
        fail(QStringLiteral("it crashed"));
        return false;
    }
    if (m_process->exitCode() != 0) {
        fail(QStringLiteral("it ended with code %1").arg(m_process->exitCode()));
        return false;
    }
    return true;
}

} // namespace tovirel::e2e
