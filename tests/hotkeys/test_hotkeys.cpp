// The main window's reactions to the two hot keys, the screen corner and
// Escape, and the windows it keeps against its right edge; offscreen with
// the fake platform, no pharmacy configured.
#include "Controls.h"
#include "TestProgram.h"
#include "database/CentralConnection.h"
#include "grid/DBGrid.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/MainHotKeys.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>

#include <optional>

using namespace tovirel;
using tovirel::test::control;
using tovirel::test::TestProgram;

class TestHotKeys : public QObject {
    Q_OBJECT

    std::optional<TestProgram> prog; // a fresh one for each test
    TMainForm *main = nullptr;

    // Where the main window is shown next.
    QPoint shownAt() const { return QPoint(main->position().x, main->position().y); }

private slots:
    void init() {
        prog.emplace();
        QVERIFY(prog->start());
        main = prog->mainForm();
        // The INN window is built by the first F11.
        QVERIFY(main && !prog->program().mnnForm);
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        prog->platform().startPointerWatch();
    }
    void cleanup() { prog.reset(); }

    void theMainHotKeyShowsAndHidesWithABeep() {
        QVERIFY(!main->isVisible());
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        QCOMPARE(prog->platform().beeps, 1);
        QVERIFY(prog->platform().raised.contains(main));
        QCOMPARE(main->focusWidget(),
                 static_cast<QWidget *>(control<grid::DBGrid>(main, "MainGrid")));
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(!main->isVisible());
        QCOMPARE(prog->platform().beeps, 2);
        // Hiding by the hot key leaves the tracking on.
        QVERIFY(main->movesTracked());
    }

    // The hot key fires while its keys are held; their release, once the
    // window has the keyboard, leaves the menu bar alone, so the next letter
    // goes to the catalog (under Wine the lone Alt put the menu bar into
    // keyboard mode and the letter opened "Файл"). The Windows style's menu
    // bar, which goes into keyboard mode on a lone Alt, on every system.
    void theChordsReleaseLeavesTheMenuBarAlone_data() {
        QTest::addColumn<bool>("windowsKeyFirst");
        QTest::newRow("Alt alone") << false;
        QTest::newRow("the Windows key let go first, then Alt") << true;
    }
    void theChordsReleaseLeavesTheMenuBarAlone() {
        QFETCH(bool, windowsKeyFirst);
        std::unique_ptr<QStyle> windowsStyle(QStyleFactory::create(QStringLiteral("Windows")));
        QVERIFY(windowsStyle);
        QMenuBar *bar = main->menuBar();
        bar->setStyle(windowsStyle.get());
        QWidget *grid = control<grid::DBGrid>(main, "MainGrid");

        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        // Under Wine the chord's Alt press reaches the window too.
        QTest::keyPress(grid, Qt::Key_Alt, Qt::AltModifier);
        if (windowsKeyFirst)
            QTest::keyRelease(grid, Qt::Key_Meta, Qt::AltModifier);
        QTest::keyRelease(grid, Qt::Key_Alt, Qt::NoModifier);
        QVERIFY(!bar->activeAction());
        QTest::keyClick(grid, Qt::Key_B);
        QVERIFY(!bar->activeAction());
        for (const QMenu *menu : bar->findChildren<QMenu *>())
            QVERIFY2(!menu->isVisible(), qPrintable(menu->title()));

        // Once the chord is over, a lone Alt is the pharmacist's own and
        // reaches the menu bar as always (so the checks above can fail).
        QTest::keyPress(grid, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(grid, Qt::Key_Alt, Qt::NoModifier);
        QVERIFY(bar->activeAction());
        bar->setStyle(nullptr);
    }

    // A window the user iconified still counts as shown: the first press of
    // the hot key, or the corner, brings it back instead of hiding it.
    void aMinimisedWindowComesBackOnTheFirstPressOrTheCorner_data() {
        QTest::addColumn<bool>("byCorner");
        QTest::newRow("hot key") << false;
        QTest::newRow("corner") << true;
    }
    void aMinimisedWindowComesBackOnTheFirstPressOrTheCorner() {
        QFETCH(bool, byCorner);
        main->show();
        main->showMinimized();
        QVERIFY(main->isMinimized());
        if (byCorner)
            prog->platform().movePointer(
                QPoint(QGuiApplication::primaryScreen()->geometry().width() - 1, 0));
        else
            QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
        QVERIFY(prog->platform().raised.contains(main));
    }

    // The showing's "no pharmacy" box runs before the window counts as shown;
    // a press of the hot key, the corner or "Показать" while it is open does
    // not start the showing again.
    void noSecondShowingWhileTheShowingsBoxIsOpen() {
        struct PressingBoxes : MessageBoxes {
            std::function<void()> whileOpen;
            QStringList texts;
            void show(QWidget *, Icon, const QString &text) override {
                texts.append(text);
                if (auto again = std::exchange(whileOpen, nullptr))
                    again();
            }
        } boxes;
        setMessageBoxes(&boxes);
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        boxes.whileOpen = [&] {
            QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
            prog->platform().movePointer(QPoint(width - 1, 0));
            control<QAction>(main, "N5")->trigger();
        };
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        setMessageBoxes(&prog->boxes);
        QCOMPARE(boxes.texts, QStringList{"Не настроен номер аптеки"});
        QVERIFY(main->isVisible());
        QCOMPARE(main->frameGeometry().topLeft(), QPoint(3, 3));
        // The next press hides it as usual.
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(!main->isVisible());
    }

    void f11OpensTheInnWindowBesideTheMainWindowOnlyWhileItIsShown() {
        QVERIFY(prog->platform().pressHotKey(main->workstation().innHotKey()));
        TMnnForm *mnn = prog->program().mnnForm.get();
        QVERIFY(mnn);
        QVERIFY(!mnn->isVisible());
        main->show();
        QVERIFY(prog->platform().pressHotKey(main->workstation().innHotKey()));
        QVERIFY(mnn->isVisible());
        const QRect frame = main->frameGeometry();
        QCOMPARE(mnn->frameGeometry().topLeft(), QPoint(frame.x() + frame.width() + 1, frame.y()));
        QVERIFY(prog->platform().pressHotKey(main->workstation().innHotKey()));
        QVERIFY(!mnn->isVisible());
        QCOMPARE(prog->platform().beeps, 0);
    }

    void theScreenCornerShowsTheHiddenWindow_data() {
        QTest::addColumn<int>("dx"); // from the screen's width
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("shown");
        QTest::newRow("width - 10, 10") << -10 << 10 << true;
        QTest::newRow("width - 1, 0") << -1 << 0 << true;
        QTest::newRow("width - 11, 10") << -11 << 10 << false;
        QTest::newRow("width - 10, 11") << -10 << 11 << false;
        // The top strip of a monitor right of or above the primary one.
        QTest::newRow("width, 0") << 0 << 0 << false;
        QTest::newRow("width + 500, 5") << 500 << 5 << false;
        QTest::newRow("width - 1, -1") << -1 << -1 << false;
    }
    void theScreenCornerShowsTheHiddenWindow() {
        QFETCH(int, dx);
        QFETCH(int, y);
        QFETCH(bool, shown);
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        prog->platform().movePointer(QPoint(width + dx, y));
        QCOMPARE(main->isVisible(), shown);
        if (shown) {
            QVERIFY(prog->platform().raised.contains(main));
            // Shown already: the corner does nothing more.
            const int raised = int(prog->platform().raised.size());
            prog->platform().movePointer(QPoint(width + dx, y));
            QCOMPARE(int(prog->platform().raised.size()), raised);
        }
        QCOMPARE(prog->platform().beeps, 0);
    }

    void escapeInAnyControlHidesAndClosesTheConnection() {
        main->show();
        QVERIFY(main->movesTracked());
        QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(!main->movesTracked());
        QVERIFY(!main->workstation().central()->isOpen());
        // Other keys are the controls' own.
        main->show();
        QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_A);
        QVERIFY(main->isVisible());
    }

    // A move the program did not make (a drag by the caption bar, which X11
    // reports only once it has happened) is remembered once it settles, and
    // the companions follow; the next showing after Escape goes there.
    void companionsAndTheNextShowingFollowAUsersMove() {
        main->show();
        QWidget *info = prog->program().infoForm.get();
        const QPoint dragged(200, 150);
        main->windowHandle()->setFramePosition(dragged);
        QTRY_COMPARE(shownAt(), dragged);
        const QRect frame = main->frameGeometry();
        QCOMPARE(frame.topLeft(), dragged);
        QCOMPARE(info->frameGeometry().topLeft(), QPoint(frame.right() - 1, frame.top()));
        QCOMPARE(info->frameGeometry().height(), frame.height());

        // Put away at once after a drag: the drag still counts.
        main->windowHandle()->setFramePosition(QPoint(220, 170));
        QTRY_COMPARE(main->frameGeometry().topLeft(), QPoint(220, 170));
        QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_Escape);
        QCOMPARE(shownAt(), QPoint(220, 170));
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QCOMPARE(main->frameGeometry().topLeft(), QPoint(220, 170));
    }

    // The main window's controller over a window of the test's own, which
    // the companions follow as they follow the main window: a test sets where
    // it stands and whether it tracks, as the main window's showing does.
    void companionsFollowAProgramMoveWithThePositionBeforeIt() {
        QMainWindow own;
        own.resize(main->size());
        own.show();
        auto *keys = new TMainHotKeys(own, main->workstation(), &own, [] { return false; });
        keys->setMoveWindow(true);
        QWidget *info = prog->program().infoForm.get();
        QWidget *another = prog->program().anotherApt.get();
        const QRect before = own.frameGeometry();
        keys->SetLeft(before.x() + 40);
        QCOMPARE(keys->position().x, before.x());
        QCOMPARE(keys->position().y, before.y());
        for (QWidget *w : {info, another}) {
            QCOMPARE(w->frameGeometry().topLeft(),
                     QPoint(before.x() + before.width() - 2, before.y()));
            QCOMPARE(w->frameGeometry().height(), before.height());
        }
        // A change that carries no-move or no-size, or while tracking is off,
        // leaves everything as it is.
        const TFormPosition kept = keys->position();
        const QPoint infoAt = info->pos();
        keys->WMWindowPosChanging(true, false);
        keys->WMWindowPosChanging(false, true);
        keys->setMoveWindow(false);
        keys->WMWindowPosChanging(false, false);
        keys->SetTop(own.frameGeometry().y() + 5);
        QCOMPARE(keys->position().x, kept.x);
        QCOMPARE(keys->position().y, kept.y);
        QCOMPARE(info->pos(), infoAt);
    }

    // The system's notice of a coming move (Windows') reaches the window
    // through the platform: with tracking on, a move with a size takes the
    // frame as the position and the companions follow; a drag's notice
    // (the size stays) is left to the move that follows it.
    void theSystemsNoticeOfAComingMoveCounts() {
        main->show();
        QVERIFY(prog->platform().watchedFrames.contains(main));
        QWidget *info = prog->program().infoForm.get();
        // A drag's notice is left alone, a move with a size is taken: shown
        // by the main window's controller over a window of the test's own
        // that remembers a place it does not stand at.
        QMainWindow own;
        own.resize(main->size());
        own.show();
        auto *keys = new TMainHotKeys(own, main->workstation(), &own, [] { return false; });
        keys->watchFrame();
        QVERIFY(prog->platform().watchedFrames.contains(&own));
        keys->setMoveWindow(true);
        keys->setPosition({500, 400});
        prog->platform().announceFrameChange(&own, true, false);
        QCOMPARE(keys->position().x, 500);
        prog->platform().announceFrameChange(&own, true, true);
        const QRect ownFrame = own.frameGeometry();
        QCOMPARE(QPoint(keys->position().x, keys->position().y), ownFrame.topLeft());
        QCOMPARE(info->frameGeometry().topLeft(), QPoint(ownFrame.right() - 1, ownFrame.top()));
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestHotKeys t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_hotkeys.moc"
