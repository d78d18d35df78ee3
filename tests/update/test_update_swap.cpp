#include "UpdateSwap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;
using Outcome = UpdateSwap::Outcome;

// A folder's state: file name -> content, and "/" for a (non-empty)
// directory, which no rename or delete can replace, not even as root.
using State = QMap<QString, QString>;
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Outcome)

namespace {

const QString kDir = QStringLiteral("/");

void setUp(const QString &folder, const State &state) {
    for (auto it = state.begin(); it != state.end(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        if (it.value() == kDir) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
            continue;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value().toUtf8());
    }
}

State snapshot(const QString &folder) {
    State state;
    const QDir dir(folder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            state.insert(info.fileName(), kDir);
        } else {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            state.insert(info.fileName(), QString::fromUtf8(f.readAll()));
        }
    }
    return state;
}

// Real files, but the renames named in failing ("up>exe": the download into
// place, "bak>exe": the backup back, "bak>aside": the backup moved aside)
// fail as a locked file would; "exe>bak*2" fails twice and then works, as a
// file that a scanner holds open for a moment.
class FailingSwap : public UpdateSwap {
public:
    FailingSwap(const QString &folder, const QStringList &failing)
        : UpdateSwap(folder, QStringLiteral("Tovirel")) {
        for (const QString &f : failing) {
            const qsizetype star = f.indexOf(QLatin1Char('*'));
            m_failing.insert(f.left(star), star < 0 ? -1 : f.mid(star + 1).toInt());
        }
    }
    QStringList renames;
    int pauses = 0;

protected:
    bool renameFile(const QString &from, const QString &to) override {
        const QString step = role(from) + QLatin1Char('>') + role(to);
        renames << step;
        auto it = m_failing.find(step);
        if (it != m_failing.end() && it.value() != 0) {
            if (it.value() > 0)
                --it.value();
            return false;
        }
        return UpdateSwap::renameFile(from, to);
    }
    void pause(int) override { ++pauses; }

private:
    QString role(const QString &path) const {
        if (path == downloadPath())
            return QStringLiteral("up");
        if (path == backupPath())
            return QStringLiteral("bak");
        if (path.startsWith(backupPath() + QLatin1Char('.')))
            return QStringLiteral("aside");
        return path == executablePath() ? QStringLiteral("exe") : path;
    }
    QMap<QString, int> m_failing; // step -> failures left, -1: always
};

} // namespace

class TestUpdateSwap : public QObject {
    Q_OBJECT
private slots:
    void swap_data() {
        QTest::addColumn<State>("before");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<State>("after");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("remains");

        QTest::newRow("first backup")
            << State{{"Tovirel", "v1"}} << QStringList()
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}} << Outcome::Replaced << true;
        QTest::newRow("older backup replaced")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", "v0"}} << QStringList()
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}} << Outcome::Replaced << true;
        QTest::newRow("stale download overwritten")
            << State{{"Tovirel", "v1"}, {"Tovirel.up", "half"}} << QStringList()
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}} << Outcome::Replaced << true;
        QTest::newRow("no executable, old backup dropped")
            << State{{"Tovirel.bak", "v0"}} << QStringList() << State{{"Tovirel", "v2"}}
            << Outcome::Installed << true;
        // An old backup that cannot be deleted (on Windows: the old version
        // still running) is moved aside instead of blocking every update.
        QTest::newRow("undeletable backup moved aside")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}} << QStringList()
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}, {"Tovirel.bak.1", kDir}}
            << Outcome::Replaced << true;
        QTest::newRow("aside name taken: the next one")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}, {"Tovirel.bak.1", kDir}}
            << QStringList()
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}, {"Tovirel.bak.1", kDir},
                     {"Tovirel.bak.2", kDir}}
            << Outcome::Replaced << true;
        QTest::newRow("earlier aside backups removed")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", "v0"}, {"Tovirel.bak.3", "old"}}
            << QStringList() << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}}
            << Outcome::Replaced << true;
        QTest::newRow("backup neither deleted nor moved aside")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}} << QStringList{"bak>aside"}
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}} << Outcome::KeptOld << true;
        // Held open for a moment (a scanner): tried again, not given up.
        QTest::newRow("executable held open briefly")
            << State{{"Tovirel", "v1"}} << QStringList{"exe>bak*2"}
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}} << Outcome::Replaced << true;
        QTest::newRow("download held open briefly")
            << State{{"Tovirel", "v1"}} << QStringList{"up>exe*3"}
            << State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}} << Outcome::Replaced << true;
        QTest::newRow("executable held open for good")
            << State{{"Tovirel", "v1"}} << QStringList{"exe>bak"} << State{{"Tovirel", "v1"}}
            << Outcome::KeptOld << true;
        QTest::newRow("new one not moved in: old one restored")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", "v0"}} << QStringList{"up>exe"}
            << State{{"Tovirel", "v1"}} << Outcome::Restored << true;
        QTest::newRow("not moved in, not restored")
            << State{{"Tovirel", "v1"}} << QStringList{"up>exe", "bak>exe"}
            << State{{"Tovirel.bak", "v1"}} << Outcome::Lost << false;
        QTest::newRow("no executable, not moved in")
            << State{{"Tovirel.bak", "v0"}} << QStringList{"up>exe"} << State{}
            << Outcome::NotInstalled << false;
    }
    void swap() {
        QFETCH(State, before);
        QFETCH(QStringList, failing);
        QFETCH(State, after);
        QFETCH(Outcome, outcome);
        QFETCH(bool, remains);
        QTemporaryDir dir;
        setUp(dir.path(), before);
        FailingSwap swap(dir.path(), failing);
        QString error;
        QVERIFY2(swap.writeDownload("v2", &error), qPrintable(error));
        QCOMPARE(swap.swap(), outcome);
        QCOMPARE(snapshot(dir.path()), after);
        QCOMPARE(executableRemains(outcome), remains);
    }

    // The folder is left exactly as it was when the download cannot be written.
    void writeFailureChangesNothing() {
        QTemporaryDir dir;
        const State before{{"Tovirel", "v1"}, {"Tovirel.bak", "v0"}, {"Tovirel.up", kDir}};
        setUp(dir.path(), before);
        UpdateSwap swap(dir.path(), QStringLiteral("Tovirel"));
        QString error;
        QVERIFY(!swap.writeDownload("v2", &error));
        QVERIFY2(error.contains(QStringLiteral("Tovirel.up")), qPrintable(error));
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A read-only executable and backup (copied from a CD, restored by hand)
    // neither block the swap nor pass their read-only flag to the new
    // executable, which the next update must be able to replace. On Windows
    // a read-only file cannot be deleted at all.
    void readOnlyFilesDoNotBlock() {
        QTemporaryDir dir;
        setUp(dir.path(), State{{"Tovirel", "v1"}, {"Tovirel.bak", "v0"}});
        const QString exe = dir.filePath("Tovirel");
        const QString bak = dir.filePath("Tovirel.bak");
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                              QFile::ExeUser | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(exe, readOnly));
        QVERIFY(QFile::setPermissions(bak, readOnly));
        UpdateSwap swap(dir.path(), QStringLiteral("Tovirel"));
        QString error;
        QVERIFY2(swap.writeDownload("v2", &error), qPrintable(error));
        QCOMPARE(swap.swap(), Outcome::Replaced);
        QCOMPARE(snapshot(dir.path()), (State{{"Tovirel", "v2"}, {"Tovirel.bak", "v1"}}));
        QVERIFY(QFile::permissions(exe).testFlag(QFile::WriteOwner));

        // And the swap after it, with the read-only one now the backup.
        QVERIFY2(swap.writeDownload("v3", &error), qPrintable(error));
        QCOMPARE(swap.swap(), Outcome::Replaced);
        QCOMPARE(snapshot(dir.path()), (State{{"Tovirel", "v3"}, {"Tovirel.bak", "v2"}}));
    }

#ifndef Q_OS_WIN
    // The new executable can be run: it takes the old one's permissions, or
    // rwxr-xr-x when there was none.
    void permissions() {
        QTemporaryDir dir;
        setUp(dir.path(), State{{"Tovirel", "v1"}});
        const QString exe = dir.filePath("Tovirel");
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        QVERIFY(QFile::setPermissions(exe, ownerOnly));
        UpdateSwap swap(dir.path(), QStringLiteral("Tovirel"));
        QString error;
        QVERIFY(swap.writeDownload("v2", &error));
        QCOMPARE(swap.swap(), Outcome::Replaced);
        QCOMPARE(QFile::permissions(exe), ownerOnly);

        QVERIFY(QFile::remove(exe));
        QVERIFY(swap.writeDownload("v3", &error));
        QCOMPARE(swap.swap(), Outcome::Installed);
        QVERIFY(QFile::permissions(exe).testFlag(QFile::ExeOwner));
        QVERIFY(QFile::permissions(exe).testFlag(QFile::ExeOther));
    }
#endif
};

QTEST_GUILESS_MAIN(TestUpdateSwap)
#include "test_update_swap.moc"
