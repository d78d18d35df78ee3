#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tovirel {

class Session;
namespace db {
class Query;
}

// The own pharmacy's name and group of nearby pharmacies, as the chain's
// pharmacy list (select code,name,nearest from apteki, which the settings
// dialog shows) gives them for the configured pharmacy number.
//
// They are read each time the list is read and each time the number
// changes while the list is open, and kept while it is closed: the
// connection closes on every Escape, and the list is read again only when
// the settings dialog is next shown, so without this the other pharmacies'
// order and colours would change with each Escape. Empty when the number has
// no row in the list, or the list has never been read.
class OwnPharmacy : public QObject {
    Q_OBJECT
public:
    OwnPharmacy(Session &session, db::Query *list, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    const QString &nearest() const { return m_nearest; }

    // Reads the configured pharmacy's row when the list is open.
    void read();

private:
    Session &m_session;
    QPointer<db::Query> m_list;
    QString m_name;
    QString m_nearest;
};

} // namespace tovirel
