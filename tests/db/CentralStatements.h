// The program's statements on the central database, read from the headers
// beside the windows and the loader that send them, for checking them
// against the reference schema. Parameters are put in as text literals
// (numbers where the program binds numbers), the way the server sees the
// values.
#pragma once

#include "TestMysql.h"
#include "windows/InfoStatements.h"
#include "windows/MainStatements.h"
#include "windows/SalesStatements.h"
#include "windows/mnnStatements.h"
#include "workers/loader/LoaderStatements.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace tovirel::test::statements {

inline QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

// The program's own texts: a statement changed in the program is checked
// here as it now stands.
inline QString nomenclature() {
    return joined(windows::sql::nomenklatura());
}
inline QString analogs() {
    return joined(windows::sql::analogs());
}
inline QString tillCode() {
    return joined(windows::sql::tillCode());
}
inline QString addRejection() {
    return joined(windows::sql::addRejection());
}
inline QString otherPharmacies() {
    return joined(windows::sql::otherPharmacies());
}
inline QString innProducts() {
    return joined(windows::sql::innProducts());
}
inline QString salesByLine() {
    return joined(windows::sql::salesLines());
}
inline QString averageCheque() {
    return joined(windows::sql::averageCheque());
}
// The loader's look-up of the last cheque uploaded by this pharmacy's till.
inline QString lastChequeOfTill() {
    return joined(loader::sql::lastCheque());
}

// The loader's look-up of which of a log's cheques this till has uploaded.
inline QString uploadedChequesOfTill() {
    return joined(loader::sql::uploadedCheques(2));
}
// The loader's table of a cycle's distinct till codes on the central server.
inline QString createTmpCodes() {
    return joined(loader::sql::createTmpCodes());
}
// The loader's till codes with the products their batches belong to.
inline QString resolvedCodes() {
    return joined(loader::sql::resolvedCodes());
}

// Replaces each :name (matched without regard to case) by its value: a text
// literal, or the bare number for names listed in numbers.
inline QString bind(const QString &sql, const QMap<QString, QString> &values,
                    const QStringList &numbers = {}) {
    QMap<QString, QString> byLower;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byLower.insert(it.key().toLower(), it.value());
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString out;
    qsizetype last = 0;
    auto it = param.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(1).toLower();
        out += sql.mid(last, m.capturedStart() - last);
        if (!byLower.contains(name)) {
            out += m.captured(0);
        } else {
            const bool numeric = numbers.contains(name, Qt::CaseInsensitive);
            out += numeric ? byLower.value(name) : sqlString(byLower.value(name));
        }
        last = m.capturedEnd();
    }
    out += sql.mid(last);
    return out;
}

} // namespace tovirel::test::statements
