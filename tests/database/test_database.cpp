// The central connection and the query over it, on the private MariaDB.
#include "CentralFixture.h"
#include "windows/MainStatements.h"
#include "database/Query.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace tovirel;
using namespace tovirel::db;
using tovirel::test::CentralFixture;
namespace statements = tovirel::windows::sql;

namespace {

// Clears first, so one Query can go from statement to statement without keeping lines of the
// former one.
void setLines(Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &l : lines)
        q.addSql(l);
}

} // namespace

// The tests run in declared order against one database filled by initTestCase. Many count its five
// products and three batches, so a test may add rows only to other tables, and rows that could
// disturb a later test have to be removed.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nomenclatureRows();
    void parametersByName();
    void utf8RoundTrip();
    void statementError();
    void connectError();
    void connectGivesUpOnASilentServer();
    void aStatementThatOutlivesTheTimeOutFails();
    void closeClosesEveryQuery();
    void linkLostDuringStatement();
    void idleLinkOpenedAgain();
    void sortAndLocate();
    void sortKeepsServerOrder();
    void batchInsert();
    void batchFallsBackRowByRow();
    void workerThread();
    void compressionFollowsTheSetting();

private:
    // Shared by all the tests: configure() and settings() point a connection at the private
    // server, while f.mysql runs statements beside the connection under test.
    CentralFixture f;
};

void TestDatabase::initTestCase() {
    QVERIFY2(f.create(QStringLiteral("database")), qPrintable(f.mysql.errorString()));
    // The values are picked for the tests below: names differing in letter case and one with Ё for
    // sorting, three products with an empty code_mnn for the empty parameter, and a batch whose
    // code_part is 12 like its pharmacy number. Expiry dates count from today, so they do not pass
    // as time goes by.
    QVERIFY2(
        f.mysql.runScript(QStringLiteral(
            "insert into mnn values ('00001','парацетамол');\n"
            "insert into products (code,name,code_mnn,marketing) values "
            "('00000001','Парацетамол таб. 500мг №10','00001','скидка'),"
            "('00000002','Аспирин таб. №20','',NULL),"
            "('00000003','парацетамол сироп','00001',' '),"
            "('00000004','Бинт стерильный','',''),"
            "('00000005','Ёжик игрушка','',NULL);\n"
            "insert into stock (apt_number,code_part,code,price,balance,expirationDate,"
            "Manufacturer) values "
            "(12,'11','00000001',150.5,3,DATE_ADD(CURDATE(), INTERVAL 400 DAY),'Фармстандарт'),"
            "(12,'12','00000001',99,1,DATE_ADD(CURDATE(), INTERVAL 30 DAY),'Фармстандарт'),"
            "(13,'21','00000002',10,5,NULL,'Байер');\n")),
        qPrintable(f.mysql.errorString()));
}

void TestDatabase::nomenclatureRows() {
    CentralConnection c;
    f.configure(c);
    Query q(&c);
    struct Case {
        const char *code;
        int rows;
    };
    // Pharmacy 12 holds two batches of product 1 and none of product 2,
    // which pharmacy 13 holds.
    for (const Case &k : {Case{"00000001", 2}, Case{"00000002", 1}}) {
        setLines(q, statements::nomenklatura());
        q.setParam(QStringLiteral("apt_number"), QStringLiteral("12"));
        q.setParam(QStringLiteral("code"), QString::fromLatin1(k.code));
        // The same Query is opened again for each case without being closed first; its rows are
        // replaced by the new result.
        q.open();
        QCOMPARE(q.recordCount(), k.rows);
        QCOMPARE(q.fieldCount(), 16);
        QCOMPARE(q.fieldName(3), QStringLiteral("Наименование"));
        // Opening puts the current record on the first row, so text() and value() without a row
        // number can be used right away.
        QCOMPARE(q.currentRow(), 0);
    }
    // The product without a batch: one row, its stock values empty.
    QCOMPARE(q.text(QStringLiteral("наименование")), QStringLiteral("Аспирин таб. №20"));
    // The query still holds the last case, product 00000002 asked for pharmacy 12. The batch of
    // pharmacy 13 must not show through, so these fields are NULL rather than 5 or Байер.
    for (const char *field : {"price", "balance", "expirationDate", "srok", "Manufacturer"})
        QVERIFY2(q.value(QString::fromLatin1(field)).isNull(), field);
    // An unknown field name throws FieldNotFound, so a misspelt name cannot pass for a NULL value.
    QVERIFY_THROWS_EXCEPTION(FieldNotFound, q.value(QStringLiteral("nosuch")));
}

void TestDatabase::parametersByName() {
    CentralConnection c;
    f.configure(c);
    Query q(&c);
    // Bound under other letter cases, one name twice, the text "12" against
    // the numeric apt_number.
    setLines(q, {QStringLiteral("select count(*) as n from stock "),
                 QStringLiteral("where apt_number = :apt_number and (code = :Code or "
                                "code_part = :CODE)")});
    // A name used twice is listed once, in the spelling it has first: :Code and :CODE together
    // give Code.
    QCOMPARE(q.paramNames(), (QStringList{"apt_number", "Code"}));
    q.setParam(QStringLiteral("code"), QStringLiteral("00000001"));
    q.setParam(QStringLiteral("APT_NUMBER"), QStringLiteral("12"));
    q.open();
    // Both batches of pharmacy 12 belong to product 00000001, so two rows match through the code
    // column.
    QCOMPARE(q.value(QStringLiteral("n")).toInt(), 2);
    // Setting the parameter again replaces its value and keeps the statement and the other
    // parameter. Now only the batch with code_part 12 matches, so the count drops from two to one.
    q.setParam(QStringLiteral("code"), QStringLiteral("12")); // matches the batch code
    q.open();
    QCOMPARE(q.value(QStringLiteral("n")).toInt(), 1);

    // Typed values where a statement needs numbers; an empty text is not
    // NULL; an unbound parameter is NULL.
    setLines(q, {QStringLiteral("select count(*) as n from stock where balance > :n"),
                 QStringLiteral("union all select count(*) from products where code_mnn = :e"),
                 QStringLiteral("union all select count(*) from products where :u is null")});
    // Of the balances 3, 1 and 5, two are above 2.
    q.setParamValue(QStringLiteral("N"), 2);
    // A null QString still goes as empty text and finds the three products whose code_mnn is
    // empty; sent as NULL, it would match none. :u is left unset on purpose, and its test for NULL
    // holds for all five products.
    q.setParam(QStringLiteral("e"), QString());
    q.open();
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(q.value(0, 0).toInt(), 2);
    QCOMPARE(q.value(1, 0).toInt(), 3);
    QCOMPARE(q.value(2, 0).toInt(), 5);
}

void TestDatabase::utf8RoundTrip() {
    CentralConnection c;
    f.configure(c);
    Query q(&c);
    // A Cyrillic parameter finds a Cyrillic row; literals arrive intact.
    setLines(q, {QStringLiteral("select code, @@character_set_client as cs, "
                                "\"строка\" as lit from products where name = :t")});
    // Three ways for text to be damaged are covered at once: a bound value on its way to the
    // server, a literal inside the statement, and the result coming back.
    q.setParam(QStringLiteral("t"), QStringLiteral("Ёжик игрушка"));
    q.open();
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("00000005"));
    // Tests only the start of the name, so utf8, utf8mb3 and utf8mb4 all pass.
    QVERIFY(q.text(QStringLiteral("cs")).startsWith(QStringLiteral("utf8")));
    QCOMPARE(q.text(QStringLiteral("lit")), QStringLiteral("строка"));
}

void TestDatabase::statementError() {
    CentralConnection c;
    f.configure(c);
    // Two queries on one connection: the first holds rows on show while the second fails.
    Query shown(&c), failing(&c);
    setLines(shown, statements::catalog());
    shown.open();
    QCOMPARE(shown.recordCount(), 5);
    QSignalSpy lost(&c, &Connection::lost);

    setLines(failing, {QStringLiteral("select nosuchcolumn from products")});
    try {
        failing.open();
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Execute);
        QVERIFY2(e.databaseText().contains(QStringLiteral("nosuchcolumn")),
                 qPrintable(e.databaseText()));
        // The text for the user is a fixed heading, the characters \n\r in this order, and then
        // the database's own text unchanged.
        QCOMPARE(e.userText(), QStringLiteral("Ошибка выполнения запроса\n\r") + e.databaseText());
    }
    // A failed statement is not a failed connection: what was shown stays.
    QVERIFY(!failing.isOpen());
    QVERIFY(c.isOpen());
    // The lost signal is kept for a dropped link; a mistake in a statement must not raise it, or
    // the windows' rows would be given up for nothing.
    QCOMPARE(lost.count(), 0);
    QVERIFY(shown.isOpen());
    QCOMPARE(shown.recordCount(), 5);
}

void TestDatabase::connectError() {
    CentralConnection c;
    f.configure(c);
    // Comes after configure(), which sets up the working login; only the password is changed.
    c.setCredentials(f.user, QStringLiteral("wrong"));
    QSignalSpy errors(&c, &Connection::error);
    Query q(&c);
    setLines(q, statements::catalog());
    try {
        q.open();
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Connect);
        QVERIFY2(e.databaseText().contains(QStringLiteral("Access denied")),
                 qPrintable(e.databaseText()));
        QVERIFY(e.userText().startsWith(QStringLiteral("Ошибка подключения к серверу\n\r")));
    }
    // One failed attempt gives one error signal: the refused login is not tried again behind the
    // caller's back.
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
    // Put right, the next use connects.
    c.setCredentials(f.user, f.password);
    // The query kept its statement through the failure, so it can be opened again as it is once
    // the login is right.
    q.open();
    QCOMPARE(q.recordCount(), 5);
}

void TestDatabase::connectGivesUpOnASilentServer() {
    // A port whose connections the system accepts but nobody ever answers,
    // like a server host that hangs: opening must fail within the time-out,
    // not wait for an answer that never comes.
#ifdef Q_OS_WIN
    WSADATA wsa;
    QCOMPARE(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    // Scope guards run in reverse order, so the socket is closed before Winsock is shut down, also
    // when a failed check leaves the test early.
    auto cleanUp = qScopeGuard([] { WSACleanup(); });
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener != INVALID_SOCKET);
    auto closeListener = qScopeGuard([&] { ::closesocket(listener); });
    int len = sizeof(sockaddr_in);
#else
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    auto closeListener = qScopeGuard([&] { ::close(listener); });
    socklen_t len = sizeof(sockaddr_in);
#endif
    // Zeroed, so the port is 0 and bind() lets the system choose a free one; a fixed number could
    // already be in use.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Nothing ever calls accept(). The system completes the TCP connection by itself and queues
    // it, so the client gets connected and then waits for a server greeting that does not come.
    QCOMPARE(::listen(listener, 4), 0);
    // Writes the chosen port back into addr. It is in network byte order there, hence ntohs()
    // before it goes to setServer().
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);

    CentralConnection c;
    f.configure(c);
    c.setServer(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port));
    // The shortest whole second keeps the test quick.
    c.setConnectTimeoutS(1);
    QSignalSpy errors(&c, &Connection::error);
    try {
        c.open();
        QFAIL("opened a link to a server that never answered");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Connect);
        QVERIFY(e.userText().startsWith(QStringLiteral("Ошибка подключения к серверу\n\r")));
    }
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
}

// A server that stops answering in the middle of a statement (here one that
// takes longer than the time-out) fails that statement with the kind the
// windows show, instead of holding the caller; the next use opens a new
// session. The time-out is the setting DataBase/timeout.
void TestDatabase::aStatementThatOutlivesTheTimeOutFails() {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    // The file does not exist yet, so this checks the default of 5 seconds.
    QCOMPARE(CentralSettings::read(ini, QStringLiteral("127.0.0.1")).timeoutS, 5);
    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("timeout"), QStringLiteral("1"));
    // Only the time-out is taken from the ini file; server and login stay those of the fixture, or
    // the connection would miss the private server.
    CentralSettings settings = f.settings();
    settings.timeoutS = CentralSettings::read(ini, QStringLiteral("127.0.0.1")).timeoutS;
    QCOMPARE(settings.timeoutS, 1);

    CentralConnection c;
    c.setSettings(settings);
    Query slow(&c), after(&c);
    // Six seconds outlast both the 1 second set here and the default of 5.
    setLines(slow, {QStringLiteral("select sleep(6) as s")});
    // Opened by hand, so the session number can be noted before the slow statement takes the link
    // down.
    c.open();
    const qint64 session = c.sessionId();
    QSignalSpy lost(&c, &Connection::lost);
    try {
        slow.open();
        QFAIL("a statement longer than the time-out went through");
    } catch (const DbError &e) {
        // The kind is Execute, since the link was up when the statement began. The link is
        // nevertheless given up and reported lost, because an answer that comes late could
        // otherwise be taken for that of the next statement.
        QCOMPARE(e.kind(), DbError::Execute);
        QVERIFY(e.userText().startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")));
    }
    QCOMPARE(lost.count(), 1);
    QVERIFY(!c.isOpen());
    setLines(after, statements::catalog());
    after.open();
    QCOMPARE(after.recordCount(), 5);
    QVERIFY(c.sessionId() != session);
}

void TestDatabase::closeClosesEveryQuery() {
    CentralConnection c;
    f.configure(c);
    // Queries of different windows: different owners, one connection.
    QObject windowA, windowB;
    auto *catalog = new Query(&c, &windowA);
    auto *other = new Query(&c, &windowB);
    setLines(*catalog, statements::catalog());
    setLines(*other, {QStringLiteral("select code from stock")});
    catalog->open();
    other->open();
    // Noted now to show later that the reopened link is a new session and not the old one still
    // alive.
    const qint64 session = c.sessionId();
    QVERIFY(session > 0);

    QSignalSpy closedA(catalog, &Query::closed), closedB(other, &Query::closed);
    QSignalSpy disconnected(&c, &Connection::afterDisconnect);
    c.close();
    QVERIFY(!c.isOpen());
    QVERIFY(!catalog->isOpen());
    QVERIFY(!other->isOpen());
    // A closed query drops its rows: the count falls to 0 and the current row to -1, which means
    // no record.
    QCOMPARE(catalog->recordCount(), 0);
    QCOMPARE(catalog->currentRow(), -1);
    QCOMPARE(closedA.count(), 1);
    QCOMPARE(closedB.count(), 1);
    QCOMPARE(disconnected.count(), 1);
    c.close(); // closing again is harmless and reports nothing
    QCOMPARE(disconnected.count(), 1);

    // The next use opens a new session.
    catalog->open();
    QCOMPARE(catalog->recordCount(), 5);
    QVERIFY(c.sessionId() != session);
    // Also takes the query out of its window's list of children, so it is not deleted twice. The
    // connection must forget it too, since it is used and destroyed afterwards.
    delete other; // a query may go before its connection
    catalog->close();
}

void TestDatabase::linkLostDuringStatement() {
    CentralConnection c;
    f.configure(c);
    // One hour in milliseconds, far longer than the test takes, so the query goes straight to the
    // dead link.
    c.setIdleCheckMs(3600 * 1000); // no probe: the statement meets the dead link
    QSignalSpy lost(&c, &Connection::lost);
    QSignalSpy errors(&c, &Connection::error);
    Query q(&c);
    setLines(q, statements::catalog());
    q.open();
    const qint64 session = c.sessionId();
    QVERIFY(f.kill(session));

    // The caller has to see this failure: a statement cut off midway may or may not have taken
    // effect, so repeating it is left to the caller.
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
    // Not retried by the layer; the next use reconnects.
    q.open();
    QCOMPARE(q.recordCount(), 5);
    QVERIFY(c.sessionId() != session);
}

void TestDatabase::idleLinkOpenedAgain() {
    CentralConnection c;
    f.configure(c);
    // With 0 every use counts as coming after a pause, so the link is probed before the statement
    // is sent.
    c.setIdleCheckMs(0);
    QSignalSpy recovered(&c, &Connection::recovered);
    QSignalSpy lost(&c, &Connection::lost);
    Query q(&c);
    setLines(q, statements::catalog());
    q.open();
    const qint64 session = c.sessionId();
    QVERIFY(f.kill(session));

    q.open(); // the probe finds the dropped link and opens a new one
    QCOMPARE(q.recordCount(), 5);
    // Recovery is signalled as recovered and not as lost, and open() does not throw: the statement
    // had not been sent yet, so nothing is in doubt.
    QCOMPARE(recovered.count(), 1);
    QCOMPARE(lost.count(), 0);
    QVERIFY(c.sessionId() != session);
}

void TestDatabase::sortAndLocate() {
    CentralConnection c;
    f.configure(c);
    Query q(&c);
    setLines(q, statements::catalog());
    q.open();
    const QString name = QStringLiteral("Наименование");
    // The server's order: case ignored, Ё weighed as Е.
    QStringList names;
    // Reads by row number, which leaves the current record where it is.
    for (int r = 0; r < q.recordCount(); ++r)
        names << q.value(r, name).toString();
    QCOMPARE(names, (QStringList{"Аспирин таб. №20", "Бинт стерильный", "Ёжик игрушка",
                                 "парацетамол сироп", "Парацетамол таб. 500мг №10"}));

    struct Case {
        QString prefix;
        bool found;
        QString at; // the current name afterwards
    };
    // The cases run one after another on the same query, so their order counts: where nothing is
    // found, the expected name is the one the case before left current.
    const QList<Case> cases = {
        {QStringLiteral("ПАР"), true, QStringLiteral("парацетамол сироп")},
        {QStringLiteral("парацетамол т"), true, QStringLiteral("Парацетамол таб. 500мг №10")},
        {QStringLiteral("бИн"), true, QStringLiteral("Бинт стерильный")},
        {QStringLiteral("бинтz"), false, QStringLiteral("Бинт стерильный")}, // stays
        {QStringLiteral("ё"), true, QStringLiteral("Ёжик игрушка")},
        {QStringLiteral("а"), true, QStringLiteral("Аспирин таб. №20")},
        {QStringLiteral("Е"), false, QStringLiteral("Аспирин таб. №20")}, // only case is ignored
        {QString(), false, QStringLiteral("Аспирин таб. №20")},
    };
    for (const Case &k : cases) {
        // The search takes the first match in row order: ПАР stops at the syrup in row 3, while
        // the longer парацетамол т passes it and reaches row 4. Unlike the server's ordering, it
        // keeps Е and Ё apart, and an empty prefix finds nothing.
        QCOMPARE(q.locatePrefix(name, k.prefix), k.found);
        QCOMPARE(q.text(name), k.at);
    }
    // find() answers with a row number counted from 0, and Бинт стерильный is second by name; -1
    // means not found.
    QCOMPARE(q.find(QStringLiteral("code"), QStringLiteral("00000004")), 1);
    QCOMPARE(q.find(QStringLiteral("code"), QStringLiteral("nope")), -1);
}

void TestDatabase::sortKeepsServerOrder() {
    CentralConnection c;
    f.configure(c);
    Query q(&c);
    const QString name = QStringLiteral("Наименование");

    // Already in order: sorting moves nothing and resets no view.
    setLines(q, statements::catalog());
    q.open();
    // Any row but the first will do: a needless reset that jumps to the top would then show.
    q.setCurrentRow(3);
    QSignalSpy resets(&q, &Query::aboutToReset);
    q.sortBy(name);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(q.currentRow(), 3);

    // Another order: the rows are sorted, the current record stays current.
    setLines(q, {QStringLiteral("select code, name as \"Наименование\" from products "
                                "order by code desc")});
    q.open();
    // By falling code the rows are 5, 4, 3, 2, 1, so row 4 is product 00000001.
    q.setCurrentRow(4); // 00000001
    // Opening the query may have signalled resets of its own; only those of sortBy are to be
    // counted.
    resets.clear();
    q.sortBy(name);
    QCOMPARE(resets.count(), 1);
    // Product 00000001 is last by name as well, so its row number is 4 before and after the sort.
    // The code is compared too, because the number alone would not show that the record is the
    // same.
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("00000001"));
    QCOMPARE(q.currentRow(), 4);
    QCOMPARE(q.value(0, name).toString(), QStringLiteral("Аспирин таб. №20"));
    QCOMPARE(q.value(3, name).toString(), QStringLiteral("парацетамол сироп"));
    q.sortBy(name); // again: the same order, nothing moves
    QCOMPARE(resets.count(), 1);
}

void TestDatabase::batchInsert() {
    CentralConnection c;
    f.configure(c);
    Query insert(&c), check(&c);
    insert.clearSql();
    insert.addSql(QStringLiteral("insert into ChequeList values (:p1,:p2,:p3,:p4,:p5)"));
    std::vector<QVariantList> rows;
    const QDateTime t0(QDate(2024, 3, 1), QTime(9, 0, 0));
    // Every row differs in number, time and sum, so the totals below reveal a missing or doubled
    // row. The fraction 0.25 is exact in binary, which allows comparing the sum without a
    // tolerance.
    for (int i = 0; i < 1201; ++i)
        rows.push_back({qint64(5000 + i), t0.addSecs(i), double(i) + 0.25, QStringLiteral("12"),
                        QStringLiteral("2")});

    // Reads the server's count of insert statements for this session, so it has to use the same
    // connection as the batch. The answer is a name and a value, hence column 1. The count is
    // taken before and after, and only the difference is used.
    auto inserts = [&] {
        setLines(check, {QStringLiteral("show session status like 'Com_insert'")});
        check.open();
        return check.value(0, 1).toLongLong();
    };
    const qint64 before = inserts();
    QCOMPARE(insert.execBatch(rows, 500), qint64(1201));
    // Three statements (500 + 500 + 201 rows), not 1201.
    QCOMPARE(inserts() - before, qint64(3));

    setLines(check, {QStringLiteral("select count(*), min(num), max(num), max(DateTimeCheque), "),
                     QStringLiteral("sum(`sum`), min(apt), min(kassa_num) from ChequeList")});
    check.open();
    QCOMPARE(check.value(0, 0).toInt(), 1201);
    QCOMPARE(check.value(0, 1).toLongLong(), qint64(5000));
    QCOMPARE(check.value(0, 2).toLongLong(), qint64(6200));
    QCOMPARE(check.value(0, 3).toDateTime(), t0.addSecs(1200));
    // 0 to 1200 add up to 720,600, and 1201 quarters make 300.25, together 720,900.25.
    QCOMPARE(check.value(0, 4).toDouble(), 1200.0 * 1201 / 2 + 0.25 * 1201);
    QCOMPARE(check.value(0, 5).toString(), QStringLiteral("12"));
    QCOMPARE(check.value(0, 6).toInt(), 2);

    // Empty text stays empty text, not NULL; a name used twice gets one value.
    insert.clearSql();
    insert.addSql(QStringLiteral("insert into cheques values "
                                 "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p1)"));
    // Two values for eight names is the caller's mistake, so it is an invalid_argument and not a
    // DbError.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, insert.execBatch({{1, 2}}));
    // Eight values fill nine places: a row holds one value for each distinct name, and the 7 given
    // for :p1 also lands in the last column, read back below as kassa_num.
    QCOMPARE(insert.execBatch({{qint64(7), QStringLiteral("11"), 1.5, 2, qint64(5000),
                                QStringLiteral("12"), QString(), t0}}),
             qint64(1));
    setLines(check, {QStringLiteral("select Code_nomenklatura is null, Code_nomenklatura, "
                                    "kassa_num from cheques where TrunsuctionNum = 7")});
    check.open();
    QCOMPARE(check.value(0, 0).toInt(), 0);
    QCOMPARE(check.value(0, 1).toString(), QString());
    QCOMPARE(check.value(0, 2).toInt(), 7);
    // Both tables are emptied again, as the other tests share this database.
    QVERIFY(f.mysql.exec(QStringLiteral("delete from ChequeList")));
    QVERIFY(f.mysql.exec(QStringLiteral("delete from cheques")));
}

void TestDatabase::batchFallsBackRowByRow() {
    CentralConnection c;
    f.configure(c);
    c.setCredentials(f.mysql.server().user, f.mysql.server().password); // may insert anywhere
    Query q(&c);
    QVERIFY(f.mysql.exec(QStringLiteral("create table batch_copy (code varchar(15))")));
    q.clearSql();
    // An insert that takes its rows from a select has no list of values to repeat, so the batch
    // has to run the statement once for each parameter row.
    q.addSql(QStringLiteral("insert into batch_copy select code from products where name like :n"));
    // The result adds up the rows inserted, not the parameter rows: Пара% matches two products,
    // letter case ignored, and Бинт% one, so two executions give 3.
    QCOMPARE(q.execBatch({{QStringLiteral("Пара%")}, {QStringLiteral("Бинт%")}}), qint64(3));
    QCOMPARE(f.mysql.scalar(QStringLiteral("select count(*) from batch_copy")).toInt(), 3);
    QVERIFY(f.mysql.exec(QStringLiteral("drop table batch_copy")));
}

void TestDatabase::workerThread() {
    // A connection made and used on another thread, as the loader does.
    QString error;
    int count = -1;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the program, so the error is carried
        // out as text and checked after the join. QVERIFY would be no use here either: it would
        // only return from the lambda.
        try {
            CentralConnection c;
            f.configure(c);
            c.transaction();
            Query q(&c);
            q.addSql(QStringLiteral("insert into rejection (code, apt, add_date) values "
                                    "(:code, :apt, :add_date)"));
            q.execBatch(
                {{QStringLiteral("00000002"), QStringLiteral("12"), QStringLiteral("2024-03-01")},
                 {QStringLiteral("00000004"), QStringLiteral("12"), QStringLiteral("2024-03-01")}});
            // Without the commit the rows would be rolled back when the connection goes at the end
            // of this block.
            c.commit();
        } catch (const DbError &e) {
            error = e.userText();
        }
    });
    worker.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Counted over another link than the worker's, which sees the rows only because they were
    // committed.
    count = f.mysql.scalar(QStringLiteral("select count(*) from rejection")).toInt();
    QCOMPARE(count, 2);
}

// Runs without a display, on QCoreApplication. The moc include has to follow in this source file,
// as the Q_OBJECT class is declared here.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"

// [DataBase] compression: auto compresses a link to another machine, not to
// this one; on and off hold whatever the server; the link says which it got.
void TestDatabase::compressionFollowsTheSetting() {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    struct Case {
        const char *value;
        const char *server;
        bool compressed;
    };
    // The ini file lives through all the cases, and the first has no value to write. It must stay
    // first: it tests a missing key, and after any other case the key would be there.
    for (const Case &k : {Case{nullptr, "127.0.0.1", false}, Case{"auto", "localhost", false},
                          Case{"AUTO", "db.chain.example", true}, Case{"Auto", "db.chain.lan", true},
                          Case{"on", "127.0.0.1", true}, Case{"off", "db.chain.example", false},
                          Case{"yes", "db.chain.example", true}, Case{"", "::1", false}}) {
        if (k.value)
            ini.writeString(keys::kDataBase, keys::kCompression, QString::fromLatin1(k.value));
        ini.writeString(keys::kDataBase, keys::kServer, QString::fromLatin1(k.server));
        // Asks the settings alone and opens no link, so the server names need not exist.
        QCOMPARE(CentralSettings::read(ini, QString()).compressed(), k.compressed);
    }
    for (const bool on : {true, false}) {
        CentralSettings s = f.settings();
        s.compression = on ? CentralSettings::Compression::On : CentralSettings::Compression::Off;
        CentralConnection c;
        c.setSettings(s);
        Query q(&c);
        q.addSql(QStringLiteral("SHOW SESSION STATUS LIKE 'Compression'"));
        q.open();
        // The answer comes from the server's own status for this session, so it shows what the
        // link really does and not just what was asked for.
        QCOMPARE(q.value(0, 1).toString(), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
}
