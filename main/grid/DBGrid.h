#pragma once

#include "database/Query.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QKeyEvent;

namespace tovirel::grid {

// What a grid asks of the program for each cell before drawing it.
struct CellParams {
    QColor background; // invalid: the grid's own
    QColor foreground; // invalid: the grid's own
    bool bold = false;
};

using GetCellParams = std::function<void(int row, int column, CellParams &params)>;
// The text a cell shows for its value.
using DisplayText = std::function<QString(const QVariant &value)>;

// One column's cell of the footer row under the rows: a fixed text, or the
// sum or the mean of the column's numeric values (NULLs and text that is no
// number left out), in the footer's own font and colours.
struct Footer {
    enum class Value { None, Text, Sum, Avg };
    Value value = Value::None;
    QString text; // for Value::Text
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool bold = false;
    int pointSize = 0;     // 0: the grid's own
    QColor color;          // invalid: the grid's own text colour
    QColor background;     // invalid: the footer row's own
    QString displayFormat; // "0.00": two decimals; empty: as the number reads
};
// Called after the grid has drawn a cell with its colours; draws over it.
using DrawColumnCell = std::function<void(QPainter *painter, const QStyleOptionViewItem &option,
                                          int row, int column, const CellParams &params)>;

// A table model over a Query's rows, read only. Row colours and fonts come
// from the per-cell callback, asked when a cell is drawn; nothing is stored
// per row, so a 100,000-row catalog costs no more than its data.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    void setDataset(db::Query *query);
    db::Query *dataset() const { return m_query; }
    void setGetCellParams(GetCellParams fn);
    void setBaseFont(const QFont &font);
    // Replaces displayText() for this model's cells.
    void setDisplayText(DisplayText fn);
    // The title a column shows in place of its field name, and how it stands.
    void setTitle(const QString &field, const QString &title,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    QString title(int section) const;
    CellParams cellParams(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A value as a list shows it, in the regional format in effect (QLocale
    // default): a date in the short form, a number without digit grouping
    // and in its shortest form up to 15 significant digits ("301,8", not the
    // binary noise of a product), anything else as it stands.
    static QString displayText(const QVariant &value);

private:
    QPointer<db::Query> m_query;
    GetCellParams m_getCellParams;
    DisplayText m_displayText;
    QHash<QString, std::pair<QString, Qt::Alignment>> m_titles; // by field name
    QFont m_bold;
    // Background and font are asked one after the other for the same cell.
    mutable int m_cachedRow = -1, m_cachedColumn = -1;
    mutable CellParams m_cached;
};

// A read-only data grid over a Query: whole-row selection, titles, a row
// indicator with the record number, lines between rows and columns, movable
// and resizable columns, long text cut with an ellipsis, a find dialog
// (Ctrl+F). The grid's current row is the query's current row, both ways.
//
// Keys: keyDown() and keyPress() are emitted before the grid's own handling,
// which then runs as usual (handlers never swallow a key). keyPress carries
// the character: Enter is 13, Backspace 8. The grid has no type-ahead of its
// own; the program's search replaces it.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataset(db::Query *query);
    db::Query *dataset() const { return m_model->dataset(); }
    DatasetModel *datasetModel() const { return m_model; }

    void setGetCellParams(GetCellParams fn);
    void setDrawColumnCell(DrawColumnCell fn);
    void setDisplayText(DisplayText fn);
    const DrawColumnCell &drawColumnCell() const { return m_draw; }

    // Layout by the dataset's column index. Both throw std::out_of_range for
    // an index the grid does not have, so that a layout can stop there.
    void setColumnVisible(int index, bool visible);
    void setColumnWidthAt(int index, int width);
    // Text wrapped at word boundaries in one column (the others cut long
    // text with an ellipsis). Throws std::out_of_range like the above.
    void setColumnWordWrap(int index, bool wrap);
    bool columnWordWrap(int column) const { return m_wrapped.contains(column); }
    // Every row as high as lines lines of text.
    void setRowLines(int lines);
    // Whether the user may drag rows higher or lower.
    void setRowsResizable(bool resizable);
    // A column's title in place of its field name (the model's setTitle).
    void setTitle(const QString &field, const QString &title,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The width a column needs to show its widest cell text whole, in the
    // font of each cell's row (bold where the row is), margins included.
    int contentWidth(int index) const;
    // The width the shown columns may share without a horizontal scroll bar.
    int availableWidth() const;
    // round(fraction × the grid's width), halves to even.
    int widthFraction(double fraction) const;
    static int roundHalfEven(double value);

    // The footer row: shown under the rows while at least one column has a
    // footer and the dataset has rows; its sums and means follow the data.
    // setFooter throws std::out_of_range like the layout above.
    void setFooter(int index, const Footer &footer);
    void clearFooters();
    Footer footer(int index) const { return m_footers.value(index); }
    // What the footer of a column shows now; empty without a footer.
    QString footerText(int index) const { return m_footerTexts.value(index); }
    bool footerShown() const;
    QWidget *footerRow() const { return m_footerRow; }
    // A number as a display format such as "0.00" writes it.
    static QString formatNumber(double value, const QString &displayFormat);

    void showFindDialog();
    // Moves to the next row, after the current one, that has text in a shown
    // column containing text, without regard to case. False when none.
    bool findNext(const QString &text);

signals:
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void keyPress(QChar key);
    void cellClick();
    void dblClick();
    void gridSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &) override {}
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;

private:
    void followDataset(int row);
    void recomputeFooters();
    int footerHeight() const;

    DatasetModel *m_model;
    DrawColumnCell m_draw;
    QSet<int> m_wrapped;
    int m_rowLines = 1;
    bool m_following = false;
    QHash<int, Footer> m_footers;      // by the dataset's column index
    QHash<int, QString> m_footerTexts; // what each shows, kept for painting
    QWidget *m_footerRow = nullptr;
};

} // namespace tovirel::grid
