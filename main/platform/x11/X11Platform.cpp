#include "platform/x11/X11Platform.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace tovirel {

namespace {

// xcb allocates replies and errors with malloc and leaves them to the caller, so they must go back
// through free, not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Keysyms of the keys the program can register.
constexpr quint32 kXkF1 = 0xffbe;
constexpr quint32 kXkNumLock = 0xff7f;
constexpr quint32 kXkAltL = 0xffe9;
constexpr quint32 kXkSuperL = 0xffeb;

quint32 keysymForKey(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return kXkF1 + quint32(key - Qt::Key_F1);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint32(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    return 0;
}

// The reply is a table with one row per keycode, from min_keycode on, and one column per shift
// level or group. The lowest keycode with the keysym in any column wins: with min_keycode 8, a hit
// in row 59 returns 67. X keycodes start at 8, so 0 is free to mean none.
quint8 keycodeForKeysym(xcb_connection_t *c, quint32 keysym) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<quint8>(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int col = 0; col < per; ++col) {
            if (syms[code * per + col] == keysym)
                return static_cast<quint8>(setup->min_keycode + code);
        }
    }
    return 0;
}

quint16 modifierMaskOf(xcb_connection_t *c, quint8 keycode) {
    // Unused slots of the modifier table hold 0, so looking for keycode 0 would match one of them
    // and return a false mask.
    if (keycode == 0)
        return 0;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int per = map->keycodes_per_modifier;
    // The rows stand in the order of the mask bits: Shift, Lock, Control, then Mod1 to Mod5. A key
    // found in row 4 gives 1 << 4 = 0x10, which is Mod2.
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < per; ++i) {
            if (codes[mod * per + i] == keycode)
                return static_cast<quint16>(1u << mod);
        }
    }
    return 0;
}

quint16 xModifiers(Qt::KeyboardModifiers modifiers) {
    quint16 mask = 0;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

QString xErrorText(const xcb_generic_error_t *e) {
    // The pharmacist reads these in the general error report.
    if (e->error_code == 10) // BadAccess
        return QStringLiteral("Сочетание клавиш уже занято другой программой");
    return QStringLiteral("Ошибка X11 %1 при захвате сочетания клавиш").arg(e->error_code);
}

} // namespace

X11Platform::X11Platform(QObject *parent) : Platform(parent) {
    // qGuiApp casts blindly, and a program without a display (a test's own
    // process among them) runs a plain QCoreApplication.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        m_connection = x11->connection();
        if (m_connection) {
            const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
            m_root = screen ? screen->root : 0;
        }
    }
    if (m_connection) {
        const xcb_query_extension_reply_t *xi = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (xi && xi->present) {
            XcbReply<xcb_input_xi_query_version_reply_t> v(xcb_input_xi_query_version_reply(
                m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
            if (v && v->major_version >= 2)
                m_xiOpcode = xi->major_opcode;
        }
    }
    m_pointerTimer.setInterval(50);
    connect(&m_pointerTimer, &QTimer::timeout, this, &X11Platform::pollPointer);
}

X11Platform::~X11Platform() {
    if (m_rawMotion)
        selectRawMotion(false);
    const QList<quint16> ids = m_hotKeys.keys();
    for (quint16 id : ids)
        X11Platform::unregisterHotKey(nullptr, id); // this class's own, as in any destructor
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11Platform::claimSingleInstance() {
    return m_lock.tryLock();
}

void X11Platform::releaseSingleInstance() {
    m_lock.unlock();
}

QList<quint16> X11Platform::lockVariants() const {
    // A passive grab matches the exact modifier state, so grab once for
    // every combination of Num Lock and Caps Lock.
    quint16 numLock = modifierMaskOf(m_connection, keycodeForKeysym(m_connection, kXkNumLock));
    // Num Lock was not found or is bound to no modifier; Mod2 is its customary place.
    if (numLock == 0)
        numLock = XCB_MOD_MASK_2;
    // With Num Lock on Mod2 these are 0, 0x02, 0x10 and 0x12.
    return {0, XCB_MOD_MASK_LOCK, numLock, static_cast<quint16>(numLock | XCB_MOD_MASK_LOCK)};
}

// X has no global hot-key identifiers: they need only be unique within this
// process, and nothing outlives it, so a name is of no use here.
quint16 X11Platform::registerHotKey(QWidget *, const QString &, QKeyCombination keys,
                                    QString *error) {
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return quint16(0);
    };
    if (!m_connection || !m_root)
        return fail(QStringLiteral("Глобальные сочетания клавиш работают только в сеансе X11 "
                                   "(под Wayland запустите программу через XWayland)"));
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    const Qt::Key key = keys.key();

    // The wanted combinations as (key, modifiers). The modifiers alone are
    // pressed in either order, so each one is grabbed as the key with the
    // other held.
    QList<Grab> wanted;
    if (key == kModifiersAlone) {
        if (modifiers != (Qt::AltModifier | Qt::MetaModifier))
            return fail(QStringLiteral("Без клавиши можно зарегистрировать только Alt+Windows"));
        wanted.append({keycodeForKeysym(m_connection, kXkSuperL), XCB_MOD_MASK_1});
        wanted.append({keycodeForKeysym(m_connection, kXkAltL), XCB_MOD_MASK_4});
    } else {
        const quint32 keysym = keysymForKey(key);
        if (keysym == 0)
            return fail(QStringLiteral("Клавишу %1 нельзя зарегистрировать").arg(int(key), 0, 16));
        wanted.append({keycodeForKeysym(m_connection, keysym), xModifiers(modifiers)});
    }
    for (const Grab &g : wanted) {
        if (g.keycode == 0)
            return fail(QStringLiteral("На клавиатуре нет клавиши для этого сочетания"));
    }

    QList<Grab> done;
    const QList<quint16> variants = lockVariants();
    for (const Grab &g : wanted) {
        for (quint16 lock : variants) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(m_connection, 1, m_root, g.modifiers | lock, g.keycode,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            XcbReply<xcb_generic_error_t> e(xcb_request_check(m_connection, cookie));
            if (e) {
                ungrab(done);
                return fail(xErrorText(e.get()));
            }
            done.append({g.keycode, static_cast<quint16>(g.modifiers | lock)});
        }
    }
    xcb_flush(m_connection);
    const quint16 id = m_nextId++;
    m_hotKeys.insert(id, done);
    installFilter();
    return id;
}

void X11Platform::installFilter() {
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

void X11Platform::ungrab(const QList<Grab> &grabs) {
    if (!m_connection)
        return;
    for (const Grab &g : grabs)
        xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    // A round trip: once this returns the server has let the keys go, and
    // another program may take them.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11Platform::unregisterHotKey(QWidget *, quint16 id) {
    auto it = m_hotKeys.find(id);
    if (it == m_hotKeys.end())
        return;
    ungrab(it.value());
    m_hotKeys.erase(it);
}

bool X11Platform::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (!m_rawMotion || ge->extension != m_xiOpcode || ge->event_type != XCB_INPUT_RAW_MOTION)
            return false;
        // A moving mouse sends hundreds a second; one look at the pointer
        // once the queued ones are handled is enough.
        if (!m_pointerQueued) {
            m_pointerQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_pointerQueued = false;
                if (m_rawMotion)
                    pollPointer();
            }, Qt::QueuedConnection);
        }
        return true;
    }
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->event != m_root)
        return false;
    for (auto it = m_hotKeys.constBegin(); it != m_hotKeys.constEnd(); ++it) {
        for (const Grab &g : it.value()) {
            if (g.keycode == key->detail && g.modifiers == (key->state & 0xff)) {
                emit hotKeyPressed(it.key());
                return true;
            }
        }
    }
    return false;
}

// Raw motion is sent to the root window of a client that selects it for
// the master devices, whatever window the pointer is over and whoever grabs
// it.
bool X11Platform::selectRawMotion(bool on) {
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    XcbReply<xcb_generic_error_t> e(xcb_request_check(
        m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head)));
    m_rawMotion = on && !e;
    return !e;
}

bool X11Platform::startPointerWatch() {
    if (!m_connection || !m_root)
        return false;
    m_lastPointer = QPoint(-1, -1);
    if (m_xiOpcode >= 0 && (m_rawMotion || selectRawMotion(true))) {
        installFilter();
        // Where the pointer is now, as the first poll would have said.
        QMetaObject::invokeMethod(this, [this] {
            if (m_rawMotion)
                pollPointer();
        }, Qt::QueuedConnection);
        return true;
    }
    m_pointerTimer.start();
    return true;
}

void X11Platform::stopPointerWatch() {
    m_pointerTimer.stop();
    if (m_rawMotion)
        selectRawMotion(false);
}

void X11Platform::pollPointer() {
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply)
        return;
    QPoint pos(reply->root_x, reply->root_y);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal ratio = screen->devicePixelRatio();
        // X counts physical pixels, Qt's coordinates are scaled: with a ratio of 2, x = 3838
        // becomes 1919. The comparison below uses the scaled position, so moves within one scaled
        // pixel emit nothing.
        if (ratio > 0 && ratio != 1.0)
            pos = QPoint(qRound(pos.x() / ratio), qRound(pos.y() / ratio));
    }
    if (pos == m_lastPointer)
        return;
    m_lastPointer = pos;
    emit pointerMoved(pos);
}

void X11Platform::raiseWithoutActivation(QWidget *window) {
    // Restacking through the window manager does not move the focus.
    if (window)
        window->raise();
}

void X11Platform::setActivatable(QWidget *, bool) {
    // A window Qt shows without activation carries a user time of 0, which
    // keeps the window manager from focusing it; nothing more is needed.
}

void X11Platform::removeCaptionButtons(QWidget *window) {
    if (!m_connection || !window)
        return;
    // Window managers draw the buttons of the functions the Motif hints
    // allow; Qt's allow resizing, and with it maximising. Moving is the one
    // left.
    constexpr quint32 kFlagFunctions = 1, kFlagDecorations = 2;
    constexpr quint32 kFunctionMove = 4;
    constexpr quint32 kDecorBorder = 2, kDecorTitle = 8;
    // The hints are five 32-bit words: flags that say which fields count, functions, decorations,
    // input mode and status. Here they are 3, 4, 10, 0 and 0.
    const quint32 hints[5] = {kFlagFunctions | kFlagDecorations, kFunctionMove,
                              kDecorBorder | kDecorTitle, 0, 0};
    static const char kName[] = "_MOTIF_WM_HINTS";
    // The length leaves out the closing zero byte. The 0 before it has the server create the atom
    // if no client has named it yet.
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof kName - 1, kName), nullptr));
    if (!atom)
        return;
    // The property's type is the same atom as its name, as the Motif convention has it. Replacing
    // drops the hints Qt wrote, so hints Qt writes later would in turn replace these.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom->atom, atom->atom, 32, 5,
                        hints);
    xcb_flush(m_connection);
}

void X11Platform::beep() {
    if (!m_connection)
        return;
    // 0 percent is the user's own bell volume, not silence.
    xcb_bell(m_connection, 0);
    xcb_flush(m_connection);
}

bool X11Platform::startProgram(const QString &program) {
    // The program gets no arguments, starts in its own folder and outlives this process. False
    // means it could not be started.
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

Platform *createPlatform(QObject *parent) {
    return new X11Platform(parent);
}

} // namespace tovirel
