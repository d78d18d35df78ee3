/*
 * Keeps one record in parallel lists sharing the field index: edit() copies the stored values to a
 * pending list, setValue() changes that copy, and post() stores it or cancel() drops it.
 */
#include "database/MemRecord.h"

namespace tovirel::db {

MemRecord::MemRecord(QObject *parent) : QObject(parent) {}

void MemRecord::defineFields(const QList<Field> &fields) {
    m_fields = fields;
    m_values = QStringList(fields.size(), QString());
    // Pending values follow the old field list, so an edit in progress is dropped.
    m_pending.clear();
    m_editing = false;
    emit changed();
}

int MemRecord::fieldIndex(const QString &name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void MemRecord::edit() {
    // A second edit() keeps the pending changes instead of copying the stored values over them.
    if (m_editing)
        return;
    m_pending = m_values;
    m_editing = true;
}

void MemRecord::setValue(const QString &name, const QString &text) {
    if (!m_editing)
        throw NotEditing();
    const int index = fieldIndex(name);
    if (index < 0)
        throw std::out_of_range("no such field: " + name.toStdString());
    m_pending[index] = text;
}

void MemRecord::post() {
    if (!m_editing)
        return;
    for (int i = 0; i < m_fields.size(); ++i) {
        const int width = m_fields[i].width;
        m_values[i] = width > 0 ? m_pending[i].left(width) : m_pending[i];
    }
    m_pending.clear();
    m_editing = false;
    emit changed();
}

void MemRecord::cancel() {
    m_pending.clear();
    m_editing = false;
}

} // namespace tovirel::db
