#pragma once

#include <QString>
#include <stdexcept>

namespace tovirel::db {

// A failure the database driver reported, by kind. The text shown to the
// user is the kind's prefix followed by the database's own message:
//   Connect: "Ошибка подключения к серверу\n\r" + message
//   Execute: "Ошибка выполнения запроса\n\r" + message
class DbError : public std::runtime_error {
public:
    enum Kind { Connect, Execute };

    // nativeCode: the server's or the client library's error number, 0 when
    // there is none.
    DbError(Kind kind, const QString &databaseText, int nativeCode = 0)
        : std::runtime_error(databaseText.toStdString()), m_kind(kind),
          m_databaseText(databaseText), m_nativeCode(nativeCode) {}

    Kind kind() const { return m_kind; }
    int nativeCode() const { return m_nativeCode; }
    const QString &databaseText() const { return m_databaseText; }

    static QString prefix(Kind kind) {
        return kind == Connect ? QStringLiteral("Ошибка подключения к серверу\n\r")
                               : QStringLiteral("Ошибка выполнения запроса\n\r");
    }
    QString userText() const { return prefix(m_kind) + m_databaseText; }

private:
    Kind m_kind;
    QString m_databaseText;
    int m_nativeCode = 0;
};

} // namespace tovirel::db
