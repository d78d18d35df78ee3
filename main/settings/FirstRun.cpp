/*
 * Seeds a new Config.ini and reads its database password back; both directions use the same
 * scramblerKey(), since a password scrambled under another key would not come back.
 */
#include "settings/FirstRun.h"

#include "settings/Keys.h"
#include "settings/Scrambler.h"

namespace tovirel {

void writeFirstRunKeys(IniFile &ini) {
    using namespace keys;
    ini.writeString(kDataBase, kDbo, kDefaultDbo);
    ini.writeString(kDataBase, kDb, kDefaultDb);
    ini.writeString(kDataBase, kDbUser, kDefaultDbUser);
    ini.writeString(kDataBase, kDbPass, ScramblePassword(defaultPassword(), scramblerKey()));
    ini.writeString(kDataBase, kServer, defaultServerA());
    ini.writeString(kDataBase, kPort, kDefaultPort);
    ini.writeInteger(kApteka, kNumber, 0);
    ini.writeInteger(kApteka, kSrok, kDefaultSrok);
}

QString readDbPassword(const IniFile &ini) {
    // A key that is present but empty still counts as existing, so its empty text is unscrambled
    // and the default is not used.
    if (!ini.valueExists(keys::kDataBase, keys::kDbPass))
        return keys::defaultPassword();
    return UnscramblePassword(ini.readString(keys::kDataBase, keys::kDbPass, QString()),
                              scramblerKey());
}

} // namespace tovirel
