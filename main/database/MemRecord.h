#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tovirel::db {

// A value set on a record that is not being edited.
class NotEditing : public std::logic_error {
public:
    NotEditing() : std::logic_error("the record is not in edit mode") {}
};

// An in-memory dataset of exactly one record of text fields, each with a
// width in characters (0: no limit). Changes are made in edit mode and
// take effect when stored; storing cuts each value to its field's width.
//
//   MemRecord r;
//   r.defineFields({{"Цена:", 10}, {"Акция:", 0}});   // every field empty
//   r.edit();
//   r.setValue("Цена:", "1234,50 руб.");
//   r.post();                                          // "1234,50 ру"
class MemRecord : public QObject {
    Q_OBJECT
public:
    struct Field {
        QString name;
        int width = 0;
    };

    explicit MemRecord(QObject *parent = nullptr);

    // Replaces the fields; the one record holds an empty text in each.
    void defineFields(const QList<Field> &fields);

    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int index) const { return m_fields.value(index).name; }
    int fieldWidth(int index) const { return m_fields.value(index).width; }
    // Without regard to case; -1 when there is no such field.
    int fieldIndex(const QString &name) const;

    // The stored values; an unknown field gives an empty text.
    QString value(int index) const { return m_values.value(index); }
    QString value(const QString &name) const { return value(fieldIndex(name)); }

    void edit();
    bool isEditing() const { return m_editing; }
    // Throws NotEditing outside edit mode and std::out_of_range for a field
    // the record does not have.
    void setValue(const QString &name, const QString &text);
    // Stores the edited values, cut to their widths; emits changed().
    void post();
    void cancel();

signals:
    void changed();

private:
    QList<Field> m_fields;
    QStringList m_values;
    QStringList m_pending;
    bool m_editing = false;
};

} // namespace tovirel::db
