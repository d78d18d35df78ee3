/*
 * Turns rows held in memory into one file image and back. The image is a fixed header and a body:
 * the metadata, the row and column counts, then each column's scalars and buffers as they lie in
 * memory. Saving builds the body first, since the header carries its length and hash; loading
 * checks the header, the metadata and then each column, and hands the result over only at the end.
 * Both sides must name the same fields in the same order, as nothing in the body labels them.
 */
#include "database/ColumnsFile.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <type_traits>

namespace tovirel::db {
namespace {

constexpr char kMark[8] = {'T', 'V', 'R', 'L', 'R', 'O', 'W', 'S'};
// Mark at 0, version at 8, a reserved word at 12, body length at 16 and hash at 24, which makes 32
// bytes; load() reads at these offsets.
constexpr qsizetype kHeader = 8 + 4 + 4 + 8 + 8;

class Writer {
public:
    QByteArray out;
    // Values go out in the machine's own byte order, so a machine of another order would not read
    // them the same.
    template <class T> void put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    template <class T> void put(const std::vector<T> &v) { putArray(v); }
    template <class T> void put(const PodBuffer<T> &v) { putArray(v); }
    template <class C> void putArray(const C &v) {
        put<quint64>(v.size());
        out.append(reinterpret_cast<const char *>(v.data()),
                   qsizetype(v.size() * sizeof(typename C::value_type)));
    }
    void put(const QByteArray &b) {
        put<quint64>(quint64(b.size()));
        out.append(b);
    }
};

// A failed read clears ok for good, and later reads then yield zeros or empty bytes or leave their
// target untouched, so a caller may read a run of fields and test ok once.
class Reader {
public:
    Reader(const char *data, qsizetype size) : m_p(data), m_end(data + size) {}
    bool ok = true;
    template <class T> T get() {
        T v{};
        if (!take(sizeof v))
            return v;
        // take() has already moved past the value, hence the step back; memcpy because a value may
        // lie unaligned, for instance after a single-byte field.
        std::memcpy(&v, m_p - sizeof v, sizeof v);
        return v;
    }
    template <class T> void get(std::vector<T> *v) { getArray(v); }
    template <class T> void get(PodBuffer<T> *v) { getArray(v); }
    template <class C> void getArray(C *v) {
        using T = typename C::value_type;
        const quint64 n = get<quint64>();
        // Dividing what is left avoids the overflow that multiplying a damaged count could cause,
        // and comes before anything is allocated: with 20 bytes left, at most five 32-bit elements
        // pass.
        if (!ok || n > quint64(m_end - m_p) / sizeof(T)) {
            ok = false;
            return;
        }
        v->resize(std::size_t(n));
        if (n) // an empty vector's data() may be null, which memcpy may not take
            std::memcpy(v->data(), m_p, std::size_t(n) * sizeof(T));
        m_p += n * sizeof(T);
    }
    QByteArray bytes() {
        const quint64 n = get<quint64>();
        if (!ok || n > quint64(m_end - m_p)) {
            ok = false;
            return {};
        }
        QByteArray b(m_p, qsizetype(n));
        m_p += n;
        return b;
    }
    bool atEnd() const { return m_p == m_end; }

private:
    bool take(std::size_t n) {
        if (!ok || std::size_t(m_end - m_p) < n) {
            ok = false;
            return false;
        }
        m_p += n;
        return true;
    }
    const char *m_p;
    const char *m_end;
};

QByteArray metaOf(const SavedRows &rows) {
    QByteArray meta;
    QDataStream s(&meta, QIODevice::WriteOnly);
    // A pinned stream version keeps the encoding the same under a later Qt; readMeta() must set
    // the same one.
    s.setVersion(QDataStream::Qt_6_0);
    s << rows.key << rows.fields << rows.loadedAt << rows.stamp.node << rows.stamp.created
      << rows.stamp.updated << rows.stamp.now << rows.stamp.checksum << rows.stamp.valid;
    return meta;
}

bool readMeta(const QByteArray &meta, SavedRows *rows) {
    QDataStream s(meta);
    s.setVersion(QDataStream::Qt_6_0);
    s >> rows->key >> rows->fields >> rows->loadedAt >> rows->stamp.node >> rows->stamp.created >>
        rows->stamp.updated >> rows->stamp.now >> rows->stamp.checksum >> rows->stamp.valid;
    return s.status() == QDataStream::Ok && s.atEnd();
}

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

quint64 ColumnsFile::hash(const char *data, qsizetype size) {
    // Word by word with a 64-bit multiply: a damaged or cut file shows, at
    // a small fraction of the time reading it takes.
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(size);
    qsizetype i = 0;
    // Of 20 bytes, two words are taken here, at 0 and 8, and the loop below takes bytes 16 to 19
    // singly.
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ quint8(data[i])) * 0x100000001B3ull;
    h ^= h >> 32;
    return h * 0xD6E8FEB86659FD93ull;
}

bool ColumnsFile::save(const QString &path, const SavedRows &rows, QString *error) {
    Writer w;
    w.put(metaOf(rows));
    const Columns &c = rows.cells;
    w.put<qint32>(c.m_rows);
    w.put<quint32>(quint32(c.m_columns.size()));
    for (const Columns::Column &col : c.m_columns) {
        w.put<quint8>(quint8(col.kind));
        w.put<qint32>(col.metaType);
        w.put<qint32>(col.rows);
        w.put(col.nulls);
        w.put(col.chars);
        w.put(col.ends);
        w.put(col.codes);
        w.put(col.smallCodes);
        w.put<quint8>(col.small);
        w.put(col.narrow);
        w.put(col.page);
        w.put(col.byteOf);
        w.put(col.probe);
        w.put(col.ints);
        w.put(col.reals);
        w.put(col.raw);
        w.put(col.rawEnds);
        w.put(col.rawCodes);
        w.put(col.rawProbe);
        // QVariants cannot be copied as raw memory, so they are streamed into one block. Their
        // number goes before it, because load() sizes the vector first; a column without any gets
        // a count of 0 and an empty block.
        QByteArray variants;
        if (!col.variants.empty()) {
            QDataStream s(&variants, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_6_0);
            for (const QVariant &v : col.variants)
                s << v;
        }
        w.put<quint64>(col.variants.size());
        w.put(variants);
    }
    QByteArray header;
    header.append(kMark, 8);
    const quint32 version = kVersion, reserved = 0;
    const quint64 size = quint64(w.out.size()), h = hash(w.out.constData(), w.out.size());
    header.append(reinterpret_cast<const char *>(&version), 4);
    header.append(reinterpret_cast<const char *>(&reserved), 4);
    header.append(reinterpret_cast<const char *>(&size), 8);
    header.append(reinterpret_cast<const char *>(&h), 8);

    QSaveFile file(path);
    // The chain stops at the first failure, so commit() is reached only after both writes were
    // complete.
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() ||
        file.write(w.out) != w.out.size() || !file.commit())
        return fail(error, file.errorString());
    return true;
}

bool ColumnsFile::load(const QString &path, const QString &key, SavedRows *rows, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    const QByteArray all = file.readAll();
    // The length is tested first, so that the fixed offsets read below lie within the data.
    if (all.size() < kHeader || std::memcmp(all.constData(), kMark, 8) != 0)
        return fail(error, QStringLiteral("not a rows file"));
    quint32 version;
    quint64 size, h;
    std::memcpy(&version, all.constData() + 8, 4);
    std::memcpy(&size, all.constData() + 16, 8);
    std::memcpy(&h, all.constData() + 24, 8);
    // Tested before length and hash, so that a file of another format is reported as such and not
    // as damaged.
    if (version != kVersion)
        return fail(error, QStringLiteral("format version %1").arg(version));
    const char *body = all.constData() + kHeader;
    if (size != quint64(all.size() - kHeader) || hash(body, qsizetype(size)) != h)
        return fail(error, QStringLiteral("damaged"));

    Reader r(body, qsizetype(size));
    // Filled apart from the caller's rows, which stay as they were on every failure below.
    SavedRows out;
    if (!readMeta(r.bytes(), &out) || !r.ok)
        return fail(error, QStringLiteral("damaged"));
    if (out.key != key)
        return fail(error, QStringLiteral("rows of another statement or server"));
    Columns &c = out.cells;
    c.m_rows = r.get<qint32>();
    const quint32 columns = r.get<quint32>();
    // Checked before the resize, so that a damaged count does not turn into a huge allocation.
    if (!r.ok || c.m_rows < 0 || columns > 4096 || int(columns) != out.fields.size())
        return fail(error, QStringLiteral("damaged"));
    c.m_columns.resize(columns);
    const std::size_t n = std::size_t(c.m_rows);
    for (Columns::Column &col : c.m_columns) {
        const quint8 kind = r.get<quint8>();
        col.metaType = r.get<qint32>();
        col.rows = r.get<qint32>();
        r.get(&col.nulls);
        r.get(&col.chars);
        r.get(&col.ends);
        r.get(&col.codes);
        r.get(&col.smallCodes);
        col.small = r.get<quint8>() != 0;
        r.get(&col.narrow);
        r.get(&col.page);
        r.get(&col.byteOf);
        r.get(&col.probe);
        r.get(&col.ints);
        r.get(&col.reals);
        r.get(&col.raw);
        r.get(&col.rawEnds);
        r.get(&col.rawCodes);
        r.get(&col.rawProbe);
        const quint64 variants = r.get<quint64>();
        const QByteArray v = r.bytes();
        // The kind stays a plain number until it is known to be an enumerator, which relies on
        // Variant being the last one. The variant count is held to the row count before it sizes a
        // vector.
        if (!r.ok || kind > quint8(Columns::Column::Kind::Variant) || variants > n)
            return fail(error, QStringLiteral("damaged"));
        col.kind = Columns::Column::Kind(kind);
        if (variants) {
            QDataStream s(v);
            s.setVersion(QDataStream::Qt_6_0);
            col.variants.resize(std::size_t(variants));
            for (QVariant &x : col.variants)
                s >> x;
            if (s.status() != QDataStream::Ok)
                return fail(error, QStringLiteral("damaged"));
        }
        // The buffers must fit the rows, or reading a cell would leave them.
        bool fits = col.rows == c.m_rows && col.nulls.size() >= (n + 63) / 64;
        // Entry i runs from ends[i - 1] to ends[i], so ends may repeat but not fall, and the last
        // may not pass the buffer. With 7 units, 3, 3, 7 passes and its second entry is empty; 5,
        // 3 fails, as its second length would be negative.
        const auto endsFit = [&](std::size_t count, std::size_t units) {
            if (col.ends.size() != count)
                return false;
            std::uint32_t previous = 0;
            for (std::uint32_t e : col.ends) {
                if (e < previous)
                    return false;
                previous = e;
            }
            return previous <= units;
        };
        switch (col.kind) {
        case Columns::Column::Kind::Nulls: break;
        case Columns::Column::Kind::Text: fits = fits && endsFit(n, col.chars.size()); break;
        case Columns::Column::Kind::Narrow:
            fits = fits && endsFit(n, col.narrow.size());
            // A byte of 0x83 stands for page[3], so the page must then hold at least four units.
            for (std::size_t i = 0; fits && i < col.narrow.size(); ++i)
                fits = col.narrow[i] < 0x80 || std::size_t(col.narrow[i] - 0x80) < col.page.size();
            break;
        case Columns::Column::Kind::Dict: {
            // Ends here belong to distinct values, not rows, so their number is compared with
            // itself and only their order and limit are tested; the row count is held against the
            // codes.
            fits = fits && endsFit(col.ends.size(), col.chars.size()) &&
                   (col.small ? col.smallCodes.size() : col.codes.size()) == n;
            for (std::size_t i = 0; fits && i < n; ++i)
                fits = col.code(i) < col.ends.size();
            const std::int32_t distinct = std::int32_t(col.ends.size());
            for (std::size_t i = 0; fits && i < col.probe.size(); ++i)
                fits = col.probe[i] >= -1 && col.probe[i] < distinct;
            break;
        }
        // Each row has its place here, NULL rows included, so the size must equal the row count.
        case Columns::Column::Kind::Int: fits = fits && col.ints.size() == n; break;
        case Columns::Column::Kind::Real: fits = fits && col.reals.size() == n; break;
        case Columns::Column::Kind::Variant: fits = fits && col.variants.size() == n; break;
        }
        if (!fits)
            return fail(error, QStringLiteral("damaged"));
    }
    if (!r.atEnd())
        return fail(error, QStringLiteral("damaged"));
    *rows = std::move(out);
    return true;
}

} // namespace tovirel::db
