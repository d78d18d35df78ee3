#pragma once

// Sections, keys and shared defaults of Config.ini. Where readers disagree
// on a default (server, dbuser) each reader names its own.

#include "settings/BuildConfig.h"

#include <QLatin1StringView>
#include <QString>

namespace tovirel::keys {

inline constexpr QLatin1StringView kConfigFileName("Config.ini");

// IniFile matches names without regard to case, so "[database]" in a file is found too; this
// spelling is used when the section is created.
inline constexpr QLatin1StringView kDataBase("DataBase");
inline constexpr QLatin1StringView kApteka("Apteka");
inline constexpr QLatin1StringView kConf("Conf");
inline constexpr QLatin1StringView kVisual("Visual");
inline constexpr QLatin1StringView kUpdate("Update");

inline constexpr QLatin1StringView kDbo("dbo");
inline constexpr QLatin1StringView kDb("db");
inline constexpr QLatin1StringView kDbUser("dbuser");
inline constexpr QLatin1StringView kDbPass("dbpass");
inline constexpr QLatin1StringView kServer("server");
inline constexpr QLatin1StringView kPort("port");
// More nodes of a cluster, "host:port,host:port,…", the nearest first.
inline constexpr QLatin1StringView kServers("servers");
inline constexpr QLatin1StringView kTempTransaction("tempTransaction");
inline constexpr QLatin1StringView kTempTransactionInterval("tempTransactionInterval");
inline constexpr QLatin1StringView kLogTransaction("LogTransaction");
inline constexpr QLatin1StringView kLoadTransactionInterval("loadTransactionInterval");
inline constexpr QLatin1StringView kNumber("number");
inline constexpr QLatin1StringView kSrok("srok");
inline constexpr QLatin1StringView kKassaNum("kassa_num");
inline constexpr QLatin1StringView kMouseHook("mouseHook");
// [Conf] switches for the additions beyond the basic windows, on unless 0:
// the reports' "Печать" and "Сохранить", the average cheque's chart.
inline constexpr QLatin1StringView kReportExport("reportExport");
inline constexpr QLatin1StringView kAverageChart("averageChart");
inline constexpr QLatin1StringView kStyle("style");
// The counter's helpers beyond the type-ahead by the name's start, each on
// unless its [Conf] key says 0: the typed words anywhere in the name, the
// Latin layout read as the Russian one, the batch to sell first marked, and
// the quick help on F1.
inline constexpr QLatin1StringView kAnyWordSearch("anyWordSearch");
inline constexpr QLatin1StringView kLayoutSearch("layoutSearch");
inline constexpr QLatin1StringView kSellFirstMark("sellFirstMark");
inline constexpr QLatin1StringView kQuickHelp("quickHelp");
inline constexpr QLatin1StringView kCaFile("caFile");
inline constexpr QLatin1StringView kPublicKey("publicKey");
// How long one read or write on the central or the accounting link may
// wait, in seconds ([DataBase] and [Accounting]).
inline constexpr QLatin1StringView kTimeout("timeout");
inline constexpr int kDefaultTimeoutS = 5;
// Compression of the central link: "auto" (on when the server is not this
// machine), "on", "off".
inline constexpr QLatin1StringView kCompression("compression");

inline constexpr QLatin1StringView kDefaultDbo("MySQL1");
inline constexpr QLatin1StringView kDefaultDb("tovirel");
inline constexpr QLatin1StringView kDefaultDbUser("analog");
// Text, because the first run stores it with writeString. CentralSettings holds its own numeric
// 3306, so a new default has to be changed there as well.
inline constexpr QLatin1StringView kDefaultPort("3306");
inline constexpr int kDefaultSrok = 180;
inline constexpr int kDefaultTempTransactionInterval = 3000;
inline constexpr int kDefaultLoadTransactionInterval = 600000;

inline QString defaultServerA() {
    return QString::fromLatin1(build::kDefaultServerA);
}
// The first run stores address A under the server key, so B takes effect only while that key is
// missing.
inline QString defaultServerB() {
    return QString::fromLatin1(build::kDefaultServerB);
}
// The till's file of temporary transactions where the till program keeps it.
inline QString defaultTempTransaction() {
    // The Cyrillic folder names rule out a Latin-1 view like the constants above.
    return QStringLiteral("C:\\Program Files (x86)\\Штрих-М\\Кассир v. 5. Базовая версия с "
                          "ЕГАИС\\DB\\TempTransactions.1.sqlite");
}
// The plain password, not a scrambled one: writeFirstRunKeys scrambles it before storing, and
// readDbPassword returns it unchanged when the key is missing.
inline QString defaultPassword() {
    return QString::fromUtf8(build::kDefaultDbPassword);
}

// The accounting database, section [Accounting] (AccountingSettings).
inline constexpr QLatin1StringView kAccounting("Accounting");
inline constexpr QLatin1StringView kAccDriver("driver");
// Same text as kServer; only the section name keeps the two servers apart.
inline constexpr QLatin1StringView kAccServer("server");
inline constexpr QLatin1StringView kAccDatabase("database");
inline constexpr QLatin1StringView kAccUser("user");
inline constexpr QLatin1StringView kAccPassword("password");
inline constexpr QLatin1StringView kAccConnection("connection");

inline constexpr QLatin1StringView kDefaultAccDatabase("Apteki");
inline constexpr QLatin1StringView kDefaultAccUser("tovirel");

inline QString defaultAccountingServer() {
    return QString::fromLatin1(build::kDefaultAccountingServer);
}
// Decoded as UTF-8, unlike the server address, so a letter outside ASCII stays one character
// instead of one per byte.
inline QString defaultAccountingPassword() {
    return QString::fromUtf8(build::kDefaultAccountingPassword);
}

} // namespace tovirel::keys
