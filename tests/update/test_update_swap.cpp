#include "UpdateSwap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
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
// place, "bak>exe": the backup back) fail as a locked file would.
class FailingSwap : public UpdateSwap {
public:
    FailingSwap(const QString &folder, QSet<QString> failing)
        : UpdateSwap(folder, QStringLiteral("Tovirel")), m_failing(std::move(failing)) {}
    QStringList renames;

protected:
    bool renameFile(const QString &from, const QString &to) override {
        const QString step = role(from) + QLatin1Char('>') + role(to);
        renames << step;
        if (m_failing.contains(step))
            return false;
        return UpdateSwap::renameFile(from, to);
    }

private:
    QString role(const QString &path) const {
        if (path == downloadPath())
            return QStringLiteral("up");
        if (path == backupPath())
            return QStringLiteral("bak");
        return path == executablePath() ? QStringLiteral("exe") : path;
    }
    QSet<QString> m_failing;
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
        QTest::newRow("backup name taken by a directory")
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}} << QStringList()
            << State{{"Tovirel", "v1"}, {"Tovirel.bak", kDir}} << Outcome::KeptOld << true;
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
        FailingSwap swap(dir.path(), QSet<QString>(failing.begin(), failing.end()));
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
