#pragma once

#include <QString>
#include <QUrl>

namespace tovirel {

// The [Update] section of Config.ini, shared by the main program's version
// check and the updater. Each key falls back to its build default.
//   server     base address of the update server, https only
//   caFile     optional PEM file of extra trust anchors (added to the
//              system's); a relative name is taken from Config.ini's folder
//   publicKey  the Ed25519 key (raw 32 bytes, base64) that signs releases;
//              only used when the program has no key built in
//   maxDownloadSize  largest download of the executable, in bytes
//   downloadTimeout  longest download of the executable, in milliseconds
// The two limits keep a broken or hostile server from filling the disk or
// holding the pharmacy without its program; a missing, unreadable or
// non-positive value gives the default.
struct UpdateSettings {
    // Far above any build of the program (tens of megabytes), so that only
    // a server gone wrong reaches it.
    static constexpr int kDefaultMaxDownloadBytes = 256 * 1024 * 1024;
    // A slow line still brings a release within it; the program is closed
    // while the updater waits.
    static constexpr int kDefaultDownloadTimeoutMs = 30 * 60 * 1000;

    QString server;
    QString caFile;
    QString publicKey;
    int maxDownloadBytes = kDefaultMaxDownloadBytes;
    int downloadTimeoutMs = kDefaultDownloadTimeoutMs;

    static UpdateSettings read(const QString &iniFileName);
    // builtInKey is the key compiled into the program. When there is one it
    // is the key, whatever Config.ini says: the file is writable by the
    // pharmacy's user, and whoever may replace the key may replace the
    // program.
    static UpdateSettings read(const QString &iniFileName, const QString &builtInKey);

    // server + path, with exactly one "/" between them; invalid when no
    // server is configured.
    QUrl address(const QString &path) const;
};

inline const QString kUpdateSection = QStringLiteral("Update");
inline const QString kUpdateServerKey = QStringLiteral("server");
inline const QString kUpdateCaFileKey = QStringLiteral("caFile");
inline const QString kUpdatePublicKeyKey = QStringLiteral("publicKey");
inline const QString kUpdateMaxDownloadSizeKey = QStringLiteral("maxDownloadSize");
inline const QString kUpdateDownloadTimeoutKey = QStringLiteral("downloadTimeout");

// What is published on the update server, and the names beside the main
// executable during an update.
inline const QString kVersionPath = QStringLiteral("/Files/tovirel/version");
#ifdef Q_OS_WIN
inline const QString kMainExecutableName = QStringLiteral("Tovirel.exe");
inline const QString kUpdaterExecutableName = QStringLiteral("update.exe");
inline const QString kExecutablePath = QStringLiteral("/Files/tovirel/Tovirel.exe");
#else
inline const QString kMainExecutableName = QStringLiteral("Tovirel");
inline const QString kUpdaterExecutableName = QStringLiteral("update");
inline const QString kExecutablePath = QStringLiteral("/Files/tovirel/Tovirel");
#endif
inline const QString kSignatureSuffix = QStringLiteral(".sig");
inline const QString kBackupSuffix = QStringLiteral(".bak");
inline const QString kDownloadSuffix = QStringLiteral(".up");

} // namespace tovirel
