/*
 * Fills a combo box from a query so that item n stands for row n, and translates between the
 * selected row and a held key. Opening or resetting the query and setting a key all end in
 * selectKey(), which finds the key's row and moves both box and query to it. A user's pick runs
 * the other way, through rowPicked().
 */
#include "grid/LookupCombo.h"

#include "database/Query.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>

namespace tovirel::grid {

LookupCombo::LookupCombo(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    setModel(new QStandardItemModel(0, 1, this));
    // The drop-down is a one-column table: lines between the rows, a column
    // the user can widen, rows as high as their wrapped text.
    auto *view = new QTableView(this);
    view->setShowGrid(true);
    view->setWordWrap(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    setView(view);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated() reports only picks by the user, so setCurrentIndex() in selectKey() never comes
    // back through rowPicked().
    connect(this, &QComboBox::activated, this, &LookupCombo::rowPicked);
}

void LookupCombo::setDataset(db::Query *query, const QString &keyField, const QString &listField) {
    // Without this the former query would go on triggering rebuilds, and setting the same query
    // twice would connect it twice.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    m_keyField = keyField;
    m_listField = listField;
    if (m_query) {
        connect(m_query, &db::Query::reset, this, [this] {
            if (m_query->isOpen())
                rebuild();
        });
        connect(m_query, &db::Query::opened, this, &LookupCombo::rebuild);
    }
    rebuild();
}

void LookupCombo::rebuild() {
    if (!m_query || !m_query->isOpen())
        return;
    auto *items = static_cast<QStandardItemModel *>(model());
    {
        // Emptying and refilling the model moves the current index; listeners should not see those
        // passing selections.
        const QSignalBlocker block(this);
        items->removeRows(0, items->rowCount());
        // An unknown list field gives blank items rather than none, which keeps item and row
        // numbers equal.
        const int column = m_query->fieldIndex(m_listField);
        for (int row = 0; row < m_query->recordCount(); ++row) {
            const QString shown = column >= 0 ? m_query->value(row, column).toString() : QString();
            auto *item = new QStandardItem(shown);
            item->setToolTip(shown);
            item->setEditable(false);
            items->appendRow(item);
        }
        // A combo box selects the first item added to an empty list by itself; that choice is
        // undone here.
        setCurrentIndex(-1);
    }
    selectKey();
}

int LookupCombo::rowOfKey() const {
    if (!m_query || !m_query->isOpen() || !hasKey())
        return -1;
    const int column = m_query->fieldIndex(m_keyField);
    if (column < 0)
        return -1;
    // As text, a numeric 7 finds "7" but not "07"; of duplicate keys the first row wins.
    const QString wanted = m_key.toString();
    for (int row = 0; row < m_query->recordCount(); ++row) {
        if (m_query->value(row, column).toString() == wanted)
            return row;
    }
    return -1;
}

void LookupCombo::selectKey() {
    if (!m_query || !m_query->isOpen())
        return;
    const int row = rowOfKey();
    {
        const QSignalBlocker block(this);
        setCurrentIndex(row);
    }
    // A key without a row clears the box but leaves the query on its current row.
    if (row >= 0)
        m_query->setCurrentRow(row);
}

void LookupCombo::setKeyValue(const QVariant &key) {
    const bool changed = key != m_key;
    // Stored before selectKey(), which searches for m_key; the signal comes last, when the
    // selection already matches.
    m_key = key;
    selectKey();
    if (changed)
        emit keyValueChanged(m_key);
}

void LookupCombo::rowPicked(int index) {
    // The items outlast a closed query, so a pick may have no row behind it.
    if (!m_query || !m_query->isOpen() || index < 0 || index >= m_query->recordCount())
        return;
    const QVariant key = m_query->value(index, m_keyField);
    const bool changed = key != m_key;
    m_key = key;
    m_query->setCurrentRow(index);
    if (changed)
        emit keyValueChanged(m_key);
}

void LookupCombo::setDropDownWidth(int width) {
    m_dropDownWidth = width;
}

void LookupCombo::showPopup() {
    view()->setMinimumWidth(std::max(m_dropDownWidth, width()));
    QComboBox::showPopup();
}

} // namespace tovirel::grid
