// Rows saved in a file and read back: the values as they were, and nothing
// read back from a file that is damaged, cut, of another version or of
// other rows.
#include "database/ColumnsFile.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace tovirel::db;

namespace {

// A text column, a few-valued one (a dictionary), whole numbers, doubles,
// dates (kept as variants) and NULLs among them.
SavedRows sample(int rows = 300) {
    SavedRows s;
    s.key = QStringLiteral("SELECT ... FROM products\n127.0.0.1:3306/tovirel analog");
    s.fields = {"code", "Наименование", "category", "n", "price", "since"};
    s.loadedAt = QDateTime(QDate(2026, 12, 31), QTime(10, 42));
    s.stamp.node = QStringLiteral("db1:3306/tovirel");
    s.stamp.updated = QDateTime(QDate(2026, 12, 31), QTime(10, 40, 1));
    s.stamp.now = QDateTime(QDate(2026, 12, 31), QTime(10, 42, 7));
    s.stamp.valid = true;
    // Six matches the names in fields and the column numbers 0 to 5 filled below; each row gives
    // every column one cell, value or NULL, before endRow().
    s.cells.reset(6);
    for (int r = 0; r < rows; ++r) {
        s.cells.appendText(0, QString::number(100000 + r));
        s.cells.appendText(1, QStringLiteral("Препарат №%1 таб.").arg(r));
        // Rows 0, 7, 14 and so on are NULL here; of the others, odd rows get one word and even
        // rows the other. So row 1 is "ЛС" and row 7 is NULL, which the round trip test checks by
        // hand.
        if (r % 7 == 0)
            s.cells.appendNull(2);
        else
            s.cells.appendText(2, r % 2 ? QStringLiteral("ЛС") : QStringLiteral("БАД"));
        s.cells.appendVariant(3, QVariant(qlonglong(r) * 1000003));
        // Quarters are exact in binary (row 3 gives 0.75), so an exact comparison after loading is
        // fair.
        s.cells.appendVariant(4, QVariant(r * 0.25));
        s.cells.appendVariant(5, QVariant(QDate(2026, 1, 1).addDays(r)));
        s.cells.endRow();
    }
    return s;
}

// A file that cannot be opened reads as empty, which the caller's size check then catches.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here is recorded against the running test but returns from this helper only. The
// file is closed on return, so the bytes are there for the load that follows.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestColumnsFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The tests share this one path, so each saves its own rows before it damages or loads them.
    QString path() const { return m_dir.filePath(QStringLiteral("rows")); }

private slots:
    void roundTripKeepsEveryValue() {
        const SavedRows s = sample();
        QString error;
        QVERIFY2(ColumnsFile::save(path(), s, &error), qPrintable(error));
        SavedRows back;
        QVERIFY2(ColumnsFile::load(path(), s.key, &back, &error), qPrintable(error));
        QCOMPARE(back.fields, s.fields);
        QCOMPARE(back.loadedAt, s.loadedAt);
        QCOMPARE(back.stamp.node, s.stamp.node);
        QCOMPARE(back.stamp.updated, s.stamp.updated);
        QCOMPARE(back.stamp.now, s.stamp.now);
        QVERIFY(back.stamp.valid);
        // sample() leaves the checksum unset, and it has to come back unset too.
        QVERIFY(!back.stamp.checksum.isValid());
        QCOMPARE(back.cells.rowCount(), s.cells.rowCount());
        QCOMPARE(back.cells.columnCount(), s.cells.columnCount());
        for (int r = 0; r < s.cells.rowCount(); ++r)
            for (int c = 0; c < s.cells.columnCount(); ++c) {
                QCOMPARE(back.cells.isNull(r, c), s.cells.isNull(r, c));
                QCOMPARE(back.cells.value(r, c), s.cells.value(r, c));
            }
        // Fixed cells, checked against known values: comparing with the source alone would miss a
        // fault that both sides share.
        QVERIFY(back.cells.isNull(7, 2));
        QCOMPARE(back.cells.value(1, 2).toString(), QStringLiteral("ЛС"));
    }

    void emptyRowsRoundTrip() {
        // No rows, but still six columns and their names.
        SavedRows s = sample(0);
        QVERIFY(ColumnsFile::save(path(), s));
        SavedRows back;
        QVERIFY(ColumnsFile::load(path(), s.key, &back));
        QCOMPARE(back.cells.rowCount(), 0);
        QCOMPARE(back.fields, s.fields);
    }

    // Every kind of damage is refused, and what was in rows stays.
    void damagedOrForeignFilesAreRefused_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("a byte of the names changed") << 0;
        QTest::newRow("a byte at the end changed") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("longer") << 3;
        QTest::newRow("another format version") << 4;
        QTest::newRow("not a rows file") << 5;
        QTest::newRow("rows of another server") << 6;
        QTest::newRow("buffers that do not fit, hash made to match") << 7;
        QTest::newRow("empty file") << 8;
        QTest::newRow("missing file") << 9;
    }
    void damagedOrForeignFilesAreRefused() {
        QFETCH(int, kind);
        const SavedRows s = sample();
        QVERIFY(ColumnsFile::save(path(), s));
        QByteArray b = readAll(path());
        // Makes sure the fixed offsets below fall inside the file.
        QVERIFY(b.size() > 1000);
        QString key = s.key;
        constexpr int header = 32;
        switch (kind) {
        // Changes the second byte of the first letter, D0 9D to D0 9C, which is still valid UTF-8
        // of the same length.
        case 0: b[b.indexOf(QStringLiteral("Наименование").toUtf8()) + 1] ^= 0x01; break;
        case 1: b[b.size() - 1] ^= 0x40; break;
        case 2: b.chop(5); break;
        case 3: b.append('\0'); break;
        // Bytes 0 and 8 lie before the hashed part, which starts at byte 32, so the body's hash
        // cannot reveal this change or the next.
        case 4: b[8] = char(ColumnsFile::kVersion + 1); break;
        case 5: b[0] = 'X'; break;
        // The file stays intact; only the key asked for differs from the one saved.
        case 6: key += QStringLiteral("x"); break;
        case 7: {
            // The code column's first row end pointing past its characters:
            // found by its value, the hash then written anew.
            const quint32 end = 6;
            // The first code is "100000", so its row ends at 6. The search starts at byte 232 to
            // pass over an equal number nearer the start.
            const int at = b.indexOf(QByteArray(reinterpret_cast<const char *>(&end), 4), header + 200);
            QVERIFY(at > 0);
            const quint32 far = 0x7fffffff;
            std::memcpy(b.data() + at, &far, 4);
            // With the hash at byte 24 matching the altered body again, the load has to refuse the
            // row end itself.
            const quint64 h = ColumnsFile::hash(b.constData() + header, b.size() - header);
            std::memcpy(b.data() + 24, &h, 8);
            break;
        }
        case 8: b.clear(); break;
        case 9: QVERIFY(QFile::remove(path())); break;
        }
        // Writing here would bring the removed file back.
        if (kind != 9)
            writeAll(path(), b);
        SavedRows back;
        // A marker: a failed load must leave the caller's rows as they were.
        back.fields = {"kept"};
        QString error;
        QVERIFY(!ColumnsFile::load(path(), key, &back, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(back.fields, QStringList{"kept"});
    }

    // A save replaces the earlier file whole.
    void saveReplacesTheEarlierFile() {
        QVERIFY(ColumnsFile::save(path(), sample(300)));
        // Fewer rows than before, so anything left of the longer file would show. The key does not
        // depend on the row count, so sample().key fits both saves.
        QVERIFY(ColumnsFile::save(path(), sample(5)));
        SavedRows back;
        QVERIFY(ColumnsFile::load(path(), sample().key, &back));
        QCOMPARE(back.cells.rowCount(), 5);
    }
};

QTEST_GUILESS_MAIN(TestColumnsFile)
#include "test_columns_file.moc"
