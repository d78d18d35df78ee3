#pragma once

#include <QByteArray>
#include <QString>

namespace tovirel {

// Replaces the content of fileName with data; false when it could not.
//
// Where the folder lets us, the data goes to a new file beside it that then
// takes the old one's place, so that a crash leaves the old content or the
// new one, never half of one; a failed write (a full disk) leaves the file as
// it was. The file keeps its owner and mode (on Windows its access rights), as
// an administrator may have set them for the pharmacist's account. Where the
// folder is read-only, or the file's owner cannot be given to a new file
// (root saving a user's file is fine, a user saving a file of a group they are
// not in is not), the file is written in place instead; its size is reserved
// first, so that a full disk fails before anything is overwritten.
//
// A file that is not writable is not replaced, even where the folder would
// allow it. A symbolic link is followed: its target gets the data.
bool storeFile(const QString &fileName, const QByteArray &data);

} // namespace tovirel
