// A hostile line in a till's log: 50 MB of separators after a cheque's first
// fields, in a log of ordinary cheques. What reading the log costs beyond
// the file's own bytes (peak resident size), and how long it takes.
//
// Needs no server.

#include "Harness.h"
#include "workers/loader/LogLine.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

namespace {

double statusMb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    return 0;
}

// Starts the peak resident size afresh from the present one (Linux).
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main() {
    constexpr qsizetype kHostile = 50 * 1024 * 1024;
    QByteArray log;
    for (int c = 1; c <= 1000; ++c)
        log += QByteArray::number(2 * c) + ";15.05.2024 09:00:00;11;1;" + QByteArray::number(c) +
               ";0;'B1';x;10;1;0\r\n" + QByteArray::number(2 * c + 1) +
               ";15.05.2024 09:00:01;55;1;" + QByteArray::number(c) + ";0;;;0;0;10\r\n";
    log += "5000;15.05.2024 09:10:00;11;1;2000;0;'B1';x;10;1;0";
    log += QByteArray(kHostile, ';');
    log += "\r\n5001;15.05.2024 09:10:01;55;1;2000;0;;;0;0;10\r\n";

    resetPeak();
    const double before = statusMb("VmRSS:");
    std::size_t rows = 0;
    const double ms = tovirel::bench::timeMs(tovirel::bench::repeats(3), [&] {
        const tovirel::loader::LogContent c = tovirel::loader::parseLogFile(log, false);
        rows = c.rows.size();
        if (c.badLines.size() != 1)
            std::fprintf(stderr, "bench_log_line: %zu bad lines\n", c.badLines.size());
    });
    tovirel::bench::figure("log_line_50mb_rows", double(rows), "rows");
    tovirel::bench::figure("log_line_50mb_ms", ms, "ms");
    tovirel::bench::figure("log_line_50mb_file_mb", double(log.size()) / (1024 * 1024), "MB");
    tovirel::bench::figure("log_line_50mb_extra_peak_mb", statusMb("VmHWM:") - before, "MB");
    return 0;
}
