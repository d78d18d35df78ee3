/*
 * Fetches the published version text, compares it with the built-in version and decides whether
 * start-up runs on, hands over to the updater or explains why it cannot. Server, certificate file
 * and key come from UpdateSettings, while a state file in the program folder holds the last
 * version acted on and its day. The fetched text may go untrimmed into decideHandOver, which trims
 * it before storing or comparing it.
 */
#include "net/UpdateCheck.h"

#include "logic/Version.h"
#include "net/Ed25519.h"
#include "net/HttpsFetch.h"
#include "net/UpdateSettings.h"
#include "settings/BuildConfig.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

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
    // Set as well because the default idle limit of 30000 ms would end a silent request early when
    // timeoutMs is larger, such as 45000; a timeoutMs of 0 switches both limits off.
    options.idleTimeoutMs = timeoutMs;
    // A version text is a few bytes; anything long is not one.
    options.maxBytes = 4096;
    const FetchResult result = HttpsFetch::get(url, options);
    return result.ok ? QString::fromUtf8(result.body) : QString();
}

bool isNewerVersion(const QString &published) {
    return CompareVersion(published, programVersion()) == 1;
}

namespace {

const QString kStateVersionKey = QStringLiteral("version");
const QString kStateDateKey = QStringLiteral("date");

// One arg() call fills both places in a single pass, so a %1 inside the version text is not
// replaced by why.
QString cannotUpdate(const QString &published, const QString &why) {
    return QStringLiteral("Опубликована новая версия программы %1, но обновить её нельзя: %2.\n"
                          "Программа продолжает работать в прежней версии.")
        .arg(published.trimmed(), why);
}

// The updater writes the download beside the program and renames files
// there; a folder that takes no new file would fail it half-way.
bool folderTakesNewFiles(const QString &folder) {
    // Opening creates a real file, with a unique part in place of XXXXXX, and the destructor
    // deletes it on return.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tovirel-probe-XXXXXX")));
    return probe.open();
}

} // namespace

HandOver decideHandOver(const QString &appDir, const QString &published, const QDate &today) {
    HandOver result;
    if (!isNewerVersion(published))
        return result;
    const QString version = published.trimmed();
    const QDir dir(appDir);
    IniFile state(dir.filePath(kUpdateStateFileName));
    // Version and day must both match: another version on the same day, or the same version a day
    // later, is acted on again.
    if (state.readString(kUpdateSection, kStateVersionKey, QString()) == version &&
        state.readString(kUpdateSection, kStateDateKey, QString()) == today.toString(Qt::ISODate))
        return result;

    const UpdateSettings settings = UpdateSettings::read(dir.filePath(keys::kConfigFileName));
    const QString updater = dir.filePath(kUpdaterExecutableName);
    const QFileInfo updaterInfo(updater);
    QString why;
    // The first failed check gives the reason, and the probe file is created only when key and
    // updater have passed.
    if (!decodePublicKey(settings.publicKey))
        why = QStringLiteral("не задан ключ проверки обновлений ([Update] publicKey в %1)")
                  .arg(keys::kConfigFileName);
    else if (!updaterInfo.isFile() || !updaterInfo.isExecutable())
        why = QStringLiteral("нет программы обновления %1").arg(QDir::toNativeSeparators(updater));
    else if (!folderTakesNewFiles(appDir))
        why = QStringLiteral("нет права записи в папку программы %1")
                  .arg(QDir::toNativeSeparators(dir.absolutePath()));

    // The note is written even when why is already set, so that an explanation is not repeated at
    // each start that day.
    try {
        state.writeString(kUpdateSection, kStateVersionKey, version);
        state.writeString(kUpdateSection, kStateDateKey, today.toString(Qt::ISODate));
    } catch (const IniWriteError &e) {
        // Without the note a failing update would be started again at every
        // start of the program.
        if (why.isEmpty())
            why = e.text();
    }
    if (!why.isEmpty()) {
        result.action = HandOver::Action::Explain;
        result.reason = cannotUpdate(version, why);
        return result;
    }
    result.action = HandOver::Action::HandOver;
    result.updater = updater;
    return result;
}

QString updaterNotStartedText(const QString &published, const QString &updater) {
    return cannotUpdate(published, QStringLiteral("не удалось запустить программу обновления %1")
                                       .arg(QDir::toNativeSeparators(updater)));
}

} // namespace tovirel
