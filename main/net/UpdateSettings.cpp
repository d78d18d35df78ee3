/*
 * Reads the update settings from an ini file, keeps built-in values where a key gives nothing
 * usable, and joins the server base with a path into the address to request.
 */
#include "net/UpdateSettings.h"

#include "settings/BuildConfig.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace tovirel {

UpdateSettings UpdateSettings::read(const QString &iniFileName) {
    return read(iniFileName, QString::fromUtf8(build::kUpdatePublicKey));
}

UpdateSettings UpdateSettings::read(const QString &iniFileName, const QString &builtInKey) {
    const IniFile ini(iniFileName);
    UpdateSettings s;
    s.server =
        ini.readString(kUpdateSection, kUpdateServerKey, QString::fromUtf8(build::kUpdateServer));
    s.caFile = ini.readString(kUpdateSection, kUpdateCaFileKey, QString());
    s.publicKey = builtInKey.trimmed().isEmpty()
                      ? ini.readString(kUpdateSection, kUpdatePublicKeyKey, QString())
                      : builtInKey.trimmed();
    // The fallback 0 fails the test below, so a missing key, like a zero or negative value, leaves
    // the struct's default in place.
    const int maxBytes = ini.readInteger(kUpdateSection, kUpdateMaxDownloadSizeKey, 0);
    if (maxBytes > 0)
        s.maxDownloadBytes = maxBytes;
    const int timeoutMs = ini.readInteger(kUpdateSection, kUpdateDownloadTimeoutKey, 0);
    if (timeoutMs > 0)
        s.downloadTimeoutMs = timeoutMs;
    // Without this a relative name would depend on the process's working directory.
    if (!s.caFile.isEmpty() && QFileInfo(s.caFile).isRelative())
        s.caFile = QFileInfo(iniFileName).absoluteDir().filePath(s.caFile);
    return s;
}

QUrl UpdateSettings::address(const QString &path) const {
    QString base = server.trimmed();
    // A base "host//" with the path "version" becomes "host/version"; a server made of slashes
    // alone ends up empty and counts as not configured.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return QUrl();
    QString tail = path;
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    return QUrl(base + tail, QUrl::StrictMode);
}

} // namespace tovirel
