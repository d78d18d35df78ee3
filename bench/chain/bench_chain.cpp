// The chain at its busiest: many workstations against one central server on
// loopback, each doing what a pharmacist does at the counter, at a
// pharmacist's pace: a showing after Escape loads the catalog; a move in it
// that settles loads the nomenclature and the analogs; now and then the
// other pharmacies' stock. Every statement's p50 and p99 is printed beside
// the same statement on an idle server, for 50 and for 500 workstations,
// and the server's CPU over each run.
//
// Bounded: TOVIREL_CHAIN_SECONDS per run (default 25), at most the two
// sizes. Needs the demo chain that scripts/bench loads.
#include "Harness.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "windows/InfoStatements.h"
#include "windows/MainStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace tovirel;
namespace b = tovirel::bench;

namespace {

struct Server {
    QString host, user, password, database;
    int port = 0;
};

enum Statement { Catalog, Nomenclature, Analogs, OtherPharmacies, kStatements };
const char *const kNames[kStatements] = {"catalog", "nomenclature", "analogs", "other_pharmacies"};

struct Samples {
    std::vector<double> ms[kStatements];
    int errors = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// One workstation: its own connection and queries, as the program has them.
class Workstation {
public:
    Workstation(const Server &s, QString apt, const QStringList &codes, quint32 seed)
        : m_apt(std::move(apt)), m_codes(codes), m_rng(seed) {
        m_c.setServer(s.host, s.port);
        m_c.setDatabaseName(s.database);
        m_c.setCredentials(s.user, s.password);
    }
    void timed(Statement st, Samples &out) {
        db::Query q(&m_c);
        QStringList lines;
        const QString code = m_codes[int(m_rng.bounded(quint32(m_codes.size())))];
        switch (st) {
        case Catalog: lines = windows::sql::catalog(); break;
        case Nomenclature: lines = windows::sql::nomenklatura(); break;
        case Analogs: lines = windows::sql::analogs(); break;
        case OtherPharmacies: lines = windows::sql::otherPharmacies(); break;
        default: break;
        }
        for (const QString &l : lines)
            q.addSql(l);
        for (const QString &p : q.paramNames()) {
            const QString k = p.toLower();
            if (k == QLatin1String("code"))
                q.setParam(p, code);
            else if (k == QLatin1String("apt") || k == QLatin1String("apt_number"))
                q.setParam(p, m_apt);
            else if (k == QLatin1String("apt_name"))
                q.setParam(p, QStringLiteral("Аптека%"));
            else
                q.setParamValue(p, k == QLatin1String("srok") ? 90 : 1);
        }
        QElapsedTimer t;
        t.start();
        try {
            if (st == Catalog)
                m_c.close(); // Escape closed the link; the showing opens it
            q.open();
            out.ms[st].push_back(double(t.nsecsElapsed()) / 1e6);
        } catch (const db::DbError &) {
            ++out.errors;
        }
    }
    // A pharmacist's customer: the catalog shown after Escape, a few moves
    // that settle (each a nomenclature and, after the pause, the analogs),
    // one look at the other pharmacies; seconds between them.
    void serve(const std::atomic<bool> &stop, Samples &out) {
        const auto pause = [&](int lowMs, int highMs) {
            const int ms = lowMs + int(m_rng.bounded(quint32(highMs - lowMs)));
            for (int waited = 0; waited < ms && !stop; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        pause(0, 20000); // the counters do not start together
        while (!stop) {
            timed(Catalog, out);
            const int moves = 2 + int(m_rng.bounded(4u));
            for (int i = 0; i < moves && !stop; ++i) {
                pause(1500, 5000);
                timed(Nomenclature, out);
                pause(500, 600);
                timed(Analogs, out);
            }
            if (!stop)
                timed(OtherPharmacies, out);
            pause(15000, 45000); // the next customer
        }
        m_c.close();
    }

private:
    db::CentralConnection m_c;
    QString m_apt;
    QStringList m_codes;
    QRandomGenerator m_rng;
};

// The server's CPU time in seconds, from its process.
double serverCpuS(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    Server s{qEnvironmentVariable("TOVIREL_TEST_MYSQL_HOST"), qEnvironmentVariable("TOVIREL_TEST_MYSQL_USER"),
             qEnvironmentVariable("TOVIREL_TEST_MYSQL_PASSWORD"), qEnvironmentVariable("TOVIREL_BENCH_DATABASE"),
             qEnvironmentVariableIntValue("TOVIREL_TEST_MYSQL_PORT")};
    if (s.database.isEmpty() || s.port <= 0 ||
        !(s.host.startsWith(QLatin1String("127.")) || s.host == QLatin1String("::1"))) {
        std::fprintf(stderr, "run through scripts/bench: a demo chain on loopback is needed\n");
        return 1;
    }
    const int seconds = qEnvironmentVariableIsSet("TOVIREL_CHAIN_SECONDS")
                            ? qEnvironmentVariableIntValue("TOVIREL_CHAIN_SECONDS")
                            : 25;

    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("admin"));
    admin.setHostName(s.host);
    admin.setPort(s.port);
    admin.setUserName(s.user);
    admin.setPassword(s.password);
    admin.setDatabaseName(s.database);
    if (!admin.open()) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(admin.lastError().text()));
        return 1;
    }
    QSqlQuery q(admin);
    q.exec(QStringLiteral("SET GLOBAL max_connections = 1000"));
    q.exec(QStringLiteral("select @@pid_file"));
    q.next();
    QFile pidFile(q.value(0).toString());
    const qint64 serverPid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    QStringList apts, codes;
    q.exec(QStringLiteral("select code from apteki"));
    while (q.next())
        apts << q.value(0).toString();
    q.exec(QStringLiteral("select code from products order by rand(7) limit 3000"));
    while (q.next())
        codes << q.value(0).toString();
    if (apts.isEmpty() || codes.isEmpty()) {
        std::fprintf(stderr, "the demo chain is empty\n");
        return 1;
    }

    // The idle server: one workstation, one statement after another.
    Samples idle;
    {
        Workstation w(s, apts[0], codes, 1);
        for (int i = 0; i < 200; ++i)
            for (Statement st : {Nomenclature, Analogs, OtherPharmacies})
                w.timed(st, idle);
        for (int i = 0; i < 15; ++i)
            w.timed(Catalog, idle);
    }

    for (const int stations : {50, 500}) {
        std::atomic<bool> stop{false};
        std::vector<Samples> samples(std::size_t(stations), Samples{});
        std::vector<std::thread> threads;
        const double cpu0 = serverCpuS(serverPid);
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < stations; ++i)
            threads.emplace_back([&, i] {
                Workstation w(s, apts[i % apts.size()], codes, quint32(1000 + i));
                w.serve(stop, samples[std::size_t(i)]);
            });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (std::thread &t : threads)
            t.join();
        const double cpu = serverCpuS(serverPid) - cpu0;
        const double wallS = double(wall.nsecsElapsed()) / 1e9;
        int errors = 0;
        for (const Samples &x : samples)
            errors += x.errors;
        std::printf("chain %d workstations: %.1f s, %d errors\n", stations, wallS, errors);
        for (int st = 0; st < kStatements; ++st) {
            std::vector<double> all;
            for (const Samples &x : samples)
                all.insert(all.end(), x.ms[st].begin(), x.ms[st].end());
            const std::string name = std::string("chain_") + std::to_string(stations) + "_" + kNames[st];
            std::printf("%s: %zu statements\n", name.c_str(), all.size());
            b::figure(name + "_p50_ms", percentile(all, 0.5), "ms");
            b::figure(name + "_p99_ms", percentile(all, 0.99), "ms");
            b::figure(std::string("chain_idle_") + kNames[st] + "_p50_ms", percentile(idle.ms[st], 0.5), "ms");
            b::figure(std::string("chain_idle_") + kNames[st] + "_p99_ms", percentile(idle.ms[st], 0.99), "ms");
            b::ratio(name + "_p99_vs_idle", percentile(all, 0.99), percentile(idle.ms[st], 0.99));
        }
        b::figure("chain_" + std::to_string(stations) + "_server_cpu_cores", cpu / wallS, "cores");
    }
    return 0;
}
