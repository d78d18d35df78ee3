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

    DbError(Kind kind, const QString &databaseText)
        : std::runtime_error(databaseText.toStdString()), m_kind(kind),
          m_databaseText(databaseText) {}

    Kind kind() const { return m_kind; }
    const QString &databaseText() const { return m_databaseText; }

    static QString prefix(Kind kind) {
        return kind == Connect ? QStringLiteral("Ошибка подключения к серверу\n\r")
                               : QStringLiteral("Ошибка выполнения запроса\n\r");
    }
    QString userText() const { return prefix(m_kind) + m_databaseText; }

private:
    Kind m_kind;
    QString m_databaseText;
};

} // namespace tovirel::db
