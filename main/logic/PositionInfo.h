#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace tovirel::logic {

// One batch row of the nomenclature or the analogs list, as the statements
// return it (a product without a batch here has NULL stock values).
struct PositionRow {
    QVariant balance;
    QVariant price;
    QVariant Manufacturer;
    QVariant adress;
    QVariant mnn;
    QVariant recipe;
    QVariant category;
    QVariant devide;
    QVariant marketing;
    QVariant promoAction;
    QVariant dosage;
    QVariant expirationDate;
    QVariant noncondition;
};

// The position information panel's five values.
struct PanelTexts {
    QString balance; // "3 шт.", " шт." alone without a batch
    QString price;   // "55 руб.", " руб." alone without a batch
    QString maker;
    QString address; // the storage place as addressText() forms it
    QString mnn;
};
PanelTexts panelTexts(const PositionRow &row, const QLocale &locale = QLocale());

// The detailed information rows that a product fills, by row label, in the
// order they are set; the other pharmacies' row is not among them. The
// balance reads "Нет в наличии" when there is none (empty or 0).
struct DetailRow {
    QString label;
    QString value;
    friend bool operator==(const DetailRow &, const DetailRow &) = default;
};
QList<DetailRow> detailRows(const PositionRow &row, const QLocale &locale = QLocale());

} // namespace tovirel::logic
