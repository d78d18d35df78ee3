#include "workers/loader/LoadCycle.h"

#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "workers/loader/LoaderStatements.h"
#include "workers/loader/LogCheques.h"
#include "workers/loader/LogFiles.h"
#include "workers/loader/LogLine.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace tovirel::loader {

namespace {

using Rows = std::vector<QVariantList>;
using db::DbError;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Closing times per identity look-up.
constexpr int kTimesPerLookUp = 500;

// The scratch table's "yyyy-mm-dd hh:nn:ss", which the loader wrote itself,
// as the timestamp bound for the central tables. Its fields go to the server
// as they stand: without a time zone of its own a wall-clock time of the
// log would move in a daylight-saving gap, and then no longer be the
// cheque's identity.
QDateTime fromScratchText(const QString &s) {
    if (s.size() != 19)
        return {};
    const auto num = [&](int from, int len) { return QStringView(s).mid(from, len).toInt(); };
    return QDateTime(QDate(num(0, 4), num(5, 2), num(8, 2)),
                     QTime(num(11, 2), num(14, 2), num(17, 2)), Qt::UTC);
}

// "yyyy-mm-dd hh:nn:ss" as the user reads a time: "dd.mm.yyyy hh:nn:ss".
QString shownTime(const QString &s) {
    if (s.size() != 19)
        return s;
    return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4) + s.mid(10);
}

QString identity(qint64 num, const QString &time) {
    return QString::number(num) + QLatin1Char('|') + time;
}

// What the user is told of what is held back: the log file, the line, why.
QString spoiltReport(const QString &file, const SpoiltCheque &c) {
    const QString cheque = c.time.isEmpty()
                               ? QStringLiteral("чек № %1").arg(c.num)
                               : QStringLiteral("чек № %1 от %2").arg(c.num).arg(shownTime(c.time));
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

[[noreturn]] void failScratch(const QSqlError &error) {
    throw LocalFailure{QStringLiteral("Ошибка рабочей базы temp.sqlite\n\r") + error.text()};
}

void execLocal(QSqlDatabase &db, const QString &statement) {
    QSqlQuery q(db);
    if (!q.exec(statement))
        failScratch(q.lastError());
}

void setLines(db::Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &line : lines)
        q.addSql(line);
}

} // namespace

struct LoadCycle::Candidate {
    const LogContent *log = nullptr;
    const LogCheque *cheque = nullptr;
    QString file;
    QDate day;
};

LoadCycle::LoadCycle(LoaderConfig config, db::SqliteConnection &scratch,
                     db::CentralConnection &central)
    : m_config(std::move(config)), m_scratch(scratch), m_central(central) {}

void LoadCycle::note(CycleOutcome &out, const QString &text) {
    if (m_reported.contains(text))
        return;
    m_reported.insert(text);
    out.reports << text;
}

CycleOutcome LoadCycle::run(const QDateTime &now, const std::function<bool()> &stopRequested) {
    CycleOutcome out;
    removeOldLogs(m_config.logFolder, now, m_config.programFolder);

    const QDate today = now.date();
    const QDate oldest = today.addDays(-kDaysKept);
    const QDir dir = logDir(m_config.logFolder, m_config.programFolder);
    const QList<QDate> earlier = earlierLogDays(dir, today);
    if (!dir.exists(logFileName(today)) && (earlier.isEmpty() || earlier.last() < oldest))
        return out; // nothing to read: the central database is left alone

    QSqlDatabase bd = m_scratch.database();
    bool inTransaction = false;
    try {
        if (!bd.isOpen() && !bd.open())
            failScratch(bd.lastError());
        // The scratch table is rebuilt by every cycle: nothing in it is worth
        // a disk flush.
        execLocal(bd, QStringLiteral("PRAGMA synchronous = OFF"));
        execLocal(bd, QStringLiteral("PRAGMA journal_mode = MEMORY"));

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
        setLines(Myquery, sql::lastCheque());
        Myquery.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        Myquery.setParam(QStringLiteral("apt"), m_config.apt);
        Myquery.setParam(QStringLiteral("latest"), latestText);
        Myquery.open();
        if (!Myquery.isEmpty() && !Myquery.value(0, 0).isNull())
            firstDay = std::clamp(Myquery.value(0, 0).toDate(), oldest, today);
        Myquery.close();

        // The closed cheques of every day's log from there on. Only today's
        // log is still being written.
        std::deque<LogContent> logs;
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
        for (QDate day = firstDay; day <= today; day = day.addDays(1)) {
            const QString name = logFileName(day);
            QFile file(dir.filePath(name));
            if (!file.exists())
                continue;
            if (!file.open(QIODevice::ReadOnly))
                throw LocalFailure{QStringLiteral("Журнал кассы не читается\n\r") +
                                   file.fileName() + QStringLiteral(": ") + file.errorString()};
            const bool finished = day < today;
            const LogContent &log = logs.emplace_back(parseLogFile(file.readAll(), !finished));
            file.close();
            out.skippedLines += log.skippedLines;
            const DayCheques &cheques = days.emplace_back(gatherCheques(log, finished));
            for (const SpoiltCheque &c : cheques.spoilt) {
                held.push_back({day, c.closingLine,
                                c.time.isEmpty() ? QString() : identity(c.num, c.time),
                                spoiltReport(name, c), true});
                addTime(c.time);
            }
            for (const BadLine &b : cheques.unread)
                held.push_back({day, b.line, QString(), unreadReport(name, b), false});
            for (const LogCheque &c : cheques.closed) {
                // The same cheque twice in the logs read is one cheque.
                const QString id = identity(c.num, c.time);
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                candidates.push_back({&log, &c, name, day});
                addTime(c.time);
            }
        }

        // New: no ChequeList row of this till has its number and time.
        const QSet<QString> done = uploaded(times);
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

        Rows staged;
        Rows closed;
        stage(bd, fresh, out, staged, closed, stopRequested);

        setLines(Myquery2, sql::createTmpCheques());
        Myquery2.execSql();
        m_central.transaction();
        inTransaction = true;

        setLines(Myquery, sql::insertTmpCheques());
        Myquery.execBatch(staged, kRowsPerStatement);
        setLines(Myquery, sql::insertChequeList());
        Myquery.execBatch(closed, kRowsPerStatement);

        Rows positions;
        setLines(Myquery, sql::resolvedPositions());
        Myquery.setParam(QStringLiteral("apt"), m_config.apt);
        Myquery.open();
        positions.reserve(std::size_t(Myquery.recordCount()));
        for (int r = 0; r < Myquery.recordCount(); ++r) {
            const QVariant code = Myquery.value(r, 0);
            positions.push_back({Myquery.value(r, 1).toLongLong(), Myquery.value(r, 2).toString(),
                                 Myquery.value(r, 3).toDouble(), Myquery.value(r, 4).toInt(),
                                 Myquery.value(r, 5).toString(), m_config.apt,
                                 code.isNull() ? QStringLiteral("") : code.toString(),
                                 Myquery.value(r, 6), m_config.kassaNum});
        }
        Myquery.close();
        setLines(Myquery1, sql::insertCheques());
        Myquery1.execBatch(positions, kRowsPerStatement);

        setLines(Myquery2, sql::dropTmpCheques());
        Myquery2.execSql();
        m_central.commit();
        out.status = CycleOutcome::Uploaded;
        out.cheques = int(closed.size());
        out.positions = int(positions.size());
        return out;
    } catch (const DbError &e) {
        out.errorText = e.userText();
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
    db::Query q(&m_central);
    for (qsizetype start = 0; start < times.size(); start += kTimesPerLookUp) {
        const int n = int(std::min<qsizetype>(kTimesPerLookUp, times.size() - start));
        setLines(q, sql::uploadedCheques(n));
        q.setParam(QStringLiteral("apt"), m_config.apt);
        q.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        for (int i = 0; i < n; ++i)
            q.setParam(QStringLiteral("t%1").arg(i + 1), times[start + i]);
        q.open();
        for (int r = 0; r < q.recordCount(); ++r)
            done.insert(identity(q.value(r, 0).toLongLong(), q.value(r, 1).toString()));
        q.close();
    }
    return done;
}

void LoadCycle::stage(QSqlDatabase &bd, const std::vector<Candidate> &fresh, CycleOutcome &out,
                      Rows &staged, Rows &closed, const std::function<bool()> &stopRequested) {
    execLocal(bd, sql::dropTemp());
    execLocal(bd, sql::createTemp());
    {
        std::size_t lines = 0;
        for (const Candidate &c : fresh)
            lines += c.cheque->positions.size();
        QVariantList p1, p2, p3, p4, p5, p6, p7, p8, p9;
        for (auto *l : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9})
            l->reserve(qsizetype(lines));
        for (std::size_t seq = 0; seq < fresh.size(); ++seq) {
            const Candidate &c = fresh[seq];
            for (int i : c.cheque->positions) {
                const LogRow &r = c.log->rows[std::size_t(i)];
                p1 << r.trunNum;
                p2 << r.dateTime;
                p3 << r.chequeNum;
                p4 << r.trunType;
                p5 << r.code;
                p6 << r.price;
                p7 << r.positionCount;
                p8 << r.chequeSum;
                p9 << qint64(seq);
            }
        }
        if (!bd.transaction())
            failScratch(bd.lastError());
        QSqlQuery q(bd);
        if (!q.prepare(sql::insertTemp()))
            failScratch(q.lastError());
        for (auto *l : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9})
            q.addBindValue(*l);
        if (lines > 0 && !q.execBatch())
            failScratch(q.lastError());
        if (!bd.commit())
            failScratch(bd.lastError());
    }
    execLocal(bd, sql::indexTemp());

    QSqlQuery q(bd);
    q.setForwardOnly(true);
    if (!q.exec(sql::chequePositions()))
        failScratch(q.lastError());
    Rows cheque; // the positions of the cheque being read
    qint64 current = -1;
    bool spoilt = false;
    const auto finish = [&] {
        if (current < 0)
            return;
        const Candidate &c = fresh[std::size_t(current)];
        if (!spoilt) {
            for (QVariantList &row : cheque)
                staged.push_back(std::move(row));
            closed.push_back({c.cheque->num, fromScratchText(c.cheque->time), c.cheque->sum,
                              m_config.apt, m_config.kassaNum});
        }
        cheque.clear();
        spoilt = false;
    };
    bool more = q.next();
    while (more) {
        const qint64 seq = q.value(0).toLongLong();
        if (seq != current) {
            finish();
            if (stopRequested && stopRequested())
                break;
            current = seq;
        }
        const Candidate &c = fresh[std::size_t(seq)];
        // The quantity uploaded is the product's total over the cheque
        // (GG), not the quantity of whichever line the grouped query
        // happened to pick: two scans of one product sell two, three
        // sold and one reversed sell two.
        const qint64 total = q.value(7).toLongLong();
        if (total < std::numeric_limits<int>::min() || total > std::numeric_limits<int>::max()) {
            if (!spoilt) {
                ++out.heldBack;
                note(out, positionCountReport(c.file, *c.cheque, q.value(4).toString()));
            }
            spoilt = true;
        }
        if (!spoilt)
            cheque.push_back({q.value(1).toLongLong(), q.value(4).toString(), q.value(5).toDouble(),
                              int(total), QString::number(c.cheque->num), m_config.apt,
                              QString(QLatin1String("")), fromScratchText(c.cheque->time),
                              m_config.kassaNum});
        more = q.next();
        if (!more)
            finish();
    }
}

} // namespace tovirel::loader
