// The main window called up and put away as the pharmacist does it: real
// key presses and pointer moves from xdotool on the test display, openbox as
// the window manager, the real executable with a Config.ini that points at a
// scratch central database. What happens is read from outside only: the
// windows through xdotool, xwininfo and xprop, the central connection
// through the server's process list and its general log.
#include "E2eProgram.h"

#include "settings/IniFile.h"

#include <QElapsedTimer>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;
using tovirel::test::sqlString;

namespace {

// Sorted by name the catalog is Aspirin, Bint, Citramon, then rows in the
// lists' colours; typing "c" into it picks Citramon, whose batches are then
// read by its code.
const char *kFixture = R"(
insert into products (code,name,code_mnn) values
 ('70001','Aspirin tabl.',''),('70002','Bint sterile',''),('70003','Citramon P','');
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (1,'p1','70001',55,3,CURDATE() + INTERVAL 400 DAY),
 (1,'p3','70003',40,7,CURDATE() + INTERVAL 400 DAY);
insert into products (code,name,code_mnn,marketing,promoAction) values
 ('70004','Dimedrol promo','',NULL,'2+1'),('70005','Euphyllin marketing','','note',NULL),
 ('70006','Furacilin short expiry','',NULL,NULL),('70007','Glycin zero price','',NULL,NULL);
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (1,'p4','70004',30,2,CURDATE() + INTERVAL 400 DAY),
 (1,'p5','70005',20,1,CURDATE() + INTERVAL 400 DAY),
 (1,'p6','70006',15,1,CURDATE() + INTERVAL 10 DAY),
 (1,'p7','70007',0,4,CURDATE() + INTERVAL 400 DAY);
)";

// Whether the keyboard's Num Lock is on, from the modifier state the server
// reports with the pointer.
bool numLockOn() {
    xcb_connection_t *c = xcb_connect(testDisplay().toLocal8Bit().constData(), nullptr);
    bool on = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (reply) {
            on = (reply->mask & XCB_MOD_MASK_2) != 0;
            std::free(reply);
        }
    }
    xcb_disconnect(c);
    return on;
}

// Long enough for the program to have seen a move: a trigger that does
// nothing has nothing to wait for.
constexpr int kPointerSettleMs = 500;

} // namespace

class TestE2eHotKeys : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;
    QSize m_screen;
    std::unique_ptr<E2eProgram> m_prog;

    // The program's sessions on the central server, by id.
    QList<qint64> sessions() { return m_central.sessions(); }

    // How many statements the server logged from the program's sessions
    // since session that contain text.
    int logged(qint64 session, const QString &text) {
        return m_central.log.count(ServerLog::containing(text), session);
    }
    // How many times the program's sessions since session ran a statement
    // containing text; a prepare
    // that only learns a result's columns runs nothing and does not count.
    int ran(qint64 session, const QString &text) {
        return m_central.log.count(ServerLog::containing(text), session, ServerLog::Kind::Ran);
    }

    // Starts a copy of the program and waits until it has opened its central
    // connection: the settings dialog's creation, which grabs both hot keys
    // just before, has then run.
    void start(bool mouseHook = true, const QString &pharmacy = "1",
               const std::function<void(tovirel::IniFile &)> &more = {}) {
        m_prog = std::make_unique<E2eProgram>();
        m_prog->writeConfig(tovirel::test::centralKeys(m_central.settings()) +
                            ConfigKeys{{"Apteka", "number", pharmacy},
                                       {"Apteka", "srok", "180"},
                                       {"Conf", "mouseHook", mouseHook ? "1" : "0"}});
        if (more) {
            tovirel::IniFile ini(m_prog->configFile());
            more(ini);
        }
        QVERIFY2(m_prog->start(), m_prog->why());
        QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), 1, 20000);
        QVERIFY(m_prog->isRunning());
        QVERIFY(mainWindow().isEmpty());
    }

    QString mainWindow() { return m_prog->mainWindow(); }
    QString mnnWindow() { return m_prog->window(titles::kMnn); }
    QStringList boxes() { return m_prog->boxes(); }
    // Alt+Super until the window shows, focused: keyboard input reaches it.
    QString showByHotKey() { return m_prog->showByHotKey(); }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_hotkeys"), kFixture), m_central.why());
        // The program talks over the worker's link of this account (the
        // settings dialog's list, the showing's catalog, the batches), made
        // again after each Escape: a session asked about stands for the
        // account's sessions from it on.
        m_central.log.setAccount(m_central.user);
        m_screen = screenSize();
        QVERIFY(m_screen.isValid());
    }

    void init() { pointerTo(m_screen.width() / 2, m_screen.height() / 2); }

    void cleanup() { m_prog.reset(); }

    void theHotKeyShowsTheCatalogFocusedAndHidesIt_data() {
        QTest::addColumn<bool>("numLock");
        QTest::newRow("Num Lock off") << false;
        QTest::newRow("Num Lock on") << true;
    }
    void theHotKeyShowsTheCatalogFocusedAndHidesIt() {
        QFETCH(bool, numLock);
        QVERIFY(!numLockOn());
        auto restore = qScopeGuard([] {
            if (numLockOn())
                key("Num_Lock");
        });
        if (numLock) {
            key("Num_Lock");
            QTRY_VERIFY(numLockOn());
        }
        start();

        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QVERIFY(windowProperty(w, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
        // A caption bar without buttons: the Motif hints on the mapped window
        // allow moving alone. openbox follows them only in part (it still
        // draws its buttons) but no longer offers maximising or resizing.
        const auto hints = QRegularExpression("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")
                               .match(windowProperty(w, "_MOTIF_WM_HINTS"));
        QVERIFY(hints.hasMatch());
        QVERIFY(hints.captured(1).toUInt(nullptr, 16) & 1);  // the functions are given
        QCOMPARE(hints.captured(2).toUInt(nullptr, 16), 4u); // move, nothing else
        const QString actions = windowProperty(w, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY2(actions.contains("_NET_WM_ACTION_MOVE"), qPrintable(actions));
        for (const char *action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE"})
            QVERIFY2(!actions.contains(QLatin1String(action)), qPrintable(actions));
        // The first showing puts the frame's corner, caption bar and all, at (3, 3).
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));

        // The keys go to the catalog grid: "c" finds Citramon there, and its
        // batches are read on the window's connection.
        const qint64 session = sessions().value(0);
        QCOMPARE(logged(session, "'70003'"), 0);
        key("c");
        QTRY_VERIFY_WITH_TIMEOUT(logged(session, "'70003'") > 0, 10000);
        QVERIFY(logged(session, "left join stock s on p.code=s.code") > 0);

        key("super+alt");
        QTRY_VERIFY(mainWindow().isEmpty());
        QVERIFY(m_prog->isRunning());

        // Shown again at the remembered place. The hot key sets left, then
        // top, to 1 before showing, and each of these moves is announced
        // with the place before it: the second one records (1, 3).
        const QString again = showByHotKey();
        QVERIFY2(!again.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(again).topLeft(), QPoint(1, 3));
        key("super+alt");
        QTRY_VERIFY(mainWindow().isEmpty());
    }

    void f11OpensTheInnWindowBesideTheShownMainWindow() {
        start();
        // While the main window is hidden F11 does nothing. The hot key
        // pressed after it is handled after it, so once the main window is
        // up F11 has been seen.
        key("F11");
        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QVERIFY(mnnWindow().isEmpty());

        for (int round = 0; round < 2; ++round) {
            key("F11");
            QString mnn;
            QTRY_VERIFY((mnn = mnnWindow()) != QString());
            const QRect main = frameOf(w);
            QTRY_COMPARE(frameOf(mnn).topLeft(), QPoint(main.right() + 2, main.top()));
            key("F11");
            QTRY_VERIFY(mnnWindow().isEmpty());
            QVERIFY(!mainWindow().isEmpty());
        }
    }

    void theScreenCornerShowsTheHiddenWindow() {
        start();
        const int width = m_screen.width();
        for (const QPoint &outside : {QPoint(width - 11, 10), QPoint(width - 10, 11)}) {
            pointerTo(outside.x(), outside.y());
            QTest::qWait(kPointerSettleMs);
            QVERIFY2(
                mainWindow().isEmpty(),
                qPrintable(QStringLiteral("shown at %1, %2").arg(outside.x()).arg(outside.y())));
        }
        pointerTo(width - 10, 10);
        QString w;
        QTRY_VERIFY((w = mainWindow()) != QString());
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));

        // The hot key puts it away with the pointer still in the corner,
        // which shows it again only once the pointer has left and come back.
        key("super+alt");
        QTRY_VERIFY(mainWindow().isEmpty());
        QTest::qWait(kPointerSettleMs);
        QVERIFY(mainWindow().isEmpty());
        pointerTo(width / 2, 300);
        pointerTo(width - 1, 0);
        QTRY_VERIFY(!mainWindow().isEmpty());
    }

    // openbox draws a close button and an iconify button whatever the hints
    // say, and closes on Alt+F4: a close request puts the window away as
    // Escape does, and an iconified window comes back on the first press.
    void theWindowManagersCloseHidesAndAMinimisedWindowComesBack() {
        start();
        QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));
        key("alt+F4");
        QTRY_VERIFY(mainWindow().isEmpty());
        QTRY_VERIFY(sessions().isEmpty());
        QTest::qWait(kPointerSettleMs);
        QVERIFY(m_prog->isRunning());

        // The close request cleared the tracking as Escape does: the window
        // comes back where it was.
        w = showByHotKey();
        QVERIFY2(!w.isEmpty(),
                 qPrintable("the hot key did not bring the window back after a close request: " +
                            m_prog->errorString()));
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));
        // The worker's link opens again, one session: the catalog and the
        // panes that follow it all ask there, and the window's own link,
        // closed by the request, stays closed.
        QTRY_COMPARE(sessions().size(), 1);

        x("xdotool", {"windowminimize", w});
        QTRY_VERIFY(mainWindow().isEmpty());
        key("super+alt");
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isEmpty(), 5000);
        QTRY_COMPARE(focusedWindow(), mainWindow());
        // And the next press puts it away as usual.
        key("super+alt");
        QTRY_VERIFY(mainWindow().isEmpty());
        QVERIFY(m_prog->isRunning());
    }

    // The showing's own box ("no pharmacy") is up before the window counts
    // as shown; pressing again meanwhile must not start a second showing.
    void aSecondCallWhileTheShowingsBoxIsOpenStacksNoSecondBox() {
        start(true, "0");
        key("super+alt");
        QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 10000);
        key("super+alt");
        pointerTo(m_screen.width() - 1, 0);
        QTest::qWait(kPointerSettleMs);
        pointerTo(m_screen.width() / 2, 300);
        key("super+alt");
        QTest::qWait(kPointerSettleMs);
        QCOMPARE(boxes().size(), 1);
        // OK on the box: the window is shown once, and the hot key puts it away.
        QTRY_COMPARE(focusedWindow(), boxes().value(0));
        key("Return");
        QTRY_VERIFY(boxes().isEmpty());
        QTRY_VERIFY(!mainWindow().isEmpty());
        key("super+alt");
        QTRY_VERIFY(mainWindow().isEmpty());
        QVERIFY(m_prog->isRunning());
    }

    // The pharmacist drags the window by its caption bar: after Escape the
    // hot key brings it back where it was dragged, not where it first stood.
    void aWindowDraggedByTheUserComesBackThere() {
        start();
        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));
        const QRect frame = frameOf(w);
        const QMargins extents = frameExtentsOf(w);
        QVERIFY(!extents.isNull());
        // Grab the caption bar left of the middle, away from the buttons.
        const QPoint grab(frame.left() + 120, frame.top() + extents.top() / 2);
        const QPoint by(150, 120);
        pointerTo(grab.x(), grab.y());
        x("xdotool", {"mousedown", "1"});
        for (int step = 1; step <= 5; ++step)
            pointerTo(grab.x() + by.x() * step / 5, grab.y() + by.y() * step / 5);
        x("xdotool", {"mouseup", "1"});
        const QPoint dragged = frame.topLeft() + by;
        QTRY_COMPARE(frameOf(w).topLeft(), dragged);
        pointerTo(m_screen.width() / 2, m_screen.height() - 50);
        QTest::qWait(kPointerSettleMs);

        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
        const QString again = showByHotKey();
        QVERIFY2(!again.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(again).topLeft(), dragged);
    }

    // An update server that takes the connection and never answers holds up
    // neither the windows nor the hot keys: the hot key shows the window,
    // and Escape hides it, while the program still waits for the answer.
    void theHotKeyWorksWhileTheUpdateServerSaysNothing() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        bool given_up = false;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = silent.nextPendingConnection()) {
                held << s;
                connect(s, &QTcpSocket::disconnected, this, [&] { given_up = true; });
            }
        });
        start(true, "1", [&](tovirel::IniFile &ini) {
            ini.writeString("Update", "server",
                            QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
        });
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000); // the question has been asked
        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QVERIFY2(!given_up, "the window came only once the update check had given up");
        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
        QVERIFY(!given_up);
        QVERIFY(m_prog->isRunning());
    }

    // "Выход" while the loader's statement waits for a server that does not
    // answer (here: a table lock held elsewhere, which never times out): the
    // program ends at once and lets go of its single-instance lock.
    void exitEndsPromptlyWhileTheLoaderWaitsForTheServer() {
        QSqlDatabase locker =
            m_central.db.connect(m_central.db.server().user, m_central.db.server().password);
        QVERIFY2(locker.isValid(), qPrintable(m_central.db.errorString()));
        QSqlQuery lock(locker);
        QVERIFY2(lock.exec("LOCK TABLES ChequeList WRITE"), qPrintable(lock.lastError().text()));
        auto unlock = qScopeGuard([&] { QSqlQuery(locker).exec("UNLOCK TABLES"); });

        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        const QDateTime now = QDateTime::currentDateTime().addSecs(-60);
        const QString stamp = now.toString("dd.MM.yyyy hh:mm:ss");
        QFile log(QDir(logs.path()).filePath(now.toString("yyyyMMdd") + ".log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QStringLiteral("1;%1;11;1;501;0;'70001';Aspirin;55;1;0\r\n"
                                 "2;%1;55;1;501;0;;;0;0;55\r\n")
                      .arg(stamp)
                      .toLatin1());
        log.close();
        start(true, "1", [&](tovirel::IniFile &ini) {
            ini.writeString("Apteka", "kassa_num", "1");
            ini.writeString("DataBase", "LogTransaction", logs.path());
            ini.writeString("DataBase", "loadTransactionInterval", "1000");
        });
        // The loader's session waits on the lock.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_central.db
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                           "WHERE USER = %1 AND STATE LIKE '%%lock%%'")
                                .arg(sqlString(m_central.user)))
                    .toInt() == 1,
            20000);

        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        // "Файл", then its first item, "Выход".
        const QRect client = clientOf(w);
        pointerTo(client.x() + 15, client.y() + 10);
        x("xdotool", {"click", "1"});
        QTest::qWait(300);
        key("Down");
        QElapsedTimer exit;
        key("Return");
        exit.start();
        QVERIFY2(m_prog->waitForExit(5000), m_prog->why());
        QVERIFY2(exit.elapsed() < 5000, qPrintable(QString::number(exit.elapsed())));
        QVERIFY(!QFile::exists(m_prog->lockFile()));
    }

    // Pictures for a person to look at: a dark look with the coloured rows of
    // both lists, the scroll bar with its arrows.
    void darkLooksWithColouredRowsScreenshots_data() {
        QTest::addColumn<int>("style"); // the look's place in the settings dialog's list
        QTest::addColumn<QString>("file");
        QTest::newRow("Onyx Blue") << 7 << "onyx-blue-rows.png";
        QTest::newRow("Auric") << 2 << "auric-rows.png";
    }
    void darkLooksWithColouredRowsScreenshots() {
        QFETCH(int, style);
        QFETCH(QString, file);
        start(true, "1",
              [&](tovirel::IniFile &ini) { ini.writeInteger("Visual", "style", style); });
        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        const qint64 session = sessions().value(0);
        // Dimedrol (a promotion), then one row down: Dimedrol's green shows
        // beside the selection, and Euphyllin's marketing batch, blue and bold.
        key("d");
        QTRY_VERIFY_WITH_TIMEOUT(logged(session, "'70004'") > 0, 10000);
        key("Down");
        QTRY_VERIFY_WITH_TIMEOUT(logged(session, "'70005'") > 0, 10000);
        QTest::qWait(800);
        QVERIFY(screenshot(w, file));
        QVERIFY(QFile::exists(screenshotPath(file)));
    }

    void withoutTheMouseHookOnlyTheHotKeyShowsTheWindow() {
        start(false);
        pointerTo(m_screen.width() - 10, 10);
        QTest::qWait(kPointerSettleMs);
        QVERIFY(mainWindow().isEmpty());
        QVERIFY2(!showByHotKey().isEmpty(), m_prog->why());
    }

    // Escape closes the link; the next showing opens it again and asks the
    // server only whether the products changed: the catalog kept its rows.
    // A product renamed meanwhile is loaded by the showing after it.
    void escapeHidesAndDisconnectsTheNextShowingReconnectsAndReloadsOnlyAChange() {
        start();
        const QString w = showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(w).topLeft(), QPoint(3, 3));
        // One session per link, no more: the worker's, on which the
        // settings dialog's list, the showing and the panes all ask (the
        // window's own link is not opened).
        QList<qint64> before;
        QTRY_COMPARE((before = sessions()).size(), 1);

        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
        QTRY_VERIFY(sessions().isEmpty());

        // Escape stopped the tracking of moves, so the hot key's own moves
        // are not remembered and the window comes back where it was.
        const QString again = showByHotKey();
        QVERIFY2(!again.isEmpty(), m_prog->why());
        QTRY_COMPARE(frameOf(again).topLeft(), QPoint(3, 3));
        QList<qint64> after;
        // A new session for the worker's link, which the showing and the
        // panes use; the window's stays closed, and none of the closed
        // ones was left.
        QTRY_COMPARE((after = sessions()).size(), 1);
        QVERIFY(after.first() > before.last());
        QTRY_VERIFY(ran(after.first(), "information_schema.TABLES") == 1);
        QCOMPARE(ran(after.first(), "FROM `products` order by name"), 0);
        // The catalog is there still: the keys find in it.
        key("b");
        QTRY_VERIFY_WITH_TIMEOUT(logged(after.first(), "'70002'") > 0, 10000);

        QVERIFY(m_central.db.exec("update products set name = concat(name, ' новое') where code = '70002'"));
        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
        QTRY_VERIFY(sessions().isEmpty());
        QVERIFY2(!showByHotKey().isEmpty(), m_prog->why());
        QList<qint64> third;
        // The worker's link alone, as at the showing before.
        QTRY_COMPARE((third = sessions()).size(), 1);
        QTRY_VERIFY(ran(third.first(), "FROM `products` order by name") == 1);
    }
};

QTEST_GUILESS_MAIN(TestE2eHotKeys)
#include "test_e2e_hotkeys.moc"
