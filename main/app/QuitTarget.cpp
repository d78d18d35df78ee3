#include "app/QuitTarget.h"

#include "ui/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#if defined(TOVIREL_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace tovirel {

namespace {
// Ends every event loop, a message box's included, and keeps the main loop
// from starting when start-up is still running. exit(), not quit(): quit()
// does nothing until the main loop runs, and start-up's boxes run their own.
void endProgram() {
    if (Application *app = Application::instance())
        app->terminate();
    QCoreApplication::exit(0);
}
} // namespace

QuitTarget::QuitTarget() {
    setTitle(QStringLiteral("Tovirel"));
    create(); // a native window, found by its title, but never mapped
}

bool QuitTarget::event(QEvent *e) {
    if (e->type() == QEvent::Close) {
        endProgram();
        e->accept();
        return true;
    }
    return QWindow::event(e);
}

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
#endif

bool QuitTarget::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
#if defined(TOVIREL_HAVE_XCB)
    if (eventType == "xcb_generic_event_t") {
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto *cm = static_cast<const xcb_client_message_event_t *>(message);
            auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (x11 && cm->format == 32 && cm->type == atom(x11->connection(), "WM_PROTOCOLS") &&
                cm->data.data32[0] == atom(x11->connection(), "WM_DELETE_WINDOW")) {
                endProgram();
                return true;
            }
        }
    }
#endif
    // On Windows the quit message needs nothing here: the event loop ends
    // on it whatever window it was posted to.
    return QWindow::nativeEvent(eventType, message, result);
}

} // namespace tovirel
