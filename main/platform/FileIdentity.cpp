/*
 * Turns the device and inode numbers that stat or fstat reports into a byte key.
 */
#include "platform/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace tovirel {

namespace {

QByteArray identityOf(const struct stat &st) {
    // Both widened to 64 bits: 16 bytes, no padding, so equal pairs compare equal.
    const quint64 parts[2] = {quint64(st.st_dev), quint64(st.st_ino)};
    return QByteArray(reinterpret_cast<const char *>(parts), sizeof parts);
}

} // namespace

QByteArray fileIdentity(const QString &fileName) {
    struct stat st;
    // stat follows links, so a link yields its target's identity.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

QByteArray fileIdentity(const QFile &open) {
    struct stat st;
    // handle() is -1 for an unopened QFile.
    if (open.handle() < 0 || ::fstat(open.handle(), &st) != 0)
        return {};
    return identityOf(st);
}

} // namespace tovirel
