#include "workers/loader/LoadCycle.h"

#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "workers/loader/LoaderStatements.h"
#include "workers/loader/LogCheques.h"
#include "workers/loader/LogFiles.h"
#include "workers/loader/LogLine.h"
#include "workers/loader/RowBatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace tovirel::loader {

namespace {

using Kind = RowBatch::Kind;
// The columns of ChequeList and of cheques, in table order.
const std::vector<Kind> kChequeListKinds = {Kind::Int, Kind::Time, Kind::Real, Kind::Text,
                                            Kind::Text};
const std::vector<Kind> kChequesKinds = {Kind::Int,  Kind::Text, Kind::Real, Kind::Int, Kind::Text,
                                         Kind::Text, Kind::Text, Kind::Time, Kind::Text};

using db::DbError;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// More cheques refused by the server in one cycle than this are not the
// cheques' fault (a right taken away, a table gone).
constexpr std::size_t kMostRefused = 20;

// Positions per batch sent while the next are built: no more than one
// execution of the client library takes (a batch beyond it goes up as two),
// and the first one small, so that the server starts inserting while the
// client builds the rest.
constexpr std::size_t kRowsPerSend = 5000;
constexpr std::size_t kFirstRowsSent = 1000;

// Spans of closing times per identity look-up, and the widest pause within
// one span.
constexpr std::size_t kSpansPerLookUp = 200;
constexpr qint64 kSpanGapS = 2 * 3600;

// "yyyy-mm-dd hh:nn:ss" as the user reads a time: "dd.mm.yyyy hh:nn:ss".
QString shownTime(const QString &s) {
    if (s.size() != 19)
        return s;
    return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4) + s.mid(10);
}

// "yyyy-mm-dd hh:nn:ss" as seconds on the wall clock (no time zone: only
// distances matter); -1 when it is not such a time.
qint64 wallSeconds(const QString &text) {
    const Stamp s = Stamp::fromText(text);
    const QDate day(s.year, s.month, s.day);
    if (!day.isValid())
        return -1;
    return day.toJulianDay() * 86400 + s.hour * 3600 + s.minute * 60 + s.second;
}

QString identity(qint64 num, const QString &time) {
    return QString::number(num) + QLatin1Char('|') + time;
}

// What the user is told of what is held back: the log file, the line, why.
QString spoiltReport(const QString &file, const SpoiltCheque &c) {
    const QString cheque = c.time.isEmpty()
                               ? QStringLiteral("чек № %1").arg(c.num)
                               : QStringLiteral("чек № %1 от %2").arg(c.num).arg(shownTime(c.time));
    if (!c.badFile.isEmpty())
        return QStringLiteral("%1, строка %2: %3 не выгружен: %4, строка %5: %6")
            .arg(file)
            .arg(c.closingLine)
            .arg(cheque, c.badFile)
            .arg(c.badLine)
            .arg(c.reason);
    if (c.badLine == c.closingLine)
        return QStringLiteral("%1, строка %2: %3 не выгружен: %4")
            .arg(file)
            .arg(c.closingLine)
            .arg(cheque, c.reason);
    return QStringLiteral("%1, строка %2: %3 не выгружен: строка %4: %5")
        .arg(file)
        .arg(c.closingLine)
        .arg(cheque)
        .arg(c.badLine)
        .arg(c.reason);
}
QString orphanReport(const QString &file, const LogCheque &c) {
    return QStringLiteral("%1, строка %2: чек № %3 от %4 не выгружен: в журналах нет ни одной "
                          "строки товара этого чека")
        .arg(file)
        .arg(c.closingLine)
        .arg(c.num)
        .arg(shownTime(c.time));
}
QString refusedReport(const QString &file, const LogCheque &c, const QString &why) {
    return QStringLiteral("%1, строка %2: чек № %3 от %4 не выгружен: %5")
        .arg(file)
        .arg(c.closingLine)
        .arg(c.num)
        .arg(shownTime(c.time), why);
}
QString unreadReport(const QString &file, const BadLine &b) {
    return QStringLiteral("%1, строка %2: не прочитана: %3").arg(file).arg(b.line).arg(b.reason);
}
QString futureReport(const QString &file, const LogCheque &c) {
    return QStringLiteral("%1, строка %2: чек № %3 от %4 не выгружен: время закрытия позже "
                          "текущего")
        .arg(file)
        .arg(c.closingLine)
        .arg(c.num)
        .arg(shownTime(c.time));
}
QString positionCountReport(const QString &file, const LogCheque &c, const QString &code) {
    return QStringLiteral("%1, строка %2: чек № %3 от %4 не выгружен: количество товара «%5» "
                          "вне допустимого диапазона")
        .arg(file)
        .arg(c.closingLine)
        .arg(c.num)
        .arg(shownTime(c.time), code);
}

// A failure on the workstation (the scratch database, a log that cannot be
// read): the cycle ends, the central database keeps nothing of it.
struct LocalFailure {
    QString text;
};

void setLines(db::Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &line : lines)
        q.addSql(line);
}

// A day's log as read, for as long as the cycle runs.
struct DayLog {
    QDate day;
    QString name;
    LogContent log;
};

QByteArray readBytes(const QDir &dir, const QString &name) {
    QFile file(dir.filePath(name));
    // Only a file is a log: opening a pipe waits for a writer without end,
    // and a device may never end.
    if (!QFileInfo(file).isFile())
        throw LocalFailure{QStringLiteral("Журнал кассы не читается\n\r") + file.fileName() +
                           QStringLiteral(": это не файл")};
    if (!file.open(QIODevice::ReadOnly))
        throw LocalFailure{QStringLiteral("Журнал кассы не читается\n\r") + file.fileName() +
                           QStringLiteral(": ") + file.errorString()};
    return file.readAll();
}

LogContent readLog(const QDir &dir, const QString &name, bool finished) {
    return parseLogFile(readBytes(dir, name), !finished);
}

bool isPlainName(const QString &s) {
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return !s.isEmpty();
}

bool beyondBmp(const QString &s) {
    for (const QChar c : s)
        if (c.isSurrogate())
            return true;
    return false;
}

} // namespace

struct LoadCycle::Candidate {
    const LogCheque *cheque = nullptr;
    QString file;
    QDate day;
    bool codesGuessed = false; // every code of its lines is among those guessed
};

LoadCycle::LoadCycle(LoaderConfig config, db::SqliteConnection &scratch,
                     db::CentralConnection &central)
    : m_config(std::move(config)), m_scratch(scratch), m_central(central) {
    // A new link may be to another server, or to a schema changed since.
    const auto forget = [this] {
        m_columns.reset();
        m_refused.clear();
    };
    m_watches.push_back(QObject::connect(&m_central, &db::Connection::afterDisconnect, forget));
    m_watches.push_back(QObject::connect(&m_central, &db::Connection::lost, forget));
    m_watches.push_back(QObject::connect(&m_central, &db::Connection::recovered, forget));
}

LoadCycle::~LoadCycle() {
    for (const QMetaObject::Connection &c : m_watches)
        QObject::disconnect(c);
}

const ChainColumns &LoadCycle::columns() {
    if (!m_columns)
        m_columns = ChainColumns::read(m_central);
    return *m_columns;
}

void LoadCycle::note(CycleOutcome &out, const QString &text) {
    if (m_reported.contains(text))
        return;
    m_reported.insert(text);
    out.reports << text;
}

CycleOutcome LoadCycle::run(const QDateTime &now, const std::function<bool()> &stopRequested) {
    QStringList reports;
    for (int attempt = 1;; ++attempt) {
        bool again = false;
        CycleOutcome out = runOnce(now, stopRequested, &again);
        // What a failed attempt found to report is reported once, whichever
        // attempt found it.
        reports += out.reports;
        if (!again || attempt >= kAttempts || (stopRequested && stopRequested())) {
            out.reports = reports;
            return out;
        }
    }
}

CycleOutcome LoadCycle::runOnce(const QDateTime &now, const std::function<bool()> &stopRequested,
                                bool *again) {
    CycleOutcome out;
    removeOldLogs(m_config.logFolder, now, m_config.programFolder);

    const QDate today = now.date();
    const QDate oldest = today.addDays(-kDaysKept);
    const QDir dir = logDir(m_config.logFolder, m_config.programFolder);
    const QList<QDate> earlier = earlierLogDays(dir, today);
    if (!dir.exists(logFileName(today)) && (earlier.isEmpty() || earlier.last() < oldest))
        return out; // nothing to read: the central database is left alone

    bool inTransaction = false;
    QElapsedTimer clock;
    clock.start();
    const auto lap = [&clock](double &phase) {
        phase = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
    };
    try {
        // A link the server dropped since the last cycle is found and opened
        // again here, and only here: a new session in the middle of the cycle
        // would have neither its temporary table nor its transaction.
        m_central.setIdleCheckMs(0);
        m_central.ensureOpen();
        m_central.setIdleCheckMs(std::numeric_limits<int>::max());

        db::Query Myquery(&m_central);
        db::Query Myquery1(&m_central);
        db::Query Myquery2(&m_central);

        // Closing times later than this are a clock glitch: such a cheque is
        // held back, and never taken for the last one uploaded.
        const QDateTime latest = now.addSecs(kFutureToleranceS);
        const QString latestText = latest.toString(kTimeFormat);

        // Reading starts at the day of the last cheque uploaded, if there is
        // one; the logs are not kept longer than the clean-up allows.
        QDate firstDay = today;
        QString lastTime;
        setLines(Myquery, sql::lastCheque());
        Myquery.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        Myquery.setParam(QStringLiteral("apt"), m_config.apt);
        Myquery.setParam(QStringLiteral("latest"), latestText);
        Myquery.open();
        if (!Myquery.isEmpty() && !Myquery.value(0, 0).isNull()) {
            const QDateTime last = Myquery.value(0, 0).toDateTime();
            firstDay = std::clamp(last.date(), oldest, today);
            lastTime = last.toString(kTimeFormat);
        }
        Myquery.close();
        lap(out.phases.open);

        // The closed cheques of every day's log from there on. Only today's
        // log is still being written.
        std::vector<std::pair<QDate, QByteArray>> bytes;
        for (QDate day = firstDay; day <= today; day = day.addDays(1)) {
            const QString name = logFileName(day);
            if (dir.exists(name))
                bytes.emplace_back(day, readBytes(dir, name));
        }
        std::deque<DayLog> logs;
        std::deque<DayCheques> days;
        std::vector<Candidate> candidates;
        // What cannot be uploaded, reported in the order of the logs; a
        // cheque with an identity (number|time) only when no earlier version
        // of the loader uploaded it regardless.
        struct Held {
            QDate day;
            int line = 0;
            QString id;
            QString text;
            bool cheque = true; // a cheque held back, not a line alone
        };
        std::vector<Held> held;
        QSet<QString> seen;
        QStringList times; // the distinct closing times of all these
        QSet<QString> timeSet;
        const auto addTime = [&](const QString &time) {
            if (!time.isEmpty() && !timeSet.contains(time)) {
                timeSet.insert(time);
                times << time;
            }
        };
        // A cheque open at midnight closes in the next day's log: the lines
        // each log ends with go on to the next.
        const auto gather = [&](OpenCheques carry) {
            days.clear();
            candidates.clear();
            held.clear();
            seen.clear();
            times.clear();
            timeSet.clear();
            for (const DayLog &d : logs) {
                const DayCheques &cheques =
                    days.emplace_back(gatherCheques(d.log, d.day < today, d.name, &carry));
                for (const SpoiltCheque &c : cheques.spoilt) {
                    held.push_back({d.day, c.closingLine,
                                    c.time.isEmpty() ? QString() : identity(c.num, c.time),
                                    spoiltReport(d.name, c), true});
                    addTime(c.time);
                }
                for (const BadLine &b : cheques.unread)
                    held.push_back({d.day, b.line, QString(),
                                    unreadReport(b.file.isEmpty() ? d.name : b.file, b), false});
                for (const LogCheque &c : cheques.closed) {
                    // The same cheque twice in the logs read is one cheque.
                    const QString id = identity(c.num, c.time);
                    if (seen.contains(id))
                        continue;
                    seen.insert(id);
                    candidates.push_back({&c, d.name, d.day});
                    addTime(c.time);
                }
            }
        };
        // While the logs are read in full and their cheques gathered on a
        // thread of their own, the codes of their product lines written since
        // the last cheque uploaded are guessed from their plain lines and
        // looked up (the server resolving, the client reading): on a busy day
        // most of what the new cheques sell. What the guess missed is looked
        // up once the new cheques are known, and what it took in beyond them
        // is not used. The reading waits for the guess only to note which
        // cheques it covers.
        QSet<QString> guessed;
        QSemaphore guessDone;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            for (auto &[day, text] : bytes)
                logs.push_back({day, logFileName(day), parseLogFile(text, !(day < today))});
            gather({});
            guessDone.acquire();
            for (Candidate &c : candidates)
                c.codesGuessed =
                    std::all_of(c.cheque->positions.begin(), c.cheque->positions.end(),
                                [&](const LogRow *r) { return guessed.contains(r->code); });
        }));
        reader->start();
        QHash<QString, QStringList> products;
        bool guessReleased = false;
        try {
            for (const auto &[day, text] : bytes)
                guessProductCodes(text, lastTime, guessed);
            guessDone.release();
            guessReleased = true;
            products = resolve(guessed);
        } catch (...) {
            if (!guessReleased)
                guessDone.release();
            reader->wait();
            throw;
        }
        reader->wait();
        bytes.clear();
        for (const DayLog &d : logs)
            out.skippedLines += d.log.skippedLines;
        lap(out.phases.read);
        // Its thread starts while the cheques are looked up and staged; the
        // link stays the cycle's until the rows go.
        std::optional<RowSender> sender(std::in_place, m_central, m_path);

        // New: no ChequeList row of this till has its number and time.
        QSet<QString> done = uploaded(times);
        // A cheque of the first log read without a single line there may
        // have had them in the log before, which reading did not start at:
        // that log is read for the cheques it ends with alone.
        std::deque<DayLog> before;
        const auto withoutLines = [&](const Candidate &c) {
            return c.cheque->positions.empty() &&
                   !done.contains(identity(c.cheque->num, c.cheque->time));
        };
        if (!logs.empty() &&
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &c) {
                return c.day == logs.front().day && withoutLines(c);
            })) {
            const QList<QDate> previous = earlierLogDays(dir, logs.front().day);
            if (!previous.isEmpty() && previous.last() >= oldest) {
                const QString name = logFileName(previous.last());
                before.push_back({previous.last(), name, readLog(dir, name, true)});
                OpenCheques carry;
                gatherCheques(before.back().log, true, name, &carry);
                gather(std::move(carry));
                done = uploaded(times);
            }
        }

        std::vector<Candidate> fresh;
        fresh.reserve(candidates.size());
        for (const Candidate &c : candidates) {
            if (done.contains(identity(c.cheque->num, c.cheque->time)))
                continue;
            if (c.cheque->time > latestText) {
                held.push_back({c.day, c.cheque->closingLine, QString(),
                                futureReport(c.file, *c.cheque), true});
                continue;
            }
            // Every line of it lost (a log removed, a line gone): never
            // taken for a cheque reversed whole.
            if (c.cheque->positions.empty()) {
                held.push_back({c.day, c.cheque->closingLine, QString(),
                                orphanReport(c.file, *c.cheque), true});
                continue;
            }
            fresh.push_back(c);
        }
        std::stable_sort(held.begin(), held.end(), [](const Held &a, const Held &b) {
            return a.day != b.day ? a.day < b.day : a.line < b.line;
        });
        for (const Held &h : held) {
            if (!h.id.isEmpty() && done.contains(h.id))
                continue;
            if (h.cheque)
                ++out.heldBack;
            note(out, h.text);
        }

        lap(out.phases.lookUp);
        // The new cheques' products summed, and the codes of their lines that
        // the guess missed looked up.
        std::vector<StagedCheque> staged;
        stage(fresh, out, staged, stopRequested);
        lap(out.phases.stage);
        QSet<QString> missed;
        for (const Candidate &c : fresh)
            if (!c.codesGuessed)
                for (const LogRow *r : c.cheque->positions)
                    if (!guessed.contains(r->code))
                        missed.insert(r->code);
        products.insert(resolve(missed));
        lap(out.phases.resolve);
        const QStringList none{QStringLiteral("")};
        // A batch the pharmacy does not hold is uploaded with an empty
        // catalogue code; one it holds under several stock rows, once per
        // row, as the join to stock has it.
        for (StagedCheque &s : staged)
            for (Staged &p : s.products) {
                const auto found = products.constFind(p.line->code);
                p.products = found == products.cend() ? &none : &*found;
            }
        const ChainColumns &chain = columns();
        const QString chequeListTable = QStringLiteral("chequelist");
        const QString chequesTable = QStringLiteral("cheques");
        const auto addCheque = [&](const StagedCheque &s, RowBatch &closed, RowBatch &rows) {
            const LogCheque &c = *s.candidate->cheque;
            const QString num = QString::number(c.num);
            const Stamp closing = Stamp::fromText(c.time);
            for (const Staged &p : s.products) {
                for (const QString &product : *p.products)
                    rows.addInt(p.line->trunNum)
                        .addText(p.line->code)
                        .addReal(p.line->price)
                        .addInt(p.total)
                        .addText(num)
                        .addText(m_config.apt)
                        .addText(product)
                        .addTime(closing)
                        .addText(m_config.kassaNum);
            }
            closed.addInt(c.num)
                .addTime(closing)
                .addReal(c.sum)
                .addText(m_config.apt)
                .addText(m_config.kassaNum);
        };
        // A text's verdict depends on its column alone: the codes, the
        // products and the workstation's own numbers recur on every row, and
        // each is judged once per column.
        std::vector<QHash<QString, QString>> textVerdicts(kChequesKinds.size());
        const auto textRefusal = [&](int column, const QString &text) {
            QHash<QString, QString> &known = textVerdicts[std::size_t(column)];
            const auto it = known.constFind(text);
            if (it != known.cend())
                return *it;
            return *known.insert(text, chain.refusal(chequesTable, column, QVariant(text)));
        };
        const QString aptRefusal = textRefusal(5, m_config.apt);
        const QString tillRefusal = textRefusal(8, m_config.kassaNum);
        std::vector<const StagedCheque *> going;
        going.reserve(staged.size());
        // The positions go up a batch at a time while the next cheques are
        // judged and put in rows (the server inserting, the client building),
        // then the cheques themselves: one transaction either way.
        m_central.transaction();
        inTransaction = true;
        const QString insertCheques = sql::joined(sql::insertCheques());
        RowBatch closed(kChequeListKinds);
        closed.reserve(staged.size());
        std::size_t sent = 0; // positions
        std::optional<DbError> failure;
        try {
            // Ready on the link before the first rows are.
            const QString insertChequeList = sql::joined(sql::insertChequeList());
            sender->expect(insertCheques);
            sender->expect(insertChequeList);
            RowBatch rows(kChequesKinds);
            std::size_t sendAt = kFirstRowsSent;
            const auto sendRows = [&] {
                sent += rows.rows();
                sender->send(insertCheques, std::move(rows));
                rows = RowBatch(kChequesKinds);
                sendAt = kRowsPerSend;
            };
            for (const StagedCheque &s : staged) {
                const LogCheque &c = *s.candidate->cheque;
                // A value the chain's own column refuses would fail the cycle:
                // the cheque waits, with a report, and the others go on.
                QString refusal;
                const QVariantList head{QVariant(c.num), QVariant(), QVariant(c.sum),
                                        QVariant(m_config.apt), QVariant(m_config.kassaNum)};
                for (int i = 0; i < int(head.size()) && refusal.isEmpty(); ++i)
                    if (!head[i].isNull())
                        refusal = chain.refusal(chequeListTable, i, head[i]);
                // The columns of cheques, as addCheque fills them: 0 the line's
                // transaction, 1 its till code, 2 its price, 3 the product's
                // total, 4 the cheque's number, 5 the pharmacy, 6 the catalogue
                // code, 7 the closing time (a time always fits), 8 the till. The
                // cheque's own and the workstation's columns are the same on
                // each of its rows.
                const QString &chequeRefusal = textRefusal(4, QString::number(c.num));
                const auto rowRefusal = [&](const Staged &p, const QString &product) {
                    QString r = chain.refusal(chequesTable, 0, QVariant(p.line->trunNum));
                    if (r.isEmpty())
                        r = textRefusal(1, p.line->code);
                    if (r.isEmpty())
                        r = chain.refusal(chequesTable, 2, QVariant(p.line->price));
                    if (r.isEmpty())
                        r = chain.refusal(chequesTable, 3, QVariant(qint64(p.total)));
                    if (r.isEmpty())
                        r = chequeRefusal;
                    if (r.isEmpty())
                        r = aptRefusal;
                    if (r.isEmpty())
                        r = textRefusal(6, product);
                    if (r.isEmpty())
                        r = tillRefusal;
                    return r;
                };
                for (const Staged &p : s.products) {
                    if (!refusal.isEmpty())
                        break;
                    for (const QString &product : *p.products) {
                        refusal = rowRefusal(p, product);
                        if (!refusal.isEmpty())
                            break;
                    }
                }
                if (!refusal.isEmpty()) {
                    ++out.heldBack;
                    note(out, refusedReport(s.candidate->file, c, refusal));
                    continue;
                }
                going.push_back(&s);
                // A cheque's rows go up in one batch, the batch before it
                // sent when they would take it past its size.
                std::size_t theirs = 0;
                for (const Staged &p : s.products)
                    theirs += std::size_t(p.products->size());
                if (rows.rows() > 0 && rows.rows() + theirs > sendAt)
                    sendRows();
                addCheque(s, closed, rows);
            }
            sendRows();
            sender->send(insertChequeList, closed);
            sender->finish();
        } catch (const DbError &e) {
            failure = e;
        }
        // Whatever it still had under way is over before the link is used.
        sender.reset();
        if (failure) {
            const DbError &e = *failure;
            // A refusal the column types do not tell (a constraint, a
            // trigger, a character set): the refused cheques are found by
            // halves, each half under a savepoint. When every cheque is
            // refused, or more than a few, it is no cheque's fault, and the
            // cycle fails as any other; unless each of them was refused
            // before while others went through.
            if (!m_central.isOpen())
                throw e;
            m_central.rollback();
            inTransaction = false;
            m_central.transaction();
            inTransaction = true;
            db::Query q(&m_central);
            std::vector<std::pair<const StagedCheque *, QString>> refused;
            int cheques = 0;
            int positions = 0;
            std::size_t unknown = 0; // refused, and not known to be refused alone
            std::function<void(std::size_t, std::size_t)> upload = [&](std::size_t from,
                                                                       std::size_t to) {
                RowBatch some(kChequeListKinds);
                RowBatch theirs(kChequesKinds);
                for (std::size_t i = from; i < to; ++i)
                    addCheque(*going[i], some, theirs);
                setLines(q, {QStringLiteral("SAVEPOINT cheques")});
                q.execSql();
                try {
                    insertRows(m_central, sql::joined(sql::insertChequeList()), some, m_path);
                    insertRows(m_central, sql::joined(sql::insertCheques()), theirs, m_path);
                    cheques += int(some.rows());
                    positions += int(theirs.rows());
                    return;
                } catch (const DbError &refusal) {
                    if (!m_central.isOpen())
                        throw;
                    setLines(q, {QStringLiteral("ROLLBACK TO SAVEPOINT cheques")});
                    q.execSql();
                    if (to - from == 1) {
                        const LogCheque &c = *going[from]->candidate->cheque;
                        refused.emplace_back(going[from], refusal.databaseText());
                        if (!m_refused.contains(identity(c.num, c.time)))
                            ++unknown;
                        if (unknown > kMostRefused ||
                            (unknown > 0 && refused.size() == going.size()))
                            throw e;
                        return;
                    }
                }
                const std::size_t half = from + (to - from) / 2;
                upload(from, half);
                upload(half, to);
            };
            upload(0, going.size());
            m_central.commit();
            for (const auto &[s, why] : refused) {
                m_refused.insert(identity(s->candidate->cheque->num, s->candidate->cheque->time));
                ++out.heldBack;
                note(out, refusedReport(s->candidate->file, *s->candidate->cheque,
                                        QStringLiteral("сервер не принял: ") + why));
            }
            out.status = CycleOutcome::Uploaded;
            out.cheques = cheques;
            out.positions = positions;
            return out;
        }
        lap(out.phases.send);
        m_central.commit();
        lap(out.phases.commit);
        out.status = CycleOutcome::Uploaded;
        out.cheques = int(closed.rows());
        out.positions = int(sent);
        return out;
    } catch (const DbError &e) {
        out.errorText = e.userText();
        // 1213: a deadlock, or a cluster's certification conflict at commit.
        // A statement whose link was lost left the connection closed; with
        // another node to go to, the cycle goes there at once.
        *again = e.kind() == DbError::Execute &&
                 (e.nativeCode() == 1213 || (!m_central.isOpen() && m_central.nodeCount() > 1));
    } catch (const LocalFailure &e) {
        out.errorText = e.text;
    }
    // Whatever the cycle sent goes: the next cycle finds the same cheques
    // new and sends them again. Closing ends the session too, and with it
    // the temporary table, whatever state it was left in.
    if (inTransaction)
        m_central.rollback();
    m_central.close();
    out.status = CycleOutcome::Failed;
    return out;
}

QSet<QString> LoadCycle::uploaded(const QStringList &times) {
    QSet<QString> done;
    if (times.isEmpty())
        return done;
    // The times in order, cut into spans wherever two of them lie further
    // apart than a till is ever idle within a working day: a day's cheques
    // are then one span and one index range, asked in one round trip. A
    // clock that glitched makes a span of its own.
    QStringList sorted = times;
    sorted.sort();
    std::vector<std::pair<QString, QString>> spans;
    qint64 spanEnd = -1;
    for (const QString &t : std::as_const(sorted)) {
        const qint64 at = wallSeconds(t);
        if (spans.empty() || at < 0 || spanEnd < 0 || at - spanEnd > kSpanGapS) {
            spans.emplace_back(t, t);
        } else {
            spans.back().second = t;
        }
        spanEnd = at;
    }
    QSet<QString> asked(times.cbegin(), times.cend());
    db::Query q(&m_central);
    for (std::size_t start = 0; start < spans.size(); start += kSpansPerLookUp) {
        const int n = int(std::min(kSpansPerLookUp, spans.size() - start));
        setLines(q, sql::uploadedCheques(n));
        q.setParam(QStringLiteral("apt"), m_config.apt);
        q.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        for (int i = 0; i < n; ++i) {
            q.setParam(QStringLiteral("a%1").arg(i + 1), spans[start + std::size_t(i)].first);
            q.setParam(QStringLiteral("b%1").arg(i + 1), spans[start + std::size_t(i)].second);
        }
        q.open();
        for (int r = 0; r < q.recordCount(); ++r) {
            const QString closed = q.value(r, 1).toString();
            if (asked.contains(closed))
                done.insert(identity(q.value(r, 0).toLongLong(), closed));
        }
        q.close();
    }
    return done;
}

void LoadCycle::stage(const std::vector<Candidate> &fresh, CycleOutcome &out,
                      std::vector<StagedCheque> &cheques,
                      const std::function<bool()> &stopRequested) {
    cheques.reserve(fresh.size());
    struct Product {
        const LogRow *first; // the product's first line in the cheque
        qint64 total;
    };
    std::vector<const LogRow *> lines;
    std::vector<Product> products;
    QSet<qint64> transactions;
    for (const Candidate &c : fresh) {
        if (stopRequested && stopRequested())
            break;
        // A line the till wrote twice (a retry) is one line: one per
        // transaction number in the cheque.
        lines.clear();
        transactions.clear();
        for (const LogRow *r : c.cheque->positions) {
            if (transactions.contains(r->trunNum))
                continue;
            transactions.insert(r->trunNum);
            lines.push_back(r);
        }
        // The cheque's products in the order of their codes, each with the
        // total of its lines (GG): two scans of one product sell two, three
        // sold and one reversed sell two.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const LogRow *a, const LogRow *b) { return a->code < b->code; });
        products.clear();
        for (const LogRow *r : lines) {
            if (products.empty() || products.back().first->code != r->code)
                products.push_back({r, 0});
            products.back().total += r->positionCount;
        }
        bool spoilt = false;
        bool any = false;
        for (const Product &p : products) {
            if (p.total == 0)
                continue;
            any = true;
            if (p.total < std::numeric_limits<int>::min() ||
                p.total > std::numeric_limits<int>::max()) {
                ++out.heldBack;
                note(out, positionCountReport(c.file, *c.cheque, p.first->code));
                spoilt = true;
                break;
            }
        }
        // A cheque whose every product was reversed has nothing to upload.
        if (spoilt || !any)
            continue;
        StagedCheque &s = cheques.emplace_back(StagedCheque{&c, {}});
        for (const Product &p : products) {
            if (p.total != 0)
                s.products.push_back({p.first, int(p.total)});
        }
    }
}

QHash<QString, QStringList> LoadCycle::resolve(const QSet<QString> &codes) {
    QHash<QString, QStringList> products;
    if (codes.isEmpty())
        return products;
    // The look-up's column compares as stock's own: its collation where it
    // has this character set; in utf8mb3 the codes beyond it cannot be in
    // stock at all, and are not looked up.
    const ChainColumns &chain = columns();
    QString charset = QStringLiteral("utf8mb4");
    QString collation;
    bool bmpOnly = false;
    if (chain.stockCodeCharset == QLatin1String("utf8mb4") ||
        chain.stockCodeCharset == QLatin1String("utf8mb3") ||
        chain.stockCodeCharset == QLatin1String("utf8")) {
        charset = chain.stockCodeCharset;
        bmpOnly = charset != QLatin1String("utf8mb4");
        if (isPlainName(chain.stockCodeCollation))
            collation = chain.stockCodeCollation;
    }
    // In order, so that the join walks stock's index from one page to the
    // next rather than all over it.
    QStringList sorted;
    sorted.reserve(codes.size());
    for (const QString &code : codes)
        if (!(bmpOnly && beyondBmp(code)))
            sorted << code;
    if (sorted.isEmpty())
        return products;
    sorted.sort();
    RowBatch rows({RowBatch::Kind::Text});
    rows.reserve(std::size_t(sorted.size()));
    for (const QString &code : std::as_const(sorted))
        rows.addText(code);
    db::Query q(&m_central);
    const auto sendCodes = [&](const QString &engine) {
        setLines(q, sql::createTmpCodes(charset, collation, engine));
        q.execSql();
        insertRows(m_central, sql::joined(sql::insertTmpCodes()), rows, m_path);
    };
    try {
        sendCodes(QStringLiteral("MEMORY"));
    } catch (const DbError &) {
        // A table full (the server's limit on tables in memory), or an
        // engine the server does not offer: on disk, as any table.
        if (!m_central.isOpen())
            throw;
        setLines(q, sql::dropTmpCodesIfAny());
        q.execSql();
        sendCodes(QStringLiteral("InnoDB"));
    }
    setLines(q, sql::resolvedCodes());
    q.setParam(QStringLiteral("apt"), m_config.apt);
    q.open();
    for (int r = 0; r < q.recordCount(); ++r) {
        const QVariant product = q.value(r, 1);
        products[q.value(r, 0).toString()]
            << (product.isNull() ? QStringLiteral("") : product.toString());
    }
    q.close();
    setLines(q, sql::dropTmpCodes());
    q.execSql();
    return products;
}

} // namespace tovirel::loader
