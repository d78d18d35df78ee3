#include "net/UpdateCheck.h"

#include "logic/Version.h"
#include "net/HttpsFetch.h"
#include "net/UpdateSettings.h"
#include "settings/BuildConfig.h"

namespace tovirel {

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
