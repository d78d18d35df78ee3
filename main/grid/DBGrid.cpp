#include "grid/DBGrid.h"

#include "database/Query.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tovirel::grid {
namespace {

// Draws a cell as usual, then lets the program draw over it.
class MarksDelegate : public QStyledItemDelegate {
public:
    explicit MarksDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (const DrawColumnCell &draw = m_grid->drawColumnCell()) {
            const CellParams params =
                m_grid->datasetModel()->cellParams(index.row(), index.column());
            painter->save();
            draw(painter, option, index.row(), index.column(), params);
            painter->restore();
        }
    }

private:
    DBGrid *m_grid;
};

} // namespace

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(db::Query *query) {
    beginResetModel();
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    m_cachedRow = -1;
    if (query) {
        connect(query, &db::Query::aboutToReset, this, [this] { beginResetModel(); });
        connect(query, &db::Query::reset, this, [this] {
            m_cachedRow = -1;
            endResetModel();
        });
    }
    endResetModel();
}

void DatasetModel::setGetCellParams(GetCellParams fn) {
    m_getCellParams = std::move(fn);
    m_cachedRow = -1;
}

void DatasetModel::setBaseFont(const QFont &font) {
    m_bold = font;
    m_bold.setBold(true);
}

CellParams DatasetModel::cellParams(int row, int column) const {
    if (row == m_cachedRow && column == m_cachedColumn)
        return m_cached;
    CellParams p;
    if (m_getCellParams)
        m_getCellParams(row, column, p);
    m_cachedRow = row;
    m_cachedColumn = column;
    m_cached = p;
    return p;
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_query ? 0 : m_query->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_query ? 0 : m_query->fieldCount();
}

QString DatasetModel::displayText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default:
        return value.toString();
    }
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!m_query || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(m_query->value(index.row(), index.column()));
    case Qt::BackgroundRole: {
        const CellParams p = cellParams(index.row(), index.column());
        return p.background.isValid() ? QVariant(p.background) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellParams p = cellParams(index.row(), index.column());
        return p.foreground.isValid() ? QVariant(p.foreground) : QVariant();
    }
    case Qt::FontRole:
        return cellParams(index.row(), index.column()).bold ? QVariant(m_bold) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_query)
        return {};
    if (orientation == Qt::Horizontal)
        return m_query->fieldName(section);
    return QString::number(section + 1); // the record number
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this)) {
    setModel(m_model);
    setItemDelegate(new MarksDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0); // the mark columns are 10 pixels
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed rows: a 100,000-row list then costs nothing to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setHighlightSections(true);
    m_model->setBaseFont(font());

    connect(this, &QAbstractItemView::clicked, this, &DBGrid::cellClick);
    connect(this, &QAbstractItemView::doubleClicked, this, &DBGrid::dblClick);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DBGrid::gridSelectionChanged);
}

void DBGrid::setDataset(db::Query *query) {
    if (db::Query *old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataset(query);
    if (query) {
        connect(query, &db::Query::currentChanged, this, &DBGrid::followDataset);
        followDataset(query->currentRow());
    }
}

void DBGrid::setGetCellParams(GetCellParams fn) {
    m_model->setGetCellParams(std::move(fn));
    viewport()->update();
}

void DBGrid::setDrawColumnCell(DrawColumnCell fn) {
    m_draw = std::move(fn);
    viewport()->update();
}

void DBGrid::followDataset(int row) {
    if (m_following)
        return;
    m_following = true;
    if (row < 0) {
        selectionModel()->clear();
    } else {
        // Keep the column the user is in; the first shown one otherwise.
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        if (column < 0 || isColumnHidden(column)) {
            column = 0;
            while (column < m_model->columnCount() - 1 && isColumnHidden(column))
                ++column;
        }
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        scrollTo(index);
    }
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid())
        return;
    if (db::Query *q = dataset()) {
        m_following = true;
        q->setCurrentRow(current.row());
        m_following = false;
    }
}

void DBGrid::changeEvent(QEvent *event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_model->setBaseFont(font());
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    }
}

void DBGrid::keyPressEvent(QKeyEvent *event) {
    emit keyDown(event->key(), event->modifiers());
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit keyPress(QChar(13));
        break;
    case Qt::Key_Backspace:
        emit keyPress(QChar(8));
        break;
    default:
        for (const QChar c : event->text())
            emit keyPress(c);
    }
    QTableView::keyPressEvent(event);
}

int DBGrid::roundHalfEven(double value) {
    return int(std::nearbyint(value));
}

int DBGrid::widthFraction(double fraction) const {
    return roundHalfEven(fraction * width());
}

void DBGrid::setColumnVisible(int index, bool visible) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    setColumnHidden(index, !visible);
}

void DBGrid::setColumnWidthAt(int index, int width) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    setColumnWidth(index, width);
}

bool DBGrid::findNext(const QString &text) {
    db::Query *q = dataset();
    if (!q || text.isEmpty())
        return false;
    for (int r = q->currentRow() + 1; r < q->recordCount(); ++r)
        for (int c = 0; c < q->fieldCount(); ++c)
            if (!isColumnHidden(c) &&
                DatasetModel::displayText(q->value(r, c)).contains(text, Qt::CaseInsensitive)) {
                q->setCurrentRow(r);
                return true;
            }
    return false;
}

void DBGrid::showFindDialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Поиск"));
    auto *edit = new QLineEdit(&dialog);
    auto *status = new QLabel(&dialog);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *next =
        buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    next->setDefault(true);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Текст:"), &dialog));
    row->addWidget(edit);
    auto *column = new QVBoxLayout(&dialog);
    column->addLayout(row);
    column->addWidget(status);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(next, &QPushButton::clicked, &dialog, [this, edit, status] {
        status->setText(findNext(edit->text()) ? QString() : QStringLiteral("Не найдено"));
    });
    dialog.exec();
}

} // namespace tovirel::grid
