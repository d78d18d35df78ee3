/*
 * Recognises a window close request in a raw native event, with one variant compiled per platform;
 * where neither X11 support nor Windows is built in, no event counts as one.
 */
#include "platform/CloseRequest.h"

#if defined(TOVIREL_HAVE_XCB)
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tovirel {

#if defined(TOVIREL_HAVE_XCB)
namespace {
// Asks the X server for an existing atom without creating it and waits for the answer;
// XCB_ATOM_NONE means the name is unknown or the request failed. The reply is heap memory the
// caller must free.
xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}
} // namespace

bool isNativeCloseRequest(const QByteArray &eventType, const void *message) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *ev = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((ev->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *cm = static_cast<const xcb_client_message_event_t *>(message);
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // x11 is null when Qt runs on another platform plugin, and data32 is meaningful only with
    // format 32, so both are tested first.
    return x11 && cm->format == 32 && cm->type == atom(x11->connection(), "WM_PROTOCOLS") &&
           cm->data.data32[0] == atom(x11->connection(), "WM_DELETE_WINDOW");
}
#elif defined(Q_OS_WIN)
// WM_CLOSE is a posted message like any other: it waits in the queue until
// some event loop, a message box's included, dispatches it to the window.
bool isNativeCloseRequest(const QByteArray &eventType, const void *message) {
    return eventType == "windows_generic_MSG" &&
           static_cast<const MSG *>(message)->message == WM_CLOSE;
}
#else
bool isNativeCloseRequest(const QByteArray &, const void *) {
    return false;
}
#endif

} // namespace tovirel
