#pragma once

#include "database/MemRecord.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace tovirel::grid {

// The one record of a MemRecord as a two-column list: one row per field,
// the field's name as the row's label, its value beside it.
class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordModel(QObject *parent = nullptr);
    void setRecord(db::MemRecord *record);
    db::MemRecord *record() const { return m_record; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QPointer<db::MemRecord> m_record;
};

// A read-only vertical grid over one record: the labels in a column of
// their own on the left (labelWidth() pixels, text wrapped), the values
// wrapped beside them, lines between rows and columns, no cell selection.
// Each row is rowHeight() pixels high, or higher where its wrapped label or
// value needs it; the heights are fitted again whenever the record changes
// or the grid's width does, and the user may drag a row higher in between.
class VertGrid : public QTableView {
    Q_OBJECT
public:
    explicit VertGrid(QWidget *parent = nullptr);

    void setRecord(db::MemRecord *record);
    db::MemRecord *record() const { return m_model->record(); }

    int labelWidth() const;
    void setLabelWidth(int width);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    // The height the text of row needs (label or value, whichever is taller).
    int fittedHeight(int row) const;
    void fitRows();

signals:
    // A click on a row's label or value; the row is the field's index.
    void cellClick(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RecordModel *m_model;
    int m_rowHeight = 40;
};

} // namespace tovirel::grid
