// A scratch central database with the application's account, and a
// central connection to it as the program makes one.
#pragma once

#include "TestMysql.h"
#include "database/CentralConnection.h"
#include "settings/CentralSettings.h"

#include <QTest>

namespace tovirel::test {

struct CentralFixture {
    TestMysql mysql;
    QString user, password;

    bool create(const QString &tag) {
        return mysql.create(tag) && mysql.createAppUser(&user, &password);
    }
    CentralSettings settings() const {
        CentralSettings s;
        s.dbo = QStringLiteral("MySQL1");
        s.server = mysql.server().host;
        s.port = mysql.server().port;
        s.database = mysql.databaseName();
        s.user = user;
        s.password = password;
        return s;
    }
    void configure(db::CentralConnection &c) const { c.setSettings(settings()); }
    // The account's sessions on the server (the program's links); -1 when
    // the server cannot say.
    int sessions() {
        bool ok = false;
        const int n = mysql
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                 "WHERE USER = %1")
                                      .arg(sqlString(user)))
                          .toInt(&ok);
        return ok ? n : -1;
    }
    // Ends a session from outside, as a server restart or a timeout would.
    bool kill(qint64 sessionId) {
        return mysql.exec(QStringLiteral("KILL CONNECTION %1").arg(sessionId));
    }
};

} // namespace tovirel::test
