#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

namespace tovirel::db {
class Query;
}

namespace tovirel::grid {

// A drop-down that picks one row of a Query: it shows the row's list field
// and holds the row's key field as its value.
//
// Setting the key selects the row whose key equals it (compared as text) and
// makes that row the query's current row; a key that no row has is still
// held, and nothing is shown. Picking a row in the drop-down sets the key
// from it and moves the query to it. Listeners follow the query's
// currentChanged(), as a data source would report it.
//
// The items follow the query: they are rebuilt whenever it opens or its rows
// change. When it closes, the last items stay, so the shown text stays
// readable while the connection is down; the next open rebuilds them.
class LookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit LookupCombo(QWidget *parent = nullptr);

    void setDataset(db::Query *query, const QString &keyField, const QString &listField);
    db::Query *dataset() const { return m_query; }

    // Invalid when no key is held.
    QVariant keyValue() const { return m_key; }
    void setKeyValue(const QVariant &key);
    bool hasKey() const { return m_key.isValid() && !m_key.isNull(); }

    // The text shown for the selected row; empty when none is selected.
    QString text() const { return currentIndex() >= 0 ? currentText() : QString(); }

    // The width of the open drop-down list, at least the box's own width.
    void setDropDownWidth(int width);
    int dropDownWidth() const { return m_dropDownWidth; }

    void showPopup() override;

signals:
    // The user picked a row, or setKeyValue() changed the key.
    void keyValueChanged(const QVariant &key);

private:
    void rebuild();
    void selectKey();
    void rowPicked(int index);
    int rowOfKey() const;

    QPointer<db::Query> m_query;
    QString m_keyField;
    QString m_listField;
    QVariant m_key;
    int m_dropDownWidth = 0;
};

} // namespace tovirel::grid
