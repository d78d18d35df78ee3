#include "settings/CentralSettings.h"

#include "settings/FirstRun.h"
#include "settings/Keys.h"

#include <QSysInfo>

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
    const QString compression = ini.readString(kDataBase, kCompression, QStringLiteral("auto"))
                                    .trimmed()
                                    .toLower();
    s.compression = compression == QLatin1String("on")    ? Compression::On
                    : compression == QLatin1String("off") ? Compression::Off
                                                          : Compression::Auto;
    return s;
}

bool CentralSettings::compressed() const {
    if (compression != Compression::Auto)
        return compression == Compression::On;
    const QString host = server.trimmed().toLower();
    const bool local = host.isEmpty() || host == QLatin1String("localhost") ||
                       host == QLatin1String("::1") || host.startsWith(QLatin1String("127.")) ||
                       host == QSysInfo::machineHostName().toLower();
    return !local;
}

} // namespace tovirel
