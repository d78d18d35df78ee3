// Qt's own dialogs in the real program speak Russian: the settings dialog's
// folder picker, opened as a pharmacist would (hot key, menu, "..."), on the
// test display with openbox, photographed into <build>/screenshots.
#include "E2e.h"

#include "settings/IniFile.h"

#include <QTemporaryDir>

using namespace tovirel::e2e;

namespace {

QString run(const QString &program, const QStringList &args) {
    return runOnDisplay(program, args);
}

QStringList visibleWindows(const QString &option, const QString &pattern) {
    return run("xdotool", {"search", "--onlyvisible", option, pattern})
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestRussianDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<QProcess> m_wm;

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }
    void cleanupTestCase() { stopHelper(m_wm.get()); }

    void folderPickerOfTheSettingsDialog() {
        QTemporaryDir dir;
        QVERIFY(installProgram(dir.path()));
        tovirel::IniFile(QDir(dir.path()).filePath("Config.ini"))
            .writeString("Conf", "mouseHook", "0");
        auto p = startProgram(dir.path());
        QVERIFY(p->waitForStarted(10000));
        const QString pid = QString::number(p->processId());
        // Without a database every step that connects says so in a box:
        // close them as the pharmacist would.
        auto dismissBoxes = [&] {
            for (const QString &w : visibleWindows("--pid", pid)) {
                const QString name = run("xdotool", {"getwindowname", w}).trimmed();
                if (name == QLatin1String("Tovirel"))
                    run("xdotool", {"windowactivate", "--sync", w, "key", "Return"});
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(lockOwner(dir.path()) == p->processId(), 15000);
        QTest::qWait(1500);
        dismissBoxes();

        QStringList mains;
        run("xdotool", {"key", "super+alt"});
        QTRY_VERIFY_WITH_TIMEOUT(
            (dismissBoxes(), !(mains = visibleWindows("--name", "^Tovirel +v\\.1\\.50")).isEmpty()),
            20000);
        QTest::qWait(500);
        // "Параметры" / "Настройки": the menu bar's first title (in the
        // window's own coordinates: the frame is openbox's), then one to the right.
        run("xdotool", {"windowactivate", "--sync", mains.first()});
        run("xdotool", {"mousemove", "--window", mains.first(), "20", "10", "click", "1"});
        QTest::qWait(300);
        run("xdotool", {"key", "Right", "Down", "Return"});
        QStringList settings;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dismissBoxes(), !(settings = visibleWindows("--name", "^Настройки$")).isEmpty()),
            15000);
        QTest::qWait(300);
        dismissBoxes();
        // From the first edit to the "..." beside "Путь к транз.".
        run("xdotool", {"windowactivate", "--sync", settings.first()});
        QTest::qWait(200);
        for (int i = 0; i < 6; ++i)
            run("xdotool", {"key", "Tab"});
        run("xdotool", {"key", "space"});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows("--name", "^Выберите каталог$").isEmpty(), 15000);
        QTest::qWait(700); // let it list the folder and paint
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        int code = -1;
        runOnDisplay(
            "import",
            {"-window", "root", QDir(QStringLiteral(SCREENSHOT_DIR)).filePath("folder-picker.png")},
            &code);
        QCOMPARE(code, 0);
        QCOMPARE(p->state(), QProcess::Running);
        killProgram(p.get());
    }
};

QTEST_GUILESS_MAIN(TestRussianDialogs)
#include "test_e2e_russian_dialogs.moc"
