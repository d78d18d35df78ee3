#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include "database/PodBuffer.h"

#include <cstdint>
#include <vector>

namespace tovirel::db {

// The cells of an open result, column by column, as compact as the values
// allow: the catalog lives in memory for the whole day, a hundred thousand
// rows and more, and a QVariant and a QString per cell would cost several
// times the text itself.
//
// A text column keeps all of its characters in one buffer with an end
// offset per row: a byte per character while the column uses no more than
// 128 characters beyond ASCII (a Cyrillic name, a code), each such byte
// standing for one of them by the column's own table, else UTF-16. While it
// has few distinct values (a category, a
// yes/no column) it keeps each distinct text once and a 16-bit code per row
// instead. Whole numbers and doubles are kept as such, with the type the
// driver gave them; anything else (dates, bytes, a column whose type changes
// from row to row, as SQLite allows) as a QVariant. A NULL is a bit; it
// reads as an invalid QVariant, which is an empty text and a number 0.
// Values are built when asked for.
class Columns {
    friend class ColumnsFile;

public:
    void reset(int columns);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }

    // One call per cell, the columns in order, then endRow().
    void appendNull(int column);
    void appendVariant(int column, const QVariant &value);
    void appendText(int column, QStringView text);
    // Text from the client library: decoded as QString::fromUtf8 does.
    void appendUtf8(int column, const char *data, std::size_t size);
    void endRow() { ++m_rows; }
    // Gives back what growing left over.
    void squeeze();

    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // The cell as text: a view into the column when it holds text, else the
    // value's text kept in scratch. Empty for NULL.
    QStringView text(int row, int column, QString &scratch) const;
    // Its first units alone (at most n): what a prefix search compares.
    QStringView textPrefix(int row, int column, qsizetype n, QString &scratch) const;

    // What the cells take in memory.
    std::size_t bytes() const;

private:
    struct Column {
        enum class Kind : std::uint8_t { Nulls, Dict, Narrow, Text, Int, Real, Variant };
        Kind kind = Kind::Nulls;
        int metaType = 0; // of Int and Real
        int rows = 0;
        PodBuffer<std::uint64_t> nulls;
        // Text: per row; Dict: per distinct value.
        PodBuffer<char16_t> chars;
        PodBuffer<std::uint32_t> ends;
        PodBuffer<std::uint16_t> codes; // Dict: per row
        // Dict once squeezed with at most 256 values: a byte a row instead.
        PodBuffer<std::uint8_t> smallCodes;
        bool small = false;
        std::size_t code(std::size_t row) const { return small ? smallCodes[row] : codes[row]; }
        // Narrow: a byte per UTF-16 unit, below 0x80 the unit itself, from
        // 0x80 on page[byte - 0x80]; while rows come, the byte of each unit
        // (0: none yet).
        PodBuffer<unsigned char> narrow;
        std::vector<char16_t> page;
        std::vector<unsigned char> byteOf;
        std::vector<std::int32_t> probe;  // Dict: hash table of value indexes, -1 free
        PodBuffer<std::int64_t> ints;
        PodBuffer<double> reals;
        std::vector<QVariant> variants;
        // Dict, while rows come from the client library: the bytes each
        // value came as, so that a value seen before costs no decoding.
        std::vector<char> raw;
        std::vector<std::uint32_t> rawEnds;
        std::vector<std::uint16_t> rawCodes;
        std::vector<std::int32_t> rawProbe;

        QStringView entry(std::size_t i) const {
            const std::uint32_t begin = i ? ends[i - 1] : 0;
            return QStringView(chars.data() + begin, qsizetype(ends[i] - begin));
        }
    };

    static bool nullAt(const Column &c, int row) {
        return (c.nulls[std::size_t(row) >> 6] >> (row & 63)) & 1u;
    }
    void markRow(Column &c, bool null);
    void start(Column &c, Column::Kind kind, int metaType);
    void toVariants(Column &c);
    void toPlainText(Column &c);
    void pushText(Column &c, QStringView text);
    static bool pushNarrow(Column &c, QStringView text);
    static void toWide(Column &c);
    static QStringView narrowEntry(const Column &c, std::size_t row, QString &scratch,
                                   qsizetype limit = -1);
    struct NarrowSink;
    static unsigned char newByte(Column &c, char16_t u);
    void pushDict(Column &c, QStringView text);
    static void rehash(Column &c, std::size_t size);
    static void widenCodes(Column &c);
    static bool knownBytes(Column &c, const char *data, std::size_t size);
    static void rememberBytes(Column &c, const char *data, std::size_t size);
    static void rehashBytes(Column &c, std::size_t size);
    QVariant cell(const Column &c, int row) const;

    std::vector<Column> m_columns;
    int m_rows = 0;
    std::vector<QChar> m_decoded; // appendUtf8's scratch
};

} // namespace tovirel::db
