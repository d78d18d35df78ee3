#include "net/UpdateCheck.h"

#include "net/HttpsFetch.h"
#include "net/UpdateSettings.h"
#include "settings/BuildConfig.h"

#include <QStringList>

namespace tovirel {

int CompareVersion(const QString &s1, const QString &s2) {
    if (s1 == s2)
        return 0;
    const QStringList a = s1.trimmed().split(QLatin1Char('.'));
    const QStringList b = s2.trimmed().split(QLatin1Char('.'));
    if (a.size() != b.size())
        return -2;
    for (qsizetype i = 0; i < a.size(); ++i) {
        bool ok = false;
        int x = a.at(i).trimmed().toInt(&ok, 10);
        if (!ok)
            x = 0;
        int y = b.at(i).trimmed().toInt(&ok, 10);
        if (!ok)
            y = 0;
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    return 0;
}

QString programVersion() {
    return QString::fromLatin1(build::kVersion);
}

QString fetchPublishedVersion(const QString &iniFileName, int timeoutMs) {
    const UpdateSettings settings = UpdateSettings::read(iniFileName);
    const QUrl url = settings.address(kVersionPath);
    if (!url.isValid())
        return QString();
    FetchOptions options;
    options.caFile = settings.caFile;
    options.timeoutMs = timeoutMs;
    options.idleTimeoutMs = timeoutMs;
    // A version text is a few bytes; anything long is not one.
    options.maxBytes = 4096;
    const FetchResult result = HttpsFetch::get(url, options);
    return result.ok ? QString::fromUtf8(result.body) : QString();
}

bool isNewerVersion(const QString &published) {
    return CompareVersion(published, programVersion()) == 1;
}

} // namespace tovirel
