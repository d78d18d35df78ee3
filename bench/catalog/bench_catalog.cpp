// The catalog, the hot path of every showing: from the catalog statement to
// a laid-out grid, against a bare forward-only QSqlQuery reading the same
// rows and against the mariadb client fetching them to /dev/null, both on a
// session with the program's sort settings (the server's sort is then the
// same for all three); the type-ahead search per keystroke against a binary
// search over a sorted array of case-folded names built beforehand; the
// resident memory with the catalog loaded against the same rows held by a
// fully fetched QSqlQueryModel shown in a QTableView.
//
// Resident memory is measured in processes of their own (the benchmark runs
// itself again with --rss MODE): in this one, the baselines' buffered
// results leave freed heap behind that would be counted as ours.
//
// Needs the demo chain that scripts/bench loads (TOVIREL_BENCH_DATABASE and
// the TOVIREL_TEST_MYSQL_* variables).
#include "Harness.h"
#include "windows/MainStatements.h"
#include "database/CentralConnection.h"
#include "database/ColumnsFile.h"
#include "database/TableStamp.h"
#include "database/LocalTime.h"
#include "database/Query.h"
#include "grid/DBGrid.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTableView>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

using namespace tovirel;
namespace b = tovirel::bench;

namespace {

QString env(const char *name) {
    return qEnvironmentVariable(name);
}

double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The heap's own account, to tell the live bytes from freed ones that glibc
// keeps (a resident size well above "in use" is heap kept, not ours).
void heapReport(const char *label) {
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    std::fprintf(stderr, "heap %s: in use %.1f MB, free in arenas %.1f MB, mmapped %.1f MB\n", label,
                 double(m.uordblks) / 1048576.0, double(m.fordblks) / 1048576.0,
                 double(m.hblkhd) / 1048576.0);
#else
    (void)label;
#endif
}

void layOut(grid::DBGrid &g) {
    const int w = g.widthFraction(0.868);
    g.setColumnVisible(0, false);
    g.setColumnWidthAt(1, w);
    for (int i = 2; i <= 6; ++i)
        g.setColumnVisible(i, false);
}

// The prefix search as a Qt developer would write it: the names folded and
// sorted once, then a binary search per keystroke.
struct SortedNames {
    std::vector<std::pair<QString, int>> folded; // folded name, row

    explicit SortedNames(const std::vector<QString> &names) {
        folded.reserve(names.size());
        for (std::size_t r = 0; r < names.size(); ++r)
            folded.emplace_back(names[r].toCaseFolded(), int(r));
        std::stable_sort(folded.begin(), folded.end(),
                         [](const auto &a, const auto &c) { return a.first < c.first; });
    }
    int locate(const QString &prefix) const {
        const QString key = prefix.toCaseFolded();
        const auto it = std::lower_bound(folded.begin(), folded.end(), key,
                                         [](const auto &e, const QString &k) { return e.first < k; });
        return it != folded.end() && it->first.startsWith(key) ? it->second : -1;
    }
};

// Three-letter prefixes of random names, in another letter case.
QStringList typedPrefixes(const db::Query &q, int n) {
    QStringList out;
    QRandomGenerator rng(7);
    const int name = q.fieldIndex(QStringLiteral("Наименование"));
    while (out.size() < n) {
        const QString s = q.value(int(rng.bounded(q.recordCount())), name).toString();
        if (s.size() >= 3)
            out << s.left(3).toUpper();
    }
    return out;
}

} // namespace

// One resident-size measurement in a process of its own, printed as
// "rss <MB>" on standard output:
//   before       Qt, the drivers, the shown grid, connected, no rows
//   ours         the catalog loaded into the grid, as the program holds it
//   ours_shown5  ours after five showings (each loads the catalog afresh)
//   qsqlquery    the bare forward-only QSqlQuery of the statement, read through
//                (it holds no rows: the floor of a process that read them)
//   qsqlquerymodel  the rows held by a fully fetched QSqlQueryModel in a
//                QTableView, as a Qt program would hold them
//   ours_1m      a million names in our dataset
//   qsqlquery_1m the million names through the bare forward-only QSqlQuery
//   qsqlquerymodel_1m  the million names in a fully fetched QSqlQueryModel
int measureRss(const QString &mode, const QString &host, int port, const QString &user,
               const QString &password, const QString &database) {
    const QString catalogSql = windows::sql::catalog().join(QLatin1Char('\n'));
    const QString millionSql =
        QStringLiteral("SELECT p.code, CONCAT(p.name, ' ', s.seq) as \"Наименование\" "
                       "FROM products p, seq_1_to_10 s order by 2");
    const bool million = mode.endsWith(QLatin1String("_1m"));
    db::CentralConnection connection;
    connection.setServer(host, port);
    connection.setDatabaseName(database);
    connection.setCredentials(user, password);
    qint64 checksum = 0;
    if (mode.startsWith(QLatin1String("qsqlquerymodel"))) {
        connection.open();
        QSqlQueryModel model;
        model.setQuery(million ? millionSql : catalogSql, connection.database());
        while (model.canFetchMore())
            model.fetchMore();
        QTableView view;
        view.resize(397, 150);
        view.setModel(&model);
        view.show();
        view.viewport()->repaint();
        checksum = model.rowCount();
        heapReport(qPrintable(mode));
        std::printf("rss %.3f\n", residentMb());
        std::fprintf(stderr, "checksum %lld\n", qlonglong(checksum));
        return 0;
    }
    db::Query q(&connection);
    q.addSql(million ? millionSql : catalogSql);
    grid::DBGrid grid;
    grid.resize(397, 150);
    grid.show();
    grid.setDataset(&q);
    if (mode == QLatin1String("before")) {
        connection.open();
    } else if (mode.startsWith(QLatin1String("ours"))) {
        for (int i = mode.startsWith(QLatin1String("ours_shown5")) ? 5 : 1; i > 0; --i) {
            connection.close(); // Escape; the hot key loads again
            q.open();
            if (!million)
                layOut(grid);
            grid.viewport()->repaint();
        }
        checksum = q.recordCount();
    } else if (mode.startsWith(QLatin1String("qsqlquery"))) {
        connection.open(); // the same session settings as ours
        QSqlQuery bare(connection.database());
        bare.setForwardOnly(true);
        bare.exec(million ? millionSql : catalogSql);
        const int columns = bare.record().count();
        while (bare.next())
            for (int c = 0; c < columns; ++c)
                checksum += bare.value(c).toString().size();
    } else {
        std::fprintf(stderr, "unknown --rss mode %s\n", qPrintable(mode));
        return 1;
    }
    heapReport(qPrintable(mode));
    std::printf("rss %.3f\n", residentMb());
    std::fprintf(stderr, "checksum %lld\n", qlonglong(checksum));
    return 0;
}

// Runs measureRss in fresh processes, n times, and returns the median.
double rssInChild(const char *mode, int n) {
    std::vector<double> mb;
    for (int i = 0; i < n; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss"), QString::fromLatin1(mode)});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            std::fprintf(stderr, "the --rss %s run failed\n", mode);
            std::exit(1);
        }
        for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
            if (line.startsWith("rss "))
                mb.push_back(line.mid(4).toDouble());
    }
    return b::median(mb);
}

int main(int argc, char *argv[]) {
    tovirel::db::readLocalTimeZoneOnce(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString database = env("TOVIREL_BENCH_DATABASE");
    const QString host = env("TOVIREL_TEST_MYSQL_HOST");
    const int port = env("TOVIREL_TEST_MYSQL_PORT").toInt();
    const QString user = env("TOVIREL_TEST_MYSQL_USER");
    const QString password = env("TOVIREL_TEST_MYSQL_PASSWORD");
    if (database.isEmpty() || host.isEmpty() || port <= 0 || user.isEmpty()) {
        std::fprintf(stderr, "run through scripts/bench: no demo chain database\n");
        return 1;
    }
    if (argc == 3 && qstrcmp(argv[1], "--rss") == 0)
        return measureRss(QString::fromLocal8Bit(argv[2]), host, port, user, password, database);
    const QString sql = windows::sql::catalog().join(QLatin1Char('\n'));

    db::CentralConnection connection;
    connection.setServer(host, port);
    connection.setDatabaseName(database);
    connection.setCredentials(user, password);
    db::Query catalog(&connection);
    for (const QString &line : windows::sql::catalog())
        catalog.addSql(line);

    grid::DBGrid grid;
    grid.resize(397, 150);
    grid.show();
    grid.setDataset(&catalog);

    QSqlDatabase floorDb = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), "floor");
    floorDb.setHostName(host);
    floorDb.setPort(port);
    floorDb.setDatabaseName(database);
    floorDb.setUserName(user);
    floorDb.setPassword(password);
    if (!floorDb.open()) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(floorDb.lastError().text()));
        return 1;
    }

    int rows = 0;
    auto ours = [&] {
        catalog.open(); // fetches every row, resets the grid's model
        layOut(grid);
        grid.viewport()->repaint(); // the grid as the user sees it
        rows = catalog.recordCount();
    };
    qint64 checksum = 0;
    auto floor = [&] {
        QSqlQuery q(floorDb);
        q.setForwardOnly(true);
        q.exec(sql);
        while (q.next())
            for (int c = 0; c < 7; ++c)
                checksum += q.value(c).toString().size();
    };
    // The same bare read on a session with the program's sort settings.
    QSqlDatabase sameDb = QSqlDatabase::cloneDatabase(floorDb, QStringLiteral("same"));
    if (!sameDb.open() || !QSqlQuery(sameDb).exec(db::CentralConnection::sessionSortStatement())) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sameDb.lastError().text()));
        return 1;
    }
    auto floorSame = [&] {
        QSqlQuery q(sameDb);
        q.setForwardOnly(true);
        q.exec(sql);
        while (q.next())
            for (int c = 0; c < 7; ++c)
                checksum += q.value(c).toString().size();
    };
    ours();
    floorSame();
    const int n = b::repeats(15);
    const auto [oursMs, sameMs] = b::compareMs(n, ours, floorSame);
    std::printf("catalog rows %d\n", rows);
    b::figure("catalog_load_ms", oursMs, "ms");
    b::figure("catalog_qsqlquery_same_session_ms", sameMs, "ms");
    b::ratio("catalog_load_vs_qsqlquery_same_session", oursMs, sameMs);

    // A showing after Escape: Escape closed the link and the catalog with it;
    // the hot key connects, loads, lays out and paints. Beside it the floor:
    // the same statement without its order, read bare.
    QString unordered = sql;
    unordered.chop(QStringLiteral(" order by name").size());
    auto showAfterEscape = [&] {
        connection.close();
        ours();
    };
    auto statementUnordered = [&] {
        QSqlQuery q(floorDb);
        q.setForwardOnly(true);
        q.exec(unordered);
        while (q.next())
            for (int c = 0; c < 7; ++c)
                checksum += q.value(c).toString().size();
    };
    const auto [showMs, unorderedMs] = b::compareMs(n, showAfterEscape, statementUnordered);
    b::figure("catalog_100k_show_after_escape_ms", showMs, "ms");
    b::figure("catalog_100k_statement_unordered_ms", unorderedMs, "ms");
    // A showing after Escape with the rows kept: connect, ask the products'
    // change stamp, lay out and paint; beside it the showing that loads.
    catalog.setKeepsRows(true);
    catalog.open();
    db::TableStamp loadedStamp = db::TableStamp::read(&connection, QStringLiteral("products"));
    bool unchanged = true;
    auto showUnchanged = [&] {
        connection.close();
        connection.open();
        db::TableStamp now = db::TableStamp::read(&connection, QStringLiteral("products"));
        if (now.needsChecksumFor(loadedStamp))
            now = db::TableStamp::read(&connection, QStringLiteral("products"), true);
        unchanged = unchanged && now.sameAs(loadedStamp) && catalog.recordCount() == rows;
        layOut(grid);
        grid.viewport()->repaint();
    };
    const auto [unchangedMs, reloadMs] = b::compareMs(n, showUnchanged, showAfterEscape);
    if (!unchanged)
        std::fprintf(stderr, "the stamp did not stay the same\n");
    b::figure("catalog_100k_show_unchanged_ms", unchangedMs, "ms");
    b::ratio("catalog_show_unchanged_vs_reload", unchangedMs, reloadMs);
    // What an unchanged showing's stamp costs on the wire: the session's
    // byte counters around it, less what reading them costs.
    const auto sessionBytes = [&] {
        QSqlQuery q(connection.database());
        q.exec(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                              "WHERE VARIABLE_NAME IN ('BYTES_SENT', 'BYTES_RECEIVED')"));
        qint64 total = 0;
        while (q.next())
            total += q.value(0).toLongLong();
        return total;
    };
    {
        connection.open();
        const qint64 a = sessionBytes(), b0 = sessionBytes(), c = sessionBytes();
        const qint64 perRead = c - b0;
        const qint64 before = sessionBytes();
        db::TableStamp now = db::TableStamp::read(&connection, QStringLiteral("products"));
        if (now.needsChecksumFor(loadedStamp))
            now = db::TableStamp::read(&connection, QStringLiteral("products"), true);
        const qint64 after = sessionBytes();
        (void)a;
        b::figure("catalog_100k_bytes_unchanged", double(after - before - perRead), "bytes");
    }
    // A showing of rows read right after a change: their change time was
    // too recent to be trusted alone, so the showing takes the table's
    // checksum as well (the server reads the whole table, sends a line).
    // The program then keeps the later, settled stamp, so this is the first
    // showing after such a load (or any showing within two seconds of a
    // change); the kept stamp stays the recent one here to measure it again.
    {
        QSqlQuery change(floorDb);
        const QString code = QStringLiteral("(SELECT code FROM (SELECT MIN(code) code FROM products) m)");
        if (!change.exec(QStringLiteral("UPDATE products SET name = CONCAT(name, '~') WHERE code = %1").arg(code)) ||
            !change.exec(QStringLiteral("UPDATE products SET name = LEFT(name, CHAR_LENGTH(name) - 1) "
                                        "WHERE code = %1")
                             .arg(code))) {
            std::fprintf(stderr, "cannot touch the products: %s\n", qPrintable(change.lastError().text()));
            return 1;
        }
    }
    connection.open();
    const db::TableStamp recentStamp = db::TableStamp::read(&connection, QStringLiteral("products"));
    catalog.open();
    if (recentStamp.settled() || !recentStamp.checksum.isValid())
        std::fprintf(stderr, "the stamp after a change was trusted without its checksum\n");
    QThread::msleep(2100); // past the margin: the showing's own stamp is settled
    bool checksumSame = true;
    int checksums = 0;
    auto showChecksum = [&] {
        connection.close();
        connection.open();
        db::TableStamp now = db::TableStamp::read(&connection, QStringLiteral("products"));
        if (now.needsChecksumFor(recentStamp)) {
            now = db::TableStamp::read(&connection, QStringLiteral("products"), true);
            ++checksums;
        }
        checksumSame = checksumSame && now.sameAs(recentStamp) && catalog.recordCount() == rows;
        layOut(grid);
        grid.viewport()->repaint();
    };
    const auto [checksumMs, reloadMs2] = b::compareMs(n, showChecksum, showAfterEscape);
    if (!checksumSame || checksums != n)
        std::fprintf(stderr, "the checksum path did not find the rows current (%d of %d)\n", checksums, n);
    b::figure("catalog_100k_show_checksum_ms", checksumMs, "ms");
    b::figure("catalog_100k_show_checksum_reload_ms", reloadMs2, "ms");
    b::ratio("catalog_show_checksum_vs_reload", checksumMs, reloadMs2);
    {
        connection.open();
        const qint64 b0 = sessionBytes(), c = sessionBytes();
        const qint64 perRead = c - b0;
        const qint64 before = sessionBytes();
        db::TableStamp now = db::TableStamp::read(&connection, QStringLiteral("products"));
        if (now.needsChecksumFor(recentStamp))
            now = db::TableStamp::read(&connection, QStringLiteral("products"), true);
        const qint64 after = sessionBytes();
        b::figure("catalog_100k_bytes_checksum", double(after - before - perRead), "bytes");
    }
    // The checksum alone, the server's part of it.
    const double checksumOnlyMs = b::timeMs(n, [&] {
        QSqlQuery q(floorDb);
        q.exec(db::TableStamp::checksumStatement(QStringLiteral("products")));
        q.next();
    });
    b::figure("catalog_100k_checksum_table_ms", checksumOnlyMs, "ms");
    // The first showing after a start, from the saved file: read it,
    // check it, lay the rows out and paint; beside it a load.
    QTemporaryDir saveDir;
    const QString savedPath = saveDir.filePath(QStringLiteral("catalog.rows"));
    {
        db::SavedRows saved;
        saved.key = sql;
        saved.fields = catalog.fieldNames();
        saved.cells = catalog.columns();
        saved.stamp = loadedStamp;
        saved.loadedAt = QDateTime::currentDateTime();
        if (!db::ColumnsFile::save(savedPath, saved)) {
            std::fprintf(stderr, "cannot save the catalog\n");
            return 1;
        }
        std::printf("catalog saved file %lld bytes\n", qlonglong(QFileInfo(savedPath).size()));
    }
    auto firstShowFromDisk = [&] {
        db::SavedRows saved;
        if (!db::ColumnsFile::load(savedPath, sql, &saved)) {
            std::fprintf(stderr, "cannot read the saved catalog\n");
            std::exit(1);
        }
        catalog.adoptRows(std::move(saved.fields), std::move(saved.cells));
        layOut(grid);
        grid.viewport()->repaint();
    };
    const auto [diskMs, loadMs] = b::compareMs(n, firstShowFromDisk, showAfterEscape);
    b::figure("catalog_100k_first_show_from_disk_ms", diskMs, "ms");
    b::ratio("catalog_first_show_from_disk_vs_load", diskMs, loadMs);
    catalog.setKeepsRows(false);

    // The server's sort on a session of its own defaults, for scale.
    const double defaultSortMs = b::timeMs(std::max(3, n / 3), floor);
    b::figure("catalog_100k_statement_default_session_ms", defaultSortMs, "ms");

    // The client on the same session settings as ours, set in the same
    // call before the statement.
    const QStringList cli = {QStringLiteral("--no-defaults"),
                             QStringLiteral("--protocol=tcp"),
                             QStringLiteral("-h"),
                             host,
                             QStringLiteral("-P"),
                             QString::number(port),
                             QStringLiteral("-u"),
                             user,
                             QStringLiteral("--default-character-set=utf8mb4"),
                             QStringLiteral("-D"),
                             database,
                             QStringLiteral("-e"),
                             db::CentralConnection::sessionSortStatement() + QStringLiteral(";\n") + sql};
    auto client = [&] {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MYSQL_PWD"), password);
        p.setProcessEnvironment(e);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("mariadb"), cli);
        p.waitForFinished(-1);
    };
    const auto [oursMs2, cliMs] = b::compareMs(std::max(5, n / 2), ours, client);
    b::figure("catalog_load_beside_cli_ms", oursMs2, "ms");
    b::figure("catalog_mariadb_cli_same_session_ms", cliMs, "ms");
    b::ratio("catalog_load_vs_mariadb_cli_same_session", oursMs2, cliMs);

    // Each in a fresh process, three times, medians; the bare read beside ours.
    const int rssRuns = std::max(3, b::repeats(3));
    const double rssBefore = rssInChild("before", rssRuns);
    const double rssOurs = rssInChild("ours", rssRuns);
    const double rssShown5 = rssInChild("ours_shown5", rssRuns);
    const double rssBare = rssInChild("qsqlquery", rssRuns);
    const double rssModel = rssInChild("qsqlquerymodel", rssRuns);
    b::figure("catalog_rss_before_load_mb", rssBefore, "MB"); // Qt, the drivers, no rows
    b::figure("catalog_100k_rss_qsqlquery_read_through_mb", rssBare, "MB"); // holds no rows
    b::figure("catalog_100k_rss_mb", rssOurs, "MB");
    b::figure("catalog_100k_rss_after_5_showings_mb", rssShown5, "MB");
    b::figure("catalog_100k_rss_qsqlquerymodel_mb", rssModel, "MB");
    b::ratio("catalog_100k_rss_vs_qsqlquerymodel", rssOurs, rssModel);
    b::ratio("catalog_100k_rss_5_showings_vs_one", rssShown5, rssOurs);

    // Type-ahead: the first keystroke of a load confirms the order and folds
    // the keys; every further keystroke is a binary search.
    auto typeahead = [&](db::Query &q, const char *label) {
        const QString name = QStringLiteral("Наименование");
        const QStringList prefixes = typedPrefixes(q, 2000);
        QElapsedTimer t;
        t.start();
        q.sortBy(name);
        q.locatePrefix(name, prefixes[0]);
        const double firstMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        int found = 0;
        for (const QString &p : prefixes)
            found += q.locatePrefix(name, p) ? 1 : 0;
        const double perKeyUs = double(t.nsecsElapsed()) / 1e3 / double(prefixes.size());
        std::printf("%s: %d of %lld prefixes found\n", label, found, qlonglong(prefixes.size()));

        std::vector<QString> names;
        names.reserve(std::size_t(q.recordCount()));
        const int col = q.fieldIndex(name);
        for (int r = 0; r < q.recordCount(); ++r)
            names.push_back(q.value(r, col).toString());
        t.restart();
        const SortedNames sorted(names);
        const double buildMs = double(t.nsecsElapsed()) / 1e6;
        int sortedFound = 0;
        t.restart();
        for (const QString &p : prefixes)
            sortedFound += sorted.locate(p) >= 0 ? 1 : 0;
        const double sortedUs = double(t.nsecsElapsed()) / 1e3 / double(prefixes.size());
        std::printf("%s: %d of %lld prefixes found in the sorted array\n", label, sortedFound,
                    qlonglong(prefixes.size()));
        b::figure(std::string("typeahead_") + label + "_first_key_ms", firstMs, "ms");
        b::figure(std::string("typeahead_") + label + "_sorted_array_build_ms", buildMs, "ms");
        b::ratio(std::string("typeahead_") + label + "_first_key_vs_sorted_array_build", firstMs, buildMs);
        b::figure(std::string("typeahead_") + label + "_per_key_us", perKeyUs, "us");
        b::figure(std::string("typeahead_") + label + "_sorted_array_per_key_us", sortedUs, "us");
        b::ratio(std::string("typeahead_") + label + "_vs_sorted_array", perKeyUs, sortedUs);
    };
    // The search alone, as in the sorted array: the grid following the
    // current row is not part of it.
    grid.setDataset(nullptr);
    typeahead(catalog, "100k");

    // A million names: every product ten times over, ordered by the server.
    grid.setDataset(nullptr);
    catalog.close();
    db::Query million(&connection);
    million.addSql(QStringLiteral("SELECT p.code, CONCAT(p.name, ' ', s.seq) as \"Наименование\" "
                                  "FROM products p, seq_1_to_10 s order by 2"));
    million.open();
    std::printf("million rows %d\n", million.recordCount());
    const double rss1m = rssInChild("ours_1m", rssRuns);
    const double rss1mModel = rssInChild("qsqlquerymodel_1m", rssRuns);
    b::figure("catalog_1m_rss_mb", rss1m, "MB");
    b::figure("catalog_1m_rss_qsqlquerymodel_mb", rss1mModel, "MB");
    b::ratio("catalog_1m_rss_vs_qsqlquerymodel", rss1m, rss1mModel);
    typeahead(million, "1m");
    return 0;
}
