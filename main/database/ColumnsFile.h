#pragma once

#include "database/Columns.h"
#include "database/TableStamp.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tovirel::db {

// Rows of one statement as they were read, with what is needed to tell
// later whether they are still current.
struct SavedRows {
    QString key;        // what they are of: the statement and the server's settings
    QStringList fields;
    Columns cells;
    TableStamp stamp;   // the table's stamp when they were read
    QDateTime loadedAt; // when they were read, local time
};

// Rows kept in a file between runs, in the columns' own buffers, so that
// reading them back costs little more than reading the file.
//
// The file starts with a mark, a format version and the length and a 64-bit
// hash of what follows; a file that is cut short, altered, of another
// version or of another key is not read (load() says false), and one whose
// buffers do not fit together is refused as well. It is written to a
// temporary file first and renamed into place, so that a program that ends
// while writing leaves the previous file.
class ColumnsFile {
public:
    static constexpr quint32 kVersion = 1;

    static bool save(const QString &path, const SavedRows &rows, QString *error = nullptr);
    static bool load(const QString &path, const QString &key, SavedRows *rows,
                     QString *error = nullptr);

    // The hash of the file's contents after its header.
    static quint64 hash(const char *data, qsizetype size);
};

} // namespace tovirel::db
