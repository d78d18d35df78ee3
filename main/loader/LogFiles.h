#pragma once

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>

namespace tovirel::loader {

// The till writes one log a day, "yyyymmdd.log", into its log folder.
QString logFileName(const QDate &day);

// The folder the logs are read from: the configured one, or the working
// folder when none is configured.
QDir logDir(const QString &configuredFolder);

// Days before `before` whose log exists in dir, oldest first.
QList<QDate> earlierLogDays(const QDir &dir, const QDate &before);

// Deletes the "????????.log" files of the configured folder last modified no
// later than midnight seven days before `now`'s day. Only there: with no
// folder configured, or one that does not exist, nothing is deleted. Returns
// the number of files deleted.
int removeOldLogs(const QString &configuredFolder, const QDateTime &now);

} // namespace tovirel::loader
