#pragma once

#include "database/Connection.h"

namespace tovirel::db {

// A connection to one SQLite file: the loader's scratch file, which it
// writes, or a file another program keeps writing, which it only reads.
//
// Read-only opens the file as it is (a missing file is an error, never an
// empty new one), refuses every write, and keeps SQLite's normal locking: a
// lock is held only while a statement reads, so the file's owner can write
// between our reads. Both settings take effect at the next open.
class SqliteConnection : public Connection {
    Q_OBJECT
public:
    explicit SqliteConnection(QObject *parent = nullptr);

    void setFile(const QString &path);
    QString file() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // How long a statement waits for a lock the file's other user holds
    // (ms; 5000 unless set) before it fails as busy.
    void setBusyTimeoutMs(int ms);

protected:
    void setUpSession() override;

private:
    void applyOptions();

    bool m_readOnly = false;
    int m_busyTimeoutMs = 5000;
};

} // namespace tovirel::db
