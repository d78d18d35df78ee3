#pragma once

#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QString>

namespace tovirel {

// The accounting database's connection settings, section [Accounting] of
// Config.ini. `connection`, when set, is a whole ODBC connection string that
// is used as it stands in place of the other five (for a driver that needs
// keys of its own, a port or a DSN).
struct AccountingSettings {
    QString driver;   // the ODBC driver's name; "FreeTDS" on Linux, "SQL Server" on Windows
    QString server;   // the build's default accounting server unless set
    QString database; // "Apteki" unless set
    QString user;     // "tovirel" unless set
    QString password; // already unscrambled; stored scrambled like DataBase/dbpass
    QString connection;
    int timeoutS = keys::kDefaultTimeoutS; // Accounting/timeout: as DataBase/timeout, for this link

    static AccountingSettings read(const IniFile &ini);
    static QString defaultDriver(); // the system's own name for the accounting server's driver
};

} // namespace tovirel
