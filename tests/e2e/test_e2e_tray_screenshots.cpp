// The main window and the notification-area menu on a real desktop: openbox
// as the window manager and trayer as the notification area, on the test
// display. The icon's menu is opened with a right click, "Показать" shows the
// main window at its first place; both are photographed into
// <build>/screenshots for a person to look at.
#include "E2e.h"

#include "settings/IniFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tovirel::e2e;

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
    return runOnDisplay(program, args, exitCode);
}

QStringList visibleWindows(const QString &option, const QString &pattern) {
    return run("xdotool", {"search", "--onlyvisible", option, pattern})
        .split('\n', Qt::SkipEmptyParts);
}

// "Position: 3,3 (screen: 0)" and "Geometry: 407x722" of xdotool.
QRect geometryOf(const QString &window) {
    const QString text = run("xdotool", {"getwindowgeometry", window});
    const auto pos = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(text);
    const auto size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(text);
    if (!pos.hasMatch() || !size.hasMatch())
        return QRect();
    return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

bool screenshot(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    int code = -1;
    run("import", {"-window", "root", QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)}, &code);
    return code == 0;
}

} // namespace

class TestTrayScreenshots : public QObject {
    Q_OBJECT

    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_tray;

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
        // trayer maps its panel within a second; now and then a panel mapped
        // while openbox is still settling is never managed (trayer runs on,
        // the panel stays unmapped), and a second trayer shows.
        for (int attempt = 0; attempt < 2; ++attempt) {
            stopHelper(m_tray.get());
            m_tray = startHelper("trayer", {"--edge",       "top",      "--align",       "right",
                                            "--widthtype",  "pixel",    "--width",       "120",
                                            "--heighttype", "pixel",    "--height",      "32",
                                            "--tint",       "0xd8d8d8", "--transparent", "true",
                                            "--alpha",      "0",        "--SetDockType", "true"});
            QVERIFY2(m_tray->waitForStarted(10000), "trayer is missing");
            if (QTest::qWaitFor([] { return !visibleWindows("--class", "trayer").isEmpty(); },
                                attempt == 0 ? 5000 : 15000))
                break;
            qWarning("trayer panel not shown (trayer %s, exit code %d; its windows: %s)",
                     m_tray->state() == QProcess::NotRunning ? "ended" : "running",
                     m_tray->exitCode(),
                     qPrintable(run("xdotool", {"search", "--class", "trayer"}).simplified()));
        }
        QVERIFY(!visibleWindows("--class", "trayer").isEmpty());
    }

    void cleanupTestCase() {
        stopHelper(m_tray.get());
        stopHelper(m_wm.get());
    }

    void trayMenuShowsTheMainWindow() {
        QTemporaryDir dir;
        QVERIFY(installProgram(dir.path()));
        tovirel::IniFile(QDir(dir.path()).filePath("Config.ini"))
            .writeString("Apteka", "number", "5");
        auto p = startProgram(dir.path());
        QVERIFY(p->waitForStarted(10000));
        const QString pid = QString::number(p->processId());

        // The icon is embedded into trayer: the program's small window at the
        // top (a start-up message box may be open beside it).
        QRect icon;
        auto findIcon = [&] {
            for (const QString &w : visibleWindows("--pid", pid)) {
                const QRect g = geometryOf(w);
                if (g.isValid() && g.top() < 40 && g.height() <= 64 && g.width() <= 64)
                    icon = g;
            }
            return icon.isValid();
        };
        QTRY_VERIFY_WITH_TIMEOUT(findIcon(), 15000);
        // Without a database the start-up reports that the server is
        // unreachable, in a modal box that would block the icon's menu: the
        // picture is of the window itself, so close the box as a user would.
        auto dismissBoxes = [&] {
            for (const QString &w : visibleWindows("--pid", pid)) {
                const QString name = run("xdotool", {"getwindowname", w}).trimmed();
                if (geometryOf(w) != icon && !name.startsWith("Tovirel "))
                    run("xdotool", {"windowactivate", "--sync", w, "key", "Return"});
            }
        };
        QTest::qWait(1500);
        dismissBoxes();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows("--pid", pid).size() == 1, 10000);
        const qsizetype before = visibleWindows("--pid", pid).size();

        run("xdotool", {"mousemove", QString::number(icon.center().x()),
                        QString::number(icon.center().y()), "click", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows("--pid", pid).size() == before + 1, 10000);
        QTest::qWait(300); // let the menu paint
        QVERIFY(screenshot("tray-menu.png"));

        // "Показать" is the first item.
        run("xdotool", {"key", "Down", "Return"});
        QStringList mains;
        // Showing connects to the catalog's server; its report comes first.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dismissBoxes(), !(mains = visibleWindows("--name", "^Tovirel +v\\.1\\.50")).isEmpty()),
            20000);
        QTest::qWait(500);
        const QRect main = geometryOf(mains.first());
        QCOMPARE(main.width(), 407);
        QVERIFY2(main.height() > 701, "the client area lacks the menu bar or the panes");
        QVERIFY(screenshot("main-window.png"));
        QCOMPARE(p->state(), QProcess::Running);
        killProgram(p.get());
    }
};

QTEST_GUILESS_MAIN(TestTrayScreenshots)
#include "test_e2e_tray_screenshots.moc"
