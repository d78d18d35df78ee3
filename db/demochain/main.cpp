// demochain --products N [--seed S] [--today yyyy-mm-dd] --out DIR
//
// Writes a demo chain for the central database into DIR: one tab-separated
// file per table and load.sql (see DemoChain.h for the shape). Prints one line
// per table with its row count.
#include "DemoChain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

// Exit status 2 means a bad command line, 1 a failed generation and 0 success.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demochain"));
    QCoreApplication::setApplicationVersion(QString::number(tovirel::demochain::kFormatVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Generates a demo pharmacy chain for the central database."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default is given as text, so it passes through the same toInt() as a typed value.
    const QCommandLineOption products(QStringLiteral("products"),
                                      QStringLiteral("Number of catalog products (default %1).")
                                          .arg(tovirel::demochain::kDefaultProducts),
                                      QStringLiteral("N"),
                                      QString::number(tovirel::demochain::kDefaultProducts));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the generator (default 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption today(
        QStringLiteral("today"),
        QStringLiteral("Day that expiry dates and sales count from (default: today)."),
        QStringLiteral("yyyy-mm-dd"));
    // No default value: an absent --out reads as an empty string, the same as --out "".
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder."),
                                 QStringLiteral("DIR"));
    parser.addOptions({products, seed, today, out});
    // process() itself prints and exits for --help, --version and unknown options, so the code
    // below runs only with a line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    tovirel::demochain::Options o;
    bool ok = false;
    // Only the form is checked here: "abc" or "1.5" clears ok, while 5, although below
    // kMinProducts, goes on to generate() unchanged.
    o.products = parser.value(products).toInt(&ok);
    if (!ok) {
        err << "demochain: --products needs a whole number\n";
        return 2;
    }
    o.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) {
        err << "demochain: --seed needs a whole number\n";
        return 2;
    }
    // A mistyped day such as 2024-02-30 gives an invalid date and is refused below; it does not
    // fall back to today. Without --today the same seed gives different dates on different days.
    o.today = parser.isSet(today) ? QDate::fromString(parser.value(today), Qt::ISODate)
                                  : QDate::currentDate();
    if (!o.today.isValid()) {
        err << "demochain: --today needs a day as yyyy-mm-dd\n";
        return 2;
    }
    o.outDir = parser.value(out);
    if (o.outDir.isEmpty()) {
        err << "demochain: --out DIR is required\n";
        return 2;
    }

    // Started after parsing and read after the table lines, so the figure covers generation and
    // that printing.
    QElapsedTimer timer;
    timer.start();
    tovirel::demochain::Summary summary;
    QString error;
    if (!tovirel::demochain::generate(o, &summary, &error)) {
        err << "demochain: " << error << '\n';
        return 1;
    }
    QTextStream outStream(stdout);
    // as_const keeps the range loop from detaching the shared list.
    for (const auto &t : std::as_const(summary.tables))
        outStream << t.table << '\t' << t.rows << '\n';
    outStream << "generated in " << timer.elapsed() << " ms\n";
    return 0;
}
