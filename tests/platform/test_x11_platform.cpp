// The X11 hot keys against another program on the same display: a key that
// program holds gives the system's error and leaves nothing half grabbed; a
// key we hold is held in every Num Lock / Caps Lock state, and let go again.
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace tovirel;

namespace {

constexpr quint32 kXkF11 = 0xffc8;
constexpr quint32 kXkSuperL = 0xffeb;
constexpr quint8 kBadAccess = 10;

// A second client of the display: the "other program".
class OtherClient {
public:
    OtherClient() : m_c(xcb_connect(qgetenv("DISPLAY").constData(), nullptr)) {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool ok() const { return m_root != 0; }

    quint8 keycode(quint32 keysym) const {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(
                m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, quint8(count)), nullptr),
            &std::free);
        if (!map)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
            if (syms[i] == keysym)
                return quint8(setup->min_keycode + i / map->keysyms_per_keycode);
        return 0;
    }

    // 0 when the grab was taken, else the X error code.
    quint8 grab(quint8 key, quint16 modifiers) {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> e(
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, key,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return e ? e->error_code : 0;
    }
    // Takes the grab and lets it go again at once; 0 when it could be taken.
    quint8 tryGrab(quint8 key, quint16 modifiers) {
        const quint8 e = grab(key, modifiers);
        if (e == 0)
            ungrab(key, modifiers);
        return e;
    }
    void warpPointer(int x, int y) {
        xcb_warp_pointer(m_c, XCB_NONE, m_root, 0, 0, 0, 0, qint16(x), qint16(y));
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    QPoint pointer() {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> r(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr), &std::free);
        return r ? QPoint(r->root_x, r->root_y) : QPoint(-1, -1);
    }
    void ungrab(quint8 key, quint16 modifiers) {
        xcb_ungrab_key(m_c, key, m_root, modifiers);
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); // a round trip
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

constexpr quint16 kNumLock = XCB_MOD_MASK_2, kCapsLock = XCB_MOD_MASK_LOCK;

} // namespace

class TestX11Platform : public QObject {
    Q_OBJECT

    std::unique_ptr<OtherClient> m_other;
    quint8 m_f11 = 0;

private slots:
    void initTestCase() {
        m_other = std::make_unique<OtherClient>();
        QVERIFY(m_other->ok());
        m_f11 = m_other->keycode(kXkF11);
        QVERIFY(m_f11 != 0);
    }

    void aKeyAnotherProgramHoldsGivesTheSystemsErrorAndLeavesNothingGrabbed_data() {
        QTest::addColumn<quint16>("held");
        QTest::newRow("plain") << quint16(0);
        // The one taken variant comes after ours for the plain key were made.
        QTest::newRow("with Num Lock and Caps Lock") << quint16(kNumLock | kCapsLock);
    }
    void aKeyAnotherProgramHoldsGivesTheSystemsErrorAndLeavesNothingGrabbed() {
        QFETCH(quint16, held);
        X11Platform platform;
        QCOMPARE(m_other->grab(m_f11, held), quint8(0));
        QString error;
        QCOMPARE(platform.registerHotKey(nullptr, "F11", QKeyCombination(Qt::Key_F11), &error), 0);
        // In the pharmacist's language, as the general error report shows it.
        QCOMPARE(error, QStringLiteral("Сочетание клавиш уже занято другой программой"));
        // Whatever it grabbed before it met the taken one is let go.
        for (quint16 lock : {quint16(0), kCapsLock, kNumLock, quint16(kNumLock | kCapsLock)})
            if (lock != held)
                QCOMPARE(m_other->tryGrab(m_f11, lock), quint8(0));
        // Once the other program lets go, the key registers.
        m_other->ungrab(m_f11, held);
        const quint16 id =
            platform.registerHotKey(nullptr, "F11", QKeyCombination(Qt::Key_F11), &error);
        QVERIFY2(id != 0, qPrintable(error));
        platform.unregisterHotKey(nullptr, id);
    }

    void aRegisteredKeyIsHeldInEveryLockStateAndLetGo() {
        X11Platform platform;
        QString error;
        const quint16 id =
            platform.registerHotKey(nullptr, "F11", QKeyCombination(Qt::Key_F11), &error);
        QVERIFY2(id != 0, qPrintable(error));
        for (quint16 lock : {quint16(0), kCapsLock, kNumLock, quint16(kNumLock | kCapsLock)})
            QCOMPARE(m_other->tryGrab(m_f11, lock), kBadAccess);
        platform.unregisterHotKey(nullptr, id);
        for (quint16 lock : {quint16(0), kCapsLock, kNumLock, quint16(kNumLock | kCapsLock)})
            QCOMPARE(m_other->tryGrab(m_f11, lock), quint8(0));
    }

    void altWindowsIsHeldAsEitherKeyWithTheOther() {
        X11Platform platform;
        QString error;
        const quint16 id = platform.registerHotKey(
            nullptr, "Alt+Windows",
            QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Platform::kModifiersAlone), &error);
        QVERIFY2(id != 0, qPrintable(error));
        QCOMPARE(m_other->tryGrab(m_other->keycode(kXkSuperL), XCB_MOD_MASK_1), kBadAccess);
        platform.unregisterHotKey(nullptr, id);
        QCOMPARE(m_other->tryGrab(m_other->keycode(kXkSuperL), XCB_MOD_MASK_1), quint8(0));
    }

    // The pointer is seen by the motion its device reports (here XTest's,
    // as a mouse's): where it is at the start, where a move took it, and
    // nothing once the watch is stopped.
    void thePointerWatchReportsMovesAndStops() {
        auto moveBy = [](int dx, int dy) {
            QProcess p;
            p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                                 QString::number(dx), QString::number(dy)});
            QVERIFY(p.waitForFinished(10000));
            QCOMPARE(p.exitCode(), 0);
        };
        m_other->warpPointer(300, 200);
        X11Platform platform;
        QSignalSpy moved(&platform, &Platform::pointerMoved);
        QVERIFY(platform.startPointerWatch());
        QVERIFY(platform.pointerWatchRunning());
        QTRY_COMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0).at(0).toPoint(), QPoint(300, 200));

        // Steps of 3 pixels stay under the server's acceleration threshold.
        moveBy(3, 0);
        moveBy(0, -3);
        QTRY_VERIFY(!moved.isEmpty() && moved.last().at(0).toPoint() == QPoint(303, 197));
        QCOMPARE(m_other->pointer(), QPoint(303, 197));

        // Still, nothing is said (and nothing polls).
        const qsizetype seen = moved.size();
        QTest::qWait(300);
        QCOMPARE(moved.size(), seen);

        platform.stopPointerWatch();
        QVERIFY(!platform.pointerWatchRunning());
        moveBy(3, 0);
        QTest::qWait(300);
        QCOMPARE(moved.size(), seen);

        // Started again, it says where the pointer is now.
        QVERIFY(platform.startPointerWatch());
        QTRY_COMPARE(moved.size(), seen + 1);
        QCOMPARE(moved.last().at(0).toPoint(), QPoint(306, 197));
        platform.stopPointerWatch();
    }

    void theHotKeysGoWithThePlatform() {
        {
            X11Platform platform;
            QString error;
            QVERIFY2(platform.registerHotKey(nullptr, "F11", QKeyCombination(Qt::Key_F11), &error),
                     qPrintable(error));
        }
        QCOMPARE(m_other->tryGrab(m_f11, 0), quint8(0));
    }
};

int main(int argc, char *argv[]) {
    // The display scripts/test started, through Qt's own X11 connection.
    const QByteArray display = qgetenv("TOVIREL_TEST_DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "TOVIREL_TEST_DISPLAY is not set: this test needs the Xvfb display "
                             "that scripts/test starts\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestX11Platform t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_x11_platform.moc"
