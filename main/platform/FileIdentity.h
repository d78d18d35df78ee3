#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace tovirel {

// A file's identity on its volume: device and inode, or volume serial and
// file index. Two names with the same identity are one file; a file made
// anew under the old name has another one. Empty when it cannot be told.
QByteArray fileIdentity(const QString &fileName);
// The same of a file held open (by its handle, whatever its name is now).
QByteArray fileIdentity(const QFile &open);

} // namespace tovirel
