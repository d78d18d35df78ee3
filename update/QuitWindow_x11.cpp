/*
 * Asks the X11 windows that carry a given title to close, by sending each a WM_DELETE_WINDOW
 * client message. QuitWindowByTitle picks the connection, Qt's own or a short-lived one, and hands
 * it to quitOn, which looks up the atoms, walks the top-level windows of each screen and compares
 * titles. A true result means that the server accepted at least one message, not that the program
 * has ended.
 */
#include "QuitWindow.h"

#include <QGuiApplication>
#include <QList>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
    xcb_atom_t clientList, netWmName, utf8String, wmProtocols, wmDeleteWindow;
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

bool quitOn(xcb_connection_t *c, const QString &title) {
    const Atoms atoms{internAtom(c, "_NET_CLIENT_LIST"), internAtom(c, "_NET_WM_NAME"),
                      internAtom(c, "UTF8_STRING"), internAtom(c, "WM_PROTOCOLS"),
                      internAtom(c, "WM_DELETE_WINDOW")};
    if (atoms.wmProtocols == XCB_ATOM_NONE || atoms.wmDeleteWindow == XCB_ATOM_NONE)
        return false;
    // Every window of that title gets the request, as the quit message on
    // Windows ends the program whichever of its windows it reaches: a
    // program's message box may carry the same title as the window that
    // ends it.
    bool sent = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
         xcb_screen_next(&it)) {
        for (xcb_window_t window : topLevelWindows(c, atoms, it.data->root)) {
            if (!hasTitle(c, atoms, window, title))
                continue;
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atoms.wmProtocols;
            event.data.data32[0] = atoms.wmDeleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the event goes to the client that created the window. The
            // checked form returns an error here, such as for a window destroyed since it was
            // listed, instead of putting it in the connection's event queue.
            const xcb_void_cookie_t cookie = xcb_send_event_checked(
                c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
            sent = sent || !error;
        }
    }
    xcb_flush(c);
    return sent;
}

} // namespace

bool QuitWindowByTitle(const QString &title) {
    if (auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // This connection belongs to Qt and must not be disconnected here.
        if (xcb_connection_t *c = x11->connection())
            return quitOn(c, title);
    }
    // Not on xcb ourselves (offscreen, Wayland): the main program may still
    // be an X client, so talk to the X server directly.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect never returns null, and even a failed connection has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const bool sent = quitOn(c, title);
    xcb_disconnect(c);
    return sent;
}

} // namespace tovirel
