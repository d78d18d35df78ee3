#include "platform/CloseRequest.h"

#if defined(TOVIREL_HAVE_XCB)
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace tovirel {

#if defined(TOVIREL_HAVE_XCB)
namespace {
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
    if ((ev->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *cm = static_cast<const xcb_client_message_event_t *>(message);
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && cm->format == 32 && cm->type == atom(x11->connection(), "WM_PROTOCOLS") &&
           cm->data.data32[0] == atom(x11->connection(), "WM_DELETE_WINDOW");
}
#else
bool isNativeCloseRequest(const QByteArray &, const void *) {
    return false;
}
#endif

} // namespace tovirel
