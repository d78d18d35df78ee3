#include "database/OdbcConnection.h"

#include "settings/AccountingSettings.h"

#include <QRegularExpression>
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

// The DRIVER attribute of a connection string, without its braces.
QString driverOf(const QString &connectionString) {
    static const QRegularExpression re(QStringLiteral(R"((?:^|;)\s*DRIVER\s*=\s*(\{[^}]*\}|[^;]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(connectionString);
    if (!m.hasMatch())
        return {};
    QString value = m.captured(1).trimmed();
    if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString OdbcConnection::sqliteDialect(const QString &text) {
    static const QRegularExpression nolock(QStringLiteral(R"(\s*\(\s*nolock\s*\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dayKey(
        QStringLiteral(R"(CAST\s*\(\s*LEFT\s*\(\s*([^(),]+?)\s*,\s*8\s*\)\s+as\s+DateTime\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(nolock, QString());
    out.replace(dayKey, QStringLiteral("date(substr(\\1, 1, 4) || '-' || substr(\\1, 5, 2) || '-' || "
                                       "substr(\\1, 7, 2))"));
    return out;
}

QString OdbcConnection::statementText(const QString &text) const {
    return m_sqliteDialect ? sqliteDialect(text) : text;
}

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
    setTimeouts(kDefaultConnectTimeoutS, settings.timeoutS);
}

void OdbcConnection::setConnectionString(const QString &text) {
    // The user and password are in the string: Qt would append them again.
    QSqlDatabase db = database();
    db.setDatabaseName(text);
    db.setUserName(QString());
    db.setPassword(QString());
    m_sqliteDialect = driverOf(text).contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

QString OdbcConnection::connectionString() const {
    return database().databaseName();
}

void OdbcConnection::setConnectTimeoutS(int seconds) {
    setTimeouts(seconds, 0);
}

void OdbcConnection::setTimeouts(int connectS, int requestS) {
    QString options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectS);
    if (requestS > 0)
        options += QStringLiteral(";SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(requestS);
    database().setConnectOptions(options);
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
