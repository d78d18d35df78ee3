/*
 * Finds a place for the loader's scratch database by trying the preferred file, then a file in the
 * data folder, then memory. Each try goes through tryOpen(), which points the same connection at
 * the candidate and tests it with a real write, so the connection is left on the place that
 * openScratch() returns.
 */
#include "workers/loader/ScratchDatabase.h"

#include "database/SqliteConnection.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tovirel::loader {

namespace {

const QString kInMemory = QStringLiteral(":memory:");

// Opens db on file and proves it can be read and written: SQLite opens a
// damaged file, or a read-only one, without a word until the first statement.
bool tryOpen(db::SqliteConnection &scratch, const QString &file, QString *error) {
    // The previous candidate must be closed before the connection is given another file.
    scratch.close();
    scratch.setFile(file);
    QSqlDatabase db = scratch.database();
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // "if not exists" lets the probe pass over a table left behind by an interrupted run.
    if (q.exec(QStringLiteral("create table if not exists temp_probe (x integer)")) &&
        q.exec(QStringLiteral("drop table temp_probe")))
        return true;
    *error = q.lastError().text();
    // The query lets go of its statement before the database under it is closed.
    q.finish();
    db.close();
    return false;
}

} // namespace

ScratchOpening openScratch(db::SqliteConnection &db, const QString &preferredFile,
                           const QString &dataFolder) {
    QString error;
    if (tryOpen(db, preferredFile, &error))
        return {preferredFile, QString()};
    // Built now, while error still holds the preferred file's failure; the report names that
    // reason whichever fallback is used.
    const QString why = QStringLiteral("Рабочая база %1 недоступна (%2)")
                            .arg(QDir::toNativeSeparators(preferredFile), error);
    if (!dataFolder.isEmpty() && QDir().mkpath(dataFolder)) {
        const QString file = QDir(dataFolder).filePath(QStringLiteral("temp.sqlite"));
        QString ignored;
        if (tryOpen(db, file, &ignored))
            return {file, why + QStringLiteral("; вместо неё используется %1")
                                    .arg(QDir::toNativeSeparators(file))};
    }
    tryOpen(db, kInMemory, &error);
    return {kInMemory, why + QStringLiteral("; вместо неё используется база в памяти")};
}

} // namespace tovirel::loader
