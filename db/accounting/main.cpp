// demoaccounting --products FILE [--limit N] [--today yyyy-mm-dd] --out FILE
//
// Writes the accounting database's stand-in for the demo: an SQLite file with
// suppliers' price lists of the last days for the first N products of a demo
// chain (its products.tsv), and the pharmacies' pricing rules.
#include "AccountingDemo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demoaccounting"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Generates the demo's accounting database (SQLite)."));
    parser.addHelpOption();
    const QCommandLineOption products(QStringLiteral("products"),
                                      QStringLiteral("The demo chain's products.tsv."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("Products with offers (default 500)."),
                                   QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("The price lists' last day (default: today)."),
                                   QStringLiteral("yyyy-mm-dd"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The SQLite file."),
                                 QStringLiteral("FILE"));
    parser.addOptions({products, limit, today, out});
    // Handles --help and unknown options itself and ends the program there, so the code below sees
    // only options that were parsed.
    parser.process(app);

    QTextStream err(stderr);
    tovirel::accounting::Options o;
    o.file = parser.value(out);
    bool ok = false;
    const int n = parser.value(limit).toInt(&ok);
    // ok is false when --limit is not a whole number. Bad arguments exit with 2, failures while
    // reading or generating with 1.
    if (!ok || n < 1 || o.file.isEmpty() || !parser.isSet(products)) {
        err << "demoaccounting: --products FILE, --out FILE and a positive --limit are needed\n";
        return 2;
    }
    o.today = parser.isSet(today) ? QDate::fromString(parser.value(today), Qt::ISODate)
                                  : QDate::currentDate();
    // fromString gives an invalid date for malformed text and for days that do not exist, such as
    // February 30.
    if (!o.today.isValid()) {
        err << "demoaccounting: --today needs a day as yyyy-mm-dd\n";
        return 2;
    }
    QString error;
    // The limit applies to each of the two selections, so the default of 500 can give up to 1,000
    // products. Reading comes before generate, which deletes the old output file first; an
    // unreadable product file therefore leaves that output in place.
    if (!tovirel::accounting::readProducts(parser.value(products), n, &o.products, &error)) {
        err << "demoaccounting: " << error << '\n';
        return 1;
    }
    tovirel::accounting::Summary s;
    if (!tovirel::accounting::generate(o, &s, &error)) {
        err << "demoaccounting: " << error << '\n';
        return 1;
    }
    // Printed only after the commit has succeeded. The temporary stream flushes when it is
    // destroyed at the end of the statement.
    QTextStream(stdout) << "products " << s.products << ", price lists " << s.priceLists
                        << ", lines " << s.lines << '\n';
    return 0;
}
