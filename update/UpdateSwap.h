#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace tovirel {

// Puts a downloaded executable in place of the installed one, keeping the
// previous one as a backup. Plain file operations, no user interface, so the
// order of steps and every failure path can be tested on a real folder.
//
// Names, all in one folder: <exe> the installed executable, <exe>.up the
// download before it is moved into place, <exe>.bak the previous executable,
// <exe>.bak.1 to <exe>.bak.9 older backups that could not be deleted (still
// running on Windows) and were moved aside, removed by a later swap.
//
// On Windows a file that another process holds open (an antivirus scan)
// cannot be moved or deleted for a moment: each step is tried again a few
// times before it counts as failed. Read-only flags are cleared before a
// delete, and never passed on to the new executable.
class UpdateSwap {
public:
    enum class Outcome {
        Replaced,     // new executable in place, previous one is the backup
        Installed,    // there was no executable; the new one is in place
        KeptOld,      // the backup or the executable could not be moved aside; unchanged
        Restored,     // the new one could not be moved in; the old one is back
        NotInstalled, // there was no executable and the new one could not be moved in
        Lost,         // moved aside, new one not moved in, old one not moved back
    };

    UpdateSwap(QString folder, QString executableName);
    virtual ~UpdateSwap() = default;
    UpdateSwap(const UpdateSwap &) = delete;
    UpdateSwap &operator=(const UpdateSwap &) = delete;

    QString executablePath() const;
    QString backupPath() const;
    QString downloadPath() const;

    // Writes the download to <exe>.up, replacing a file of that name, with
    // the installed executable's permissions (or rwxr-xr-x). On failure
    // nothing in the folder has changed and error says why.
    bool writeDownload(const QByteArray &data, QString *error);

    // Creates <exe>.up afresh for a download to be streamed into. Whatever
    // had that name (a file left by an interrupted update, a link) is
    // removed first, and the new file is never opened through a link. On
    // failure error says why.
    bool openDownload(QFile *file, QString *error);
    // Gives <exe>.up the installed executable's permissions (or rwxr-xr-x).
    bool makeDownloadExecutable(QString *error);
    // Removes <exe>.up, however far it was written.
    void discardDownload();

    // Moves <exe>.up into place. Whatever happens, <exe>.up is gone
    // afterwards, and unless the outcome is Lost an executable remains when
    // there was one before.
    Outcome swap();

protected:
    // The file operations, so that a test can make one of them fail at a
    // point that no real folder can be arranged to fail at.
    virtual bool renameFile(const QString &from, const QString &to);
    virtual bool removeFile(const QString &path);
    // Waits before another try of a failed step.
    virtual void pause(int ms);

private:
    bool renameRetried(const QString &from, const QString &to);
    bool removeRetried(const QString &path);
    // Makes room for a new backup: deletes the old one, or moves it aside.
    bool clearBackup();

    QString m_folder;
    QString m_executableName;
};

// Whether a main executable is there to be started after the swap.
bool executableRemains(UpdateSwap::Outcome outcome);

} // namespace tovirel
