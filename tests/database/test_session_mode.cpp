// The session's SQL mode on a server configured like MySQL 8 with ANSI
// quotes: double quotes are string literals and grouped selects may name
// ungrouped columns, also after the link was dropped and opened again.
#include "CentralFixture.h"
#include "database/Query.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace tovirel;
using namespace tovirel::db;
using tovirel::test::CentralFixture;

class TestSessionMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void modeHoldsAfterReconnect();

private:
    CentralFixture f;
    QString savedMode;
};

namespace {
// A double-quoted empty literal and a grouped select with an ungrouped
// column, as the program's statements have them.
const QString kProbe = QStringLiteral(
    "select code, name, count(*) as n, nearest = \"\" as lonely from apteki group by nearest");
} // namespace

void TestSessionMode::initTestCase() {
    QVERIFY2(f.create(QStringLiteral("sessionmode")), qPrintable(f.mysql.errorString()));
    QVERIFY(f.mysql.exec(
        QStringLiteral("insert into apteki values (1,'Самара, А','',''),(2,'Самара, Б','',''),"
                       "(3,'Тольятти, В','Юг','')")));
    savedMode = f.mysql.scalar(QStringLiteral("select @@GLOBAL.sql_mode")).toString();
    QVERIFY(f.mysql.exec(
        QStringLiteral("SET GLOBAL sql_mode = 'ANSI,ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES'")));
}

void TestSessionMode::cleanupTestCase() {
    f.mysql.exec(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(savedMode));
}

void TestSessionMode::modeHoldsAfterReconnect() {
    // The fixture is meaningful: a plain session of this server refuses it.
    {
        QSqlDatabase plain = f.mysql.connect(f.user, f.password);
        QVERIFY(plain.isValid());
        QSqlQuery raw(plain);
        QVERIFY(!raw.exec(kProbe));
    }

    CentralConnection c;
    f.configure(c);
    c.setIdleCheckMs(0);
    Query q(&c);
    q.addSql(kProbe);
    q.open();
    QCOMPARE(q.recordCount(), 2);
    Query mode(&c);
    mode.addSql(QStringLiteral("select @@SESSION.sql_mode"));
    mode.open();
    QCOMPARE(mode.value(0, 0).toString(),
             QStringLiteral("REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE,STRICT_TRANS_TABLES"));

    // Dropped by the server; the next use opens a new session with the mode.
    const qint64 session = c.sessionId();
    QVERIFY(f.kill(session));
    q.open();
    QCOMPARE(q.recordCount(), 2);
    QVERIFY(c.sessionId() != session);

    // And after an explicit close.
    c.close();
    q.open();
    QCOMPARE(q.recordCount(), 2);
}

QTEST_GUILESS_MAIN(TestSessionMode)
#include "test_session_mode.moc"
