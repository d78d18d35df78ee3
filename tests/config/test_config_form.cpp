// The settings dialog against the private MariaDB, offscreen with the fake
// platform; message boxes are captured. The pharmacy list comes from the
// central worker, so the checks of what it brings wait for its answer; the
// server hung is a loopback proxy of the test that stops forwarding.
#include "CentralFixture.h"
#include "Controls.h"
#include "StallingProxy.h"
#include "TestProgram.h"
#include "database/Query.h"
#include "grid/DBGrid.h"
#include "grid/LookupCombo.h"
#include "looks/Looks.h"
#include "program/Program.h"
#include "settings/FirstRun.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Scrambler.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::StallingProxyThread;
using tovirel::test::TestProgram;

namespace {

// Pharmacy 12 is the one named in Config.ini. Number 27 is the one with "south" in nearest, so a
// test can tell from that field that the query really moved to it.
const char *kPharmacies = R"(
insert into apteki (code,name,nearest,phone) values
 (12,'Аптека 12, Ленина','north','111'),
 (13,'Аптека 13, Мира','north','222'),
 (27,'Аптека 27, Садовая','south','333');
)";

// What the pharmacy's drop-down says while the list is on its way.
const QString kLoading = QStringLiteral("Загрузка списка аптек…");

// Latin-1 turns each byte into one character, so two readings are equal exactly when the bytes
// are, whatever the encoding of the file, and toLatin1() gives the same bytes back. A file that
// cannot be opened reads as empty.
QString readAll(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

class TestConfigForm : public QObject {
    Q_OBJECT

    CentralFixture f;
    std::optional<TestProgram> prog; // a fresh one for each test
    std::unique_ptr<StallingProxyThread> proxy;
    // This pointer and the next lead into m_program and are set anew by each start(); between a
    // reset of the program and the next start() they dangle.
    TMainForm *main = nullptr;
    TConfigForm *form = nullptr;

    QString ini() const { return prog->configFile(); }

    void writeConfig(int port) {
        const CentralSettings s = f.settings();
        prog->writeConfig(test::counterKeys(s.server, port, s.database, s.user, s.password, "12") +
                          ConfigKeys{{"Apteka", "srok", "180"}});
    }
    // answered: until the worker has answered what the creation asked.
    void start(bool answered = true) {
        QVERIFY(prog->start());
        main = prog->mainForm();
        form = prog->program().configForm.get();
        QVERIFY(main && form);
        if (answered)
            caughtUp();
    }
    void caughtUp() { QVERIFY(prog->centralWorkerCaughtUp()); }
    // The program's sessions on the central server (its account's); -1 when
    // the server cannot say.
    int sessions() {
        bool ok = false;
        const int n =
            f.mysql
                .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                       "WHERE USER = %1")
                            .arg(test::sqlString(f.user)))
                .toInt(&ok);
        return ok ? n : -1;
    }
    grid::LookupCombo *pharmacy() const {
        return control<grid::LookupCombo>(form, "DBLookupComboboxEh1");
    }
    // The chain's pharmacy list that the dialog shows.
    db::Query *list() const { return prog->workstation().pharmacies(); }
    // The central server reached through a proxy of the test; stalled, as
    // a hung server, when asked.
    void writeProxiedConfig(bool stalled) {
        proxy = std::make_unique<StallingProxyThread>(f.settings().server, f.settings().port);
        QVERIFY(proxy->listening());
        if (stalled)
            proxy->stall();
        CentralSettings through = f.settings();
        through.server = QStringLiteral("127.0.0.1");
        through.port = proxy->port();
        // A statement that waits while the proxy is stalled gets its answer
        // when it forwards again, not a time-out.
        prog->writeConfig(test::counterKeys(through.server, through.port, through.database,
                                            through.user, through.password, "12") +
                          ConfigKeys{{"Apteka", "srok", "180"}, {"DataBase", "timeout", "30"}});
    }
    // Escape in the main window, which closes the links and with them the list.
    void escapeInMain() {
        QVERIFY(prog->platform().pressHotKey(main->workstation().mainHotKey()));
        QVERIFY(main->isVisible());
        QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!main->isVisible());
    }
    QString boxes() const {
        QStringList texts;
        for (const auto &b : prog->boxes.boxes)
            texts << b.text;
        return texts.join(QStringLiteral(" | "));
    }
    QString stored(const char *section, const char *key) const {
        return IniFile(ini()).readString(QLatin1String(section), QLatin1String(key),
                                         QStringLiteral("<none>"));
    }
    // The user's own pick in a drop-down, by keyboard: activated() as a
    // click in the list would send it.
    static void pick(QComboBox *box, int index) {
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->currentIndex(), index);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("config")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kPharmacies)),
                 qPrintable(f.mysql.errorString()));
    }
    void init() {
        prog.emplace();
        QVERIFY(prog->isValid());
        writeConfig(f.settings().port);
    }
    void cleanup() {
        // A test that failed while the proxy was stalled leaves it forwarding.
        if (proxy)
            proxy->resume();
        prog.reset();
        proxy.reset();
        looks::applyLook(looks::defaultLookName());
    }

    void creationRegistersTheHotKeysOpensTheListAndNamesThePharmacy() {
        start();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        const FakePlatform::HotKey &show = prog->platform().hotKeys[0];
        const FakePlatform::HotKey &inn = prog->platform().hotKeys[1];
        QCOMPARE(show.window, main);
        QCOMPARE(show.id, main->workstation().mainHotKey());
        QCOMPARE(show.name, QStringLiteral("OpenMainHotKey"));
        // Alt+Windows: the modifiers alone.
        QCOMPARE(show.keys.keyboardModifiers(), Qt::AltModifier | Qt::MetaModifier);
        QCOMPARE(show.keys.key(), Platform::kModifiersAlone);
        QCOMPARE(inn.window, main);
        QCOMPARE(inn.id, main->workstation().innHotKey());
        QCOMPARE(inn.name, QStringLiteral("OpenMNNHotKey"));
        QCOMPARE(inn.keys.keyboardModifiers(), Qt::NoModifier);
        QCOMPARE(inn.keys.key(), Qt::Key_F11);
        QVERIFY(show.id != inn.id);

        // The creation has connected to the central server, on the worker's link.
        QTRY_COMPARE(sessions(), 1);
        QCOMPARE(list()->recordCount(), 3);
        QCOMPARE(pharmacy()->count(), 3);
        QCOMPARE(pharmacy()->dropDownWidth(), 400);
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(pharmacy()->placeholderText(), QString());
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 12, Ленина"));
        // The own pharmacy follows the list.
        QCOMPARE(prog->workstation().ownName(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(prog->workstation().ownNearest(), QStringLiteral("north"));

        QCOMPARE(control<QLineEdit>(form, "bdEdit")->text(), f.settings().database);
        QCOMPARE(control<QLineEdit>(form, "UserEdit")->text(), f.settings().user);
        QCOMPARE(control<QLineEdit>(form, "PassEdit")->text(), f.settings().password);
        QCOMPARE(control<QLineEdit>(form, "PassEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(control<QLineEdit>(form, "ServerEdit")->text(), f.settings().server);
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(), QStringLiteral("12"));
        QCOMPARE(control<QLineEdit>(form, "IntervalTransEdit")->text(), QStringLiteral("3000"));
        QCOMPARE(control<QLineEdit>(form, "PathTransEdit")->text(),
                 QStringLiteral("C:\\Program Files (x86)\\Штрих-М\\Кассир v. 5. Базовая версия "
                                "с ЕГАИС\\DB\\TempTransactions.1.sqlite"));
        // Not read at creation: the texts of the window's design.
        QCOMPARE(control<QLineEdit>(form, "srokEdit")->text(), QStringLiteral("180"));
        QCOMPARE(control<QLineEdit>(form, "kassa_num")->text(), QStringLiteral("0"));
        QCOMPARE(control<QLineEdit>(form, "IntLogTran")->text(), QString());

        QCOMPARE(form->windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(form->size(), QSize(379, 558));
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!form->isVisible());
        QCOMPARE(control<QComboBox>(form, "TheamsBox")->count(), 9);
        QCOMPARE(control<QComboBox>(form, "TheamsBox")->currentIndex(), 0);
    }

    // A taken hot key, or a server that cannot be reached: the error is
    // shown, the rest of the creation is skipped and the title stays.
    void aFailedStepStopsTheCreation_data() {
        QTest::addColumn<QString>("registerError");
        QTest::addColumn<bool>("badPort");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("hotKeys");
        QTest::addColumn<bool>("filled"); // the edits hold the file's values
        QTest::newRow("hot key taken") << QStringLiteral("Hot key is already registered.") << false
                                       << QStringLiteral("Hot key is already registered.") << 0
                                       << false;
        QTest::newRow("no server") << QString() << true
                                   << QStringLiteral("Ошибка подключения к серверу\n\r") << 2
                                   << true;
    }
    void aFailedStepStopsTheCreation() {
        QFETCH(QString, registerError);
        QFETCH(bool, badPort);
        QFETCH(QString, message);
        QFETCH(int, hotKeys);
        QFETCH(bool, filled);
        prog->platform().registerError = registerError;
        if (badPort)
            writeConfig(1); // nothing listens there
        start();
        QCOMPARE(prog->boxes.boxes.size(), 1);
        QVERIFY2(prog->boxes.boxes[0].text.startsWith(message), qPrintable(boxes()));
        QVERIFY(prog->boxes.boxes[0].text.size() > message.size() || !badPort);
        QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(prog->platform().hotKeys.size(), hotKeys);
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel    v.1.50"));
        QCOMPARE(sessions(), 0);
        QVERIFY(!list()->isOpen());
        QCOMPARE(pharmacy()->text(), QString());
        QCOMPARE(pharmacy()->placeholderText(), QString());
        QCOMPARE(control<QLineEdit>(form, "bdEdit")->text(),
                 filled ? f.settings().database : QString());
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(),
                 filled ? QStringLiteral("12") : QStringLiteral("0"));
        // The program goes on: the other windows are there.
        QVERIFY(prog->program().infoForm && prog->program().anotherApt);
    }

    // The server down at start and at the display: the edits show the
    // file, an unchanged save leaves it byte for byte, and a change to one
    // field writes that field alone. Also for the file a first run writes,
    // which lacks most of the dialog's keys.
    void withTheServerDownASaveWritesOnlyWhatChanged_data() {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("full file") << false;
        QTest::newRow("first-run file") << true;
    }
    void withTheServerDownASaveWritesOnlyWhatChanged() {
        QFETCH(bool, firstRun);
        if (firstRun) {
            QVERIFY(QFile::remove(ini()));
        } else {
            writeConfig(1); // nothing listens there
            IniFile file(ini());
            file.writeString("Apteka", "srok", "90");
            file.writeString("Apteka", "kassa_num", "4");
            file.writeString("DataBase", "tempTransaction", "D:\\Till\\Temp.sqlite");
            file.writeString("DataBase", "tempTransactionInterval", "2500");
            file.writeString("DataBase", "LogTransaction", "D:\\Till\\Logs");
            file.writeString("DataBase", "loadTransactionInterval", "300000");
            file.writeString("Visual", "style", "0");
        }
        start();
        QVERIFY(QFile::exists(ini()));
        QCOMPARE(sessions(), 0);
        form->show();
        caughtUp();
        QVERIFY(prog->boxes.boxes.size() >= 2); // creation and display could not reach the server
        QVERIFY(!list()->isOpen());
        const IniFile file(ini());
        QCOMPARE(control<QLineEdit>(form, "srokEdit")->text(),
                 firstRun ? QStringLiteral("180") : QStringLiteral("90"));
        QCOMPARE(control<QLineEdit>(form, "kassa_num")->text(),
                 firstRun ? QStringLiteral("0") : QStringLiteral("4"));
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(),
                 QString::number(file.readInteger("Apteka", "number", -1)));
        QCOMPARE(control<QLineEdit>(form, "PathTransEdit")->text(),
                 firstRun ? keys::defaultTempTransaction()
                          : QStringLiteral("D:\\Till\\Temp.sqlite"));
        QCOMPARE(control<QLineEdit>(form, "PathLogTrans")->text(),
                 firstRun ? QString() : QStringLiteral("D:\\Till\\Logs"));
        QCOMPARE(control<QLineEdit>(form, "PassEdit")->text(), readDbPassword(file));

        const auto bytes = [&] {
            QFile in(ini());
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());
        control<QPushButton>(form, "Button1")->click();
        QCOMPARE(bytes(), before);

        // One field typed: that key changes, every other stays as it was.
        const QStringList others{"DataBase/tempTransaction", "DataBase/tempTransactionInterval",
                                 "DataBase/LogTransaction",  "DataBase/loadTransactionInterval",
                                 "DataBase/db",              "DataBase/dbpass",
                                 "DataBase/server",          "DataBase/port",
                                 "Apteka/number",            "Apteka/srok",
                                 "Apteka/kassa_num",         "Visual/style"};
        const auto values = [&] {
            QStringList v;
            const IniFile now(ini());
            for (const QString &k : others)
                v << now.readString(k.section('/', 0, 0), k.section('/', 1), "<none>");
            return v;
        };
        const QStringList kept = values();
        form->show();
        control<QLineEdit>(form, "UserEdit")->setText(QStringLiteral("pharmacist"));
        control<QPushButton>(form, "Button1")->click();
        QCOMPARE(stored("DataBase", "dbuser"), QStringLiteral("pharmacist"));
        QCOMPARE(values(), kept);
    }

    void displayReadsTheFileAndAssumesAddressBWithoutServer() {
        start();
        // The file loses its server after the main window connected to it.
        QString text = readAll(ini());
        text.remove(QRegularExpression(QStringLiteral("server=[^\r\n]*\r\n")));
        {
            QFile out(ini());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toLatin1());
        }
        QCOMPARE(stored("DataBase", "server"), QStringLiteral("<none>"));
        form->show();
        QCOMPARE(control<QLineEdit>(form, "ServerEdit")->text(), keys::defaultServerB());
        QVERIFY(control<QLineEdit>(form, "ServerEdit")->text() != keys::defaultServerA());
        QCOMPARE(control<QLineEdit>(form, "kassa_num")->text(), QStringLiteral("0"));
        QCOMPARE(control<QLineEdit>(form, "srokEdit")->text(), QStringLiteral("180"));
        QCOMPARE(control<QLineEdit>(form, "IntLogTran")->text(), QStringLiteral("600000"));
        QCOMPARE(control<QLineEdit>(form, "PathLogTrans")->text(), QString());
        QCOMPARE(control<QLineEdit>(form, "PortEdit")->text(), QString::number(f.settings().port));
        // Saving stores what the pharmacist changed; the address shown but
        // not touched stays unset, so the main window keeps to address A.
        control<QLineEdit>(form, "PassEdit")->setText(QStringLiteral("secret"));
        control<QPushButton>(form, "Button1")->click();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QCOMPARE(stored("DataBase", "server"), QStringLiteral("<none>"));
        QCOMPARE(UnscramblePassword(stored("DataBase", "dbpass"), scramblerKey()),
                 QStringLiteral("secret"));
        form->show();
        control<QLineEdit>(form, "ServerEdit")->setText(QStringLiteral("127.0.0.9"));
        control<QPushButton>(form, "Button1")->click();
        QCOMPARE(stored("DataBase", "server"), QStringLiteral("127.0.0.9"));
    }

    void anEmptyPasswordSavesNothingYetAppliesNumberAndThreshold() {
        start();
        form->show();
        main->catalog->FDQuery1->close();
        const QString before = readAll(ini());
        control<QLineEdit>(form, "PassEdit")->clear();
        control<QLineEdit>(form, "AptNumberEdit")->setText(QStringLiteral("13"));
        control<QLineEdit>(form, "srokEdit")->setText(QStringLiteral("90"));
        QSignalSpy numberChanged(&main->workstation().session(), &Session::aptNumberChanged);
        QSignalSpy srokChanged(&main->workstation().session(), &Session::srokChanged);
        control<QPushButton>(form, "Button1")->click();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QCOMPARE(readAll(ini()), before);
        QCOMPARE(main->workstation().session().AptNumber(), QStringLiteral("13"));
        QCOMPARE(main->workstation().session().srok(), 90);
        // Those who read the session hear of each change once.
        QCOMPARE(numberChanged.size(), 1);
        QCOMPARE(numberChanged.first().first().toString(), QStringLiteral("13"));
        QCOMPARE(srokChanged.size(), 1);
        QCOMPARE(srokChanged.first().first().toInt(), 90);
        // The product list is loaded again, by the worker.
        QTRY_VERIFY(!main->catalogLoading());
        QVERIFY(main->catalog->FDQuery1->isOpen());
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 12, Ленина"));
        QVERIFY(!form->isVisible());
    }

    // The save's reload of the catalog goes to the central worker: while
    // the server holds the products table (another session holds it, as a
    // server that hangs would) the dialog closes at once and says nothing,
    // the main window keeps the rows it shows and answers Escape, and the
    // server's rows replace them once it goes on, the window up or put
    // away meanwhile.
    void theSavesReloadDoesNotWaitForTheServer_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("window up") << false;
        QTest::newRow("Escape meanwhile") << true;
    }
    void theSavesReloadDoesNotWaitForTheServer() {
        QFETCH(bool, escape);
        QVERIFY2(f.mysql.runScript(QStringLiteral(
                     "insert into products (code,name) values ('1','Анальгин'),('2','Бинт');")),
                 qPrintable(f.mysql.errorString()));
        const auto restore = qScopeGuard([&] {
            f.mysql.exec(QStringLiteral("UNLOCK TABLES"));
            f.mysql.exec(QStringLiteral("delete from products"));
        });
        start();
        main->show();
        QTRY_VERIFY(!main->catalogLoading());
        QCOMPARE(control<grid::DBGrid>(main, "MainGrid")->model()->rowCount(), 2);
        // The panes that follow the catalog's first row (on the window's
        // own link) have followed it before the table is held.
        QTest::qWait(600);
        control<QTimer>(main, "Timer2")->stop();
        QVERIFY(f.mysql.exec(QStringLiteral("LOCK TABLES products WRITE")));
        QVERIFY(f.mysql.exec(QStringLiteral("insert into products (code,name) values ('3','Цитрамон')")));

        form->show();
        // (A changed threshold would have the analogs, whose statement is
        // still the window's own, read the held table again.)
        control<QLineEdit>(form, "kassa_num")->setText(QStringLiteral("5"));
        control<QPushButton>(form, "Button1")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(stored("Apteka", "kassa_num"), QStringLiteral("5"));
        QVERIFY(main->catalogLoading());
        QCOMPARE(control<grid::DBGrid>(main, "MainGrid")->model()->rowCount(), 2);
        QTest::qWait(300);
        QVERIFY(main->catalogLoading());
        if (escape) {
            QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_Escape);
            QVERIFY(!main->isVisible());
        }
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QVERIFY(f.mysql.exec(QStringLiteral("UNLOCK TABLES")));
        QTRY_VERIFY_WITH_TIMEOUT(!main->catalogLoading(), 15000);
        QCOMPARE(control<grid::DBGrid>(main, "MainGrid")->model()->rowCount(), 3);
        QCOMPARE(main->isVisible(), !escape);
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
    }

    void pickingAPharmacyFillsItsCodeAndSavingStoresIt() {
        start();
        form->show();
        const int row = pharmacy()->findText(QStringLiteral("Аптека 27, Садовая"));
        QVERIFY(row >= 0);
        pick(pharmacy(), row);
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(), QStringLiteral("27"));
        QCOMPARE(list()->text(QStringLiteral("nearest")), QStringLiteral("south"));
        control<QPushButton>(form, "Button1")->click();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QCOMPARE(stored("Apteka", "number"), QStringLiteral("27"));
        QCOMPARE(main->workstation().session().AptNumber(), QStringLiteral("27"));
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 27, Садовая"));
        // Only the pharmacy changed: the keys the file lacked stay missing.
        QCOMPARE(stored("Visual", "style"), QStringLiteral("<none>"));
        QCOMPARE(stored("DataBase", "loadTransactionInterval"), QStringLiteral("<none>"));
        QCOMPARE(stored("Apteka", "kassa_num"), QStringLiteral("<none>"));
        QCOMPARE(stored("DataBase", "LogTransaction"), QStringLiteral("<none>"));
    }

    void aLookPickedAndCancelledStaysForTheRunOnly() {
        start();
        form->show();
        const int luna = looks::lookNames().indexOf(QStringLiteral("Luna"));
        const quint16 innId = main->workstation().innHotKey();
        const qsizetype mainDropped =
            prog->platform().unregisteredNames.count(QStringLiteral("OpenMainHotKey"));
        const qsizetype innDropped =
            prog->platform().unregisteredNames.count(QStringLiteral("OpenMNNHotKey"));
        pick(control<QComboBox>(form, "TheamsBox"), luna);
        QCOMPARE(looks::currentLook(), QStringLiteral("Luna"));
        // Each step of the keyboard through the list is a change: the main
        // hot key was dropped and registered anew each time; F11 untouched.
        QCOMPARE(prog->platform().unregisteredNames.count(QStringLiteral("OpenMainHotKey")),
                 mainDropped + luna);
        QCOMPARE(prog->platform().unregisteredNames.count(QStringLiteral("OpenMNNHotKey")),
                 innDropped);
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        QCOMPARE(main->workstation().innHotKey(), innId);
        QCOMPARE(prog->platform().hotKeys.last().id, main->workstation().mainHotKey());
        QCOMPARE(prog->platform().hotKeys.last().keys.keyboardModifiers(),
                 Qt::AltModifier | Qt::MetaModifier);
        control<QPushButton>(form, "Button2")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(stored("Visual", "style"), QStringLiteral("<none>"));
        QCOMPARE(looks::currentLook(), QStringLiteral("Luna"));

        // The next run starts with the stored look again, here the default…
        prog->resetPlatform();
        start();
        QCOMPARE(looks::currentLook(), looks::defaultLookName());
        // … and with a stored position, that look.
        prog->stop();
        IniFile(ini()).writeInteger("Visual", "style", luna);
        prog->resetPlatform();
        start();
        QCOMPARE(control<QComboBox>(form, "TheamsBox")->currentIndex(), luna);
        QCOMPARE(looks::currentLook(), QStringLiteral("Luna"));
    }

    void aStoredLookOutOfRangeIsSkipped() {
        IniFile(ini()).writeInteger("Visual", "style", 42);
        start();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QCOMPARE(looks::currentLook(), looks::defaultLookName());
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        QTRY_COMPARE(sessions(), 1);
    }

    // A text that is no integer stops the save at its key: what came before
    // is written, nothing after, and the dialog stays open.
    void aLoadingPeriodBelowASecondIsRefused_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("refused");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("999") << "999" << true;
        QTest::newRow("negative") << "-600000" << true;
        QTest::newRow("a second") << "1000" << false;
    }
    void aLoadingPeriodBelowASecondIsRefused() {
        QFETCH(QString, period);
        QFETCH(bool, refused);
        start();
        form->show();
        const QString before = readAll(ini());
        control<QLineEdit>(form, "AptNumberEdit")->setText(QStringLiteral("13"));
        control<QLineEdit>(form, "IntLogTran")->setText(period);
        control<QPushButton>(form, "Button1")->click();
        if (refused) {
            // Nothing saved or applied; the dialog stays for the user to fix it.
            QCOMPARE(boxes(), QStringLiteral("Интервал загрузки транзакций не может быть меньше "
                                             "1000 мс (одной секунды)"));
            QCOMPARE(readAll(ini()), before);
            QCOMPARE(main->workstation().session().AptNumber(), QStringLiteral("12"));
            QVERIFY(form->isVisible());
        } else {
            QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
            QCOMPARE(stored("DataBase", "loadTransactionInterval"), period);
            QVERIFY(!form->isVisible());
        }
    }

    void aBadIntegerStopsTheSaveAtThatKey_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("notWritten");
        const QStringList all{"DataBase/db",
                              "Apteka/number",
                              "DataBase/tempTransaction",
                              "DataBase/tempTransactionInterval",
                              "DataBase/LogTransaction",
                              "DataBase/loadTransactionInterval",
                              "Apteka/kassa_num"};
        QTest::newRow("srokEdit") << QStringLiteral("srokEdit") << QStringList() << all;
        QTest::newRow("AptNumberEdit")
            << QStringLiteral("AptNumberEdit") << all.mid(0, 1) << all.mid(1);
        QTest::newRow("IntervalTransEdit")
            << QStringLiteral("IntervalTransEdit") << all.mid(0, 3) << all.mid(3);
        QTest::newRow("IntLogTran") << QStringLiteral("IntLogTran") << all.mid(0, 5) << all.mid(5);
        QTest::newRow("kassa_num") << QStringLiteral("kassa_num") << all.mid(0, 6) << all.mid(6);
    }
    void aBadIntegerStopsTheSaveAtThatKey() {
        QFETCH(QString, field);
        QFETCH(QStringList, written);
        QFETCH(QStringList, notWritten);
        start();
        form->show();
        // Every field changed, so that every key is one the save writes.
        control<QLineEdit>(form, "bdEdit")->setText(QStringLiteral("otherdb"));
        control<QLineEdit>(form, "PassEdit")->setText(QStringLiteral("pw"));
        control<QLineEdit>(form, "PathLogTrans")->setText(QStringLiteral("C:\\logs"));
        control<QLineEdit>(form, "AptNumberEdit")->setText(QStringLiteral("13"));
        control<QLineEdit>(form, "srokEdit")->setText(QStringLiteral("90"));
        control<QLineEdit>(form, "PathTransEdit")->setText(QStringLiteral("C:\\till.sqlite"));
        control<QLineEdit>(form, "IntervalTransEdit")->setText(QStringLiteral("4000"));
        control<QLineEdit>(form, "IntLogTran")->setText(QStringLiteral("700000"));
        control<QLineEdit>(form, "kassa_num")->setText(QStringLiteral("3"));
        auto *bad = control<QLineEdit>(form, qPrintable(field));
        bad->setText(QStringLiteral("12a"));
        const int srokBefore = main->workstation().session().srok();
        // Keys the file did not have before the save.
        IniFile file(ini());
        for (const QString &k :
             {QStringLiteral("Visual/style"), QStringLiteral("DataBase/LogTransaction")})
            QVERIFY(!file.valueExists(k.section('/', 0, 0), k.section('/', 1)));

        control<QPushButton>(form, "Button1")->click();
        QCOMPARE(prog->boxes.boxes.size(), 1);
        QCOMPARE(prog->boxes.boxes[0].text, QStringLiteral("'12a' is not a valid integer value"));
        QVERIFY(form->isVisible());
        QCOMPARE(main->workstation().session().AptNumber(), field == QLatin1String("AptNumberEdit") ? QStringLiteral("12a")
                                                                          : QStringLiteral("13"));
        if (field == QLatin1String("srokEdit"))
            QCOMPARE(main->workstation().session().srok(), srokBefore);
        const QHash<QString, QString> expected{
            {"DataBase/db", "otherdb"},
            {"Apteka/number", "13"},
            {"DataBase/tempTransaction", "C:\\till.sqlite"},
            {"DataBase/tempTransactionInterval", "4000"},
            {"DataBase/LogTransaction", "C:\\logs"},
            {"DataBase/loadTransactionInterval", "700000"},
            {"Apteka/kassa_num", "3"}};
        for (const QString &k : written)
            QCOMPARE(file.readString(k.section('/', 0, 0), k.section('/', 1), "<none>"),
                     expected.value(k));
        // The keys after the stop keep what the file had, or stay missing.
        const QHash<QString, QString> before{{"DataBase/db", f.settings().database},
                                             {"Apteka/number", "12"}};
        for (const QString &k : notWritten)
            QCOMPARE(file.readString(k.section('/', 0, 0), k.section('/', 1), "<none>"),
                     before.value(k, QStringLiteral("<none>")));
    }

    void textTheFileCannotHoldIsRefused_data() {
        QTest::addColumn<bool>("utf8File"); // saved by an editor as UTF-8 with the mark
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: saved
        const QString tail =
            QStringLiteral("нельзя сохранить в файле настроек (кодировка Windows-1251). "
                           "Настройки не сохранены.");
        QTest::newRow("password") << false << "PassEdit"
                                  << "päss"
                                  << "Поле «Пароль»: знаки «ä» " + tail;
        QTest::newRow("user") << false << "UserEdit"
                              << "Jürgen"
                              << "Поле «Пользователь»: знаки «ü» " + tail;
        QTest::newRow("log folder") << false << "PathLogTrans"
                                    << "D:\\Kassé\\Logs"
                                    << "Поле «Лог Транзакций»: знаки «é» " + tail;
        QTest::newRow("till database") << false << "PathTransEdit"
                                       << "C:\\Kasse\\日志.sqlite"
                                       << "Поле «Путь к транз.»: знаки «日志» " + tail;
        QTest::newRow("UTF-8 file holds the folder") << true << "PathLogTrans"
                                                     << "D:\\Kassé\\Logs" << QString();
        QTest::newRow("UTF-8 file, password still in the code page")
            << true << "PassEdit"
            << "päss"
            << "Поле «Пароль»: знаки «ä» " + tail;
    }
    void textTheFileCannotHoldIsRefused() {
        QFETCH(bool, utf8File);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        if (utf8File) {
            QFile file(ini());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray data = "\xEF\xBB\xBF" + file.readAll();
            file.close();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(data);
        }
        start();
        form->show();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        const QString before = readAll(ini());
        control<QLineEdit>(form, "AptNumberEdit")->setText(QStringLiteral("13"));
        auto *edit = control<QLineEdit>(form, qPrintable(field));
        edit->setText(text);
        control<QPushButton>(form, "Button1")->click();
        if (refusal.isEmpty()) {
            QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
            QCOMPARE(stored("DataBase", "LogTransaction"), text);
            QVERIFY(!form->isVisible());
            return;
        }
        QCOMPARE(prog->boxes.boxes.size(), 1);
        QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Warning);
        QCOMPARE(prog->boxes.boxes[0].text, refusal);
        // Nothing written, nothing applied, the dialog open for a correction.
        QCOMPARE(readAll(ini()), before);
        QCOMPARE(main->workstation().session().AptNumber(), QStringLiteral("12"));
        QVERIFY(form->isVisible());
    }

    void bothFolderButtonsFillTheLogFolder() {
        start();
        form->show();
        QStringList captions;
        QString answer = QStringLiteral("/srv/till/logs");
        form->chooseFolder = [&](QWidget *, const QString &caption) {
            captions << caption;
            return answer;
        };
        const QString path = control<QLineEdit>(form, "PathTransEdit")->text();
        control<QPushButton>(form, "Button3")->click();
        QCOMPARE(control<QLineEdit>(form, "PathLogTrans")->text(),
                 QDir::toNativeSeparators(answer));
        answer = QStringLiteral("/srv/other");
        control<QPushButton>(form, "Button4")->click();
        QCOMPARE(control<QLineEdit>(form, "PathLogTrans")->text(),
                 QDir::toNativeSeparators(answer));
        answer.clear(); // cancelled
        control<QPushButton>(form, "Button4")->click();
        QCOMPARE(control<QLineEdit>(form, "PathLogTrans")->text(),
                 QDir::toNativeSeparators(QStringLiteral("/srv/other")));
        QCOMPARE(captions, QStringList(3, QStringLiteral("Выберите каталог")));
        QCOMPARE(control<QLineEdit>(form, "PathTransEdit")->text(), path);
    }

    void aClosedConnectionClosesTheListUntilTheNextDisplay() {
        start();
        QVERIFY(list()->isOpen());
        main->workstation().central()->close();
        QVERIFY(!list()->isOpen());
        // The name stays readable while the list is closed.
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
        form->show();
        caughtUp();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QVERIFY(list()->isOpen());
        QCOMPARE(pharmacy()->count(), 3);
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
    }

    // The central server hung from the start: the program starts, the hot
    // key shows the main window and Escape puts it away, the dialog opens at
    // once, empty and saying that the list loads, and nothing is said; once
    // the server answers, the list, the pharmacy chosen, the main window's
    // title and the own pharmacy follow, whether or not anything was shown.
    void theListWaitsWhileTheServerHangsAtStart_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("never shown since start") << false;
        QTest::newRow("main window and dialog shown meanwhile") << true;
    }
    void theListWaitsWhileTheServerHangsAtStart() {
        QFETCH(bool, shown);
        writeProxiedConfig(true);
        start(false);
        QCOMPARE(prog->platform().hotKeys.size(), 2);
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel    v.1.50"));
        QCOMPARE(pharmacy()->count(), 0);
        QCOMPARE(pharmacy()->placeholderText(), kLoading);
        if (shown) {
            escapeInMain();
            form->show();
            QVERIFY(form->isVisible());
            QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(), QStringLiteral("12"));
            QCOMPARE(pharmacy()->count(), 0);
            QCOMPARE(pharmacy()->placeholderText(), kLoading);
        }
        QTest::qWait(300);
        // Nothing came through, and nothing waited for it.
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        QVERIFY(!list()->isOpen());
        QCOMPARE(prog->workstation().ownName(), QString());

        proxy->resume();
        QTRY_VERIFY_WITH_TIMEOUT(list()->isOpen(), 15000);
        QCOMPARE(pharmacy()->count(), 3);
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(pharmacy()->dropDownWidth(), 400);
        QCOMPARE(pharmacy()->placeholderText(), QString());
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 12, Ленина"));
        QCOMPARE(prog->workstation().ownName(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(prog->workstation().ownNearest(), QStringLiteral("north"));
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(), QStringLiteral("12"));
        QCOMPARE(form->isVisible(), shown);
        caughtUp();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
    }

    // The number in the edit when the rows come chooses the pharmacy: the
    // one the pharmacist typed or picked while the list was on its way, and
    // a save meanwhile names it in the title once the rows are there.
    void aNumberTypedWhileTheListWaitsChoosesThePharmacy() {
        writeProxiedConfig(true);
        start(false);
        form->show();
        control<QLineEdit>(form, "AptNumberEdit")->setText(QStringLiteral("27"));
        control<QPushButton>(form, "Button1")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(stored("Apteka", "number"), QStringLiteral("27"));
        proxy->resume();
        QTRY_VERIFY_WITH_TIMEOUT(list()->isOpen(), 15000);
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 27, Садовая"));
        QCOMPARE(control<QLineEdit>(form, "AptNumberEdit")->text(), QStringLiteral("27"));
        QCOMPARE(list()->text(QStringLiteral("nearest")), QStringLiteral("south"));
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 27, Садовая"));
        QCOMPARE(prog->workstation().ownName(), QStringLiteral("Аптека 27, Садовая"));
        QCOMPARE(prog->workstation().ownNearest(), QStringLiteral("south"));
        caughtUp();
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
    }

    // The list closed by Escape in the main window, then the server hung:
    // the dialog opens at once with the rows it had, saying the list loads.
    // The failure that comes later is told (the general error report) only
    // while the dialog is up, never after Escape has closed it; the rows it
    // had, the title and the own pharmacy stay.
    void aDisplayWhileTheListWaits_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("dialog closed by Escape") << true;
        QTest::newRow("dialog left open") << false;
    }
    void aDisplayWhileTheListWaits() {
        QFETCH(bool, closed);
        writeProxiedConfig(false);
        start();
        QVERIFY(list()->isOpen());
        escapeInMain();
        QVERIFY(!list()->isOpen());
        caughtUp();
        proxy->stall();
        const int connections = proxy->connections();
        form->show();
        QVERIFY(form->isVisible());
        QCOMPARE(pharmacy()->count(), 3);
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(pharmacy()->placeholderText(), kLoading);
        if (closed) {
            QTest::keyClick(control<QLineEdit>(form, "bdEdit"), Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        }
        QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));

        // The server goes away once the list's connect waits on it (one cut
        // in its handshake could be left waiting for its own time-out), and
        // the connect fails.
        QTRY_VERIFY(proxy->connections() > connections);
        proxy.reset();
        caughtUp();
        if (closed) {
            QVERIFY2(prog->boxes.boxes.isEmpty(), qPrintable(boxes()));
        } else {
            QCOMPARE(prog->boxes.boxes.size(), 1);
            QCOMPARE(prog->boxes.boxes[0].icon, MessageBoxes::Icon::Error);
            const QString prefix = QStringLiteral("Ошибка подключения к серверу\n\r");
            QVERIFY2(prog->boxes.boxes[0].text.startsWith(prefix), qPrintable(boxes()));
            QVERIFY(prog->boxes.boxes[0].text.size() > prefix.size());
        }
        QVERIFY(!list()->isOpen());
        QCOMPARE(pharmacy()->text(), QStringLiteral("Аптека 12, Ленина"));
        QCOMPARE(pharmacy()->placeholderText(), QString());
        QCOMPARE(main->windowTitle(), QStringLiteral("Tovirel   v.1.50 Аптека 12, Ленина"));
        QCOMPARE(prog->workstation().ownName(), QStringLiteral("Аптека 12, Ленина"));
    }

    void cancelKeepsTheTypedTextsUntilTheNextDisplay() {
        start();
        form->show();
        control<QLineEdit>(form, "bdEdit")->setText(QStringLiteral("typed"));
        control<QPushButton>(form, "Button2")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(control<QLineEdit>(form, "bdEdit")->text(), QStringLiteral("typed"));
        QCOMPARE(stored("DataBase", "db"), f.settings().database);
        form->show();
        QCOMPARE(control<QLineEdit>(form, "bdEdit")->text(), f.settings().database);
    }

    // The dialog in each look: every one draws it differently. With
    // TOVIREL_SCREENSHOT_DIR set, the pictures are saved there.
    void theDialogInEveryLook() {
        start();
        form->show();
        const QString out = qEnvironmentVariable("TOVIREL_SCREENSHOT_DIR");
        QList<QImage> images;
        const QStringList names = looks::lookNames();
        for (int i = 0; i < names.size(); ++i) {
            pick(control<QComboBox>(form, "TheamsBox"), i);
            QCOMPARE(looks::currentLook(), names[i]);
            QCoreApplication::processEvents();
            // No look changes the lettering of the controls.
            QCOMPARE(control<QLineEdit>(form, "bdEdit")->font().pixelSize(), 11);
            QCOMPARE(control<QPushButton>(form, "Button1")->font().pixelSize(), 11);
            const QImage image = form->grab().toImage();
            QCOMPARE(image.size(), QSize(379, 558));
            for (const QImage &other : images)
                QVERIFY2(image != other, qPrintable(names[i]));
            images << image;
            if (!out.isEmpty())
                image.save(QDir(out).filePath(QStringLiteral("config-%1-%2.png")
                                                  .arg(i)
                                                  .arg(QString(names[i]).replace(' ', '-'))));
        }
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    // Tests close the dialog again and again, and the application must go on when no window is
    // left.
    Application::setQuitOnLastWindowClosed(false);
    TestConfigForm t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_config_form.moc"
