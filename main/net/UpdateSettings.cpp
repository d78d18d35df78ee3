#include "net/UpdateSettings.h"

#include "settings/BuildConfig.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace tovirel {

UpdateSettings UpdateSettings::read(const QString &iniFileName) {
    const IniFile ini(iniFileName);
    UpdateSettings s;
    s.server =
        ini.readString(kUpdateSection, kUpdateServerKey, QString::fromUtf8(build::kUpdateServer));
    s.caFile = ini.readString(kUpdateSection, kUpdateCaFileKey, QString());
    s.publicKey = ini.readString(kUpdateSection, kUpdatePublicKeyKey,
                                 QString::fromUtf8(build::kUpdatePublicKey));
    if (!s.caFile.isEmpty() && QFileInfo(s.caFile).isRelative())
        s.caFile = QFileInfo(iniFileName).absoluteDir().filePath(s.caFile);
    return s;
}

QUrl UpdateSettings::address(const QString &path) const {
    QString base = server.trimmed();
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
