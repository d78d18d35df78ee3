// A Config.ini as a test writes it: a table of keys, the central server's
// among them with the password stored scrambled, the way the program and
// its loader read it back.
//
//   writeConfig(file, counterKeys(f.settings()) + ConfigKeys{{"Apteka", "srok", "180"}});
#pragma once

#include "settings/CentralSettings.h"
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QList>
#include <QString>

namespace tovirel::test {

struct ConfigKey {
    QString section;
    QString key;
    QString value;
};
using ConfigKeys = QList<ConfigKey>;

// The keys that point a reader of Config.ini at a central database.
inline ConfigKeys centralKeys(const QString &server, int port, const QString &database,
                              const QString &user, const QString &password) {
    return {{QStringLiteral("DataBase"), QStringLiteral("dbo"), QStringLiteral("MySQL1")},
            {QStringLiteral("DataBase"), QStringLiteral("server"), server},
            {QStringLiteral("DataBase"), QStringLiteral("port"), QString::number(port)},
            {QStringLiteral("DataBase"), QStringLiteral("db"), database},
            {QStringLiteral("DataBase"), QStringLiteral("dbuser"), user},
            {QStringLiteral("DataBase"), QStringLiteral("dbpass"),
             ScramblePassword(password, scramblerKey())}};
}
inline ConfigKeys centralKeys(const CentralSettings &s) {
    return centralKeys(s.server, s.port, s.database, s.user, s.password);
}

// A workstation of pharmacy on that database, the pointer watch off (a
// test's pointer is not the pharmacist's).
inline ConfigKeys counterKeys(const QString &server, int port, const QString &database,
                              const QString &user, const QString &password,
                              const QString &pharmacy) {
    return centralKeys(server, port, database, user, password) +
           ConfigKeys{{QStringLiteral("Apteka"), QStringLiteral("number"), pharmacy},
                      {QStringLiteral("Conf"), QStringLiteral("mouseHook"), QStringLiteral("0")}};
}
inline ConfigKeys counterKeys(const CentralSettings &s,
                              const QString &pharmacy = QStringLiteral("12")) {
    return counterKeys(s.server, s.port, s.database, s.user, s.password, pharmacy);
}

// Writes the keys in their order into file, over what it holds (a key
// given twice keeps the later value); throws as IniFile does.
inline void writeConfig(const QString &file, const ConfigKeys &keys) {
    IniFile ini(file);
    for (const ConfigKey &k : keys)
        ini.writeString(k.section, k.key, k.value);
}

} // namespace tovirel::test
