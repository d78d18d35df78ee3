#include "database/Columns.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <bit>
#include <algorithm>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tovirel::db {
namespace {

// A dictionary pays while a column repeats itself: give it up once a
// thousand distinct values have come and they are more than half the rows
// (a code, a name), or when the codes run out.
constexpr std::size_t kDictTrial = 1024;
// Codes are 16 bits wide; with this limit the highest one given out is 65534.
constexpr std::size_t kDictMax = 65535;

// These four types share the 64-bit integer store; metaType remembers which one to give back.
bool isWhole(int type) {
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
           type == QMetaType::ULongLong;
}

// UTF-8 to UTF-16 units for the common case, handed straight to where the
// text goes: well-formed text without a leading byte-order mark. Anything
// else (a malformed or truncated sequence, a surrogate or noncharacter, a
// BOM) answers false and is left to QStringDecoder, so that every text
// reads exactly as Qt reads it; so does a unit the sink refuses. The sink
// takes a run of ASCII bytes (ascii: n of the eight bytes at s, n >= 1;
// all eight may be read and written, since at least eight units of room
// are left whenever eight bytes are) or one unit beyond ASCII (unit).
template <typename Sink>
[[gnu::always_inline]] inline bool decodeWellFormedUtf8(const unsigned char *s, std::size_t size, Sink &out) {
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    const unsigned char *p = s;
    const unsigned char *const end = s + size;
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            if (end - p >= 8) {
                // The ASCII bytes up to the first that is not, at most eight.
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                const std::uint64_t high = w & 0x8080808080808080ull;
                const int n = high ? std::countr_zero(high) >> 3 : 8;
                out.ascii(p, n);
                p += n;
            } else {
                out.ascii1(static_cast<unsigned char>(b));
                ++p;
            }
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80 ||
                !out.unit(char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F))))
                return false;
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return false;
            const unsigned cp = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
                cp >= 0xFFFE || !out.unit(char16_t(cp)))
                return false;
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return false;
            const unsigned cp = ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) |
                                ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF || (cp & 0xFFFE) == 0xFFFE ||
                !out.unit(char16_t(0xD7C0 + (cp >> 10))) || !out.unit(char16_t(0xDC00 | (cp & 0x3FF))))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Into UTF-16 units at o, which has room for one unit a byte.
struct WideSink {
    char16_t *o;
    void ascii(const unsigned char *s, int n) {
        for (int k = 0; k < 8; ++k)
            o[k] = s[k];
        o += n;
    }
    void ascii1(unsigned char b) { *o++ = b; }
    bool unit(char16_t u) {
        *o++ = u;
        return true;
    }
};

// Gives a vector's memory back (assigning {} would keep its capacity).
template <typename T> void release(std::vector<T> &v) {
    std::vector<T>().swap(v);
}
template <typename T> void release(PodBuffer<T> &v) {
    v.release();
}

const QString &emptyText() {
    static const QString empty = QStringLiteral(""); // empty, not null, as Qt reads ''
    return empty;
}

} // namespace

void Columns::reset(int columns) {
#ifdef __GLIBC__
    // glibc raises its threshold for mapping a block of its own to the size
    // of the largest such block freed; the columns of the next load then
    // grow on the heap, and what their growth leaves behind stays with the
    // process (11 MB a load at 100,000 products). A fixed threshold keeps
    // every large block mapped, and given back when freed.
    [[maybe_unused]] static const bool fixedThreshold = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#endif
    m_columns.clear();
    m_columns.resize(std::size_t(std::max(columns, 0)));
    m_rows = 0;
}

[[gnu::always_inline]] inline void Columns::markRow(Column &c, bool null) {
    if ((c.rows & 63) == 0)
        c.nulls.push_back(0);
    if (null)
        c.nulls.back() |= std::uint64_t(1) << (c.rows & 63);
    ++c.rows;
}

// The first value that is not NULL decides the column's kind; the NULLs
// before it get their place in it.
void Columns::start(Column &c, Column::Kind kind, int metaType) {
    c.kind = kind;
    c.metaType = metaType;
    const std::size_t n = std::size_t(c.rows);
    switch (kind) {
    case Column::Kind::Dict:
        // Without leading NULLs nothing is built here; pushDict() sees the empty probe table and
        // sets it up.
        if (n) {
            c.chars.clear();
            c.ends.assign(1, 0); // value 0: the empty text, for the NULLs
            rehash(c, 16);
            c.codes.assign(n, 0);
        }
        break;
    case Column::Kind::Int: c.ints.assign(n, 0); break;
    case Column::Kind::Real: c.reals.assign(n, 0); break;
    case Column::Kind::Variant: c.variants.assign(n, QVariant()); break;
    default: break;
    }
}

// The size must be a power of two, because the mask stands in for a modulo. A slot holds an entry
// number, or -1 when free.
void Columns::rehash(Column &c, std::size_t size) {
    c.probe.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
        std::size_t s = qHash(c.entry(i)) & mask;
        while (c.probe[s] >= 0)
            s = (s + 1) & mask;
        c.probe[s] = std::int32_t(i);
    }
}

namespace {

std::uint64_t load8(const char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
std::uint64_t load4(const char *p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Both halves of the 128-bit product folded: every bit of each factor
// reaches the result.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 Wide;
    const Wide r = static_cast<Wide>(a) * b;
    return std::uint64_t(r) ^ std::uint64_t(r >> 64);
#else
    const std::uint64_t r = (a ^ (a >> 29)) * (b | 1);
    return r ^ (r >> 32) ^ b;
#endif
}

constexpr std::uint64_t kSeed0 = 0xA0761D6478BD642Full;
constexpr std::uint64_t kSeed1 = 0xE7037ED1A0B428DBull;
constexpr std::uint64_t kSeed2 = 0x8EBC6AF09C88C6E3ull;

// A value's bytes hashed sixteen at a time with a wide multiply: the
// dictionary's columns ask once a row, and their values are short. Every
// byte counts; a short value is read as two words that may overlap.
std::size_t hashBytes(const char *data, std::size_t size) {
    std::uint64_t a, b;
    std::uint64_t seed = kSeed0 ^ size;
    if (size <= 16) {
        if (size >= 8) {
            a = load8(data);
            b = load8(data + size - 8);
        } else if (size >= 4) {
            a = load4(data);
            b = load4(data + size - 4);
        } else if (size > 0) {
            const auto *u = reinterpret_cast<const unsigned char *>(data);
            a = (std::uint64_t(u[0]) << 16) | (std::uint64_t(u[size >> 1]) << 8) | u[size - 1];
            b = 0;
        } else {
            a = b = 0;
        }
    } else {
        std::size_t i = 0;
        for (; i + 16 < size; i += 16)
            seed = mix(load8(data + i) ^ kSeed1, load8(data + i + 8) ^ seed);
        a = load8(data + size - 16);
        b = load8(data + size - 8);
    }
    return std::size_t(mix(kSeed1 ^ size, mix(a ^ kSeed1, b ^ seed) ^ kSeed2));
}

// Whether two runs of size bytes agree; short ones without a call.
bool sameBytes(const char *x, const char *y, std::size_t size) {
    if (size >= 8 && size <= 16)
        return load8(x) == load8(y) && load8(x + size - 8) == load8(y + size - 8);
    if (size >= 4 && size < 8)
        return load4(x) == load4(y) && load4(x + size - 4) == load4(y + size - 4);
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }
    return std::memcmp(x, y, size) == 0;
}

} // namespace

void Columns::rehashBytes(Column &c, std::size_t size) {
    c.rawProbe.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < c.rawEnds.size(); ++i) {
        const std::uint32_t begin = i ? c.rawEnds[i - 1] : 0;
        std::size_t s = hashBytes(c.raw.data() + begin, c.rawEnds[i] - begin) & mask;
        while (c.rawProbe[s] >= 0)
            s = (s + 1) & mask;
        c.rawProbe[s] = std::int32_t(i);
    }
}

// A Dict value that came as these bytes before: its code appended.
bool Columns::knownBytes(Column &c, const char *data, std::size_t size) {
    if (c.rawProbe.empty())
        return false;
    const std::size_t mask = c.rawProbe.size() - 1;
    for (std::size_t s = hashBytes(data, size) & mask; c.rawProbe[s] >= 0; s = (s + 1) & mask) {
        const std::size_t i = std::size_t(c.rawProbe[s]);
        const std::uint32_t begin = i ? c.rawEnds[i - 1] : 0;
        // An empty value may lie at the start of bytes never allocated,
        // where memcmp may not be handed the null pointer even for no bytes.
        if (c.rawEnds[i] - begin == size && (size == 0 || sameBytes(c.raw.data() + begin, data, size))) {
            c.codes.push_back(c.rawCodes[i]);
            return true;
        }
    }
    return false;
}

void Columns::rememberBytes(Column &c, const char *data, std::size_t size) {
    if (c.rawEnds.size() >= kDictMax)
        return;
    if (c.rawProbe.empty())
        rehashBytes(c, 16);
    c.raw.insert(c.raw.end(), data, data + size);
    c.rawEnds.push_back(std::uint32_t(c.raw.size()));
    c.rawCodes.push_back(c.codes.back());
    if (c.rawEnds.size() * 2 > c.rawProbe.size()) {
        rehashBytes(c, c.rawProbe.size() * 2);
        return;
    }
    const std::size_t mask = c.rawProbe.size() - 1;
    std::size_t s = hashBytes(data, size) & mask;
    while (c.rawProbe[s] >= 0)
        s = (s + 1) & mask;
    c.rawProbe[s] = std::int32_t(c.rawEnds.size() - 1);
}

// Appends text a byte per unit; false, with nothing appended, when a unit
// finds no byte left in the table.
bool Columns::pushNarrow(Column &c, QStringView text) {
    if (c.byteOf.empty()) { // squeezed: the table's reverse again
        c.byteOf.assign(65536, 0);
        for (std::size_t i = 0; i < c.page.size(); ++i)
            c.byteOf[c.page[i]] = static_cast<unsigned char>(0x80 + i);
    }
    const std::size_t at = c.narrow.size();
    unsigned char *o = c.narrow.extend(std::size_t(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *o++ = static_cast<unsigned char>(u);
            continue;
        }
        unsigned char b = c.byteOf[u];
        if (b == 0) {
            if (c.page.size() >= 128) {
                c.narrow.truncate(at);
                return false;
            }
            b = static_cast<unsigned char>(0x80 + c.page.size());
            c.page.push_back(u);
            c.byteOf[u] = b;
        }
        *o++ = b;
    }
    c.ends.push_back(std::uint32_t(c.narrow.size()));
    return true;
}

// Past the table's 128 characters: the column goes over to UTF-16.
void Columns::toWide(Column &c) {
    PodBuffer<char16_t> chars;
    chars.reserve(c.narrow.size() + c.narrow.size() / 2);
    char16_t *o = chars.extend(c.narrow.size());
    for (const unsigned char b : c.narrow)
        *o++ = b < 0x80 ? char16_t(b) : c.page[b - 0x80u];
    c.chars = std::move(chars);
    release(c.narrow);
    release(c.page);
    release(c.byteOf);
    c.kind = Column::Kind::Text;
}

QStringView Columns::narrowEntry(const Column &c, std::size_t row, QString &scratch,
                                 qsizetype limit) {
    const std::uint32_t begin = row ? c.ends[row - 1] : 0;
    qsizetype n = qsizetype(c.ends[row] - begin);
    if (limit >= 0 && n > limit)
        n = limit;
    scratch.resize(n);
    char16_t *o = reinterpret_cast<char16_t *>(scratch.data());
    const unsigned char *b = c.narrow.data() + begin;
    for (qsizetype i = 0; i < n; ++i)
        o[i] = b[i] < 0x80 ? char16_t(b[i]) : c.page[b[i] - 0x80u];
    return scratch;
}

void Columns::toPlainText(Column &c) {
    PodBuffer<std::uint16_t> codes = std::move(c.codes);
    Column d;
    d.kind = Column::Kind::Dict; // the entries, read below
    d.chars = std::move(c.chars);
    d.ends = std::move(c.ends);
    std::size_t total = 0;
    for (const std::uint16_t code : codes)
        total += std::size_t(d.entry(code).size());
    release(c.codes);
    release(c.probe);
    release(c.raw);
    release(c.rawEnds);
    release(c.rawCodes);
    release(c.rawProbe);
    c.kind = Column::Kind::Narrow;
    c.byteOf.assign(65536, 0);
    c.narrow.reserve(total + total / 2);
    c.ends.clear();
    c.ends.reserve(codes.capacity());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (c.kind == Column::Kind::Narrow && !pushNarrow(c, d.entry(codes[i])))
            toWide(c);
        if (c.kind == Column::Kind::Text) {
            const QStringView v = d.entry(codes[i]);
            c.chars.append(v.utf16(), std::size_t(v.size()));
            c.ends.push_back(std::uint32_t(c.chars.size()));
        }
    }
}

// Rebuilds each row through cell(), so earlier values keep their type: an int stays an int beside
// a later text. The one extra place reserved is for the value that forced the change.
void Columns::toVariants(Column &c) {
    std::vector<QVariant> values;
    values.reserve(std::size_t(c.rows) + 1);
    for (int r = 0; r < c.rows; ++r)
        values.push_back(nullAt(c, r) ? QVariant() : cell(c, r));
    Column v;
    v.kind = Column::Kind::Variant;
    v.rows = c.rows;
    v.nulls = std::move(c.nulls);
    v.variants = std::move(values);
    c = std::move(v);
}

void Columns::pushText(Column &c, QStringView text) {
    if (c.kind == Column::Kind::Narrow) {
        if (pushNarrow(c, text))
            return;
        toWide(c);
    }
    c.chars.append(text.utf16(), std::size_t(text.size()));
    c.ends.push_back(std::uint32_t(c.chars.size()));
}

void Columns::widenCodes(Column &c) {
    if (!c.small)
        return;
    c.codes.assign(c.smallCodes.begin(), c.smallCodes.end());
    release(c.smallCodes);
    c.small = false;
    rehash(c, std::bit_ceil(std::max<std::size_t>(16, c.ends.size() * 2 + 2)));
}

void Columns::pushDict(Column &c, QStringView text) {
    widenCodes(c);
    if (c.probe.empty()) {
        c.ends.clear();
        c.chars.clear();
        rehash(c, 16);
    }
    std::size_t mask = c.probe.size() - 1;
    std::size_t s = qHash(text) & mask;
    for (; c.probe[s] >= 0; s = (s + 1) & mask) {
        if (c.entry(std::size_t(c.probe[s])) == text) {
            c.codes.push_back(std::uint16_t(c.probe[s]));
            return;
        }
    }
    const std::size_t entries = c.ends.size();
    const std::size_t rows = c.codes.size() + 1;
    if (entries >= kDictMax || (entries >= kDictTrial && entries * 2 > rows)) {
        toPlainText(c);
        pushText(c, text);
        return;
    }
    c.chars.append(text.utf16(), std::size_t(text.size()));
    c.ends.push_back(std::uint32_t(c.chars.size()));
    c.probe[s] = std::int32_t(entries);
    c.codes.push_back(std::uint16_t(entries));
    if ((entries + 1) * 2 > c.probe.size())
        rehash(c, c.probe.size() * 2);
}

void Columns::appendNull(int column) {
    Column &c = m_columns[std::size_t(column)];
    switch (c.kind) {
    case Column::Kind::Nulls: break;
    case Column::Kind::Dict: pushDict(c, {}); break;
    case Column::Kind::Narrow: c.ends.push_back(std::uint32_t(c.narrow.size())); break;
    case Column::Kind::Text: c.ends.push_back(std::uint32_t(c.chars.size())); break;
    case Column::Kind::Int: c.ints.push_back(0); break;
    case Column::Kind::Real: c.reals.push_back(0); break;
    case Column::Kind::Variant: c.variants.emplace_back(); break;
    }
    markRow(c, true);
}

void Columns::appendText(int column, QStringView text) {
    Column &c = m_columns[std::size_t(column)];
    if (c.kind == Column::Kind::Nulls)
        start(c, Column::Kind::Dict, 0);
    switch (c.kind) {
    case Column::Kind::Dict: pushDict(c, text); break;
    case Column::Kind::Narrow:
    case Column::Kind::Text: pushText(c, text); break;
    case Column::Kind::Variant:
        c.variants.emplace_back(text.isEmpty() ? emptyText() : text.toString());
        break;
    default:
        toVariants(c);
        c.variants.emplace_back(text.isEmpty() ? emptyText() : text.toString());
        break;
    }
    markRow(c, false);
}

// Into a byte a unit at o (room for one a byte), by the column's table.
// A character the table has no byte for yet (never one below 0x80): its
// byte, or 0 when the table is full.
[[gnu::noinline]] unsigned char Columns::newByte(Column &c, char16_t u) {
    if (c.page.size() >= 128)
        return 0;
    const auto b = static_cast<unsigned char>(0x80 + c.page.size());
    c.page.push_back(u);
    c.byteOf[u] = b;
    return b;
}

// Into a byte a unit at o (room for one a byte), by the column's table. The
// table's address is held apart, so that the bytes written are not taken
// to change it.
struct Columns::NarrowSink {
    Column &c;
    unsigned char *o;
    const unsigned char *table;
    void ascii(const unsigned char *s, int n) {
        std::memcpy(o, s, 8);
        o += n;
    }
    void ascii1(unsigned char b) { *o++ = b; }
    bool unit(char16_t u) {
        unsigned char b = table[u];
        if (b == 0) [[unlikely]] {
            b = newByte(c, u);
            if (b == 0)
                return false;
        }
        *o++ = b;
        return true;
    }
};

void Columns::appendUtf8(int column, const char *data, std::size_t size) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    Column &c = m_columns[std::size_t(column)];
    // Straight into the column: no copy of the text on the way.
    if (c.kind == Column::Kind::Narrow && !c.byteOf.empty()) {
        const std::size_t at = c.narrow.size();
        NarrowSink sink{c, c.narrow.extend(size), c.byteOf.data()};
        if (decodeWellFormedUtf8(bytes, size, sink)) {
            c.narrow.truncate(std::size_t(sink.o - c.narrow.data()));
            c.ends.push_back(std::uint32_t(c.narrow.size()));
            markRow(c, false);
            return;
        }
        c.narrow.truncate(at); // the units the table took are harmless
    } else if (c.kind == Column::Kind::Text) {
        const std::size_t at = c.chars.size();
        WideSink sink{c.chars.extend(size)};
        if (decodeWellFormedUtf8(bytes, size, sink)) {
            c.chars.truncate(std::size_t(sink.o - c.chars.data()));
            c.ends.push_back(std::uint32_t(c.chars.size()));
            markRow(c, false);
            return;
        }
        c.chars.truncate(at);
    }
    if (c.kind == Column::Kind::Dict && knownBytes(c, data, size)) {
        markRow(c, false);
        return;
    }
    if (m_decoded.size() < size + 1)
        m_decoded.resize(std::max(size + 1, m_decoded.size() * 2));
    WideSink sink{reinterpret_cast<char16_t *>(m_decoded.data())};
    qsizetype n = 0;
    if (decodeWellFormedUtf8(bytes, size, sink)) {
        n = reinterpret_cast<QChar *>(sink.o) - m_decoded.data();
    } else {
        // Stateless, and a leading byte-order mark dropped, as Qt's driver
        // reads a text that begins with one.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const qsizetype room = decoder.requiredSpace(qsizetype(size));
        if (m_decoded.size() < std::size_t(room))
            m_decoded.resize(std::size_t(room));
        const QChar *end = decoder.appendToBuffer(m_decoded.data(), QByteArrayView(data, qsizetype(size)));
        n = end - m_decoded.data();
    }
    appendText(column, QStringView(m_decoded.data(), n));
    if (c.kind == Column::Kind::Dict)
        rememberBytes(c, data, size);
}

void Columns::appendVariant(int column, const QVariant &value) {
    // A null value of any type is stored as a plain NULL, without its type.
    if (!value.isValid() || value.isNull()) {
        appendNull(column);
        return;
    }
    const int type = value.typeId();
    if (type == QMetaType::QString) {
        appendText(column, *static_cast<const QString *>(value.constData()));
        return;
    }
    Column &c = m_columns[std::size_t(column)];
    const Column::Kind kind = isWhole(type)           ? Column::Kind::Int
                              : type == QMetaType::Double ? Column::Kind::Real
                                                          : Column::Kind::Variant;
    // A change between whole types, such as Int to LongLong, also leads to variants, since one
    // metaType serves the whole column. The switch below therefore looks at c.kind, which may have
    // changed, and not at kind.
    if (c.kind == Column::Kind::Nulls)
        start(c, kind, type);
    else if (c.kind != kind || (kind != Column::Kind::Variant && c.metaType != type))
        toVariants(c);
    switch (c.kind) {
    case Column::Kind::Int:
        // The bits are kept as they are, so 18446744073709551615 is stored as -1 and cell() turns
        // it back.
        c.ints.push_back(type == QMetaType::ULongLong ? std::bit_cast<std::int64_t>(value.toULongLong())
                                                      : value.toLongLong());
        break;
    case Column::Kind::Real: c.reals.push_back(value.toDouble()); break;
    default: c.variants.push_back(value); break;
    }
    markRow(c, false);
}

void Columns::squeeze() {
    for (Column &c : m_columns) {
        c.chars.shrink_to_fit();
        c.narrow.shrink_to_fit();
        release(c.byteOf);
        c.ends.shrink_to_fit();
        if (c.kind == Column::Kind::Dict && !c.small && c.ends.size() <= 256) {
            c.smallCodes.assign(c.codes.begin(), c.codes.end());
            release(c.codes);
            release(c.probe);
            c.small = true;
        }
        c.codes.shrink_to_fit();
        c.nulls.shrink_to_fit();
        c.ints.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.variants.shrink_to_fit();
        release(c.raw);
        release(c.rawEnds);
        release(c.rawCodes);
        release(c.rawProbe);
    }
    release(m_decoded);
}

bool Columns::isNull(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return true;
    return nullAt(m_columns[std::size_t(column)], row);
}

QVariant Columns::cell(const Column &c, int row) const {
    const std::size_t r = std::size_t(row);
    switch (c.kind) {
    case Column::Kind::Nulls: return {};
    case Column::Kind::Dict:
    case Column::Kind::Text: {
        const QStringView v = c.kind == Column::Kind::Dict ? c.entry(c.code(r)) : c.entry(r);
        return v.isEmpty() ? QVariant(emptyText()) : QVariant(v.toString());
    }
    case Column::Kind::Narrow: {
        QString text;
        narrowEntry(c, r, text);
        return text.isEmpty() ? QVariant(emptyText()) : QVariant(text);
    }
    case Column::Kind::Int:
        switch (c.metaType) {
        case QMetaType::Int: return QVariant(int(c.ints[r]));
        case QMetaType::UInt: return QVariant(uint(c.ints[r]));
        case QMetaType::ULongLong: return QVariant(std::bit_cast<qulonglong>(c.ints[r]));
        default: return QVariant(qlonglong(c.ints[r]));
        }
    case Column::Kind::Real: return QVariant(c.reals[r]);
    case Column::Kind::Variant: return c.variants[r];
    }
    return {};
}

// A position outside the result reads like a NULL, as an invalid QVariant.
QVariant Columns::value(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    const Column &c = m_columns[std::size_t(column)];
    if (nullAt(c, row))
        return {};
    return cell(c, row);
}

QStringView Columns::text(int row, int column, QString &scratch) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    const Column &c = m_columns[std::size_t(column)];
    if (nullAt(c, row))
        return {};
    if (c.kind == Column::Kind::Dict)
        return c.entry(c.code(std::size_t(row)));
    if (c.kind == Column::Kind::Text)
        return c.entry(std::size_t(row));
    if (c.kind == Column::Kind::Narrow)
        return narrowEntry(c, std::size_t(row), scratch);
    scratch = cell(c, row).toString();
    return scratch;
}

QStringView Columns::textPrefix(int row, int column, qsizetype n, QString &scratch) const {
    if (row >= 0 && row < m_rows && column >= 0 && column < columnCount()) {
        const Column &c = m_columns[std::size_t(column)];
        if (c.kind == Column::Kind::Narrow && !nullAt(c, row))
            return narrowEntry(c, std::size_t(row), scratch, n);
    }
    return text(row, column, scratch).left(n);
}

std::size_t Columns::bytes() const {
    std::size_t n = 0;
    for (const Column &c : m_columns)
        n += c.nulls.capacity() * 8 + c.chars.capacity() * 2 + c.narrow.capacity() +
             c.page.capacity() * 2 + c.byteOf.capacity() + c.ends.capacity() * 4 +
             c.codes.capacity() * 2 + c.smallCodes.capacity() + c.probe.capacity() * 4 + c.ints.capacity() * 8 +
             c.reals.capacity() * 8 + c.variants.capacity() * sizeof(QVariant);
    return n;
}

} // namespace tovirel::db
