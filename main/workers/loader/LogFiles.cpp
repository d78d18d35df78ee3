/*
 * Maps calendar days to log file names and back, then uses that mapping to list earlier days and
 * to delete old logs. Both take a wide glob first and let logDay decide which names count. Listing
 * judges age by the name, deletion by the modification time.
 */
#include "workers/loader/LogFiles.h"

#include <QFile>
#include <QFileInfo>

namespace tovirel::loader {

namespace {

const QString kLogPattern = QStringLiteral("????????.log");

QDir baseDir(const QString &programFolder) {
    return programFolder.isEmpty() ? QDir::current() : QDir(programFolder);
}

} // namespace

QString logFileName(const QDate &day) {
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

std::optional<QDate> logDay(const QString &fileName) {
    if (fileName.size() != 12)
        return std::nullopt;
    const QDate day = QDate::fromString(fileName.left(8), QStringLiteral("yyyyMMdd"));
    // The name must be the day's own spelling, not merely parse as one.
    if (!day.isValid() || logFileName(day).compare(fileName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return day;
}

QDir logDir(const QString &configuredFolder, const QString &programFolder) {
    const QDir base = baseDir(programFolder);
    if (configuredFolder.isEmpty())
        return base;
    // absoluteFilePath returns an absolute path unchanged, so base matters only for a relative
    // one.
    return QDir(base.absoluteFilePath(configuredFolder));
}

QList<QDate> earlierLogDays(const QDir &dir, const QDate &before) {
    QList<QDate> days;
    const auto names = dir.entryList({kLogPattern}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto day = logDay(name);
        if (day && *day < before)
            days << *day;
    }
    std::sort(days.begin(), days.end());
    return days;
}

int removeOldLogs(const QString &configuredFolder, const QDateTime &now,
                  const QString &programFolder) {
    // Must come before logDir, which would turn an empty setting into the program's folder and
    // expose its logs to deletion.
    if (configuredFolder.isEmpty())
        return 0;
    const QDir dir = logDir(configuredFolder, programFolder);
    if (!dir.exists())
        return 0;
    // With now at 15 March 14:00 the limit is 8 March 00:00: a log last written then goes, one
    // written a second later stays.
    const QDateTime limit(now.date().addDays(-kDaysKept), QTime(0, 0));
    int removed = 0;
    const auto entries = dir.entryInfoList({kLogPattern}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : entries) {
        // Only the till's day logs: other ".log" files of the folder are not ours.
        if (!logDay(info.fileName()))
            continue;
        // A file that cannot be removed is not counted, and the loop goes on.
        if (info.lastModified() <= limit && QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace tovirel::loader
