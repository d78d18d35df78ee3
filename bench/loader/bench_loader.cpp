// A busy day at the till: 60,000 log lines (6,000 cheques) through one whole
// load cycle (parse, look-ups, upload), side by side with the mariadb client
// loading the same rows into the same tables with LOAD DATA LOCAL INFILE in
// one transaction.
//
// The two take turns, each side first in every other round, and each run
// starts from the same state of the tables: the rows of the run before
// deleted, and the server done with what the deletion left it to do (the
// purge of the deleted rows, the flush of the pages they dirtied), which
// would otherwise fall on the next run, whichever side it is. Medians of
// each side are printed beside their ratio.
//
// Needs the server that scripts/bench starts (TOVIREL_TEST_MYSQL_*) and the
// demo chain in TOVIREL_BENCH_DATABASE; the rows it writes are removed again.

#include "Harness.h"
#include "database/CentralConnection.h"
#include "database/SqliteConnection.h"
#include "database/LocalTime.h"
#include "workers/loader/LoadCycle.h"
#include "workers/loader/LogFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <functional>

#include <cstdio>

namespace {

constexpr int kCheques = 6000;
constexpr int kLinesPerCheque = 10; // product lines, then the closing line
// Everything the chosen pharmacy has under this till number is deleted by clean() in main, so a
// till whose rows must be kept cannot be put here.
const QString kTill = QStringLiteral("97");

// A variable that is set but empty counts as unset: an empty TOVIREL_TEST_MYSQL_PORT gives "0",
// which main then refuses.
QString env(const char *name, const char *fallback = "") {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// std::exit does not unwind main, so rows already uploaded stay in the tables until the clean() at
// the start of the next run.
[[noreturn]] void die(const QString &message) {
    std::fprintf(stderr, "bench_loader: %s\n", qPrintable(message));
    std::exit(1);
}

struct Server {
    QString host = env("TOVIREL_TEST_MYSQL_HOST", "127.0.0.1");
    int port = env("TOVIREL_TEST_MYSQL_PORT", "0").toInt();
    QString socket = env("TOVIREL_TEST_MYSQL_SOCKET");
    QString user = env("TOVIREL_TEST_MYSQL_USER", "root");
    QString password = env("TOVIREL_TEST_MYSQL_PASSWORD");
    QString database = env("TOVIREL_BENCH_DATABASE");
};

void exec(QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        die(sql + QStringLiteral(": ") + q.lastError().text());
}

} // namespace

int main(int argc, char **argv) {
    tovirel::db::readLocalTimeZoneOnce(); // as the program does
    QCoreApplication app(argc, argv);
    const Server s;
    if (s.port <= 0 || s.database.isEmpty())
        die(QStringLiteral("run through scripts/bench (TOVIREL_TEST_MYSQL_PORT and "
                           "TOVIREL_BENCH_DATABASE are not set)"));

    QSqlDatabase admin =
        QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("admin"));
    admin.setHostName(s.host);
    admin.setPort(s.port);
    admin.setUserName(s.user);
    admin.setPassword(s.password);
    admin.setDatabaseName(s.database);
    if (!admin.open())
        die(admin.lastError().text());

    // A pharmacy of the demo chain and the batches it sells; one line in ten
    // names a code the pharmacy has no stock row for.
    QString apt;
    QStringList codes;
    {
        QSqlQuery q(admin);
        if (!q.exec(QStringLiteral("select apt_number from stock group by apt_number order by "
                                   "count(*) desc limit 1")) ||
            !q.next())
            die(QStringLiteral("no stock in the bench database"));
        apt = q.value(0).toString();
        q.exec(QStringLiteral("select code_part from stock where apt_number = %1 limit 5000")
                   .arg(apt.toInt()));
        while (q.next())
            codes << q.value(0).toString();
    }
    const auto clean = [&] {
        exec(admin, QStringLiteral("delete from cheques where apt = '%1' and kassa_num = %2")
                        .arg(apt, kTill));
        exec(admin, QStringLiteral("delete from ChequeList where apt = '%1' and kassa_num = %2")
                        .arg(apt, kTill));
    };
    // The server at rest: no deleted rows left to purge, and the pages the
    // last run dirtied written out (asked for while waiting; the runs
    // themselves have the server's own flushing), for a moment in a row,
    // or at most a few seconds.
    QString dirtyPct, dirtyLwm;
    {
        QSqlQuery q(admin);
        if (q.exec(QStringLiteral("select @@global.innodb_max_dirty_pages_pct, "
                                  "@@global.innodb_max_dirty_pages_pct_lwm")) &&
            q.next()) {
            dirtyPct = q.value(0).toString();
            dirtyLwm = q.value(1).toString();
        }
    }
    const auto settle = [&] {
        QSqlQuery q(admin);
        const bool flushing = !dirtyPct.isEmpty() &&
                              q.exec(QStringLiteral("set global innodb_max_dirty_pages_pct_lwm = "
                                                    "0.001, global innodb_max_dirty_pages_pct = 0"));
        QElapsedTimer t;
        t.start();
        int quiet = 0;
        while (t.elapsed() < 8000 && quiet < 3) {
            qint64 history = 0, dirty = 0;
            if (q.exec(QStringLiteral("show global status where variable_name in "
                                      "('Innodb_history_list_length', "
                                      "'Innodb_buffer_pool_pages_dirty')")))
                while (q.next())
                    (q.value(0).toString().contains(QLatin1String("history")) ? history
                                                                               : dirty) =
                        q.value(1).toLongLong();
            quiet = history == 0 && dirty < 64 ? quiet + 1 : 0;
            QThread::msleep(20);
        }
        if (flushing)
            q.exec(QStringLiteral("set global innodb_max_dirty_pages_pct = %1, "
                                  "global innodb_max_dirty_pages_pct_lwm = %2")
                       .arg(dirtyPct, dirtyLwm));
    };
    clean();
    settle();

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("logs"));
    const QDate day = QDate::currentDate();
    const QDateTime now(day, QTime(23, 0));
    {
        QFile f(
            QDir(dir.filePath(QStringLiteral("logs"))).filePath(tovirel::loader::logFileName(day)));
        if (!f.open(QIODevice::WriteOnly))
            die(f.errorString());
        QTextStream out(&f);
        QRandomGenerator rng(7);
        qint64 trun = 1;
        for (int c = 1; c <= kCheques; ++c) {
            const QDateTime t = QDateTime(day, QTime(8, 0)).addSecs(c * 8);
            const QString stamp = t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            double sum = 0;
            for (int l = 0; l < kLinesPerCheque - 1; ++l) {
                const QString code = rng.bounded(10) == 0
                                         ? QStringLiteral("NOSTOCK%1").arg(l)
                                         : codes[int(rng.bounded(quint32(codes.size())))];
                const double price = 10 + rng.bounded(5000) / 10.0;
                const int qty = 1 + int(rng.bounded(3));
                sum += price * qty;
                out << trun++ << ';' << stamp << ";11;1;" << c << ";0;'" << code << "';x;"
                    << QString::number(price, 'f', 2) << ';' << qty << ";0\r\n";
            }
            out << trun++ << ';' << stamp << ";55;1;" << c << ";0;;;0;0;"
                << QString::number(sum, 'f', 2) << "\r\n";
        }
    }

    tovirel::db::SqliteConnection scratch;
    scratch.setFile(dir.filePath(QStringLiteral("temp.sqlite")));
    tovirel::db::CentralConnection central;
    central.setServer(s.host, s.port);
    central.setDatabaseName(s.database);
    central.setCredentials(s.user, s.password);
    tovirel::loader::LoadCycle cycle({apt, kTill, dir.filePath(QStringLiteral("logs")), dir.path()},
                                     scratch, central);

    // The baseline's input: the rows our cycle wrote, dumped once.
    std::vector<tovirel::loader::CyclePhases> phases;
    const auto ours = [&] {
        const auto o = cycle.run(now);
        if (o.status != tovirel::loader::CycleOutcome::Uploaded || o.cheques != kCheques)
            die(QStringLiteral("cycle: %1 cheques, %2").arg(o.cheques).arg(o.errorText));
        phases.push_back(o.phases);
    };
    ours();
    const QString chequesFile = dir.filePath(QStringLiteral("cheques.tsv"));
    const QString listFile = dir.filePath(QStringLiteral("chequelist.tsv"));
    int positions = 0;
    {
        QFile a(chequesFile), b(listFile);
        a.open(QIODevice::WriteOnly);
        b.open(QIODevice::WriteOnly);
        QSqlQuery q(admin);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select * from cheques where apt = '%1' and kassa_num = %2")
                   .arg(apt, kTill));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 9; ++i)
                cells << (i == 7 ? q.value(i).toDateTime().toString(
                                       QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                 : q.value(i).toString());
            a.write(cells.join(QLatin1Char('\t')).toUtf8() + '\n');
            ++positions;
        }
        q.exec(QStringLiteral("select * from ChequeList where apt = '%1' and kassa_num = %2")
                   .arg(apt, kTill));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i)
                cells << (i == 1 ? q.value(i).toDateTime().toString(
                                       QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                 : q.value(i).toString());
            b.write(cells.join(QLatin1Char('\t')).toUtf8() + '\n');
        }
    }
    clean();
    phases.clear();

    QStringList client{QStringLiteral("--no-defaults"),
                       QStringLiteral("--local-infile=1"),
                       QStringLiteral("--default-character-set=utf8mb4"),
                       QStringLiteral("-u") + s.user,
                       QStringLiteral("-h") + s.host,
                       QStringLiteral("-P") + QString::number(s.port)};
    if (!s.password.isEmpty())
        client << QStringLiteral("-p") + s.password;
    client << s.database << QStringLiteral("-e")
           << QStringLiteral("start transaction; "
                             "load data local infile '%1' into table cheques; "
                             "load data local infile '%2' into table ChequeList; commit;")
                  .arg(chequesFile, listFile);
    const auto baseline = [&] {
        QProcess p;
        p.start(QStringLiteral("mariadb"), client);
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            die(QStringLiteral("mariadb: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    };

    const int n = tovirel::bench::repeats(9);
    std::vector<double> a, b;
    const auto timed = [&](const std::function<void()> &run, std::vector<double> &into) {
        clean();
        settle();
        QElapsedTimer t;
        t.start();
        run();
        into.push_back(double(t.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) {
            timed(ours, a);
            timed(baseline, b);
        } else {
            timed(baseline, b);
            timed(ours, a);
        }
    }
    clean();
    std::printf("loader_day runs (ms):");
    for (const double v : a)
        std::printf(" %.0f", v);
    std::printf("\nload_data_day runs (ms):");
    for (const double v : b)
        std::printf(" %.0f", v);
    std::printf("\n");
    // Where the cycle's time went, phase by phase (the medians of its runs).
    using Phase = double tovirel::loader::CyclePhases::*;
    const std::pair<const char *, Phase> named[] = {
        {"open", &tovirel::loader::CyclePhases::open},
        {"read", &tovirel::loader::CyclePhases::read},
        {"look_up", &tovirel::loader::CyclePhases::lookUp},
        {"stage", &tovirel::loader::CyclePhases::stage},
        {"resolve", &tovirel::loader::CyclePhases::resolve},
        {"send", &tovirel::loader::CyclePhases::send},
        {"commit", &tovirel::loader::CyclePhases::commit},
    };
    std::printf("loader_day phases, median ms:");
    for (const auto &[name, phase] : named) {
        std::vector<double> v;
        for (const tovirel::loader::CyclePhases &p : phases)
            v.push_back(p.*phase);
        std::printf(" %s %.1f", name, tovirel::bench::median(v));
    }
    std::printf("\n");
    const double oursMs = tovirel::bench::median(a);
    const double baseMs = tovirel::bench::median(b);
    tovirel::bench::figure("loader_day_lines", kCheques * kLinesPerCheque, "lines");
    tovirel::bench::figure("loader_day_positions", positions, "rows");
    tovirel::bench::figure("loader_day", oursMs, "ms");
    tovirel::bench::figure("load_data_day", baseMs, "ms");
    tovirel::bench::ratio("loader_day_vs_load_data", oursMs, baseMs);
    return 0;
}
