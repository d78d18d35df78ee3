// The program's start-up, showing, menus and shutdown, offscreen with the
// fake platform; the message boxes are captured instead of shown.
#include "Controls.h"
#include "QueuedSpy.h"
#include "TestProgram.h"
#include "database/CentralConnection.h"
#include "program/Program.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Scrambler.h"
#include "ui/Application.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "workers/loader/ThreadLoadTransactions.h"
#include "workers/watcher/ThreadQuery.h"

#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <optional>
#include <stdexcept>

using namespace tovirel;
using tovirel::test::control;
using tovirel::test::TestProgram;

namespace {

QStringList actionTexts(const QList<QAction *> &actions) {
    QStringList texts;
    for (const QAction *a : actions)
        texts << a->text();
    return texts;
}

QList<QWidget *> visibleTopLevels() {
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown << w;
    }
    return shown;
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

    // A fresh folder and platform for each test; the programs are the tests' own.
    std::optional<TestProgram> prog;

    QString dir() const { return prog->dir(); }
    QString ini() const { return prog->configFile(); }

    std::unique_ptr<Program> start(const QString &appDir = QString()) {
        return createProgram(prog->platform(), appDir.isEmpty() ? dir() : appDir);
    }
    // What the windows' creation said, said in full: the settings dialog's
    // list comes from the central worker, and its box with the answer.
    void creationSaid(Program &p) { QVERIFY(TestProgram::centralWorkerCaughtUp(*p.workstation)); }

private slots:
    void init() {
        prog.emplace();
        QVERIFY(prog->isValid());
    }
    void cleanup() { prog.reset(); }

    void firstStartWritesConfigAndSetsEverythingUp() {
        auto p = start();
        TMainForm *f = p->mainForm.get();
        QVERIFY(!Application::instance()->terminated());
        QCOMPARE(f->windowTitle(), "Tovirel    v.1.50");
        QVERIFY(prog->platform().instanceClaimed);
        QCOMPARE(f->position().x, -1);
        QVERIFY(!f->movesTracked());
        QVERIFY(f->workstation().firstRead());

        // The first-run keys, read back by the same sequence.
        const IniFile file(ini());
        QVERIFY(file.exists());
        QCOMPARE(file.readString("DataBase", "db", {}), "tovirel");
        QCOMPARE(file.readString("Apteka", "number", {}), "0");
        QCOMPARE(f->workstation().session().AptNumber(), "0");
        QCOMPARE(f->workstation().session().srok(), 180);

        QVERIFY(prog->platform().pointerWatchRunning()); // Conf/mouseHook defaults to on

        // Set up with the unscrambled default password, not opened.
        const QSqlDatabase db = f->workstation().central()->database();
        QCOMPARE(db.hostName(), keys::defaultServerA());
        QCOMPARE(db.databaseName(), "tovirel");
        QCOMPARE(db.userName(), "analog");
        QCOMPARE(db.password(), keys::defaultPassword());
        QVERIFY(!f->workstation().central()->isOpen());

        // Created and started; with no till configured its body has nothing to do.
        QVERIFY(f->workstation().loader());
        QVERIFY(f->workstation().loader()->isRunning() || f->workstation().loader()->isFinished());
        QCOMPARE(f->workstation().loader()->aptNumber(), "0");
        QVERIFY(f->workstation().loaderTimer()->isActive());
        QCOMPARE(f->workstation().loaderTimer()->interval(), 600000);

        // The windows of every showing exist; those a day may never open are
        // built when first asked for. None is shown, nothing was said.
        QVERIFY(p->configForm && p->infoForm && p->infoSplash && p->anotherApt);
        QVERIFY(!p->salesForm && !p->averageChequeForm && !p->priceForm && !p->mnnForm &&
                !p->quickHelpForm);
        QCOMPARE(p->workstation->mainWindow(), f);
        QVERIFY(visibleTopLevels().isEmpty());
        // The main window's creation says nothing (the settings dialog's, which
        // opens the connection, may report that the server is unreachable).
        for (const auto &box : prog->boxes.boxes)
            QVERIFY2(box.text.startsWith("Ошибка подключения к серверу"), qPrintable(box.text));
        QCOMPARE(p->configForm->windowTitle(), "Настройки");
        QCOMPARE(p->mnn().windowTitle(), "МНН");
        // Wider than the basic 593 by the chart beside the table.
        QCOMPARE(p->averageCheque().size(), QSize(953, 369));
        QVERIFY(visibleTopLevels().isEmpty());
    }

    void existingConfigIsRead() {
        prog->writeConfig({{"DataBase", "server", "127.0.0.9"},
                           {"DataBase", "db", "chain"},
                           {"DataBase", "dbuser", "counter"},
                           {"DataBase", "dbpass", ScramblePassword("s3cret", scramblerKey())},
                           {"DataBase", "loadTransactionInterval", "45000"},
                           {"Apteka", "number", "17"},
                           {"Apteka", "srok", "90"},
                           {"Conf", "mouseHook", "0"}});

        auto p = start();
        TMainForm *f = p->mainForm.get();
        QCOMPARE(f->workstation().session().AptNumber(), "17");
        QCOMPARE(f->workstation().session().srok(), 90);
        QVERIFY(!prog->platform().pointerWatchRunning());
        const QSqlDatabase db = f->workstation().central()->database();
        QCOMPARE(db.hostName(), "127.0.0.9");
        QCOMPARE(db.databaseName(), "chain");
        QCOMPARE(db.userName(), "counter");
        QCOMPARE(db.password(), "s3cret");
        QCOMPARE(f->workstation().loader()->aptNumber(), "17");
        QCOMPARE(f->workstation().loaderTimer()->interval(), 45000);
        // An existing file is not rewritten with the first-run keys.
        QVERIFY(!IniFile(ini()).valueExists("DataBase", "dbo"));
    }

    void secondCopyEndsAtOnce() {
        prog->platform().otherInstanceRunning = true;
        auto p = start();
        QVERIFY(Application::instance()->terminated());
        // Nothing further ran: no file, no hook, no loader, no window.
        QVERIFY(!QFile::exists(ini()));
        QVERIFY(prog->platform().registeredNames.isEmpty());
        QVERIFY(!prog->platform().pointerWatchRunning());
        QVERIFY(!p->workstation->loader());
        QVERIFY(!p->mainForm);
        QVERIFY(!p->configForm);
        QVERIFY(!p->mnnForm);
        QVERIFY(visibleTopLevels().isEmpty());
        QVERIFY(prog->boxes.boxes.isEmpty());
    }

    void unwritableConfigIsReportedAndStartUpGoesOnWithDefaults() {
        // A folder that does not exist cannot take Config.ini, not even as root.
        const QString missing = QDir(dir()).filePath("no/such/folder");
        auto p = start(missing);
        TMainForm *f = p->mainForm.get();
        // The main window's creation comes first; its report is the first box.
        QVERIFY(!prog->boxes.boxes.isEmpty());
        QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(prog->boxes.boxes[0].text.startsWith("Unable to write to "),
                 qPrintable(prog->boxes.boxes[0].text));
        QVERIFY(prog->boxes.boxes[0].text.contains("Config.ini"));
        QVERIFY(!QFile::exists(QDir(missing).filePath("Config.ini")));
        // The rest of start-up ran on the first-run values.
        QVERIFY(prog->platform().pointerWatchRunning());
        const QSqlDatabase db = f->workstation().central()->database();
        QCOMPARE(db.hostName(), keys::defaultServerA());
        QCOMPARE(db.databaseName(), "tovirel");
        QCOMPARE(db.userName(), "analog");
        QCOMPARE(db.password(), keys::defaultPassword());
        QCOMPARE(f->workstation().session().AptNumber(), "0");
        QCOMPARE(f->workstation().session().srok(), 180);
        QVERIFY(f->workstation().loader());
        QVERIFY(f->workstation().loader()->isRunning() || f->workstation().loader()->isFinished());
        QCOMPARE(f->workstation().loaderTimer()->interval(), 600000);
        f->workstation().wakeLoader();
        // The other windows followed; the program keeps running.
        QVERIFY(!Application::instance()->terminated());
        QVERIFY(p->configForm && p->infoForm);
        f->show();
        QVERIFY(f->isVisible());
    }

    void showingPlacesTheWindowAndWarnsWithoutPharmacy() {
        auto p = start();
        creationSaid(*p);
        prog->boxes.boxes.clear(); // what the other windows' creation said
        TMainForm *f = p->mainForm.get();
        f->show();
        QCOMPARE(f->pos(), QPoint(3, 3));
        QCOMPARE(f->position().x, 3);
        QCOMPARE(f->position().y, 3);
        QVERIFY(f->movesTracked());
        QCOMPARE(f->focusWidget(), control<grid::DBGrid>(f, "MainGrid"));

        // A later showing goes to the remembered place, not to (3, 3).
        f->windowHandle()->setFramePosition(QPoint(120, 240)); // the user's drag
        QTRY_COMPARE(QPoint(f->position().x, f->position().y), QPoint(120, 240));
        f->hide();
        f->move(1, 1);
        f->show();
        QCOMPARE(f->pos(), QPoint(120, 240));
        QCOMPARE(f->position().x, 120);
        QVERIFY(f->movesTracked());

        // "0" is no pharmacy: said at every showing, with no icon.
        QCOMPARE(prog->boxes.boxes.size(), 2);
        for (const auto &box : prog->boxes.boxes) {
            QCOMPARE(box.icon, MessageBoxes::Icon::None);
            QCOMPARE(box.text, "Не настроен номер аптеки");
        }
    }

    void showingWithPharmacyDoesNotWarn() {
        IniFile(ini()).writeString("Apteka", "number", "5");
        auto p = start();
        p->mainForm->show();
        // (The catalog's own connection errors may be reported; not this one.)
        for (const auto &box : prog->boxes.boxes)
            QVERIFY(box.text != "Не настроен номер аптеки");
        QCOMPARE(p->mainForm->pos(), QPoint(3, 3));
    }

    void appearance() {
        auto p = start();
        TMainForm *f = p->mainForm.get();
        QCOMPARE(f->centralWidget()->size(), QSize(407, 701));
        QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(f->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(f->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(!(f->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(f->minimumSize(), f->maximumSize());           // the user cannot resize it
        QVERIFY(prog->platform().withoutCaptionButtons.contains(f)); // asked of the system too
        QCOMPARE(f->font().pixelSize(), 11);
        const QList<QPair<QGroupBox *, QPair<QString, int>>> boxes = {
            {control<QGroupBox>(f, "CatalogBox"), {"Каталог номенклатуры", 180}},
            {control<QGroupBox>(f, "NomenklaturaBox"),
             {"Номенклатура соответсвующая каталогу", 90}},
            {control<QGroupBox>(f, "PrepInfoBox"), {"Информация по позиции", 110}},
            {control<QGroupBox>(f, "AnalogBox"), {"Аналоги", 321}}};
        int top = 0;
        for (const auto &[box, want] : boxes) {
            QCOMPARE(box->title(), want.first);
            QCOMPARE(box->height(), want.second);
            QCOMPARE(box->width(), 407);
            QCOMPARE(box->y(), top);
            top += want.second;
        }
    }

    void menus() {
        auto p = start();
        TMainForm *f = p->mainForm.get();
        const QList<QAction *> bar = f->menuBar()->actions();
        QCOMPARE(actionTexts(bar), QStringList({"Файл", "Параметры", "Отчеты"}));
        QCOMPARE(actionTexts(bar[0]->menu()->actions()), QStringList({"Выход"}));
        QCOMPARE(actionTexts(bar[1]->menu()->actions()), QStringList({"Настройки"}));
        QCOMPARE(actionTexts(bar[2]->menu()->actions()), QStringList({"Продажи", "Средний чек"}));
        QCOMPARE(control<QSystemTrayIcon>(f, "TrayIcon1")->contextMenu(),
                 control<QMenu>(f, "PopupMenu1"));
        QCOMPARE(actionTexts(control<QMenu>(f, "PopupMenu1")->actions()),
                 QStringList({"Показать", "Выход"}));
        QVERIFY(control<QSystemTrayIcon>(f, "TrayIcon1")->isVisible());
        // Showing the icon keeps the program's icon for every window: the
        // application's, the main window's, and that of a window made later.
        const QImage program = programIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(QApplication::windowIcon().pixmap(QSize(32, 32)).toImage(), program);
        QCOMPARE(f->windowIcon().pixmap(QSize(32, 32)).toImage(), program);
        QCOMPARE(p->configForm->windowIcon().pixmap(QSize(32, 32)).toImage(), program);
    }

    void windowsBuiltOnTheirFirstRequestTakeIt() {
        // The INN search, the quick help and the offers are built by the key
        // or signal that first asks for them, which they then answer as
        // they answer every later one: once (a second F11 or F1 puts the
        // window away again).
        auto p = start();
        TMainForm *f = p->mainForm.get();
        f->show();
        QVERIFY(!p->mnnForm && !p->quickHelpForm && !p->priceForm);
        QVERIFY(prog->platform().pressHotKey(f->workstation().innHotKey()));
        QVERIFY(p->mnnForm);
        QVERIFY(p->mnnForm->isVisible());
        QVERIFY(prog->platform().pressHotKey(f->workstation().innHotKey()));
        QVERIFY(!p->mnnForm->isVisible());
        p->workstation->askForQuickHelp();
        QVERIFY(p->quickHelpForm);
        QVERIFY(p->quickHelpForm->isVisible());
        p->workstation->askForQuickHelp();
        QVERIFY(!p->quickHelpForm->isVisible());
        p->workstation->askForOffers(QStringLiteral("000123"));
        QVERIFY(p->priceForm);
        QVERIFY(p->priceForm->isVisible());
        QCOMPARE(p->priceForm->productCode(), QStringLiteral("000123"));
    }

    void menuCommands() {
        auto p = start();
        TMainForm *f = p->mainForm.get();

        control<QAction>(f, "N3")->trigger();
        QVERIFY(p->configForm->isVisible());
        QVERIFY(!p->configForm->isModal());
        control<QAction>(f, "N8")->trigger();
        QVERIFY(p->salesForm->isVisible());
        QVERIFY(!p->salesForm->isModal());

        // "Средний чек" is modal: the trigger returns only when it is closed.
        QWidget *modal = nullptr;
        QTimer::singleShot(0, this, [&] {
            modal = QApplication::activeModalWidget();
            p->averageChequeForm->close();
        });
        control<QAction>(f, "N9")->trigger();
        QCOMPARE(modal, p->averageChequeForm.get());
        QVERIFY(!p->averageChequeForm->isVisible());
        // Both reports come up on top.
        QVERIFY(prog->platform().raised.contains(p->salesForm.get()));
        QVERIFY(prog->platform().raised.contains(p->averageChequeForm.get()));

        // "Показать": shown by its own rules (first showing at 3, 3) and raised.
        prog->platform().raised.clear();
        control<QAction>(f, "N5")->trigger();
        QVERIFY(f->isVisible());
        QCOMPARE(f->pos(), QPoint(3, 3));
        QCOMPARE(prog->platform().raised.size(), 1);
        QCOMPARE(prog->platform().raised[0].data(), f);
        QVERIFY(!Application::instance()->terminated());
    }

    void exitCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Файл / Выход") << "N4";
        QTest::newRow("icon menu / Выход") << "N6";
    }
    void exitCommands() {
        QFETCH(QString, action);
        auto p = start();
        QAction *a = control<QAction>(p->mainForm.get(), qPrintable(action));
        QVERIFY(!Application::instance()->terminated());
        a->trigger();
        QVERIFY(Application::instance()->terminated());
    }

    void loaderIsWokenAndItsErrorsShown() {
        // A till with an empty log folder: every cycle finds nothing to upload.
        QTemporaryDir logs;
        prog->writeConfig({{"Apteka", "number", "3"},
                           {"Apteka", "kassa_num", "1"},
                           {"DataBase", "LogTransaction", logs.path()}});
        auto p = start();
        TMainForm *f = p->mainForm.get();
        QVERIFY(f->workstation().loader()->isRunning());
        creationSaid(*p);
        prog->boxes.boxes.clear(); // what the other windows' creation said
        tovirel::test::QueuedSpy cycles(f->workstation().loader(),
                                        &TThreadLoadTransactions::cycleFinished);
        // It waits for its first wake-up; a wake-up before it waits is not kept.
        QTRY_VERIFY_WITH_TIMEOUT((f->workstation().wakeLoader(), cycles.count() > 0), 20000);

        prog->boxes.boxes.clear();
        emit f->workstation().loader()->errorMessage("Ошибка выполнения запроса\n\rboom");
        QTRY_COMPARE(prog->boxes.boxes.size(), 1);
        QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(prog->boxes.boxes[0].text, "Ошибка выполнения запроса\n\rboom");
    }

    // Window managers that ignore the missing buttons draw a close button:
    // it puts the window away as Escape does, and the program runs on.
    void aCloseRequestHidesAsEscapeDoesAndTheProgramRunsOn() {
        auto p = start();
        TMainForm *f = p->mainForm.get();
        QPointer<TThreadLoadTransactions> loader = f->workstation().loader();
        QVERIFY(loader);
        f->show();
        QVERIFY(f->movesTracked());
        QVERIFY(!f->close());
        QVERIFY(!f->isVisible());
        QVERIFY(!f->movesTracked());
        QVERIFY(!f->workstation().central()->isOpen());
        QVERIFY(prog->platform().pointerWatchRunning());
        QVERIFY(loader && f->workstation().loader() == loader); // not stopped, not freed
        QVERIFY(!Application::instance()->terminated());
        f->show();
        QVERIFY(f->isVisible());
    }

    void destroyingReleasesHotKeysAndTheInstance() {
        auto p = start();
        // The settings dialog's creation registers both; where it has not,
        // do what it does.
        if (prog->platform().hotKeys.isEmpty())
            p->workstation->registerHotKeys();
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        QCOMPARE(prog->platform().hotKeys[0].window, p->mainForm.get());

        p.reset();
        QVERIFY(prog->platform().hotKeys.isEmpty());
        QCOMPARE(prog->platform().unregisteredNames,
                 QStringList({"OpenMainHotKey", "OpenMNNHotKey"}));
        QVERIFY(!prog->platform().instanceClaimed);
    }

    // The start-up sequence runs on the workstation alone, before any
    // window exists.
    void theStartUpNeedsNoWindow() {
        IniFile(ini()).writeString("Apteka", "number", "8");
        {
            Workstation ws(prog->platform(), dir());
            QVERIFY(ws.start());
            QVERIFY(QApplication::topLevelWidgets().isEmpty());
            QVERIFY(prog->platform().instanceClaimed);
            QVERIFY(prog->platform().pointerWatchRunning());
            QCOMPARE(ws.session().AptNumber(), "8");
            QCOMPARE(ws.central()->database().databaseName(), "tovirel");
            QVERIFY(!ws.central()->isOpen());
            QVERIFY(ws.loader());
            QCOMPARE(ws.loader()->aptNumber(), "8");
            QVERIFY(ws.loaderTimer()->isActive());
            // The till watcher watches the default till file.
            QVERIFY(ws.tillWatcher());
            QCOMPARE(ws.tillWatcher()->tillFile(), keys::defaultTempTransaction());
            QVERIFY(ws.firstRead());
            // Nothing to register the hot keys on before the main window.
            QVERIFY(prog->platform().hotKeys.isEmpty());
        }
        QVERIFY(!prog->platform().instanceClaimed);
        QVERIFY(!prog->platform().pointerWatchRunning());
    }

    void errorReachingTheEventLoopIsReported() {
        auto p = start();
        creationSaid(*p);
        prog->boxes.boxes.clear();
        bool after = false;
        QTimer::singleShot(0, this, [] { throw std::runtime_error("vector::_M_range_check"); });
        QTimer::singleShot(10, this, [&] { after = true; });
        QTRY_VERIFY(after); // the event loop went on
        QCOMPARE(prog->boxes.boxes.size(), 1);
        QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        // A fault of the program is said in Russian, without its own words.
        QCOMPARE(prog->boxes.boxes[0].text,
                 QStringLiteral("Действие не выполнено.\n\rВнутренняя ошибка программы."));
        // A text written for the user is shown as it stands.
        prog->boxes.boxes.clear();
        after = false;
        QTimer::singleShot(0, this, [] { throw UserError(QStringLiteral("Сбой при обработке")); });
        QTimer::singleShot(10, this, [&] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(prog->boxes.boxes.size(), 1);
        QCOMPARE(prog->boxes.boxes[0].text, QStringLiteral("Сбой при обработке"));
    }

    void keyPreviewSeesKeysBeforeTheControls() {
        QWidget window;
        auto *edit = new QTableView(&window);
        QList<int> seen;
        new KeyPreview(&window, [&](QKeyEvent *e) {
            seen << e->key();
            return e->key() == Qt::Key_Escape;
        });
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(edit, Qt::Key_A);
        QWidget other;
        QTest::keyClick(&other, Qt::Key_B); // another window's key is not ours
        QCOMPARE(seen, QList<int>({Qt::Key_Escape, Qt::Key_A}));
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_mainform.moc"
