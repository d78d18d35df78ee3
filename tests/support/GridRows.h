// What a list shows, read the way the pharmacist reads it: through the view's
// model, a column by the title over it, a cell by the text in it, the row
// the view stands on. A widget test finds the view by its object name
// (Controls.h) and reads it here, not through the window's dataset.
//
//   const grid::DBGrid *g = control<grid::DBGrid>(form, "MainGrid");
//   QCOMPARE(currentText(g, "code"), QStringLiteral("100"));
//   setCurrentRow(g, rowOf(g, "code", QStringLiteral("400")));
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QtGlobal>

namespace tovirel::test {

// The first column whose title reads title; -1 when none does.
inline int findColumn(const QAbstractItemView *view, const QString &title) {
    const QAbstractItemModel *m = view->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == title)
            return c;
    return -1;
}

// The same, for a column that must be there. The run stops, saying why, when
// none is: a test that reads no column shows nothing.
inline int columnOf(const QAbstractItemView *view, const QString &title) {
    const int c = findColumn(view, title);
    if (c < 0)
        qFatal("%s has no column titled %s", qPrintable(view->objectName()), qPrintable(title));
    return c;
}

inline int rowCount(const QAbstractItemView *view) { return view->model()->rowCount(); }

// What the cell of row under title shows.
inline QString cellText(const QAbstractItemView *view, int row, const QString &title) {
    const QAbstractItemModel *m = view->model();
    return m->data(m->index(row, columnOf(view, title)), Qt::DisplayRole).toString();
}

// The row the view stands on; -1 when none.
inline int currentRow(const QAbstractItemView *view) { return view->currentIndex().row(); }

// What the current row shows under title; empty when the view stands on no row.
inline QString currentText(const QAbstractItemView *view, const QString &title) {
    const int row = currentRow(view);
    return row < 0 ? QString() : cellText(view, row, title);
}

// Every row's cell under title, top to bottom.
inline QStringList columnTexts(const QAbstractItemView *view, const QString &title) {
    QStringList out;
    for (int r = 0; r < rowCount(view); ++r)
        out << cellText(view, r, title);
    return out;
}

// The first row whose cell under title shows text; -1 when none does.
inline int rowOf(const QAbstractItemView *view, const QString &title, const QString &text) {
    for (int r = 0; r < rowCount(view); ++r)
        if (cellText(view, r, title) == text)
            return r;
    return -1;
}

// In a list of one record, a row per field with its label on the left: the
// row labelled label. The run stops, saying why, when none is.
inline int labelledRow(const QAbstractItemView *view, const QString &label) {
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->headerData(r, Qt::Vertical, Qt::DisplayRole).toString() == label)
            return r;
    qFatal("%s has no row labelled %s", qPrintable(view->objectName()), qPrintable(label));
    return -1;
}

// What the row labelled label shows beside its label.
inline QString labelledText(const QAbstractItemView *view, const QString &label) {
    const QAbstractItemModel *m = view->model();
    return m->data(m->index(labelledRow(view, label), 0), Qt::DisplayRole).toString();
}

// Puts the view on row, its whole row selected, as the arrow keys do: in the
// column it stands in, or the first shown one.
inline void setCurrentRow(QTableView *view, int row) {
    int column = view->currentIndex().column();
    for (int v = 0; (column < 0 || view->isColumnHidden(column)) && v < view->model()->columnCount();
         ++v)
        column = view->horizontalHeader()->logicalIndex(v);
    view->selectionModel()->setCurrentIndex(
        view->model()->index(row, column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace tovirel::test
