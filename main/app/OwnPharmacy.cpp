/*
 * Picks the configured pharmacy's row out of the open list and keeps its name and group as plain
 * strings, re-reading on the list's reset and on a change of number.
 */
#include "app/OwnPharmacy.h"

#include "database/Query.h"
#include "settings/Session.h"

namespace tovirel {

OwnPharmacy::OwnPharmacy(Session &session, db::Query *list, QObject *parent)
    : QObject(parent), m_session(session), m_list(list) {
    if (list)
        connect(list, &db::Query::reset, this, &OwnPharmacy::read);
    connect(&session, &Session::aptNumberChanged, this, &OwnPharmacy::read);
    read();
}

void OwnPharmacy::read() {
    if (!m_list || !m_list->isOpen())
        return;
    const int code = m_list->fieldIndex(QStringLiteral("code"));
    const int name = m_list->fieldIndex(QStringLiteral("name"));
    const int nearest = m_list->fieldIndex(QStringLiteral("nearest"));
    // Cleared only past the open check, so a closed list leaves the old values standing, while an
    // open one without a matching row empties them.
    m_name.clear();
    m_nearest.clear();
    if (code < 0 || name < 0 || nearest < 0)
        return;
    for (int row = 0; row < m_list->recordCount(); ++row) {
        if (m_list->value(row, code).toString() == m_session.AptNumber()) {
            m_name = m_list->value(row, name).toString();
            m_nearest = m_list->value(row, nearest).toString();
            return;
        }
    }
}

} // namespace tovirel
