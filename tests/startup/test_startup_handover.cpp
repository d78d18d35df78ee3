// Whether start-up hands over to the updater, on real folders: the key, the
// updater beside the program, the folder's rights and the note of what was
// done today.
#include "settings/IniFile.h"
#include "ReadOnlyFolder.h"
#include "net/UpdateCheck.h"
#include "net/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace tovirel;
using Action = HandOver::Action;

Q_DECLARE_METATYPE(HandOver::Action)

namespace {

// Any 32 bytes make a well-formed key; nothing is verified here.
const QString kKey = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
// A fixed day, so the dates written out in the notes below stay today and yesterday whenever the
// test runs.
const QDate kToday(2024, 5, 14);

// Ends the whole run on an open failure or a short write, since a half-written setup would make
// the later checks meaningless. Opening with WriteOnly truncates, so a second call for the same
// name replaces the old content.
void writeFile(const QString &name, const QByteArray &data) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(name));
}

} // namespace

class TestHandOver : public QObject {
    Q_OBJECT

    // A program folder: Config.ini with the key line, and the updater as
    // kind says ("program", "missing", "not executable", "folder").
    static void prepare(const QString &dir, const QByteArray &keyLine, const QString &updater) {
        // The key line joins the [Update] section. An empty keyLine leaves a blank line there and
        // so no publicKey entry at all.
        writeFile(QDir(dir).filePath("Config.ini"),
                  "[Update]\r\nserver=https://127.0.0.1:9\r\n" + keyLine + "\r\n");
        const QString path = QDir(dir).filePath(kUpdaterExecutableName);
        if (updater == "folder") {
            // A directory at the updater's own path: the name exists, yet there is no program to
            // start.
            QVERIFY(QDir().mkpath(path));
        } else if (updater != "missing") {
            // Both "program" and "not executable" get this file; they differ only in the execute
            // rights added below.
            writeFile(path, "#!/bin/sh\n");
            if (updater == "program")
                QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner |
                                                        QFile::ExeUser));
        }
    }

private slots:
    // Each row gives the published text, the state of the folder before the call, and the expected
    // outcome. The setup column is free text that decision() matches by its whole value or its
    // ending.
    void decision_data() {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QByteArray>("keyLine");
        QTest::addColumn<QString>("updater");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("reasonPart");
        // True when the note must hold the published version and kToday after the call, whether
        // this call wrote it or it was there before, as in "handed over today".
        QTest::addColumn<bool>("noted");
        const QByteArray key = "publicKey=" + kKey.toLatin1();
        const QString exe = "program";
        QTest::newRow("nothing newer")
            << "1.50" << key << exe << "" << Action::RunOn << "" << false;
        QTest::newRow("older") << "1.49" << key << exe << "" << Action::RunOn << "" << false;
        QTest::newRow("no answer") << "" << key << exe << "" << Action::RunOn << "" << false;
        QTest::newRow("newer, all in place")
            << "1.51" << key << exe << "" << Action::HandOver << "" << true;
        QTest::newRow("newer, with a line end")
            << " 1.51\r\n"
            << key << exe << "" << Action::HandOver << "" << true;
        QTest::newRow("no key") << "1.51" << QByteArray() << exe << "" << Action::Explain
                                << "publicKey" << true;
        // Text that does not decode to 32 bytes gives the same outcome as a missing key.
        QTest::newRow("a key that is none") << "1.51" << QByteArray("publicKey=abc") << exe << ""
                                            << Action::Explain << "publicKey" << true;
        QTest::newRow("no updater") << "1.51" << key << "missing"
                                    << "" << Action::Explain << "нет программы обновления" << true;
#ifndef Q_OS_WIN
        // On Windows update.exe is a program by its name; whether it really
        // is one shows when it is started (notStartedText below).
        QTest::newRow("updater not executable")
            << "1.51" << key << "not executable"
            << "" << Action::Explain << "нет программы обновления" << true;
#endif
        QTest::newRow("updater is a folder")
            << "1.51" << key << "folder"
            << "" << Action::Explain << "нет программы обновления" << true;
        QTest::newRow("folder not writable") << "1.51" << key << exe << "read-only"
                                             << Action::Explain << "нет права записи" << false;
        // Key and updater are both good here, yet the result is Explain: without a note, the next
        // start could not tell that the hand-over had already happened today.
        QTest::newRow("no room for the note") << "1.51" << key << exe << "note is a folder"
                                              << Action::Explain << "UpdateState.ini" << false;
        QTest::newRow("handed over today")
            << "1.51" << key << exe << "1.51 today" << Action::RunOn << "" << true;
        // A note holds back a hand-over only if both its date and its version match. Here the date
        // is a day old; in the next row the date matches but 1.51 is not 1.52. In both, the note
        // must end up with the published version and today's date.
        QTest::newRow("handed over yesterday")
            << "1.51" << key << exe << "1.51 yesterday" << Action::HandOver << "" << true;
        QTest::newRow("an older one today")
            << "1.52" << key << exe << "1.51 today" << Action::HandOver << "" << true;
    }
    void decision() {
        QFETCH(QString, published);
        QFETCH(QByteArray, keyLine);
        QFETCH(QString, updater);
        QFETCH(QString, setup);
        QFETCH(Action, action);
        QFETCH(QString, reasonPart);
        QFETCH(bool, noted);
        QTemporaryDir dir;
        prepare(dir.path(), keyLine, updater);
        const QString note = dir.filePath(kUpdateStateFileName);
        // The inner folder makes the one at the note's path non-empty, so a plain delete or a
        // rename over it cannot clear the way for a file.
        if (setup == "note is a folder")
            QVERIFY(QDir().mkpath(note + "/inside"));
        if (setup.endsWith("today"))
            writeFile(note, "[Update]\r\nversion=1.51\r\ndate=2024-05-14\r\n");
        if (setup.endsWith("yesterday"))
            writeFile(note, "[Update]\r\nversion=1.51\r\ndate=2024-05-13\r\n");

        HandOver h;
        {
            // Lives only inside this block, so the guard is gone before the folder is listed below
            // and before QTemporaryDir has to delete it.
            std::optional<test::ReadOnlyFolder> locked;
            if (setup == "read-only") {
                locked.emplace(dir.path());
                // The row proves something only if the folder really refuses writes; an account
                // that bypasses permission bits, such as root, would otherwise test the wrong
                // case.
                QVERIFY(!locked->writable());
            }
            h = decideHandOver(dir.path(), published, kToday);
        }
        QCOMPARE(h.action, action);
        if (action == Action::HandOver)
            QCOMPARE(h.updater, dir.filePath(kUpdaterExecutableName));
        if (action == Action::Explain) {
            QVERIFY2(h.reason.contains(reasonPart), qPrintable(h.reason));
            // The version can be fixed in this text because every row that expects Explain
            // publishes 1.51.
            QVERIFY2(h.reason.startsWith("Опубликована новая версия программы 1.51"),
                     qPrintable(h.reason));
        } else {
            QCOMPARE(h.reason, QString());
        }
        const IniFile ini(note);
        if (noted) {
            // The note holds the trimmed version: " 1.51\r\n" is stored as 1.51, so line ends from
            // the server cannot spoil the comparison at a later start.
            QCOMPARE(ini.readString("Update", "version", {}), published.trimmed());
            QCOMPARE(ini.readString("Update", "date", {}), QStringLiteral("2024-05-14"));
        } else if (setup != "note is a folder") {
            // Without a hand-over or an explanation to remember, no file may be left. The row with
            // a folder at this path is left out because exists() is true for folders too.
            QVERIFY(!QFile::exists(note));
        }
        // Nothing else appeared in the folder (the probe is gone).
        QStringList expected = {"Config.ini"};
        if (updater != "missing")
            expected << kUpdaterExecutableName;
        if (noted || setup == "note is a folder")
            expected << kUpdateStateFileName;
        // Both lists are sorted because the expected names are added in a different order from the
        // one entryList returns. Hidden entries are listed as well, so a leftover with a dot name
        // would also fail the comparison.
        expected.sort();
        QStringList names =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.sort();
        QCOMPARE(names, expected);
    }

    // Why no update is possible is said once a day per version, not at
    // every start; a newer release is said again.
    void explainedOncePerVersionAndDay() {
        QTemporaryDir dir;
        // An empty key line rules out a hand-over, so the calls below can only explain or run on.
        // They share one folder and each depends on the note left by the one before, so their
        // order matters.
        prepare(dir.path(), QByteArray(), "program");
        QCOMPARE(decideHandOver(dir.path(), "1.51", kToday).action, Action::Explain);
        QCOMPARE(decideHandOver(dir.path(), "1.51", kToday).action, Action::RunOn);
        QCOMPARE(decideHandOver(dir.path(), "1.52", kToday).action, Action::Explain);
        QCOMPARE(decideHandOver(dir.path(), "1.52", kToday.addDays(1)).action, Action::Explain);
        // Once the key is there, the next start of the day still leaves
        // the version alone; the day after hands over.
        prepare(dir.path(), "publicKey=" + kKey.toLatin1(), "program");
        // prepare() rewrites Config.ini but leaves the note, which holds 1.52 and 2024-05-15 from
        // the last explanation. That day therefore runs on, 2024-05-16 hands over and notes
        // itself, and the repeated call runs on again.
        QCOMPARE(decideHandOver(dir.path(), "1.52", kToday.addDays(1)).action, Action::RunOn);
        QCOMPARE(decideHandOver(dir.path(), "1.52", kToday.addDays(2)).action, Action::HandOver);
        QCOMPARE(decideHandOver(dir.path(), "1.52", kToday.addDays(2)).action, Action::RunOn);
    }

    // The updater named as the system writes paths (C:\Tovirel\update.exe).
    void notStartedText() {
        const QString updater = QDir::current().filePath(kUpdaterExecutableName);
        // The line end after 1.51 must be gone from the message, since the check below expects the
        // comma right behind the number.
        const QString text = updaterNotStartedText("1.51\n", updater);
        QVERIFY2(text.startsWith("Опубликована новая версия программы 1.51, но"), qPrintable(text));
        QVERIFY2(text.contains("не удалось запустить программу обновления " +
                               QDir::toNativeSeparators(updater)),
                 qPrintable(text));
    }
};

// Needs no display: only files, settings and texts are tested, so a core application without
// widgets is enough.
QTEST_GUILESS_MAIN(TestHandOver)
#include "test_startup_handover.moc"
