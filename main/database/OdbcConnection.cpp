#include "database/OdbcConnection.h"

#include "settings/AccountingSettings.h"

#include <QSqlError>
#include <QStringList>

namespace tovirel::db {
namespace {

constexpr int kDefaultConnectTimeoutS = 10;
// SQL Server's limit on the parameters of one statement.
constexpr int kMaxPlaceholders = 2100;

// An attribute value of a connection string; braced when it holds a
// separator, a brace or blanks at its ends, with "}" doubled inside.
QString attribute(const QString &value) {
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
                       !value.contains(QLatin1Char('}')) && value.trimmed() == value;
    if (plain)
        return value;
    return QLatin1Char('{') + QString(value).replace(QStringLiteral("}"), QStringLiteral("}}")) +
           QLatin1Char('}');
}

} // namespace

OdbcConnection::OdbcConnection(QObject *parent)
    : Connection(QStringLiteral("QODBC"), QStringLiteral("odbc"), parent) {
    setMaxPlaceholders(kMaxPlaceholders);
    setMendsDriverTexts(true);
    setConnectTimeoutS(kDefaultConnectTimeoutS);
}

QString OdbcConnection::connectionString(const AccountingSettings &s) {
    if (!s.connection.isEmpty())
        return s.connection;
    // The driver's name is always braced: names such as "SQL Server" hold blanks.
    return QStringList{
        QStringLiteral("DRIVER={%1}").arg(QString(s.driver).replace(QStringLiteral("}"),
                                                                     QStringLiteral("}}"))),
        QStringLiteral("SERVER=") + attribute(s.server),
        QStringLiteral("DATABASE=") + attribute(s.database),
        QStringLiteral("UID=") + attribute(s.user),
        QStringLiteral("PWD=") + attribute(s.password),
    }
        .join(QLatin1Char(';'));
}

void OdbcConnection::setSettings(const AccountingSettings &settings) {
    setConnectionString(connectionString(settings));
}

void OdbcConnection::setConnectionString(const QString &text) {
    // The user and password are in the string: Qt would append them again.
    QSqlDatabase db = database();
    db.setDatabaseName(text);
    db.setUserName(QString());
    db.setPassword(QString());
}

QString OdbcConnection::connectionString() const {
    return database().databaseName();
}

void OdbcConnection::setConnectTimeoutS(int seconds) {
    database().setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds));
}

bool OdbcConnection::isLinkLost(const QSqlError &error) const {
    // SQLSTATE class 08: the link itself failed (08S01: communication link
    // failure; 08003: not open).
    const QStringList states = error.nativeErrorCode().split(QLatin1Char(';'));
    for (const QString &state : states)
        if (state.startsWith(QLatin1String("08")))
            return true;
    return false;
}

} // namespace tovirel::db
