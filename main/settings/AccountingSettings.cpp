#include "settings/AccountingSettings.h"

#include "settings/Keys.h"
#include "settings/Scrambler.h"

#include <QtGlobal>

namespace tovirel {

// The ODBC driver for the accounting server that each system ships or
// packages under its own name.
QString AccountingSettings::defaultDriver() {
#ifdef Q_OS_WIN
    return QStringLiteral("SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

AccountingSettings AccountingSettings::read(const IniFile &ini) {
    using namespace keys;
    AccountingSettings s;
    s.driver = ini.readString(kAccounting, kAccDriver, defaultDriver());
    s.server = ini.readString(kAccounting, kAccServer, defaultAccountingServer());
    s.database = ini.readString(kAccounting, kAccDatabase, kDefaultAccDatabase);
    s.user = ini.readString(kAccounting, kAccUser, kDefaultAccUser);
    // As with dbpass: a missing key is the default password itself, a
    // present one is always the scrambled form.
    s.password = ini.valueExists(kAccounting, kAccPassword)
                     ? UnscramblePassword(ini.readString(kAccounting, kAccPassword, QString()),
                                          scramblerKey())
                     : defaultAccountingPassword();
    s.connection = ini.readString(kAccounting, kAccConnection, QString());
    const int timeout = ini.readInteger(kAccounting, kTimeout, kDefaultTimeoutS);
    s.timeoutS = timeout > 0 ? timeout : kDefaultTimeoutS;
    return s;
}

} // namespace tovirel
