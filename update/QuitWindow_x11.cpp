#include "QuitWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QSet>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>
#include <sys/types.h>

namespace tovirel {

namespace {

// xcb replies and errors are allocated with malloc and belong to the caller, so they need free,
// not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name) {
    // The 0 (only_if_exists) has the server create a missing atom, so None comes back only when
    // the request itself fails.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t clientList, netWmName, utf8String, wmProtocols, wmDeleteWindow, netWmPid;
};

QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // The length counts 32-bit units: at most 4096 * 4 = 16384 bytes are read.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
    // A missing property is still a successful reply, with type None. One of another type than
    // asked for arrives without value bytes, so it ends up empty as well.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool hasTitle(xcb_connection_t *c, const Atoms &atoms, xcb_window_t window, const QString &title) {
    const QByteArray utf8 = property(c, window, atoms.netWmName, atoms.utf8String);
    // A non-empty _NET_WM_NAME decides alone; the older WM_NAME counts only when that is missing
    // or empty.
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8) == title;
    const QByteArray legacy = property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    return !legacy.isEmpty() && QString::fromLatin1(legacy) == title;
}

// Top-level windows: what the window manager lists as its clients, and the
// root's children (all there is without a window manager).
QList<xcb_window_t> topLevelWindows(xcb_connection_t *c, const Atoms &atoms, xcb_window_t root) {
    QList<xcb_window_t> windows;
    QSet<xcb_window_t> seen;
    const QByteArray list = property(c, root, atoms.clientList, XCB_ATOM_WINDOW);
    // Window ids are 4 bytes each and an incomplete tail is ignored: 10 bytes give the ids at
    // offsets 0 and 4.
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
        xcb_window_t w;
        std::memcpy(&w, list.constData() + i, 4);
        // A window can be both a listed client and a child of the root; without this check it
        // would get the message twice.
        if (!seen.contains(w)) {
            seen.insert(w);
            windows.append(w);
        }
    }
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            if (!seen.contains(children[i])) {
                seen.insert(children[i]);
                windows.append(children[i]);
            }
        }
    }
    return windows;
}

// The process that announces itself as the window's owner; 0 when none does.
qint64 ownerOf(xcb_connection_t *c, const Atoms &atoms, xcb_window_t window) {
    const QByteArray pid = property(c, window, atoms.netWmPid, XCB_ATOM_CARDINAL);
    if (pid.size() < 4)
        return 0;
    quint32 value = 0;
    std::memcpy(&value, pid.constData(), 4);
    return value;
}

// The executable process pid runs, resolved; empty once it has ended (a
// process that has ended but not been reaped names none).
QString executableOf(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

// Sends the window manager's close request to every top-level window titled
// title that accept() takes (given the window's owner); returns whether one
// was delivered.
template <class Accept>
bool quitOn(xcb_connection_t *c, const QString &title, Accept &&accept) {
    const Atoms atoms{internAtom(c, "_NET_CLIENT_LIST"), internAtom(c, "_NET_WM_NAME"),
                      internAtom(c, "UTF8_STRING"),      internAtom(c, "WM_PROTOCOLS"),
                      internAtom(c, "WM_DELETE_WINDOW"), internAtom(c, "_NET_WM_PID")};
    if (atoms.wmProtocols == XCB_ATOM_NONE || atoms.wmDeleteWindow == XCB_ATOM_NONE)
        return false;
    bool sent = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
         xcb_screen_next(&it)) {
        for (xcb_window_t window : topLevelWindows(c, atoms, it.data->root)) {
            if (!hasTitle(c, atoms, window, title) || !accept(ownerOf(c, atoms, window)))
                continue;
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atoms.wmProtocols;
            event.data.data32[0] = atoms.wmDeleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            const xcb_void_cookie_t cookie = xcb_send_event_checked(
                c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
            sent = sent || !error;
        }
    }
    xcb_flush(c);
    return sent;
}

// Runs f on the application's own display connection when the program runs
// on xcb, and otherwise on a connection of its own to $DISPLAY (the main
// program may still be an X client); false without a display.
template <class F> bool onDisplay(F &&f) {
    // qGuiApp casts blindly, and a program without a display (a test's own
    // process among them) runs a plain QCoreApplication.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t *c = x11->connection())
            return f(c);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const bool result = f(c);
    xcb_disconnect(c);
    return result;
}

} // namespace

bool QuitWindowByTitle(const QString &title) {
    // Every window of that title gets the request, as the quit message on
    // Windows ends the program whichever of its windows it reaches: a
    // program's message box may carry the same title as the window that
    // ends it.
    return onDisplay([&](xcb_connection_t *c) { return quitOn(c, title, [](qint64) { return true; }); });
}

// Only a window whose owner runs this folder's executable is asked: the
// same program from another folder (a second installation, a test copy)
// is left alone. The owners asked are then watched until they have ended.
MainProgramQuit::~MainProgramQuit() = default;

bool MainProgramQuit::request(const QString &executablePath, const QString &title) {
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    if (executable.isEmpty())
        return false;
    return onDisplay([&](xcb_connection_t *c) {
        return quitOn(c, title, [&](qint64 pid) {
            if (pid <= 0 || executableOf(pid) != executable)
                return false;
            m_processes.push_back(reinterpret_cast<void *>(static_cast<quintptr>(pid)));
            m_executable = executable;
            return true;
        });
    });
}

bool MainProgramQuit::ended() {
    std::erase_if(m_processes, [this](void *p) {
        const qint64 pid = qint64(reinterpret_cast<quintptr>(p));
        // Gone, or the number now belongs to another program.
        return (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) || executableOf(pid) != m_executable;
    });
    return m_processes.empty();
}

} // namespace tovirel
