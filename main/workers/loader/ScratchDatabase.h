#pragma once

#include <QString>

namespace tovirel::db {
class SqliteConnection;
}

namespace tovirel::loader {

// Where the loader's scratch database ended up.
struct ScratchOpening {
    QString file;   // the database file, or ":memory:"
    QString report; // for the user when it is not the preferred file; else empty
};

// Opens `scratch` (a connection of the calling thread) on the first of these that can be opened and written: the
// preferred file ("temp.sqlite" beside the program), "temp.sqlite" in
// dataFolder (the user's own data folder; created when missing), memory.
// Nothing in the scratch database outlives a load cycle, so any of them will
// do; a file that cannot be used is left as it is.
ScratchOpening openScratch(db::SqliteConnection &scratch, const QString &preferredFile,
                           const QString &dataFolder);

} // namespace tovirel::loader
