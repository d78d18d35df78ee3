// The catalog reload through a pharmacy's slow link: the showing that loads
// (Escape closed the link; the hot key connects, the statement runs, every
// row comes over, the grid is laid out and painted), with the client
// protocol's compression on ("[DataBase] compression=on") against the same
// with it off, on the same server and rows, interleaved in one run.
//
// The link is loopback only: scripts/bench (as root) makes a network
// namespace of its own, shapes that namespace's loopback to
// TOVIREL_BENCH_LINK_MBIT (netem rate, 20 Mbit/s unless set), starts a
// private server inside it and runs this benchmark inside it too, so both
// ends of every byte pass the shaped device. The bytes are counted on that
// device (/proc/net/dev: the namespace sees its own loopback only), and the
// rate is checked once before the catalog: a 4 MB value read plain, its
// bytes on the device over its time.
#include "Harness.h"
#include "database/CentralConnection.h"
#include "database/LocalTime.h"
#include "database/Query.h"
#include "grid/DBGrid.h"
#include "windows/MainStatements.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <string>
#include <vector>

using namespace tovirel;
namespace b = tovirel::bench;

namespace {

// Bytes sent on this namespace's loopback so far (each byte once: on
// loopback what one end sends the other receives).
qint64 loopbackBytes() {
    QFile f(QStringLiteral("/proc/net/dev"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.startsWith("lo:"))
            continue;
        const QList<QByteArray> v = t.mid(3).simplified().split(' ');
        return v.value(8).toLongLong(); // transmitted bytes
    }
    return -1;
}

void layOut(grid::DBGrid &g) {
    const int w = g.widthFraction(0.868);
    g.setColumnVisible(0, false);
    g.setColumnWidthAt(1, w);
    for (int i = 2; i <= 6; ++i)
        g.setColumnVisible(i, false);
}

} // namespace

int main(int argc, char *argv[]) {
    db::readLocalTimeZoneOnce(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("TOVIREL_BENCH_DATABASE");
    const QString host = qEnvironmentVariable("TOVIREL_TEST_MYSQL_HOST");
    const int port = qEnvironmentVariableIntValue("TOVIREL_TEST_MYSQL_PORT");
    const QString user = qEnvironmentVariable("TOVIREL_TEST_MYSQL_USER");
    const QString password = qEnvironmentVariable("TOVIREL_TEST_MYSQL_PASSWORD");
    const int mbit = qEnvironmentVariableIntValue("TOVIREL_BENCH_LINK_MBIT");
    if (database.isEmpty() || port <= 0 || mbit <= 0 || loopbackBytes() < 0 ||
        !(host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1"))) {
        std::fprintf(stderr, "run through scripts/bench: a shaped loopback of its own is needed\n");
        return 1;
    }

    // The link's rate, once: a value read plain, the device's bytes over
    // the time it took.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("rate"));
        plain.setHostName(host);
        plain.setPort(port);
        plain.setUserName(user);
        plain.setPassword(password);
        plain.setDatabaseName(database);
        if (!plain.open()) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(plain.lastError().text()));
            return 1;
        }
        QSqlQuery q(plain);
        q.setForwardOnly(true);
        const qint64 before = loopbackBytes();
        QElapsedTimer t;
        t.start();
        if (!q.exec(QStringLiteral("SELECT REPEAT('x', 4194304)")) || !q.next() ||
            q.value(0).toByteArray().size() != 4194304) {
            std::fprintf(stderr, "the rate probe failed: %s\n", qPrintable(q.lastError().text()));
            return 1;
        }
        const double s = double(t.nsecsElapsed()) / 1e9;
        const qint64 bytes = loopbackBytes() - before;
        std::printf("link probe: %lld bytes in %.3f s (shaped to %d Mbit/s)\n", qlonglong(bytes), s, mbit);
        b::figure("catalog_link_measured_mbit", double(bytes) * 8 / s / 1e6, "Mbit/s");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rate"));

    db::CentralConnection plainLink, compressedLink;
    for (db::CentralConnection *c : {&plainLink, &compressedLink}) {
        c->setServer(host, port);
        c->setDatabaseName(database);
        c->setCredentials(user, password);
    }
    plainLink.setCompressed(false);
    compressedLink.setCompressed(true);
    db::Query plainCatalog(&plainLink), compressedCatalog(&compressedLink);
    for (const QString &line : windows::sql::catalog()) {
        plainCatalog.addSql(line);
        compressedCatalog.addSql(line);
    }
    grid::DBGrid grid;
    grid.resize(397, 150);
    grid.show();

    int rows[2] = {0, 0};
    std::vector<double> wire[2];
    const auto reload = [&](db::CentralConnection &link, db::Query &catalog, int which) {
        return [&, which] {
            const qint64 before = loopbackBytes();
            link.close(); // Escape closed the link and the catalog with it
            grid.setDataset(&catalog);
            catalog.open();
            layOut(grid);
            grid.viewport()->repaint();
            rows[which] = catalog.recordCount();
            wire[which].push_back(double(loopbackBytes() - before));
            grid.setDataset(nullptr);
            catalog.close(); // one catalog held at a time
        };
    };
    const auto compressed = reload(compressedLink, compressedCatalog, 1);
    const auto plain = reload(plainLink, plainCatalog, 0);
    const auto [compressedMs, plainMs] = b::compareMs(b::repeats(3), compressed, plain);
    std::printf("catalog rows %d plain, %d compressed\n", rows[0], rows[1]);
    if (rows[0] != rows[1] || rows[0] == 0) {
        std::fprintf(stderr, "the two links read different catalogs\n");
        return 1;
    }
    const std::string rate = std::to_string(mbit) + "mbit";
    b::figure("catalog_100k_reload_plain_" + rate + "_ms", plainMs, "ms");
    b::figure("catalog_100k_reload_compressed_" + rate + "_ms", compressedMs, "ms");
    b::figure("catalog_100k_reload_plain_wire_bytes", b::median(wire[0]), "bytes");
    b::figure("catalog_100k_reload_compressed_wire_bytes", b::median(wire[1]), "bytes");
    b::ratio("catalog_reload_compressed_vs_plain_" + rate, compressedMs, plainMs);
    return 0;
}
