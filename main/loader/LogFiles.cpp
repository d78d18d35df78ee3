/*
 * Names the daily logs, finds the logs of earlier days and deletes old ones. Writing a name and
 * reading a day back use the same yyyyMMdd form, and both folder scans start from the same name
 * pattern.
 */
#include "loader/LogFiles.h"

#include <QFile>
#include <QFileInfo>

namespace tovirel::loader {

namespace {

const QString kLogPattern = QStringLiteral("????????.log");

} // namespace

QString logFileName(const QDate &day) {
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QDir logDir(const QString &configuredFolder) {
    return configuredFolder.isEmpty() ? QDir::current() : QDir(configuredFolder);
}

QList<QDate> earlierLogDays(const QDir &dir, const QDate &before) {
    QList<QDate> days;
    const auto names = dir.entryList({kLogPattern}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // Eight characters that are no real date, such as "20240230", give an invalid day and are
        // passed over.
        const QDate day = QDate::fromString(name.left(8), QStringLiteral("yyyyMMdd"));
        // The name must be the day's own spelling, not merely parse as one.
        if (day.isValid() && day < before &&
            logFileName(day).compare(name, Qt::CaseInsensitive) == 0)
            days << day;
    }
    std::sort(days.begin(), days.end());
    return days;
}

int removeOldLogs(const QString &configuredFolder, const QDateTime &now) {
    if (configuredFolder.isEmpty())
        return 0;
    const QDir dir(configuredFolder);
    if (!dir.exists())
        return 0;
    // Age goes by modification time, not by the day in the name. At any hour of 15 March the limit
    // is 8 March 00:00, and a file modified exactly then is deleted too.
    const QDateTime limit(now.date().addDays(-7), QTime(0, 0));
    int removed = 0;
    const auto entries = dir.entryInfoList({kLogPattern}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : entries) {
        if (info.fileName().size() != kLogPattern.size())
            continue;
        if (info.lastModified() <= limit && QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace tovirel::loader
