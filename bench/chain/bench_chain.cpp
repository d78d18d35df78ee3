// The chain at its busiest: many workstations against one central server on
// loopback, each doing what a pharmacist does at the counter, at a
// pharmacist's pace: a showing after Escape shows the catalog; a move in it
// that settles loads the nomenclature and the analogs; now and then the
// other pharmacies' stock.
//
// The morning: every workstation starts within the first 20 s of a run with
// the catalog saved the day before (one file per server or cluster node,
// saved once at the start after a load, as the program saves it). Its first
// showing reads that file (read, checked, built into columns, in one of a
// few reader processes: see SavedReaders), opens the link and asks the
// products' change stamp; every later showing asks the stamp only. A
// showing loads the catalog only when the stamp says it changed (counted as
// "catalog loads"; nothing in the run changes the products, so none is
// expected). The first showings and the later ones are timed apart
// (catalog_from_disk, catalog); in a 25 s run few workstations come to a
// second customer. The rows are not held by the simulated workstations;
// what the server does is the same. chain_<n>_p99_ms, the worst workstation
// statement's p99, is printed beside chain_idle_p99_ms, the same on the idle
// server by one workstation (chain_<n>_p99_vs_idle). The run's end sends
// nothing more, and a statement still running when it comes is not timed:
// the end wakes every thread and closes all links at once. (Before, each
// workstation's pause cut short by the end was followed by its statement,
// some 400 at once, which took up to 0.4 s and made the runs' p99.) Beside them, one till-log loader for every ten
// workstations, each with a till number and a log folder of its own: its
// first cycle uploads a busy morning (the loader started late, or "load new"
// after a stoppage), every later cycle the cheques its till closed since.
// Every statement's and the loaders' cycles' p50 and p99 is printed beside
// the same on an idle server, for 50 and for 500 workstations, and the
// server's CPU over each run.
//
// Bounded: TOVIREL_CHAIN_SECONDS per run (default 25), at most the two
// sizes, one loader per TOVIREL_CHAIN_STATIONS_PER_LOADER workstations
// (default 10; 0: none), their first cycles spread over the first half of
// the run, a loader period of TOVIREL_CHAIN_LOADER_PERIOD_S (default 5: the
// program's ten minutes compressed, with the cheques of ten minutes at a
// busy till). The rows the loaders write are removed again. Needs the demo
// chain that scripts/bench loads.
#include "Harness.h"
#include "database/CentralConnection.h"
#include "database/ColumnsFile.h"
#include "database/TableStamp.h"
#include "database/LocalTime.h"
#include "database/Query.h"
#include "windows/InfoStatements.h"
#include "windows/MainStatements.h"
#include "database/SqliteConnection.h"
#include "workers/loader/LoadCycle.h"
#include "workers/loader/LogFiles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace tovirel;
namespace b = tovirel::bench;

namespace {

struct Server {
    QString host, user, password, database;
    int port = 0;
    // A cluster's nodes ("host", port), when the run is on one; empty: the
    // one server above.
    QList<db::CentralConnection::Node> nodes;
};
constexpr int kMaxNodes = 3;

// The nodes in the order a workstation tries them: its preferred node is
// the cluster's `first`, the others follow in turn. order[i] is the
// cluster's index of the workstation's i-th node.
void useNodes(db::CentralConnection &c, const Server &s, int first, std::vector<int> *order) {
    order->clear();
    if (s.nodes.isEmpty()) {
        c.setServer(s.host, s.port);
        order->push_back(0);
        return;
    }
    QList<db::CentralConnection::Node> list;
    for (int k = 0; k < s.nodes.size(); ++k) {
        const int i = (first + k) % int(s.nodes.size());
        list.append(s.nodes[i]);
        order->push_back(i);
    }
    c.setNodes(list);
}

// CatalogFromDisk: a workstation's first showing after its start, from the
// saved file; Catalog: every later one, the rows kept.
enum Statement {
    CatalogFromDisk,
    Catalog,
    Nomenclature,
    Analogs,
    OtherPharmacies,
    LoaderDay,
    LoaderNew,
    kStatements
};
const char *const kNames[kStatements] = {"catalog_from_disk", "catalog",          "nomenclature",
                                         "analogs",           "other_pharmacies", "loader_day_cycle",
                                         "loader_new_cycle"};
constexpr int kMorningCheques = 2000;   // the busy morning of a first cycle
constexpr int kChequesPerPeriod = 60;   // a busy till's ten minutes
constexpr int kLinesPerCheque = 10;     // product lines, then the closing line
constexpr int kFirstTill = 900;         // the loaders' tills: kFirstTill + index

struct Samples {
    std::vector<double> ms[kStatements];
    long perNode[kMaxNodes] = {}; // statements answered by each node
    int errors = 0;
    QString firstError; // what the first failed loader cycle said
    int cut = 0; // loader cycles the run's end cut short
    // Workstation statements still running when the run ended: its end
    // stops every thread and closes 550 links at once, which no counter
    // sees; not timed.
    int overlapped = 0;
    int reloads = 0; // catalog showings whose stamp said "changed" (or none was kept)
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// What a saved catalog is of, for the file's check.
QString catalogKey() {
    return windows::sql::catalog().join(QLatin1Char('\n'));
}

// The catalog as a workstation of node `first` of s saves it after a load,
// into path; false when it cannot.
bool saveCatalog(const Server &s, int first, const QString &path) {
    db::CentralConnection c;
    std::vector<int> order;
    useNodes(c, s, first, &order);
    c.setDatabaseName(s.database);
    c.setCredentials(s.user, s.password);
    try {
        db::SavedRows rows;
        rows.stamp = db::TableStamp::read(&c, QStringLiteral("products")); // before the rows
        db::Query q(&c);
        for (const QString &l : windows::sql::catalog())
            q.addSql(l);
        q.open();
        rows.key = catalogKey();
        rows.fields = q.fieldNames();
        rows.cells = q.columns();
        rows.loadedAt = QDateTime::currentDateTime();
        return rows.stamp.valid && db::ColumnsFile::save(path, rows);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "cannot save the catalog: %s\n", qPrintable(e.databaseText()));
        return false;
    }
}

// The saved catalog is read, checked and built into columns, as the program
// does at its start, in a few processes of their own (this program again,
// with --read-saved): each pharmacy's workstation has its own machine, while
// here 500 of them share one address space, where each read's megabytes
// mapped and unmapped stall every other thread's statements (measured: the
// nomenclature's p99 at 500 workstations 76 ms with the reads in this
// process, 23 ms without them). A reader answers with the file's stamp, or
// with an empty line when the file does not load.
class SavedReaders {
public:
    bool start(int n) {
        for (int i = 0; i < n; ++i) {
            int toChild[2], fromChild[2];
            if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
                return false;
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
            posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
            char self[] = "/proc/self/exe", mode[] = "--read-saved";
            char *args[] = {self, mode, nullptr};
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, self, &fa, nullptr, args, environ);
            posix_spawn_file_actions_destroy(&fa);
            close(toChild[0]);
            close(fromChild[1]);
            if (rc != 0)
                return false;
            m_all.push_back({fdopen(toChild[1], "w"), fdopen(fromChild[0], "r"), pid});
        }
        m_free = m_all;
        return true;
    }
    ~SavedReaders() {
        for (const Reader &r : m_all) {
            std::fclose(r.in); // the reader ends at the end of its input
            std::fclose(r.out);
            waitpid(r.pid, nullptr, 0);
        }
    }
    db::TableStamp read(const QString &path) {
        Reader r;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_freed.wait(lock, [&] { return !m_free.empty(); });
            r = m_free.back();
            m_free.pop_back();
        }
        std::fprintf(r.in, "%s\n", path.toLocal8Bit().constData());
        std::fflush(r.in);
        char *line = nullptr;
        std::size_t size = 0;
        const bool got = getline(&line, &size, r.out) > 0;
        const QByteArray answer = got ? QByteArray::fromHex(QByteArray(line).trimmed()) : QByteArray();
        std::free(line);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(r);
        }
        m_freed.notify_one();
        return decode(answer);
    }
    // The reader's side: a path a line in, the stamp a line out.
    static int serve() {
        char *line = nullptr;
        std::size_t size = 0;
        while (getline(&line, &size, stdin) > 0) {
            db::SavedRows rows;
            const QString path = QString::fromLocal8Bit(QByteArray(line).trimmed());
            QByteArray answer;
            if (db::ColumnsFile::load(path, catalogKey(), &rows) && rows.cells.rowCount() > 0)
                answer = encode(rows.stamp);
            std::printf("%s\n", answer.toHex().constData());
            std::fflush(stdout);
        }
        std::free(line);
        return 0;
    }

private:
    static QByteArray encode(const db::TableStamp &t) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << t.node << t.created << t.updated << t.now << t.checksum << t.valid;
        return out;
    }
    static db::TableStamp decode(const QByteArray &in) {
        db::TableStamp t;
        if (in.isEmpty())
            return t;
        QDataStream s(in);
        s >> t.node >> t.created >> t.updated >> t.now >> t.checksum >> t.valid;
        if (s.status() != QDataStream::Ok)
            return {};
        return t;
    }
    struct Reader {
        FILE *in = nullptr, *out = nullptr;
        pid_t pid = 0;
    };
    std::vector<Reader> m_all, m_free;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};
SavedReaders *g_readers = nullptr;

db::TableStamp readSaved(const QString &path) {
    return g_readers->read(path);
}

// One workstation: its own connection and queries, as the program has them.
class Workstation {
public:
    // saved: the catalog file this workstation starts with (of its
    // preferred node), empty for none.
    Workstation(const Server &s, QString apt, const QStringList &codes, quint32 seed,
                int preferred = 0, QString saved = {})
        : m_apt(std::move(apt)), m_codes(codes), m_rng(seed), m_saved(std::move(saved)) {
        useNodes(m_c, s, preferred, &m_order);
        m_c.setDatabaseName(s.database);
        m_c.setCredentials(s.user, s.password);
    }
    // A showing as the program makes it: the saved rows at the first one
    // after the start, then the products' change stamp against the kept
    // rows' one, and a load only when it differs. The rows themselves are
    // not held here (500 catalogs would take gigabytes of this machine's
    // memory); what the server sees is the same.
    void showCatalog(Samples &out) {
        QElapsedTimer t;
        t.start();
        const Statement st = m_started ? Catalog : CatalogFromDisk;
        try {
            m_c.close(); // Escape closed the link; the showing opens it
            if (!m_started) {
                m_started = true;
                if (!m_saved.isEmpty())
                    m_stamp = readSaved(m_saved);
            }
            m_c.open();
            const QString table = QStringLiteral("products");
            bool current = false;
            if (m_stamp.valid) {
                db::TableStamp now = db::TableStamp::read(&m_c, table);
                if (now.needsChecksumFor(m_stamp))
                    now = db::TableStamp::read(&m_c, table, true);
                current = now.sameAs(m_stamp);
                if (current) {
                    if (!now.checksum.isValid())
                        now.checksum = m_stamp.checksum;
                    m_stamp = now;
                }
            }
            if (!current) {
                const db::TableStamp stamp = db::TableStamp::read(&m_c, table);
                db::Query q(&m_c);
                for (const QString &l : windows::sql::catalog())
                    q.addSql(l);
                q.open();
                m_stamp = stamp;
                ++out.reloads;
            }
            if (m_stop && *m_stop)
                ++out.overlapped;
            else
                out.ms[st].push_back(double(t.nsecsElapsed()) / 1e6);
            const int node = m_c.currentNode();
            if (node >= 0)
                ++out.perNode[m_order[std::size_t(node)]];
        } catch (const db::DbError &) {
            ++out.errors;
        }
    }
    void timed(Statement st, Samples &out) {
        if (st == Catalog || st == CatalogFromDisk) {
            showCatalog(out);
            return;
        }
        db::Query q(&m_c);
        QStringList lines;
        const QString code = m_codes[int(m_rng.bounded(quint32(m_codes.size())))];
        switch (st) {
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
            q.open();
            if (m_stop && *m_stop)
                ++out.overlapped;
            else
                out.ms[st].push_back(double(t.nsecsElapsed()) / 1e6);
            const int node = m_c.currentNode();
            if (node >= 0)
                ++out.perNode[m_order[std::size_t(node)]];
        } catch (const db::DbError &) {
            ++out.errors;
        }
    }
    // A pharmacist's customer: the catalog shown after Escape, a few moves
    // that settle (each a nomenclature and, after the pause, the analogs),
    // one look at the other pharmacies; seconds between them.
    void serve(const std::atomic<bool> &stop, Samples &out) {
        m_stop = &stop;
        const auto pause = [&](int lowMs, int highMs) {
            const int ms = lowMs + int(m_rng.bounded(quint32(highMs - lowMs)));
            for (int waited = 0; waited < ms && !stop; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        // A pause cut short by the run's end sends nothing after it: at the
        // end every workstation wakes at once, and their statements together
        // would be a burst no chain sees.
        pause(0, 20000); // the counters do not start together
        while (!stop) {
            timed(Catalog, out);
            const int moves = 2 + int(m_rng.bounded(4u));
            for (int i = 0; i < moves && !stop; ++i) {
                pause(1500, 5000);
                if (stop)
                    break;
                timed(Nomenclature, out);
                pause(500, 600);
                if (stop)
                    break;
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
    std::vector<int> m_order;
    QString m_apt;
    QStringList m_codes;
    QRandomGenerator m_rng;
    QString m_saved;
    bool m_started = false;
    const std::atomic<bool> *m_stop = nullptr; // the run's end, once serving
    db::TableStamp m_stamp; // the kept rows' stamp, as the program keeps it
};

// One till and its loader: a log folder of its own that the till appends
// cheques to, a scratch file, its own link, and the load cycle the program
// runs. The simulated clock starts at 13:00 today and runs a minute per
// second, so that every cheque is closed before the cycle's "now".
class TillLoader {
public:
    TillLoader(const Server &s, QString apt, int till, QStringList codes, quint32 seed,
               int preferred = 0)
        : m_codes(std::move(codes)), m_rng(seed),
          m_day(QDate::currentDate()) {
        QDir(m_dir.path()).mkdir(QStringLiteral("logs"));
        m_scratch.setFile(m_dir.filePath(QStringLiteral("temp.sqlite")));
        useNodes(m_central, s, preferred, &m_order);
        m_central.setCausalReads(true); // as the program's loader has it
        m_central.setDatabaseName(s.database);
        m_central.setCredentials(s.user, s.password);
        m_cycle = std::make_unique<loader::LoadCycle>(
            loader::LoaderConfig{std::move(apt), QString::number(till), m_dir.filePath(QStringLiteral("logs")),
                                 m_dir.path()},
            m_scratch, m_central);
        m_clock.start();
        sell(kMorningCheques, QDateTime(m_day, QTime(8, 0)), 8);
    }
    // The till closes n cheques, step seconds apart, from the given time.
    void sell(int n, const QDateTime &from, int step) {
        QFile f(QDir(m_dir.filePath(QStringLiteral("logs"))).filePath(loader::logFileName(m_day)));
        if (!f.open(QIODevice::Append))
            return;
        QTextStream out(&f);
        for (int i = 0; i < n; ++i) {
            const int c = ++m_cheque;
            const QString stamp = from.addSecs(qint64(i) * step).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            double sum = 0;
            for (int l = 0; l < kLinesPerCheque - 1; ++l) {
                const QString &code = m_codes[int(m_rng.bounded(quint32(m_codes.size())))];
                const double price = 10 + m_rng.bounded(5000) / 10.0;
                const int qty = 1 + int(m_rng.bounded(3));
                sum += price * qty;
                out << m_trun++ << ';' << stamp << ";11;1;" << c << ";0;'" << code << "';x;"
                    << QString::number(price, 'f', 2) << ';' << qty << ";0\r\n";
            }
            out << m_trun++ << ';' << stamp << ";55;1;" << c << ";0;;;0;0;" << QString::number(sum, 'f', 2)
                << "\r\n";
        }
    }
    QDateTime now() const { return QDateTime(m_day, QTime(13, 0)).addSecs(m_clock.elapsed() * 60 / 1000); }
    // One cycle, timed as the day's first (the morning) or a later one.
    bool cycle(Samples &out, const std::atomic<bool> *stop = nullptr) {
        QElapsedTimer t;
        t.start();
        // At the run's end a cycle stops between cheques, as at the
        // program's end, and uploads what it has staged.
        const auto o = m_cycle->run(now(), [stop] { return stop && *stop; });
        if (o.status != loader::CycleOutcome::Uploaded) {
            ++out.errors;
            if (out.firstError.isEmpty())
                out.firstError = o.errorText.simplified();
            return false;
        }
        // A cycle the run's end cut short sent fewer cheques: not timed.
        if (stop && *stop)
            ++out.cut;
        else
            out.ms[m_first ? LoaderDay : LoaderNew].push_back(double(t.nsecsElapsed()) / 1e6);
        const int node = m_central.currentNode();
        if (node >= 0)
            ++out.perNode[m_order[std::size_t(node)]];
        m_first = false;
        return true;
    }
    // The cheques of one period, closed in the last simulated minutes.
    void nextPeriod() { sell(kChequesPerPeriod, now().addSecs(-kChequesPerPeriod * 2), 1); }
    // Starting the day over: the same log read as a first cycle again.
    void forgetUploads() { m_first = true; }
    void run(const std::atomic<bool> &stop, int startWithinMs, int periodS, Samples &out) {
        const auto pause = [&](int ms) {
            for (int waited = 0; waited < ms && !stop; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        pause(int(m_rng.bounded(quint32(std::max(1, startWithinMs))))); // the loaders do not start together
        while (!stop) {
            cycle(out, &stop);
            pause(periodS * 1000);
            if (!stop)
                nextPeriod();
        }
        m_central.close();
    }

private:
    QTemporaryDir m_dir;
    db::SqliteConnection m_scratch;
    db::CentralConnection m_central;
    std::vector<int> m_order;
    std::unique_ptr<loader::LoadCycle> m_cycle;
    QStringList m_codes;
    QRandomGenerator m_rng;
    QDate m_day;
    QElapsedTimer m_clock;
    int m_cheque = 0;
    qint64 m_trun = 1;
    bool m_first = true;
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
    db::readLocalTimeZoneOnce(); // as the program does
    if (argc == 2 && std::strcmp(argv[1], "--read-saved") == 0)
        return SavedReaders::serve();
    QCoreApplication app(argc, argv);
    Server s{qEnvironmentVariable("TOVIREL_TEST_MYSQL_HOST"), qEnvironmentVariable("TOVIREL_TEST_MYSQL_USER"),
             qEnvironmentVariable("TOVIREL_TEST_MYSQL_PASSWORD"), qEnvironmentVariable("TOVIREL_BENCH_DATABASE"),
             qEnvironmentVariableIntValue("TOVIREL_TEST_MYSQL_PORT"), {}};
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
    const int periodS = qEnvironmentVariableIsSet("TOVIREL_CHAIN_LOADER_PERIOD_S")
                            ? std::max(1, qEnvironmentVariableIntValue("TOVIREL_CHAIN_LOADER_PERIOD_S"))
                            : 5;
    const int stationsPerLoader = qEnvironmentVariableIsSet("TOVIREL_CHAIN_STATIONS_PER_LOADER")
                                      ? qEnvironmentVariableIntValue("TOVIREL_CHAIN_STATIONS_PER_LOADER")
                                      : 10;
    // What each pharmacy's till sells: batches of its own stock.
    std::map<QString, QStringList> tillCodes;
    for (const QString &apt : apts) {
        q.exec(QStringLiteral("select code_part from stock where apt_number = %1 limit 3000").arg(apt.toInt()));
        while (q.next())
            tillCodes[apt] << q.value(0).toString();
        if (tillCodes[apt].isEmpty())
            tillCodes[apt] = codes; // a pharmacy without stock: the positions go up unresolved
    }
    const auto cleanTills = [&] {
        for (const char *table : {"cheques", "ChequeList"})
            if (!q.exec(QStringLiteral("delete from %1 where kassa_num >= %2").arg(QLatin1String(table)).arg(kFirstTill)))
                std::fprintf(stderr, "cleaning %s: %s\n", table, qPrintable(q.lastError().text()));
    };
    cleanTills();

    // The catalog each workstation finds saved from the day before.
    SavedReaders readers;
    // Eight: with four, the first showings' p99 at 500 workstations came
    // out at 14-33 ms in three runs (12-13 ms idle), with eight at 10-12 ms
    // in two.
    if (!readers.start(8)) {
        std::fprintf(stderr, "cannot start the saved catalog's readers\n");
        return 1;
    }
    g_readers = &readers;
    QTemporaryDir savedDir;
    const QString savedSingle = savedDir.filePath(QStringLiteral("catalog-single.rows"));
    if (!saveCatalog(s, 0, savedSingle))
        return 1;

    // The idle server: one workstation, one statement after another; the
    // catalog's first showing from disk by fresh workstations, the later
    // ones by one that keeps its rows.
    Samples idle;
    {
        Workstation w(s, apts[0], codes, 1, 0, savedSingle);
        for (int i = 0; i < 200; ++i)
            for (Statement st : {Nomenclature, Analogs, OtherPharmacies})
                w.timed(st, idle);
        for (int i = 0; i < 30; ++i)
            w.timed(Catalog, idle);
        for (int i = 0; i < 30; ++i) {
            Workstation fresh(s, apts[0], codes, quint32(2 + i), 0, savedSingle);
            fresh.timed(Catalog, idle);
        }
        if (idle.reloads != 0)
            std::fprintf(stderr, "idle: %d catalog showings loaded the catalog\n", idle.reloads);
        // One loader: its morning three times over (the rows removed in
        // between), and a period's new cheques ten times.
        TillLoader l(s, apts[0], kFirstTill, tillCodes[apts[0]], 1);
        for (int i = 0; i < 3; ++i) {
            cleanTills();
            l.forgetUploads();
            l.cycle(idle);
        }
        for (int i = 0; i < 10; ++i) {
            l.nextPeriod();
            l.cycle(idle);
        }
        cleanTills();
    }

    double idleWorstP99 = 0; // set before the first run
    // One run of `stations` workstations (and their loaders) against the
    // server or cluster s, whose server processes are pids; prints its
    // figures under `tag` ("chain_500", "chain_500_cluster"); returns the
    // worst workstation statement's p99.
    struct RunResult {
        double worstP99 = 0;
        double p99[kStatements] = {};
    };
    const auto runChain = [&](int stations, const Server &srv, const std::vector<qint64> &pids,
                              const std::vector<QString> &saved, const std::string &tag,
                              const std::function<void()> &clean) {
        RunResult result;
        std::atomic<bool> stop{false};
        std::vector<Samples> samples(std::size_t(stations), Samples{});
        std::vector<std::thread> threads;
        std::vector<double> cpu0;
        for (qint64 pid : pids)
            cpu0.push_back(serverCpuS(pid));
        const int nodes = int(pids.size());
        QElapsedTimer wall;
        wall.start();
        // A cluster's workstations prefer its nodes in turn.
        for (int i = 0; i < stations; ++i)
            threads.emplace_back([&, i] {
                Workstation w(srv, apts[i % apts.size()], codes, quint32(1000 + i), i % nodes,
                              saved[std::size_t(i % nodes)]);
                w.serve(stop, samples[std::size_t(i)]);
            });
        const int loaders = stationsPerLoader > 0 ? stations / stationsPerLoader : 0;
        std::vector<Samples> loaderSamples(std::size_t(loaders), Samples{});
        for (int i = 0; i < loaders; ++i)
            threads.emplace_back([&, i] {
                const QString &apt = apts[i % apts.size()];
                TillLoader l(srv, apt, kFirstTill + i, tillCodes[apt], quint32(5000 + i), i % nodes);
                l.run(stop, seconds * 1000 / 2, periodS, loaderSamples[std::size_t(i)]);
            });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (std::thread &t : threads)
            t.join();
        std::vector<double> cpu;
        double cpuAll = 0;
        for (int n = 0; n < nodes; ++n) {
            cpu.push_back(serverCpuS(pids[std::size_t(n)]) - cpu0[std::size_t(n)]);
            cpuAll += cpu.back();
        }
        const double wallS = double(wall.nsecsElapsed()) / 1e9;
        int errors = 0, reloads = 0, overlapped = 0;
        for (const Samples &x : samples) {
            errors += x.errors;
            reloads += x.reloads;
            overlapped += x.overlapped;
        }
        int loaderErrors = 0, cut = 0;
        QString loaderError;
        for (const Samples &x : loaderSamples) {
            loaderErrors += x.errors;
            cut += x.cut;
            if (loaderError.isEmpty())
                loaderError = x.firstError;
        }
        if (!loaderError.isEmpty())
            std::printf("%s: a failed loader cycle: %s\n", tag.c_str(), qPrintable(loaderError));
        samples.insert(samples.end(), loaderSamples.begin(), loaderSamples.end());
        clean();
        std::printf("%s: %d workstations, %.1f s, %d errors, %d catalog loads, %d statements overlapped by "
                    "the end (not timed); %d loaders every %d s, %d failed cycles, %d cut short by the end "
                    "(not timed)\n",
                    tag.c_str(), stations, wallS, errors, reloads, overlapped, loaders, periodS, loaderErrors,
                    cut);
        std::string worst;
        for (int st = 0; st < kStatements; ++st) {
            std::vector<double> all;
            for (const Samples &x : samples)
                all.insert(all.end(), x.ms[st].begin(), x.ms[st].end());
            const std::string name = tag + "_" + kNames[st];
            std::printf("%s: %zu statements\n", name.c_str(), all.size());
            result.p99[st] = percentile(all, 0.99);
            b::figure(name + "_p50_ms", percentile(all, 0.5), "ms");
            b::figure(name + "_p99_ms", result.p99[st], "ms");
            b::ratio(name + "_p99_vs_idle", result.p99[st], percentile(idle.ms[st], 0.99));
            if (st < LoaderDay && result.p99[st] > result.worstP99) {
                result.worstP99 = result.p99[st];
                worst = kNames[st];
            }
        }
        // The worst of the workstations' statements (the loaders' cycles are
        // the background's, printed above).
        std::printf("%s worst statement: %s\n", tag.c_str(), worst.c_str());
        b::figure(tag + "_p99_ms", result.worstP99, "ms");
        b::ratio(tag + "_p99_vs_idle", result.worstP99, idleWorstP99);
        b::figure(tag + "_server_cpu_cores", cpuAll / wallS, "cores");
        if (nodes > 1) {
            long total = 0;
            long per[kMaxNodes] = {};
            for (const Samples &x : samples)
                for (int n = 0; n < nodes; ++n) {
                    per[n] += x.perNode[n];
                    total += x.perNode[n];
                }
            double busiest = 0;
            for (int n = 0; n < nodes; ++n) {
                const double statements = total ? double(per[n]) / double(total) : 0;
                const double cpuShare = cpuAll > 0 ? cpu[std::size_t(n)] / cpuAll : 0;
                b::figure(tag + "_node" + std::to_string(n + 1) + "_statement_share", statements, "");
                b::figure(tag + "_node" + std::to_string(n + 1) + "_cpu_share", cpuShare, "");
                b::figure(tag + "_node" + std::to_string(n + 1) + "_cpu_cores",
                          cpu[std::size_t(n)] / wallS, "cores");
                busiest = std::max({busiest, statements, cpuShare});
            }
            // The larger of the busiest node's shares of statements and of CPU.
            b::figure(tag.substr(0, tag.rfind('_')) + "_busiest_node_share", busiest, "");
        }
        return result;
    };

    for (int st = 0; st < kStatements; ++st) {
        b::figure(std::string("chain_idle_") + kNames[st] + "_p50_ms", percentile(idle.ms[st], 0.5), "ms");
        b::figure(std::string("chain_idle_") + kNames[st] + "_p99_ms", percentile(idle.ms[st], 0.99), "ms");
    }
    // The idle figure beside a run's worst statement.
    std::string idleWorst;
    for (int st = 0; st < LoaderDay; ++st)
        if (percentile(idle.ms[st], 0.99) > idleWorstP99) {
            idleWorstP99 = percentile(idle.ms[st], 0.99);
            idleWorst = kNames[st];
        }
    std::printf("chain_idle worst statement: %s\n", idleWorst.c_str());
    b::figure("chain_idle_p99_ms", idleWorstP99, "ms");
    RunResult single500;
    for (const int stations : {50, 500}) {
        const RunResult r = runChain(stations, s, {serverPid}, {savedSingle}, "chain_" + std::to_string(stations),
                                     cleanTills);
        if (stations == 500)
            single500 = r;
    }

    // The same 500 workstations over a three-node cluster holding the same
    // chain (scripts/bench starts it), each preferring one of its nodes.
    const QString clusterPorts = qEnvironmentVariable("TOVIREL_BENCH_GALERA_PORTS");
    if (clusterPorts.isEmpty())
        return 0;
    Server cluster = s;
    std::vector<qint64> clusterPids;
    QSqlDatabase first;
    for (const QString &entry : clusterPorts.split(QLatin1Char(','))) {
        const db::CentralConnection::Node node{entry.section(QLatin1Char(':'), 0, 0),
                                               entry.section(QLatin1Char(':'), 1).toInt()};
        if (!(node.host.startsWith(QLatin1String("127.")) || node.host == QLatin1String("::1")))
            return 1;
        cluster.nodes.append(node);
        const QString name = QStringLiteral("node%1").arg(cluster.nodes.size());
        QSqlDatabase n = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        n.setHostName(node.host);
        n.setPort(node.port);
        n.setUserName(s.user);
        n.setPassword(s.password);
        n.setDatabaseName(s.database);
        if (!n.open()) {
            std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(entry),
                         qPrintable(n.lastError().text()));
            return 1;
        }
        QSqlQuery nq(n);
        nq.exec(QStringLiteral("SET GLOBAL max_connections = 1000"));
        nq.exec(QStringLiteral("select @@pid_file"));
        nq.next();
        QFile f(nq.value(0).toString());
        clusterPids.push_back(f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0);
        if (!first.isValid())
            first = n;
    }
    if (cluster.nodes.size() > kMaxNodes)
        return 1;
    QSqlQuery cq(first);
    const auto cleanClusterTills = [&] {
        for (const char *table : {"cheques", "ChequeList"})
            if (!cq.exec(QStringLiteral("delete from %1 where kassa_num >= %2").arg(QLatin1String(table)).arg(kFirstTill)))
                std::fprintf(stderr, "cleaning %s: %s\n", table, qPrintable(cq.lastError().text()));
    };
    cleanClusterTills();
    // Each workstation's saved catalog is of its preferred node.
    std::vector<QString> clusterSaved;
    for (int i = 0; i < int(cluster.nodes.size()); ++i) {
        clusterSaved.push_back(savedDir.filePath(QStringLiteral("catalog-node%1.rows").arg(i + 1)));
        if (!saveCatalog(cluster, i, clusterSaved.back()))
            return 1;
    }
    const RunResult c500 =
        runChain(500, cluster, clusterPids, clusterSaved, "chain_500_cluster", cleanClusterTills);
    for (int st = 0; st < kStatements; ++st)
        b::ratio(std::string("chain_500_") + kNames[st] + "_p99_cluster_vs_single", c500.p99[st],
                 single500.p99[st]);
    b::ratio("chain_500_p99_cluster_vs_single", c500.worstP99, single500.worstP99);
    return 0;
}
