// Qt's own dialogs in the real program speak Russian: the settings dialog's
// folder picker, opened as a pharmacist would (hot key, menu, "..."), on the
// test display with openbox, photographed into <build>/screenshots.
#include "E2eProgram.h"

using namespace tovirel::e2e;

class TestRussianDialogs : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;

private slots:
    void initTestCase() { QVERIFY2(m_desktop.start(), m_desktop.why()); }

    void folderPickerOfTheSettingsDialog() {
        E2eProgram prog;
        prog.writeConfig({{"Conf", "mouseHook", "0"}});
        QVERIFY2(prog.start(), prog.why());
        // Without a database every step that connects says so in a box:
        // close them as the pharmacist would.
        QVERIFY2(prog.waitForLock(), prog.why());
        QTest::qWait(1500);
        prog.dismissBoxes();

        QString main;
        key("super+alt");
        QTRY_VERIFY_WITH_TIMEOUT((prog.dismissBoxes(), !(main = prog.mainWindow()).isEmpty()),
                                 20000);
        QTest::qWait(500);
        // "Параметры" / "Настройки": one right of the menu bar's first title.
        E2eProgram::openMenu(main, 1);
        keys({"Down", "Return"});
        QString settings;
        QTRY_VERIFY_WITH_TIMEOUT(
            (prog.dismissBoxes(), !(settings = prog.window(titles::kSettings)).isEmpty()), 15000);
        QTest::qWait(300);
        prog.dismissBoxes();
        // From the first edit to the "..." beside "Путь к транз.".
        activate(settings);
        QTest::qWait(200);
        for (int i = 0; i < 6; ++i)
            key("Tab");
        key("space");
        QVERIFY2(!prog.waitForWindow("^Выберите каталог$", 15000).isEmpty(), prog.why());
        QTest::qWait(700); // let it list the folder and paint
        QVERIFY(screenshot("root", "folder-picker.png"));
        QVERIFY(prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestRussianDialogs)
#include "test_e2e_russian_dialogs.moc"
