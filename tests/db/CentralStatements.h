// The program's statements on the central database, line by line as the
// program builds them, for checking them against the reference schema.
// Parameters are put in as text literals (numbers where the program binds
// numbers), the way the server sees the values.
#pragma once

#include "TestMysql.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace tovirel::test::statements {

inline QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

inline QString nomenclature() {
    return joined({
        QStringLiteral("SELECT p.marketing,p.promoAction,p.code,p.name as \"Наименование\","
                       "p.recipe,p.devide,p.category,s.price,s.balance, "),
        QStringLiteral("s.dosage,s.expirationDate,s.noncondition,DATEDIFF(s.expirationDate, "
                       "now()) as srok,s.Manufacturer,s.adress, m.name as mnn FROM products p "),
        QStringLiteral("left join stock s on p.code=s.code and s.apt_number = :apt_number "),
        QStringLiteral("left join mnn m on p.code_mnn=m.code "),
        QStringLiteral("where p.code = :code"),
        QStringLiteral("order by p.name"),
    });
}

inline QString analogs() {
    return joined({
        QStringLiteral("SELECT p.marketing,p.promoAction,p.code,p.name as Наименование,s.price "
                       "as Цена, "),
        QStringLiteral("s.expirationDate as Срок,s.code,DATEDIFF(s.expirationDate, now()) as "
                       "srok,p.recipe,p.category,p.devide,s.balance,s.Manufacturer,s.adress,"
                       "s.dosage,s.noncondition "),
        QStringLiteral("FROM analog a "),
        QStringLiteral("left join products p on p.code=a.code_analog "),
        QStringLiteral("left join stock s on s.code = p.code and s.apt_number = :apt "),
        QStringLiteral("WHERE a.code = :code and AnalogType = :AnalogType  "),
        QStringLiteral("ORDER BY "),
        QStringLiteral("IF (DATEDIFF(s.expirationDate, now())<:srok,0,1) ASC,price DESC "),
    });
}

inline QString otherPharmacies() {
    return joined({
        QStringLiteral("select p.name as Наименование,a.name as Аптека,s.balance as \"Ост.\","
                       "s.price as Цена,a.nearest,a.phone as \"Тел.\" from stock s "),
        QStringLiteral("left join products p on s.code=p.code "),
        QStringLiteral("left join apteki a on a.code = s.apt_number "),
        QStringLiteral("where s.code = :code and s.apt_number <> :apt "),
        QStringLiteral("order by case  "),
        QStringLiteral(
            "when a.nearest in (select aa.nearest from apteki aa where aa.code = :apt) "),
        QStringLiteral("and a.nearest<>\"\" then 1 "),
        QStringLiteral("when a.name LIKE :apt_name then 2 "),
        QStringLiteral("else 3 end , a.name"),
    });
}

inline QString tillCode() {
    return QStringLiteral(
        "select code from stock where code_part = :code_part and apt_number = :apt_number");
}

inline QString innProducts() {
    return QStringLiteral("select code,name as \"Наименование\" from products where code_mnn = "
                          ":code_mnn order by name");
}

inline QString salesByLine() {
    return joined({
        QStringLiteral("SELECT p.name as Наименование, s.Manufacturer as Производитель, m.price "
                       "as Цена,m.col as Колчество,(s.price*m.col) as Сумма,s.balance as Баланс "),
        QStringLiteral("from "),
        QStringLiteral("(select c.ChequeNum,c.Code ,c.Code_nomenklatura ,c.positionCount as col "
                       ",c.Price "),
        QStringLiteral("from cheques c "),
        QStringLiteral("where c.DateTimeTrun > :StartDate and   c.DateTimeTrun < :EndDate  and "
                       "c.apt = :Apt"),
        QStringLiteral(") as m "),
        QStringLiteral("left join products p on p.code = m.Code_nomenklatura "),
        QStringLiteral("left join stock s on s.code_part = m.code  and s.apt_number = :Apt"),
        QStringLiteral("order by p.name "),
    });
}

inline QString averageCheque() {
    return joined({
        QStringLiteral("SELECT sort_date as Дата, round(AvgSum, 2) as СредняяСуммаЧека "),
        QStringLiteral("FROM ( "),
        QStringLiteral("SELECT AVG(sum) as AvgSum, DATE(DateTimeCheque) as sort_date "),
        QStringLiteral("FROM ChequeList "),
        QStringLiteral("Where apt = :apt and DateTimeCheque > :StartDate and  DateTimeCheque < "
                       ":EndDate"),
        QStringLiteral("GROUP by sort_date "),
        QStringLiteral(") temp "),
        QStringLiteral("order by Дата "),
    });
}

// The loader's look-up of the last cheque uploaded by this pharmacy's till.
inline QString lastChequeOfTill() {
    return joined({
        QStringLiteral("select c.DateTimeCheque as lastTime, c.num "),
        QStringLiteral("from ChequeList c "),
        QStringLiteral("where c.kassa_num = :kassa_num and c.apt = :apt and "
                       "c.DateTimeCheque <= :latest "),
        QStringLiteral("order by lastTime DESC "),
        QStringLiteral("limit 1"),
    });
}

// The loader's look-up of which of a log's cheques this till has uploaded.
inline QString uploadedChequesOfTill() {
    return joined({
        QStringLiteral("select num,cast(DateTimeCheque as char) as closed from ChequeList "),
        QStringLiteral("where apt = :apt and kassa_num = :kassa_num and DateTimeCheque in "
                       "(:t1,:t2)"),
    });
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
