#include "loader/LoadCycle.h"

#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "loader/LoaderStatements.h"
#include "loader/LogFiles.h"
#include "loader/LogLine.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>
#include <vector>

namespace tovirel::loader {

namespace {

using Rows = std::vector<QVariantList>;
using db::DbError;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The scratch table's "yyyy-mm-dd hh:nn:ss", which the loader wrote itself.
QDateTime fromScratchText(const QString &s) {
    if (s.size() != 19)
        return {};
    const auto num = [&](int from, int len) { return QStringView(s).mid(from, len).toInt(); };
    return QDateTime(QDate(num(0, 4), num(5, 2), num(8, 2)),
                     QTime(num(11, 2), num(14, 2), num(17, 2)));
}

// A failure of the local scratch database: the cycle ends without a message.
struct LocalFailure {};

[[noreturn]] void failLocal() {
    throw LocalFailure{};
}

void execLocal(QSqlDatabase &db, const QString &statement) {
    QSqlQuery q(db);
    if (!q.exec(statement))
        failLocal();
}

void setLines(db::Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &line : lines)
        q.addSql(line);
}

} // namespace

LoadCycle::LoadCycle(LoaderConfig config, db::SqliteConnection &scratch,
                     db::CentralConnection &central)
    : m_config(std::move(config)), m_scratch(scratch), m_central(central) {}

CycleOutcome LoadCycle::run(const QDateTime &now, const std::function<bool()> &stopRequested) {
    CycleOutcome out;
    removeOldLogs(m_config.logFolder, now);

    const QDate today = now.date();
    const QDir dir = logDir(m_config.logFolder);
    if (!dir.exists(logFileName(today)) && earlierLogDays(dir, today).isEmpty())
        return out; // nothing to read: the central database is left alone

    QSqlDatabase bd = m_scratch.database();
    bool inTransaction = false;
    try {
        try {
            m_scratch.open();
        } catch (const DbError &) {
            failLocal();
        }
        // The scratch table is rebuilt from the log by every cycle: nothing in
        // it is worth a disk flush.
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

        // Threshold: the last cheque of this pharmacy's till already uploaded.
        QString threshold =
            today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        QDate firstDay = today;
        qint64 lastTrunsuction = 0;
        setLines(Myquery, sql::lastCheque());
        Myquery.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        Myquery.setParam(QStringLiteral("apt"), m_config.apt);
        Myquery.open();
        if (!Myquery.isEmpty() && !Myquery.value(0, 0).isNull()) {
            const QDateTime last = Myquery.value(0, 0).toDateTime();
            threshold = last.toString(kTimeFormat);
            firstDay = std::min(last.date(), today);
            lastTrunsuction = Myquery.value(0, 2).toLongLong();
        }
        Myquery.close();

        setLines(Myquery2, sql::createTmpCheques());
        Myquery2.execSql();
        m_central.transaction();
        inTransaction = true;

        // Every day's log from the threshold's day on: lines the till wrote
        // after a day's last cycle are uploaded by the next one. Each day is
        // staged on its own, as cheque numbers may repeat across days.
        Rows staged;
        Rows closed;
        bool stopped = false;
        for (QDate day = firstDay; day <= today && !stopped; day = day.addDays(1)) {
            QFile file(dir.filePath(logFileName(day)));
            if (!file.exists())
                continue;
            if (!file.open(QIODevice::ReadOnly))
                failLocal();
            const LogContent log = parseLogFile(file.readAll());
            file.close();
            out.skippedLines += log.skippedLines;
            stopped = stageDay(bd, log, threshold, staged, closed, stopRequested);
        }

        setLines(Myquery, sql::insertTmpCheques());
        Myquery.execBatch(staged, kRowsPerStatement);
        setLines(Myquery, sql::insertChequeList());
        Myquery.execBatch(closed, kRowsPerStatement);

        Rows positions;
        setLines(Myquery, sql::resolvedPositions());
        Myquery.setParam(QStringLiteral("apt"), m_config.apt);
        Myquery.setParamValue(QStringLiteral("TrunsuctionNum"), lastTrunsuction);
        Myquery.setParam(QStringLiteral("kassa_num"), m_config.kassaNum);
        Myquery.open();
        positions.reserve(std::size_t(Myquery.recordCount()));
        for (int r = 0; r < Myquery.recordCount(); ++r) {
            const QVariant code = Myquery.value(r, 0);
            positions.push_back({Myquery.value(r, 1).toLongLong(), Myquery.value(r, 2).toString(),
                                 Myquery.value(r, 3).toDouble(), Myquery.value(r, 4).toInt(),
                                 Myquery.value(r, 5).toString(), m_config.apt,
                                 code.isNull() ? QStringLiteral("") : code.toString(),
                                 Myquery.value(r, 6).toDateTime(), m_config.kassaNum});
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
    } catch (const LocalFailure &) {
    }
    // Whatever the cycle sent goes: the next cycle starts from the same
    // threshold and sends it all again. Closing ends the session too, and
    // with it the temporary table, whatever state it was left in.
    if (inTransaction)
        m_central.rollback();
    m_central.close();
    out.status = CycleOutcome::Failed;
    return out;
}

bool LoadCycle::stageDay(QSqlDatabase &bd, const LogContent &log, const QString &threshold,
                         std::vector<QVariantList> &staged, std::vector<QVariantList> &closed,
                         const std::function<bool()> &stopRequested) {
    execLocal(bd, sql::dropTemp());
    execLocal(bd, sql::createTemp());
    {
        QVariantList p1, p2, p3, p4, p5, p6, p7, p8;
        for (auto *l : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8})
            l->reserve(qsizetype(log.rows.size()));
        for (const LogRow &r : log.rows) {
            p1 << r.trunNum;
            p2 << r.dateTime;
            p3 << r.chequeNum;
            p4 << r.trunType;
            p5 << r.code;
            p6 << r.price;
            p7 << r.positionCount;
            p8 << r.chequeSum;
        }
        if (!bd.transaction())
            failLocal();
        QSqlQuery q(bd);
        if (!q.prepare(sql::insertTemp()))
            failLocal();
        for (auto *l : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8})
            q.addBindValue(*l);
        if (!log.rows.empty() && !q.execBatch())
            failLocal();
        if (!bd.commit())
            failLocal();
    }
    execLocal(bd, sql::indexTemp());

    struct Closed {
        qint64 num;
        QString time;
        double sum;
    };
    std::vector<Closed> cheques;
    {
        QSqlQuery q(bd);
        q.setForwardOnly(true);
        if (!q.prepare(sql::closedCheques()))
            failLocal();
        q.bindValue(QStringLiteral(":DateTimeTrun"), threshold);
        if (!q.exec())
            failLocal();
        while (q.next())
            cheques.push_back(
                {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble()});
    }

    QSqlQuery q(bd);
    q.setForwardOnly(true);
    if (!q.prepare(sql::chequePositions()))
        failLocal();
    for (const Closed &c : cheques) {
        if (stopRequested && stopRequested())
            return true;
        const QString num = QString::number(c.num);
        q.bindValue(QStringLiteral(":ChequeNum"), num);
        if (!q.exec())
            failLocal();
        const QDateTime time = fromScratchText(c.time);
        bool any = false;
        while (q.next()) {
            any = true;
            // The quantity uploaded is the product's total over the cheque
            // (GG), not the quantity of whichever line the grouped query
            // happened to pick: two scans of one product sell two, three
            // sold and one reversed sell two.
            staged.push_back({q.value(0).toLongLong(), q.value(3).toString(), q.value(4).toDouble(),
                              q.value(6).toInt(), num, m_config.apt, QString(QLatin1String("")),
                              time, m_config.kassaNum});
        }
        q.finish();
        if (any)
            closed.push_back({c.num, time, c.sum, m_config.apt, m_config.kassaNum});
    }
    return false;
}

} // namespace tovirel::loader
