#include "settings/CentralSettings.h"

#include "settings/FirstRun.h"
#include "settings/Keys.h"

namespace tovirel {

CentralSettings CentralSettings::read(const IniFile &ini, const QString &defaultServer) {
    using namespace keys;
    CentralSettings s;
    s.dbo = ini.readString(kDataBase, kDbo, kDefaultDbo);
    s.server = ini.readString(kDataBase, kServer, defaultServer);
    s.database = ini.readString(kDataBase, kDb, kDefaultDb);
    s.user = ini.readString(kDataBase, kDbUser, kDefaultDbUser);
    s.password = readDbPassword(ini);
    const int port = ini.readInteger(kDataBase, kPort, 3306);
    s.port = port > 0 && port < 65536 ? port : 3306;
    const int timeout = ini.readInteger(kDataBase, kTimeout, kDefaultTimeoutS);
    s.timeoutS = timeout > 0 ? timeout : kDefaultTimeoutS;
    return s;
}

} // namespace tovirel
