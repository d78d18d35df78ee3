// The real program as the pharmacist meets it, measured from outside on an
// X display with openbox and a notification area (trayer), each figure
// beside what a plain Qt program does on the same display in the same run:
//   - start-up to the notification-area icon, against a program on Qt
//     Widgets alone that shows nothing but such an icon (bare_tray.cpp),
//     many pairs of runs in turn;
//   - wake-ups a second while idle in the notification area with the pointer
//     still, against the same plain program;
//   - resident memory shown with the catalog (the demo chain's products)
//     after one showing and after five, against a process of its own that
//     holds the same statement's rows in a fully fetched QSqlQueryModel
//     shown in a QTableView;
//   - the hot key to the main window on screen, once while the central
//     server answers and once while it hangs (a loopback proxy in front of
//     it stops forwarding, as a server stopped by SIGSTOP answers nothing),
//     the catalog kept from a first showing: the window must not wait for
//     the server.
// The processes are measured by the kernel's accounting (/proc), so nothing
// inside them is changed for the measurement.
//
// Run through scripts/bench (the demo chain in TOVIREL_BENCH_DATABASE, the
// server in TOVIREL_TEST_MYSQL_*, the display in TOVIREL_TEST_DISPLAY).
#include "Harness.h"
#include "StallingProxy.h"
#include "database/CentralConnection.h"
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace b = tovirel::bench;

namespace {

QString env(const char *name, const char *fallback = "") {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

[[noreturn]] void die(const QString &message) {
    std::fprintf(stderr, "bench_program: %s\n", qPrintable(message));
    std::exit(1);
}

struct Server {
    QString host = env("TOVIREL_TEST_MYSQL_HOST", "127.0.0.1");
    int port = env("TOVIREL_TEST_MYSQL_PORT", "0").toInt();
    QString user = env("TOVIREL_TEST_MYSQL_USER", "root");
    QString password = env("TOVIREL_TEST_MYSQL_PASSWORD");
    QString database = env("TOVIREL_BENCH_DATABASE");
};

// The catalog statement as the main window sends it.
const char *const kCatalogSql = "SELECT code,name as \"Наименование\",recipe,devide,marketing,"
                                "promoAction,category FROM `products` order by name";

void sleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

// ---- the plain Qt programs the real one is set beside ----------------------

// What a Qt developer would write to hold the catalog: a QSqlQueryModel on
// the statement, fetched to the end, in a table view.
int modelProgram(int argc, char **argv) {
    QApplication app(argc, argv);
    const Server s;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(s.database);
    if (!db.open())
        die(db.lastError().text());
    QSqlQueryModel model;
    model.setQuery(QString::fromUtf8(kCatalogSql), db);
    while (model.canFetchMore())
        model.fetchMore();
    if (model.lastError().isValid())
        die(model.lastError().text());
    QTableView view;
    view.setModel(&model);
    view.resize(407, 701);
    view.show();
    std::fprintf(stderr, "model rows %d\n", model.rowCount());
    return QApplication::exec();
}

// ---- what the kernel says of a process ----------------------------------

QByteArray readProc(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double residentMb(qint64 pid) {
    for (const QByteArray &line : readProc(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Context switches of every thread: each wake-up from a wait is one.
qint64 wakeups(qint64 pid) {
    qint64 n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray &line :
             readProc(tasks.filePath(t) + QStringLiteral("/status")).split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return n;
}

// User and system time in clock ticks.
qint64 cpuTicks(qint64 pid) {
    const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return f.value(11).toLongLong() + f.value(12).toLongLong();
}

// Until the process has used no processor time for quietMs.
void settle(qint64 pid, int quietMs = 600, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    qint64 last = cpuTicks(pid);
    QElapsedTimer quiet;
    quiet.start();
    while (t.elapsed() < limitMs) {
        sleepMs(50);
        const qint64 now = cpuTicks(pid);
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return;
        }
    }
}

// ---- the display, read through a connection of our own -------------------

class Desktop {
public:
    Desktop() {
        m_c = xcb_connect(qPrintable(env("TOVIREL_TEST_DISPLAY")), nullptr);
        if (xcb_connection_has_error(m_c))
            die(QStringLiteral("cannot open the display %1").arg(env("TOVIREL_TEST_DISPLAY")));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    ~Desktop() { xcb_disconnect(m_c); }

    // The viewable windows of process pid, with their place on the screen
    // and their title.
    struct Window {
        xcb_window_t id;
        QRect rect;
        QString title;
    };
    QList<Window> windowsOf(qint64 pid) {
        QList<Window> out;
        collect(m_root, pid, out, 0);
        return out;
    }

    // The notification area's panel, whose children hold the docked icons:
    // the widest window of the panel's process. Looking there alone asks the
    // X server a handful of questions a look, where a walk over the whole
    // tree would ask dozens while a program starts beside it.
    void setTray(qint64 trayPid) {
        int widest = 0;
        for (const Window &w : windowsOf(trayPid))
            if (w.rect.width() > widest) {
                widest = w.rect.width();
                m_panel = w.id;
            }
    }

    // A window of pid embedded in the notification area: small, at the top.
    bool trayIconOf(qint64 pid) {
        QList<Window> found;
        if (m_panel)
            collect(m_panel, pid, found, 2);
        else
            found = windowsOf(pid);
        for (const Window &w : found)
            if (w.rect.top() < 40 && w.rect.width() <= 64 && w.rect.height() <= 64)
                return true;
        return false;
    }

    // The main window: its title starts with the program's name and
    // version ("Tovirel    v.", "Tovirel   v." once shown with the address).
    bool mainWindowOf(qint64 pid) {
        static const QRegularExpression title(QStringLiteral("^Tovirel +v\\."));
        for (const Window &w : windowsOf(pid))
            if (title.match(w.title).hasMatch() && w.rect.width() > 100)
                return true;
        return false;
    }

private:
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    void collect(xcb_window_t w, qint64 pid, QList<Window> &out, int depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        if (!tree)
            return;
        const int n = xcb_query_tree_children_length(tree);
        const xcb_window_t *kids = xcb_query_tree_children(tree);
        QList<xcb_get_window_attributes_cookie_t> attrs;
        QList<xcb_get_property_cookie_t> pids;
        for (int i = 0; i < n; ++i) {
            attrs << xcb_get_window_attributes(m_c, kids[i]);
            pids << xcb_get_property(m_c, 0, kids[i], m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
        }
        QList<xcb_window_t> descend;
        for (int i = 0; i < n; ++i) {
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(m_c, attrs[i], nullptr);
            xcb_get_property_reply_t *p = xcb_get_property_reply(m_c, pids[i], nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            const bool ours =
                p && xcb_get_property_value_length(p) == 4 &&
                *static_cast<const quint32 *>(xcb_get_property_value(p)) == quint32(pid);
            std::free(a);
            std::free(p);
            if (!viewable)
                continue;
            if (ours)
                out << describe(kids[i]);
            if (depth < 4)
                descend << kids[i];
        }
        std::free(tree);
        for (xcb_window_t k : descend)
            collect(k, pid, out, depth + 1);
    }

    Window describe(xcb_window_t w) {
        Window out{w, {}, {}};
        xcb_get_geometry_reply_t *g =
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        if (g && t)
            out.rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        xcb_get_property_reply_t *p = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, m_nameAtom, m_utf8, 0, 256), nullptr);
        if (p)
            out.title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(p)),
                                          xcb_get_property_value_length(p));
        std::free(p);
        return out;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0, m_panel = 0;
    xcb_atom_t m_pidAtom = 0, m_nameAtom = 0, m_utf8 = 0;
};

QProcessEnvironment displayEnvironment() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), env("TOVIREL_TEST_DISPLAY"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return e;
}

void xdotool(const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(15000);
}

bool waitFor(const std::function<bool()> &done, int limitMs, unsigned long pollUs = 2000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        if (done())
            return true;
        QThread::usleep(pollUs);
    }
    return done();
}

// A temporary folder and runtime folder of each run's own, the same for the
// real program and the bare one: the single-instance lock of a killed run
// never holds the next one up, and neither program finds what another run
// left (a session bus address, a lock) that the other does not.
class RunFolders {
public:
    RunFolders() {
        if (!m_dir.isValid())
            die(QStringLiteral("no temporary folder"));
    }
    QProcessEnvironment next() {
        const QString tmp = m_dir.filePath(QStringLiteral("run%1").arg(++m_runs));
        QDir().mkpath(tmp + QStringLiteral("/xdg"));
        QFile::setPermissions(tmp + QStringLiteral("/xdg"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment e = displayEnvironment();
        e.insert(QStringLiteral("TMPDIR"), tmp);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp + QStringLiteral("/xdg"));
        return e;
    }

private:
    QTemporaryDir m_dir;
    int m_runs = 0;
};

RunFolders &runFolders() {
    static RunFolders folders;
    return folders;
}

// The bare Qt program with its notification-area icon.
std::unique_ptr<QProcess> startBare() {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(TOVIREL_BARE_TRAY_PATH));
    p->setProcessEnvironment(runFolders().next());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted(10000))
        die(QStringLiteral("the bare Qt program did not start"));
    return p;
}

std::unique_ptr<QProcess> startHelper(const QString &program, const QStringList &args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(displayEnvironment());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(program, args);
    if (!p->waitForStarted(10000))
        die(program + QStringLiteral(" did not start"));
    return p;
}

void stop(QProcess *p) {
    if (p && p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
}

// ---- a copy of the real program in a folder of its own ------------------

class Tovirel {
public:
    explicit Tovirel(const Server &s) {
        if (!m_dir.isValid())
            die(QStringLiteral("no temporary folder"));
        const QString exe = m_dir.filePath(QStringLiteral("Tovirel"));
        if (!QFile::copy(QStringLiteral(TOVIREL_PATH), exe) ||
            !QFile::setPermissions(exe, QFile::permissions(QStringLiteral(TOVIREL_PATH))))
            die(QStringLiteral("cannot copy the program"));
        tovirel::IniFile ini(m_dir.filePath(QStringLiteral("Config.ini")));
        ini.writeString("DataBase", "dbo", "MySQL1");
        ini.writeString("DataBase", "server", s.host);
        ini.writeString("DataBase", "port", QString::number(s.port));
        ini.writeString("DataBase", "db", s.database);
        ini.writeString("DataBase", "dbuser", s.user);
        ini.writeString("DataBase", "dbpass",
                        tovirel::ScramblePassword(s.password, tovirel::scramblerKey()));
        ini.writeString("Apteka", "number", "1");
        ini.writeString("Apteka", "srok", "180");
        ini.writeString("Conf", "mouseHook", "1");
    }

    std::unique_ptr<QProcess> start() {
        auto p = std::make_unique<QProcess>();
        p->setProgram(m_dir.filePath(QStringLiteral("Tovirel")));
        p->setWorkingDirectory(m_dir.path());
        p->setProcessEnvironment(runFolders().next());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start();
        if (!p->waitForStarted(10000))
            die(QStringLiteral("the program did not start"));
        return p;
    }

private:
    QTemporaryDir m_dir;
};

std::unique_ptr<QProcess> startSelf(const char *mode) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(displayEnvironment());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!p->waitForStarted(10000))
        die(QStringLiteral("cannot start %1").arg(QString::fromLatin1(mode)));
    return p;
}

// Start to the icon in the notification area, in milliseconds, looked for
// every half millisecond.
double startToTray(Desktop &d, const std::function<std::unique_ptr<QProcess>()> &launch) {
    QElapsedTimer t;
    t.start();
    auto p = launch();
    const qint64 pid = p->processId();
    if (!waitFor([&] { return d.trayIconOf(pid); }, 30000, 500))
        die(QStringLiteral("no notification-area icon within 30 s"));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    stop(p.get());
    // The panel lets the icon of the killed run go before the next one.
    sleepMs(100);
    return ms;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::size_t(q * double(v.size() - 1) + 0.5)];
}

// The real program and the bare one started in turn, many pairs, the order
// within a pair swapped every other pair, so that a busy moment of the
// machine (other builds and tests beside the benchmark) falls on both alike
// and the medians of the two sides stand for the quiet machine.
void startupPairs(Desktop &d, const std::function<std::unique_ptr<QProcess>()> &ours,
                  const std::function<std::unique_ptr<QProcess>()> &bare) {
    // The first runs fill the caches of both (libraries, fonts) and start
    // the display's session bus, which every later run finds.
    for (int i = 0; i < 2; ++i) {
        startToTray(d, ours);
        startToTray(d, bare);
    }
    const int pairs = b::repeats(41);
    std::vector<double> oursMs, bareMs;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            oursMs.push_back(startToTray(d, ours));
            bareMs.push_back(startToTray(d, bare));
        } else {
            bareMs.push_back(startToTray(d, bare));
            oursMs.push_back(startToTray(d, ours));
        }
    }
    std::fprintf(stderr,
                 "start-up to the icon, %d pairs: ours %.1f-%.1f ms, bare %.1f-%.1f ms "
                 "(quartiles)\n",
                 pairs, quantile(oursMs, 0.25), quantile(oursMs, 0.75), quantile(bareMs, 0.25),
                 quantile(bareMs, 0.75));
    b::figure("startup_to_tray_ms", b::median(oursMs), "ms");
    b::figure("startup_to_tray_bare_qt_ms", b::median(bareMs), "ms");
    b::ratio("startup_to_tray_vs_bare_qt", b::median(oursMs), b::median(bareMs));
}

// Wake-ups a second of an idle program in the notification area.
double idleWakeups(Desktop &d, std::unique_ptr<QProcess> p, int seconds) {
    const qint64 pid = p->processId();
    if (!waitFor([&] { return d.trayIconOf(pid); }, 30000))
        die(QStringLiteral("no notification-area icon within 30 s"));
    settle(pid, 1000);
    sleepMs(2000); // start-up's last timers
    const qint64 before = wakeups(pid);
    sleepMs(seconds * 1000);
    const double perS = double(wakeups(pid) - before) / seconds;
    stop(p.get());
    return perS;
}

struct Shown {
    double tray = 0, once = 0, five = 0;
};

// The program started, shown by its hot key, then put away with Escape and
// shown again four times; its resident size after the first and the fifth.
Shown shownRss(Desktop &d, Tovirel &program) {
    auto p = program.start();
    const qint64 pid = p->processId();
    if (!waitFor([&] { return d.trayIconOf(pid); }, 30000))
        die(QStringLiteral("no notification-area icon within 30 s"));
    settle(pid);
    Shown out;
    out.tray = residentMb(pid);
    for (int showing = 1; showing <= 5; ++showing) {
        xdotool({QStringLiteral("key"), QStringLiteral("super+alt")});
        if (!waitFor([&] { return d.mainWindowOf(pid); }, 30000)) {
            QStringList seen;
            for (const Desktop::Window &w : d.windowsOf(pid))
                seen << QStringLiteral("\"%1\" %2x%3")
                            .arg(w.title)
                            .arg(w.rect.width())
                            .arg(w.rect.height());
            die(QStringLiteral("the hot key did not show the main window (its windows: %1)")
                    .arg(seen.join(QStringLiteral(", "))));
        }
        settle(pid);
        if (showing == 1)
            out.once = residentMb(pid);
        if (showing == 5) {
            out.five = residentMb(pid);
            break;
        }
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        if (!waitFor([&] { return !d.mainWindowOf(pid); }, 30000))
            die(QStringLiteral("Escape did not put the main window away"));
        settle(pid);
    }
    stop(p.get());
    return out;
}

double modelRss(Desktop &d) {
    auto p = startSelf("--model");
    const qint64 pid = p->processId();
    if (!waitFor([&] { return !d.windowsOf(pid).isEmpty(); }, 60000))
        die(QStringLiteral("the QSqlQueryModel program showed nothing"));
    settle(pid);
    const double mb = residentMb(pid);
    stop(p.get());
    return mb;
}

// The proxy on a thread of its own, whose event loop forwards while this
// one waits in its loops of sleeps.
class ProxyThread {
public:
    ProxyThread(const QString &host, int port) {
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [&] {
                m_proxy = std::make_unique<tovirel::test::StallingProxy>(host, port);
                if (!m_proxy->listen())
                    die(QStringLiteral("the proxy cannot listen"));
                m_port = m_proxy->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ProxyThread() {
        QMetaObject::invokeMethod(&m_anchor, [&] { m_proxy.reset(); },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    int port() const { return m_port; }
    void stall() {
        QMetaObject::invokeMethod(&m_anchor, [&] { m_proxy->stall(); },
                                  Qt::BlockingQueuedConnection);
    }
    void resume() {
        QMetaObject::invokeMethod(&m_anchor, [&] { m_proxy->resume(); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    struct Anchor : QObject {
        explicit Anchor(QThread *t) { moveToThread(t); }
    };
    QThread m_thread;
    Anchor m_anchor{&m_thread};
    std::unique_ptr<tovirel::test::StallingProxy> m_proxy;
    int m_port = 0;
};

// The hot key pressed on the hidden window, to the main window mapped, in
// milliseconds; then Escape puts it away again.
double hotKeyToWindow(Desktop &d, qint64 pid) {
    QElapsedTimer t;
    t.start();
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt")});
    if (!waitFor([&] { return d.mainWindowOf(pid); }, 30000))
        die(QStringLiteral("the hot key did not show the main window"));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    if (!waitFor([&] { return !d.mainWindowOf(pid); }, 30000))
        die(QStringLiteral("Escape did not put the main window away"));
    return ms;
}

// Shown once through the proxy (the catalog loaded and kept), then the hot
// key in turn with the server answering and hung.
void hotKeyShowing(Desktop &d, const Server &s) {
    ProxyThread proxy(s.host, s.port);
    Server through = s;
    through.host = QStringLiteral("127.0.0.1");
    through.port = proxy.port();
    Tovirel program(through);
    auto p = program.start();
    const qint64 pid = p->processId();
    if (!waitFor([&] { return d.trayIconOf(pid); }, 30000))
        die(QStringLiteral("no notification-area icon within 30 s"));
    settle(pid);
    hotKeyToWindow(d, pid);
    settle(pid);
    std::vector<double> answering, hung;
    for (int i = 0; i < b::repeats(5); ++i) {
        answering.push_back(hotKeyToWindow(d, pid));
        settle(pid);
        proxy.stall();
        hung.push_back(hotKeyToWindow(d, pid));
        // The question asked while hung goes through now.
        proxy.resume();
        settle(pid);
    }
    stop(p.get());
    b::figure("hotkey_show_server_hung_ms", b::median(hung), "ms");
    b::figure("hotkey_show_ms", b::median(answering), "ms");
    b::ratio("hotkey_show_server_hung_vs_answering", b::median(hung), b::median(answering));
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && qstrcmp(argv[1], "--model") == 0)
        return modelProgram(argc, argv);

    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--windows-of") == 0) { // for looking into a run
        Desktop d;
        for (const Desktop::Window &w : d.windowsOf(QByteArray(argv[2]).toLongLong()))
            std::printf("0x%x %d,%d %dx%d %s\n", w.id, w.rect.x(), w.rect.y(), w.rect.width(),
                        w.rect.height(), qPrintable(w.title));
        return 0;
    }
    const Server s;
    if (s.port <= 0 || s.database.isEmpty() || env("TOVIREL_TEST_DISPLAY").isEmpty())
        die(QStringLiteral("run through scripts/bench (no server, demo chain or display)"));

    Desktop d;
    auto wm = startHelper(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    sleepMs(1500);
    // A panel mapped while openbox still settles is now and then never
    // managed: then a second one.
    std::unique_ptr<QProcess> tray;
    for (int attempt = 0; attempt < 3 && !tray; ++attempt) {
        tray = startHelper(QStringLiteral("trayer"),
                           {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                            "120", "--heighttype", "pixel", "--height", "32", "--SetDockType",
                            "true"});
        if (!waitFor([&] { return !d.windowsOf(tray->processId()).isEmpty(); }, 10000)) {
            std::fprintf(stderr, "trayer's panel did not show; again\n");
            stop(tray.get());
            tray.reset();
        }
    }
    if (!tray)
        die(QStringLiteral("no notification area"));
    sleepMs(1000);

    d.setTray(tray->processId());

    Tovirel program(s);
    auto ours = [&] { return program.start(); };
    auto bare = [] { return startBare(); };
    // TOVIREL_BENCH_PARTS names the parts to run ("startup,memory"); all
    // when unset.
    const QStringList parts = env("TOVIREL_BENCH_PARTS", "startup,idle,memory,hotkey")
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);

    if (parts.contains(QStringLiteral("startup")))
        startupPairs(d, ours, bare);

    // Idle, the pointer still (put where nothing of ours is).
    if (parts.contains(QStringLiteral("idle"))) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
        const int seconds = b::repeats(1) > 1 ? 20 : 10;
        const double idle = idleWakeups(d, program.start(), seconds);
        const double idleBare = idleWakeups(d, bare(), seconds);
        b::figure("idle_wakeups_per_s", idle, "/s");
        b::figure("idle_wakeups_bare_qt_per_s", idleBare, "/s");
    }

    // Resident memory, in turn, three runs each.
    if (parts.contains(QStringLiteral("memory"))) {
        std::vector<double> inTray, once, five, model;
        for (int i = 0; i < std::max(3, b::repeats(3)); ++i) {
            const Shown r = shownRss(d, program);
            inTray.push_back(r.tray);
            once.push_back(r.once);
            five.push_back(r.five);
            model.push_back(modelRss(d));
        }
        b::figure("tovirel_in_tray_rss_mb", b::median(inTray), "MB"); // started, never shown
        b::figure("tovirel_100k_shown_rss_mb", b::median(once), "MB");
        b::figure("tovirel_100k_shown5_rss_mb", b::median(five), "MB");
        b::figure("qsqlquerymodel_100k_rss_mb", b::median(model), "MB");
        b::ratio("tovirel_rss_shown5_vs_shown1", b::median(five), b::median(once));
        b::ratio("tovirel_rss_vs_qsqlquerymodel_100k", b::median(once), b::median(model));
    }

    // The hot key while the server answers and while it hangs.
    if (parts.contains(QStringLiteral("hotkey")))
        hotKeyShowing(d, s);

    stop(tray.get());
    stop(wm.get());
    return 0;
}
