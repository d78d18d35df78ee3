#include "LoadCycle.h"

#include "LoaderStatements.h"
#include "LogFiles.h"
#include "LogLine.h"
#include "database/DbError.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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

// A failure inside the cycle; unwinds to run(), which rolls back.
struct CycleFailure {
    QString text; // empty: a local failure, not shown
};

[[noreturn]] void failCentral(DbError::Kind kind, const QSqlError &e) {
    throw CycleFailure{DbError(kind, e.text()).userText()};
}

[[noreturn]] void failLocal() {
    throw CycleFailure{};
}

void execCentral(QSqlQuery &q) {
    if (!q.exec())
        failCentral(DbError::Execute, q.lastError());
}

void execCentral(QSqlDatabase &db, const QString &statement) {
    QSqlQuery q(db);
    if (!q.exec(statement))
        failCentral(DbError::Execute, q.lastError());
}

void execLocal(QSqlDatabase &db, const QString &statement) {
    QSqlQuery q(db);
    if (!q.exec(statement))
        failLocal();
}

// Sends rows through one single-row INSERT statement.
void insertRows(QSqlDatabase &db, const QString &statement, const Rows &rows) {
    if (rows.empty())
        return;
    QSqlQuery q(db);
    if (!q.prepare(statement))
        failCentral(DbError::Execute, q.lastError());
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row[i]);
        execCentral(q);
    }
}

// A connection that was open may have been dropped by the server since the
// last cycle; find out before the cycle relies on its session.
void openCentral(QSqlDatabase &my) {
    if (my.isOpen()) {
        QSqlQuery probe(my);
        if (probe.exec(QStringLiteral("select 1")))
            return;
        my.close();
    }
    if (!my.open())
        failCentral(DbError::Connect, my.lastError());
}

} // namespace

LoadCycle::LoadCycle(LoaderConfig config, QString scratchConnection, QString centralConnection)
    : m_config(std::move(config)), m_scratch(std::move(scratchConnection)),
      m_central(std::move(centralConnection)) {}

CycleOutcome LoadCycle::run(const QDateTime &now, const std::function<bool()> &stopRequested) {
    CycleOutcome out;
    removeOldLogs(m_config.logFolder, now);

    const QDate today = now.date();
    const QDir dir = logDir(m_config.logFolder);
    if (!dir.exists(logFileName(today)) && earlierLogDays(dir, today).isEmpty())
        return out; // nothing to read: the central database is left alone

    QSqlDatabase bd = QSqlDatabase::database(m_scratch, false);
    QSqlDatabase my = QSqlDatabase::database(m_central, false);
    bool inTransaction = false;
    try {
        if (!bd.isOpen() && !bd.open())
            failLocal();
        openCentral(my);

        // Threshold: the last cheque of this pharmacy's till already uploaded.
        QString threshold =
            today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        QDate firstDay = today;
        qint64 lastTrunsuction = 0;
        {
            QSqlQuery q(my);
            q.setForwardOnly(true);
            if (!q.prepare(sql::lastCheque()))
                failCentral(DbError::Execute, q.lastError());
            q.bindValue(QStringLiteral(":kassa_num"), m_config.kassaNum);
            q.bindValue(QStringLiteral(":apt"), m_config.apt);
            execCentral(q);
            if (q.next() && !q.value(0).isNull()) {
                const QDateTime last = q.value(0).toDateTime();
                threshold = last.toString(kTimeFormat);
                firstDay = std::min(last.date(), today);
                lastTrunsuction = q.value(2).toLongLong();
            }
        }

        execCentral(my, sql::createTmpCheques());
        if (!my.transaction())
            failCentral(DbError::Execute, my.lastError());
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

        insertRows(my, sql::insertTmpCheques(), staged);
        insertRows(my, sql::insertChequeList(), closed);

        Rows positions;
        {
            QSqlQuery q(my);
            q.setForwardOnly(true);
            if (!q.prepare(sql::resolvedPositions()))
                failCentral(DbError::Execute, q.lastError());
            q.bindValue(QStringLiteral(":apt"), m_config.apt);
            q.bindValue(QStringLiteral(":TrunsuctionNum"), lastTrunsuction);
            q.bindValue(QStringLiteral(":kassa_num"), m_config.kassaNum);
            execCentral(q);
            positions.reserve(staged.size());
            while (q.next()) {
                const QVariant code = q.value(0);
                positions.push_back({q.value(1).toLongLong(), q.value(2).toString(),
                                     q.value(3).toDouble(), q.value(4).toInt(),
                                     q.value(5).toString(), m_config.apt,
                                     code.isNull() ? QString(QLatin1String("")) : code.toString(),
                                     q.value(6).toDateTime(), m_config.kassaNum});
            }
        }
        insertRows(my, sql::insertCheques(), positions);
        execCentral(my, sql::dropTmpCheques());
        if (!my.commit())
            failCentral(DbError::Execute, my.lastError());
        out.status = CycleOutcome::Uploaded;
        out.cheques = int(closed.size());
        out.positions = int(positions.size());
        return out;
    } catch (const CycleFailure &failure) {
        // Whatever the cycle sent goes: the next cycle starts from the same
        // threshold and sends it all again. Closing also ends the session, and
        // with it the temporary table, whatever state it was left in.
        if (inTransaction)
            my.rollback();
        my.close();
        out.status = CycleOutcome::Failed;
        out.errorText = failure.text;
        out.cheques = 0;
        out.positions = 0;
        return out;
    }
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
            staged.push_back({q.value(0).toLongLong(), q.value(3).toString(), q.value(4).toDouble(),
                              q.value(5).toInt(), num, m_config.apt, QString(QLatin1String("")),
                              time, m_config.kassaNum});
        }
        q.finish();
        if (any)
            closed.push_back({c.num, time, c.sum, m_config.apt, m_config.kassaNum});
    }
    return false;
}

} // namespace tovirel::loader
