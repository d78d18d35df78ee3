// tovirel-till: plays the till at the counter for the tests and the demo.
//
// It keeps the till's file of temporary transactions, a SQLite file with the
// table the program watches: one row per transaction of the cheque being
// rung up (product lines of type 11, the cheque's opening and closing rows of
// other types), emptied between cheques. Each product line and each
// closing also goes into the day's log (one file a day, "yyyymmdd.log", in
// the till's code page, CR LF), in the form the upload reads.
//
//   tovirel-till --db FILE [--log-folder DIR] [--codes C1[=PRICE],C2,...]
//                [--cheques N] [--lines N] [--pace MS] [--restart-keys]
//   tovirel-till --db FILE [--log-folder DIR] [--restart-keys] --script
//
// Without --script it rings up N cheques (0: until it is ended) of 1 to
// --lines product lines each, chosen from --codes, one transaction every
// --pace milliseconds. With --script it reads commands on its standard
// input, one a line, and answers each with "ok" (or "error: ...") once done:
//
//   line CODE [PRICE]   a product line of the current cheque
//   other TYPE [CODE]   a row of another transaction type (the table only)
//   remove              takes the cheque's newest product line back out
//   close               the closing row and the closing line of the cheque
//   clear               empties the table; the next line begins a new cheque
//   lock / unlock       holds the file locked against readers, or lets go
//   delete              deletes the file (the next write creates it again)
//   quit
//
// Keys of the table's rows never come back after a row went, unless
// --restart-keys: then the emptied table starts its keys at 1 again.
#include "settings/AnsiCodec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

const QString kTable = QStringLiteral("Kassir5_TempTransactions");
constexpr int kProductLine = 11;
constexpr int kOpeningRow = 1;
constexpr int kClosingLine = 55;

struct Product {
    QString code;
    QString price;
};

class Till {
public:
    Till(QString file, QString logFolder, bool restartKeys)
        : m_file(std::move(file)), m_logFolder(std::move(logFolder)), m_restartKeys(restartKeys) {
        continueLog();
    }
    ~Till() { closeDb(); }

    // Each returns an empty text when it went through, otherwise why not.
    QString line(const Product &p) {
        if (!m_chequeOpen) {
            m_chequeOpen = true;
            m_sum = 0;
            if (QString e = insertRow(kOpeningRow, QString()); !e.isEmpty())
                return e;
        }
        if (QString e = insertRow(kProductLine, p.code); !e.isEmpty())
            return e;
        m_sum += p.price.toDouble();
        return appendLog(QStringLiteral("%1;%2;%3;1;%4;0;'%5';Товар;%6;1;0")
                             .arg(++m_trun)
                             .arg(stamp())
                             .arg(kProductLine)
                             .arg(m_cheque)
                             .arg(QString(p.code).replace(u'\'', QStringLiteral("''")), p.price));
    }
    QString other(int type, const QString &code) { return insertRow(type, code); }
    QString removeNewest() {
        return exec(QStringLiteral("delete from %1 where `Код` = (select max(`Код`) from %1 "
                                   "where `ТипТранзакции` = %2)")
                        .arg(kTable)
                        .arg(kProductLine));
    }
    QString close() {
        if (QString e = insertRow(kClosingLine, QString()); !e.isEmpty())
            return e;
        const QString e = appendLog(QStringLiteral("%1;%2;%3;1;%4;0;;;0;0;%5")
                                        .arg(++m_trun)
                                        .arg(stamp())
                                        .arg(kClosingLine)
                                        .arg(m_cheque)
                                        .arg(m_sum, 0, 'f', 2));
        m_chequeOpen = false;
        ++m_cheque;
        return e;
    }
    QString clear() {
        if (m_restartKeys) {
            // A table made anew: its keys start at 1 again.
            if (QString e = exec(QStringLiteral("drop table if exists %1").arg(kTable));
                !e.isEmpty())
                return e;
            m_tableReady = false;
            return ensureTable();
        }
        return exec(QStringLiteral("delete from %1").arg(kTable));
    }
    QString lock() {
        if (QString e = openDb(); !e.isEmpty())
            return e;
        // An exclusive transaction keeps every reader out until it ends.
        return exec(QStringLiteral("begin exclusive"));
    }
    QString unlock() { return exec(QStringLiteral("commit")); }
    QString deleteFile() {
        closeDb();
        for (const QString &suffix : {QString(), QStringLiteral("-journal")})
            QFile::remove(m_file + suffix);
        return QFile::exists(m_file) ? QStringLiteral("the file stays") : QString();
    }

private:
    QString openDb() {
        if (m_db.isValid() && m_db.isOpen())
            return QString();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("till"));
        m_db.setDatabaseName(m_file);
        if (!m_db.open())
            return m_db.lastError().text();
        m_tableReady = false;
        return ensureTable();
    }
    QString ensureTable() {
        if (m_tableReady)
            return QString();
        QSqlQuery q(m_db);
        const QString key = m_restartKeys ? QStringLiteral("integer primary key")
                                          : QStringLiteral("integer primary key autoincrement");
        if (!q.exec(QStringLiteral("create table if not exists %1 (`Код` %2, `НомерЧека` integer, "
                                   "`КодТовара` text, `ТипТранзакции` integer)")
                        .arg(kTable, key)))
            return q.lastError().text();
        m_tableReady = true;
        return QString();
    }
    void closeDb() {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("till"));
        }
        m_tableReady = false;
    }
    QString exec(const QString &statement) {
        if (QString e = openDb(); !e.isEmpty())
            return e;
        QSqlQuery q(m_db);
        return q.exec(statement) ? QString() : q.lastError().text();
    }
    QString insertRow(int type, const QString &code) {
        if (QString e = openDb(); !e.isEmpty())
            return e;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("insert into %1 (`НомерЧека`,`КодТовара`,`ТипТранзакции`) "
                                 "values (?,?,?)")
                      .arg(kTable));
        q.addBindValue(m_cheque);
        q.addBindValue(code);
        q.addBindValue(type);
        return q.exec() ? QString() : q.lastError().text();
    }

    static QString stamp() {
        return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    QString logPath() const {
        return QDir(m_logFolder)
            .filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                      QStringLiteral(".log"));
    }
    QString appendLog(const QString &text) {
        if (m_logFolder.isEmpty())
            return QString();
        QFile f(logPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return f.errorString();
        const QByteArray bytes = tovirel::toAnsi(text) + "\r\n";
        return f.write(bytes) == bytes.size() ? QString() : f.errorString();
    }
    // Numbers go on from today's log: transactions and cheques are never
    // numbered twice in a day.
    void continueLog() {
        m_trun = QDateTime::currentSecsSinceEpoch() % 1000000 * 1000;
        m_cheque = 1;
        if (m_logFolder.isEmpty())
            return;
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return;
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().split(';');
            if (fields.size() < 5)
                continue;
            m_trun = std::max(m_trun, fields[0].trimmed().toLongLong());
            m_cheque = std::max(m_cheque, fields[4].trimmed().toLongLong() + 1);
        }
    }

    QString m_file;
    QString m_logFolder;
    bool m_restartKeys;
    QSqlDatabase m_db;
    bool m_tableReady = false;
    bool m_chequeOpen = false;
    qint64 m_trun = 0;
    qint64 m_cheque = 1;
    double m_sum = 0;
};

std::optional<Product> productOf(const QString &entry) {
    const QStringList parts = entry.split(u'=');
    if (parts.value(0).isEmpty())
        return std::nullopt;
    return Product{parts[0], parts.size() > 1 ? parts[1] : QStringLiteral("100.00")};
}

int runScript(Till &till) {
    QTextStream in(stdin);
    QTextStream out(stdout);
    QString command;
    while (in.readLineInto(&command)) {
        const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        QString error;
        if (verb == QLatin1String("quit")) {
            out << "ok\n";
            out.flush();
            return 0;
        } else if (verb == QLatin1String("line") && words.size() >= 2) {
            error = till.line({words[1], words.value(2, QStringLiteral("100.00"))});
        } else if (verb == QLatin1String("other") && words.size() >= 2) {
            error = till.other(words[1].toInt(), words.value(2));
        } else if (verb == QLatin1String("remove")) {
            error = till.removeNewest();
        } else if (verb == QLatin1String("close")) {
            error = till.close();
        } else if (verb == QLatin1String("clear")) {
            error = till.clear();
        } else if (verb == QLatin1String("lock")) {
            error = till.lock();
        } else if (verb == QLatin1String("unlock")) {
            error = till.unlock();
        } else if (verb == QLatin1String("delete")) {
            error = till.deleteFile();
        } else if (verb.isEmpty()) {
            continue;
        } else {
            error = QStringLiteral("unknown command: ") + command;
        }
        out << (error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error: ") + error) << "\n";
        out.flush();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays a till: product lines and closings "
                                                    "into a till's file and its day's log."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The till's file."),
                                QStringLiteral("file"));
    const QCommandLineOption logFolder(QStringLiteral("log-folder"),
                                       QStringLiteral("Folder of the day's logs (none: no log)."),
                                       QStringLiteral("folder"));
    const QCommandLineOption codes(QStringLiteral("codes"),
                                   QStringLiteral("Till codes to ring up, with a price each "
                                                  "(CODE=PRICE), separated by commas."),
                                   QStringLiteral("list"));
    const QCommandLineOption cheques(QStringLiteral("cheques"),
                                     QStringLiteral("Cheques to ring up (0: until ended)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption lines(QStringLiteral("lines"),
                                   QStringLiteral("Most product lines in a cheque."),
                                   QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Milliseconds between two transactions."),
                                  QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption restartKeys(QStringLiteral("restart-keys"),
                                         QStringLiteral("Keys start at 1 in each cheque."));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Read commands on standard input."));
    parser.addOptions({db, logFolder, codes, cheques, lines, pace, restartKeys, script});
    parser.process(app);
    if (!parser.isSet(db)) {
        std::fputs("tovirel-till: --db is needed\n", stderr);
        return 2;
    }
    Till till(parser.value(db), parser.value(logFolder), parser.isSet(restartKeys));
    if (parser.isSet(script))
        return runScript(till);

    QList<Product> products;
    for (const QString &entry : parser.value(codes).split(u',', Qt::SkipEmptyParts))
        if (const auto p = productOf(entry))
            products.append(*p);
    if (products.isEmpty()) {
        std::fputs("tovirel-till: --codes names no product\n", stderr);
        return 2;
    }
    const int chequeCount = parser.value(cheques).toInt();
    const int mostLines = std::max(1, parser.value(lines).toInt());
    const unsigned long paceMs = parser.value(pace).toULong();
    auto *random = QRandomGenerator::global();
    auto report = [](const QString &error) {
        if (!error.isEmpty())
            std::fprintf(stderr, "tovirel-till: %s\n", qPrintable(error));
        return error.isEmpty();
    };
    for (int n = 0; chequeCount == 0 || n < chequeCount; ++n) {
        const int lineCount = 1 + int(random->bounded(mostLines));
        for (int i = 0; i < lineCount; ++i) {
            const Product &p = products[int(random->bounded(products.size()))];
            // A till busy with the file (or one held locked) is tried again.
            while (!report(till.line(p)))
                QThread::msleep(200);
            QThread::msleep(paceMs);
        }
        while (!report(till.close()))
            QThread::msleep(200);
        QThread::msleep(paceMs);
        while (!report(till.clear()))
            QThread::msleep(200);
    }
    return 0;
}
