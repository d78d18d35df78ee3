// The main window and the notification-area menu on a real desktop: openbox
// as the window manager and trayer as the notification area, on the test
// display. The icon's menu is opened with a right click, "Показать" shows the
// main window at its first place; both are photographed into
// <build>/screenshots for a person to look at.
#include "E2eProgram.h"

using namespace tovirel::e2e;

class TestTrayScreenshots : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_desktop.startTray({"--tint", "0xd8d8d8", "--transparent", "true", "--alpha",
                                      "0"}),
                 m_desktop.why());
    }

    void trayMenuShowsTheMainWindow() {
        E2eProgram prog;
        prog.writeConfig({{"Apteka", "number", "5"}});
        QVERIFY2(prog.start(), prog.why());
        const QString pid = QString::number(prog.pid());

        // The icon is embedded into trayer: the program's small window at the
        // top (a start-up message box may be open beside it).
        const QRect icon = prog.waitForTrayIcon(15000);
        QVERIFY2(icon.isValid(), prog.why());
        // Without a database the start-up reports that the server is
        // unreachable, in a modal box that would block the icon's menu: the
        // picture is of the window itself, so close the box as a user would.
        QTest::qWait(1500);
        prog.dismissBoxes();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows("--pid", pid).size() == 1, 10000);
        const qsizetype before = visibleWindows("--pid", pid).size();

        click(icon.center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows("--pid", pid).size() == before + 1, 10000);
        QTest::qWait(300); // let the menu paint
        QVERIFY(screenshot("root", "tray-menu.png"));

        // "Показать" is the first item.
        keys({"Down", "Return"});
        QString main;
        // Showing connects to the catalog's server; its report comes first.
        QTRY_VERIFY_WITH_TIMEOUT((prog.dismissBoxes(), !(main = prog.mainWindow()).isEmpty()),
                                 20000);
        QTest::qWait(500);
        const QRect geometry = geometryOf(main);
        QCOMPARE(geometry.width(), 407);
        QVERIFY2(geometry.height() > 701, "the client area lacks the menu bar or the panes");
        QVERIFY(screenshot("root", "main-window.png"));
        QVERIFY(prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestTrayScreenshots)
#include "test_e2e_tray_screenshots.moc"
