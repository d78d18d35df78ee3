/*
 * Shows one record's fields as labelled rows, each high enough for its wrapped label and value. A
 * change of the record resets the model, and the reset leads to fitRows(), which measures each row
 * with fittedHeight() and resizes its header section. A new label width, row height or grid width
 * ends in the same fitting. Clicks on labels and on values both leave as cellClick() with the
 * field's index.
 */
#include "grid/VertGrid.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace tovirel::grid {
namespace {

// Inside each cell, around its text.
constexpr int kMargin = 3;

// Measures text inside the margins: a width of 140 wraps at 134 pixels, and text 32 pixels high
// then needs 38. The rectangle's great height leaves the wrapping to the width alone, and the
// lower bound of 1 keeps that width positive in a column narrower than its margins.
int wrappedHeight(const QFontMetrics &metrics, int width, const QString &text) {
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * kMargin), 100000),
                                              Qt::TextWordWrap, text);
    return bounds.height() + 2 * kMargin;
}

// The label column: the vertical header, its sections drawn with their
// text wrapped, so that a long label takes two lines instead of being cut.
class LabelColumn : public QHeaderView {
public:
    explicit LabelColumn(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {
        // A header made by hand is not clickable by default, and sectionClicked() would not be
        // emitted.
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        if (!rect.isValid())
            return;
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::Mid));
        // Only the bottom and right edges are drawn; the section above supplies the top line, so
        // borders don't double.
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->setPen(palette().color(QPalette::ButtonText));
        const QString text = model()->headerData(logicalIndex, orientation()).toString();
        painter->drawText(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        painter->restore();
    }
};

} // namespace

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordModel::setRecord(db::MemRecord *record) {
    beginResetModel();
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    // A full reset instead of dataChanged(), because modelReset is what makes the grid fit its
    // rows again.
    if (record)
        connect(record, &db::MemRecord::changed, this, [this] {
            beginResetModel();
            endResetModel();
        });
    endResetModel();
}

int RecordModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_record ? 0 : m_record->fieldCount();
}

int RecordModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant RecordModel::data(const QModelIndex &index, int role) const {
    if (!m_record || !index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_record->value(index.row());
    if (role == Qt::AccessibleDescriptionRole)
        return m_record->fieldName(index.row());
    return {};
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_record || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return orientation == Qt::Vertical ? QVariant(m_record->fieldName(section)) : QVariant();
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const {
    // Enabled keeps the text in its normal colours; leaving out the selectable and editable flags
    // keeps the cells read-only.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

VertGrid::VertGrid(QWidget *parent) : QTableView(parent), m_model(new RecordModel(this)) {
    // Installed first, as the settings and the click connection below belong to the header object
    // and would be lost if it were replaced later.
    setVerticalHeader(new LabelColumn(this));
    setModel(m_model);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setFixedWidth(140);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2 * kMargin);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { emit cellClick(index.row()); });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &VertGrid::cellClick);
    // Connected after setModel(), whose own connections therefore run first: the header has
    // rebuilt its sections for the new row count by the time fitRows() resizes them.
    connect(m_model, &QAbstractItemModel::modelReset, this, &VertGrid::fitRows);
}

void VertGrid::setRecord(db::MemRecord *record) {
    m_model->setRecord(record);
}

int VertGrid::labelWidth() const {
    return verticalHeader()->width();
}

void VertGrid::setLabelWidth(int width) {
    verticalHeader()->setFixedWidth(width);
    fitRows();
}

void VertGrid::setRowHeight(int height) {
    m_rowHeight = height;
    fitRows();
}

// With a row height of 40, a label needing 38 and a value needing 54 give 54; a value needing 22
// gives 40. The viewport's width serves as the value's width because the single column is
// stretched across it.
int VertGrid::fittedHeight(int row) const {
    const db::MemRecord *r = record();
    if (!r)
        return m_rowHeight;
    const QFontMetrics metrics = fontMetrics();
    const int valueWidth = viewport()->width();
    return std::max({m_rowHeight, wrappedHeight(metrics, labelWidth(), r->fieldName(row)),
                     wrappedHeight(metrics, valueWidth, r->value(row))});
}

// Replaces heights the user has dragged; without a record there are no rows and nothing happens.
void VertGrid::fitRows() {
    for (int row = 0; row < m_model->rowCount(); ++row)
        verticalHeader()->resizeSection(row, fittedHeight(row));
}

void VertGrid::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    // Wrapping depends on width alone, so a change of height only leaves dragged rows as they are.
    if (event->size().width() != event->oldSize().width())
        fitRows();
}

} // namespace tovirel::grid
