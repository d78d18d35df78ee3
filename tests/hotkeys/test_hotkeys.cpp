// The main window's reactions to the two hot keys, the screen corner and
// Escape, and the windows it keeps against its right edge; offscreen with
// the fake platform, no pharmacy configured.
#include "program/Program.h"
#include "database/CentralConnection.h"
#include "grid/DBGrid.h"
#include "platform/fake/FakePlatform.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace tovirel;

class TestHotKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_platform;
    CapturingMessageBoxes m_boxes;
    std::unique_ptr<Program> m_program;
    TMainForm *main = nullptr;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_platform = std::make_unique<FakePlatform>();
        setMessageBoxes(&m_boxes);
        Application::instance()->clearTerminated();
        m_program = createProgram(*m_platform, m_dir->path());
        main = m_program->mainForm.get();
        QVERIFY(main && m_program->mnnForm);
        QCOMPARE(m_platform->hotKeys.size(), 2);
        m_platform->startPointerWatch();
    }
    void cleanup() {
        m_program.reset();
        m_platform.reset();
        setMessageBoxes(nullptr);
    }

    void theMainHotKeyShowsAndHidesWithABeep() {
        QVERIFY(!main->isVisible());
        QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        QCOMPARE(m_platform->beeps, 1);
        QVERIFY(m_platform->raised.contains(main));
        QCOMPARE(main->focusWidget(), static_cast<QWidget *>(main->catalog->MainGrid));
        QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(!main->isVisible());
        QCOMPARE(m_platform->beeps, 2);
        // Hiding by the hot key leaves the tracking on.
        QVERIFY(main->hotKeys->moveWindow());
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
            m_platform->movePointer(
                QPoint(QGuiApplication::primaryScreen()->geometry().width() - 1, 0));
        else
            QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
        QVERIFY(m_platform->raised.contains(main));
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
            QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
            m_platform->movePointer(QPoint(width - 1, 0));
            main->N5->trigger();
        };
        QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        setMessageBoxes(&m_boxes);
        QCOMPARE(boxes.texts, QStringList{"Не настроен номер аптеки"});
        QVERIFY(main->isVisible());
        QCOMPARE(main->frameGeometry().topLeft(), QPoint(3, 3));
        // The next press hides it as usual.
        QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(!main->isVisible());
    }

    void f11OpensTheInnWindowBesideTheMainWindowOnlyWhileItIsShown() {
        TMnnForm *mnn = m_program->mnnForm.get();
        QVERIFY(m_platform->pressHotKey(main->workstation().innHotKey()));
        QVERIFY(!mnn->isVisible());
        main->show();
        QVERIFY(m_platform->pressHotKey(main->workstation().innHotKey()));
        QVERIFY(mnn->isVisible());
        const QRect frame = main->frameGeometry();
        QCOMPARE(mnn->frameGeometry().topLeft(), QPoint(frame.x() + frame.width() + 1, frame.y()));
        QVERIFY(m_platform->pressHotKey(main->workstation().innHotKey()));
        QVERIFY(!mnn->isVisible());
        QCOMPARE(m_platform->beeps, 0);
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
        m_platform->movePointer(QPoint(width + dx, y));
        QCOMPARE(main->isVisible(), shown);
        if (shown) {
            QVERIFY(m_platform->raised.contains(main));
            // Shown already: the corner does nothing more.
            const int raised = int(m_platform->raised.size());
            m_platform->movePointer(QPoint(width + dx, y));
            QCOMPARE(int(m_platform->raised.size()), raised);
        }
        QCOMPARE(m_platform->beeps, 0);
    }

    void escapeInAnyControlHidesAndClosesTheConnection() {
        main->show();
        QVERIFY(main->hotKeys->moveWindow());
        QTest::keyClick(main->catalog->MainGrid, Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(!main->hotKeys->moveWindow());
        QVERIFY(!main->workstation().central()->isOpen());
        // Other keys are the controls' own.
        main->show();
        QTest::keyClick(main->catalog->MainGrid, Qt::Key_A);
        QVERIFY(main->isVisible());
    }

    // A move the program did not make (a drag by the caption bar, which X11
    // reports only once it has happened) is remembered once it settles, and
    // the companions follow; the next showing after Escape goes there.
    void companionsAndTheNextShowingFollowAUsersMove() {
        main->show();
        QWidget *info = m_program->infoForm.get();
        const QPoint dragged(200, 150);
        main->windowHandle()->setFramePosition(dragged);
        QTRY_COMPARE(QPoint(main->hotKeys->position().x, main->hotKeys->position().y), dragged);
        const QRect frame = main->frameGeometry();
        QCOMPARE(frame.topLeft(), dragged);
        QCOMPARE(info->frameGeometry().topLeft(), QPoint(frame.right() - 1, frame.top()));
        QCOMPARE(info->frameGeometry().height(), frame.height());

        // Put away at once after a drag: the drag still counts.
        main->windowHandle()->setFramePosition(QPoint(220, 170));
        QTRY_COMPARE(main->frameGeometry().topLeft(), QPoint(220, 170));
        QTest::keyClick(main->catalog->MainGrid, Qt::Key_Escape);
        QCOMPARE(QPoint(main->hotKeys->position().x, main->hotKeys->position().y), QPoint(220, 170));
        QVERIFY(m_platform->pressHotKey(main->workstation().mainHotKey()));
        QCOMPARE(main->frameGeometry().topLeft(), QPoint(220, 170));
    }

    void companionsFollowAProgramMoveWithThePositionBeforeIt() {
        main->show();
        QVERIFY(main->hotKeys->moveWindow());
        QWidget *info = m_program->infoForm.get();
        QWidget *another = m_program->anotherApt.get();
        const QRect before = main->frameGeometry();
        main->hotKeys->SetLeft(before.x() + 40);
        QCOMPARE(main->hotKeys->position().x, before.x());
        QCOMPARE(main->hotKeys->position().y, before.y());
        for (QWidget *w : {info, another}) {
            QCOMPARE(w->frameGeometry().topLeft(),
                     QPoint(before.x() + before.width() - 2, before.y()));
            QCOMPARE(w->frameGeometry().height(), before.height());
        }
        // A change that carries no-move or no-size, or while tracking is off,
        // leaves everything as it is.
        const TFormPosition kept = main->hotKeys->position();
        const QPoint infoAt = info->pos();
        main->hotKeys->WMWindowPosChanging(true, false);
        main->hotKeys->WMWindowPosChanging(false, true);
        main->hotKeys->setMoveWindow(false);
        main->hotKeys->WMWindowPosChanging(false, false);
        main->hotKeys->SetTop(main->frameGeometry().y() + 5);
        QCOMPARE(main->hotKeys->position().x, kept.x);
        QCOMPARE(main->hotKeys->position().y, kept.y);
        QCOMPARE(info->pos(), infoAt);
    }

    // The system's notice of a coming move (Windows') reaches the window
    // through the platform: with tracking on, a move with a size takes the
    // frame as the position and the companions follow; a drag's notice
    // (the size stays) is left to the move that follows it.
    void theSystemsNoticeOfAComingMoveCounts() {
        main->show();
        QVERIFY(m_platform->watchedFrames.contains(main));
        QWidget *info = m_program->infoForm.get();
        main->hotKeys->setPosition({500, 400});
        m_platform->announceFrameChange(main, true, false);
        QCOMPARE(main->hotKeys->position().x, 500);
        m_platform->announceFrameChange(main, true, true);
        const QRect frame = main->frameGeometry();
        QCOMPARE(QPoint(main->hotKeys->position().x, main->hotKeys->position().y),
                 frame.topLeft());
        QCOMPARE(info->frameGeometry().topLeft(), QPoint(frame.right() - 1, frame.top()));
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestHotKeys t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_hotkeys.moc"
