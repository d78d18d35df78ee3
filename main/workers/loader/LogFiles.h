#pragma once

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>

#include <optional>

namespace tovirel::loader {

// The till writes one log a day, "yyyymmdd.log", into its log folder.
QString logFileName(const QDate &day);

// The day a file name stands for: only the day's own spelling, "yyyymmdd.log"
// (the extension in any case), names one.
std::optional<QDate> logDay(const QString &fileName);

// The folder the logs are read from: the configured one, a relative one
// taken from programFolder (as Config.ini is), and programFolder itself when
// none is configured. An empty programFolder stands for the working folder.
QDir logDir(const QString &configuredFolder, const QString &programFolder = QString());

// Days before `before` whose log exists in dir, oldest first.
QList<QDate> earlierLogDays(const QDir &dir, const QDate &before);

// Deletes the day logs ("yyyymmdd.log") of the configured folder (a relative
// one taken from programFolder) last modified no later than midnight seven
// days before `now`'s day. Only those, and only there: with no folder
// configured, or one that does not exist, nothing is deleted. Returns the
// number of files deleted.
int removeOldLogs(const QString &configuredFolder, const QDateTime &now,
                  const QString &programFolder = QString());

// How many days back the clean-up keeps logs, and so how far back reading
// may ever have to start.
inline constexpr int kDaysKept = 7;

} // namespace tovirel::loader
