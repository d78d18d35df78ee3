// The till watcher's poll on a till table of 1,000,000 product lines: ours
// (the first and the newest line by the key) beside the whole table read
// into memory, as a poll once did. Each runs in a process of its own, so
// that each one's resident size is its own; the figures are medians.
//
// Needs no server: the till's file is made here, in a temporary folder.

#include "Harness.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "logic/TillWatch.h"
#include "workers/watcher/TillTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 1000000;

[[noreturn]] void die(const QString &message) {
    std::fprintf(stderr, "bench_till_watch: %s\n", qPrintable(message));
    std::exit(1);
}

// The till's table: product lines of cheques of ten rows, every tenth row
// of another type.
void makeTill(const QString &file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
    db.setDatabaseName(file);
    if (!db.open())
        die(db.lastError().text());
    {
        QSqlQuery q(db);
        const QStringList statements{
            QStringLiteral("create table Kassir5_TempTransactions (`Код` integer primary key "
                           "autoincrement, `НомерЧека` integer, `КодТовара` text, "
                           "`ТипТранзакции` integer)"),
            QStringLiteral("insert into Kassir5_TempTransactions (`НомерЧека`, `КодТовара`, "
                           "`ТипТранзакции`) with recursive n(i) as (select 1 union all select "
                           "i + 1 from n where i < %1) select i / 10, '46070' || (i % 5000), case "
                           "when i % 10 = 0 then 1 else 11 end from n")
                .arg(kLines * 10 / 9),
        };
        for (const QString &s : statements)
            if (!q.exec(s))
                die(q.lastError().text());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

// Peak and current resident size of this process, in MB.
std::pair<double, double> residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    double peak = 0, now = 0;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            const auto kb = [&] { return line.simplified().split(' ').value(1).toDouble() / 1024; };
            if (line.startsWith("VmHWM:"))
                peak = kb();
            else if (line.startsWith("VmRSS:"))
                now = kb();
        }
    }
    return {peak, now};
}

// One poll as the watcher makes it now.
void pollOurs(tovirel::watcher::TillTable &table, tovirel::logic::TillWatch &watch) {
    if (table.replaced())
        watch = {};
    const auto ends = table.read();
    if (ends.first && ends.newest)
        watch.poll(*ends.first, *ends.newest);
}

// One poll as the watcher made it before: the whole table of product lines.
void pollWhole(tovirel::db::SqliteConnection &bd, tovirel::db::Query &query,
               tovirel::logic::TillWatch &watch) {
    query.open();
    std::vector<tovirel::logic::TillLine> lines;
    lines.reserve(std::size_t(query.recordCount()));
    for (int r = 0; r < query.recordCount(); ++r)
        lines.push_back({query.value(r, QStringLiteral("Код")).toLongLong(),
                         query.value(r, QStringLiteral("НомерЧека")).toLongLong(),
                         query.value(r, QStringLiteral("КодТовара")).toString()});
    query.close();
    bd.close();
    if (lines.size() != std::size_t(kLines))
        die(QStringLiteral("the whole read saw %1 lines").arg(lines.size()));
    watch.poll(lines);
}

// In a process of its own: n polls one way; prints "<median ms> <peak MB>".
int child(const QString &way, const QString &file, int n) {
    tovirel::logic::TillWatch watch;
    double ms = 0;
    if (way == QLatin1String("ours")) {
        tovirel::watcher::TillTable table(file, 250);
        ms = tovirel::bench::timeMs(n, [&] { pollOurs(table, watch); });
    } else {
        tovirel::db::SqliteConnection bd;
        bd.setFile(file);
        bd.setReadOnly(true);
        tovirel::db::Query query(&bd);
        query.addSql(QStringLiteral("select `Код`,`НомерЧека`,`КодТовара` from "
                                    "Kassir5_TempTransactions where `ТипТранзакции` = 11 order by "
                                    "`Код`"));
        ms = tovirel::bench::timeMs(n, [&] { pollWhole(bd, query, watch); });
    }
    if (!watch.newestKod)
        die(QStringLiteral("no line was seen"));
    std::printf("%.6f %.3f\n", ms, residentMb().first);
    return 0;
}

std::pair<double, double> runChild(const QString &way, const QString &file, int n) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), way, file, QString::number(n)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        die(way + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()));
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble()};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args[4].toInt());

    QTemporaryDir dir;
    if (!dir.isValid())
        die(QStringLiteral("no temporary folder"));
    const QString file = dir.filePath(QStringLiteral("TempTransactions.1.sqlite"));
    makeTill(file);

    // Rounds of the two processes in turn, so that a noisy machine hurts both alike.
    const int rounds = tovirel::bench::repeats(3);
    std::vector<double> oursMs, wholeMs, oursMb, wholeMb;
    for (int i = 0; i < rounds; ++i) {
        const auto [ms, mb] = runChild(QStringLiteral("ours"), file, 200);
        oursMs.push_back(ms);
        oursMb.push_back(mb);
        const auto [wms, wmb] = runChild(QStringLiteral("whole"), file, 5);
        wholeMs.push_back(wms);
        wholeMb.push_back(wmb);
    }
    using tovirel::bench::median;
    tovirel::bench::figure("till_watch_lines", kLines, "lines");
    tovirel::bench::figure("till_watch_poll_1m_ms", median(oursMs), "ms");
    tovirel::bench::figure("till_watch_poll_1m_rss", median(oursMb), "MB");
    tovirel::bench::figure("till_watch_whole_read_1m_ms", median(wholeMs), "ms");
    tovirel::bench::figure("till_watch_whole_read_1m_rss", median(wholeMb), "MB");
    tovirel::bench::ratio("till_watch_poll_1m_vs_whole_read", median(oursMs), median(wholeMs));
    tovirel::bench::ratio("till_watch_poll_1m_rss_vs_whole_read", median(oursMb), median(wholeMb));
    return 0;
}
