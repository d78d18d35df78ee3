#include "settings/IniFile.h"

#include "settings/AnsiCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <utility>
#include <vector>

namespace tovirel {

namespace {

// One physical line of the file: its bytes and its own line end (CR LF,
// LF, or none for a last line without one), kept as found.
struct Line {
    QByteArray bytes;
    QByteArray end;
};
const QByteArray kCrLf("\r\n");

// What a line means; offsets refer to the decoded text of the line.
struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // key value as stored, trimmed, not yet unquoted
};

std::vector<Line> splitLines(const QByteArray &data) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({data.mid(start), {}});
            break;
        }
        qsizetype end = nl;
        if (end > start && data[end - 1] == '\r')
            --end;
        lines.push_back({data.mid(start, end - start), data.mid(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

Parsed parseLine(const QByteArray &bytes) {
    const QString text = fromAnsi(bytes).trimmed();
    Parsed p;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        p.kind = Parsed::Section;
        p.name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
        return p;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq > 0) {
        p.kind = Parsed::Key;
        p.name = text.left(eq).trimmed();
        p.value = text.mid(eq + 1).trimmed();
    }
    return p;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Location {
    std::optional<std::size_t> section;  // index of the section's header line
    std::optional<std::size_t> key;      // index of the key's line
    std::optional<std::size_t> lastItem; // last non-blank line of the section
};

Location locate(const std::vector<Line> &lines, const QString &section, const QString &key) {
    Location loc;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i].bytes);
        if (p.kind == Parsed::Section) {
            if (inside)
                break; // only the first section of that name counts
            inside = sameName(p.name, section);
            if (inside) {
                loc.section = i;
                loc.lastItem = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!lines[i].bytes.trimmed().isEmpty())
            loc.lastItem = i;
        if (p.kind == Parsed::Key && !loc.key && sameName(p.name, key))
            loc.key = i;
    }
    return loc;
}

std::optional<QString> readRaw(const QString &fileName, const QString &section,
                               const QString &key) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto lines = splitLines(f.readAll());
    const Location loc = locate(lines, section, key);
    if (!loc.key)
        return std::nullopt;
    QString v = parseLine(lines[*loc.key].bytes).value;
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
            v = v.mid(1, v.size() - 2);
    }
    if (v.size() > IniFile::kMaxValueLength)
        v.truncate(IniFile::kMaxValueLength);
    return v;
}

QString nativeName(const QString &fileName) {
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

IniWriteError::IniWriteError(const QString &fileName)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString()) {}

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

bool IniFile::exists() const {
    return QFileInfo(m_fileName).isFile();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const {
    return readRaw(m_fileName, section, key).value_or(def);
}

bool parseIniInteger(const QString &text, int *value) {
    QString t = text;
    int base = 10;
    if (t.size() > 2 && t[0] == QLatin1Char('0') &&
        (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'))) {
        t = t.mid(2);
        base = 16;
    } else if (t.startsWith(QLatin1Char('$'))) {
        t = t.mid(1);
        base = 16;
    }
    if (t.isEmpty())
        return false;
    bool ok = false;
    if (base == 16) {
        // Up to 32 bits; the top bit makes it negative, as a 32-bit integer.
        if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
            return false;
        const qulonglong u = t.toULongLong(&ok, 16);
        if (!ok || u > 0xFFFFFFFFull)
            return false;
        *value = int(std::uint32_t(u));
        return true;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const {
    const auto raw = readRaw(m_fileName, section, key);
    int v = 0;
    return raw && parseIniInteger(*raw, &v) ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const {
    return readRaw(m_fileName, section, key).has_value();
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    QByteArray data;
    {
        QFile f(m_fileName);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                throw IniWriteError(nativeName(m_fileName));
            data = f.readAll();
        }
    }
    auto lines = splitLines(data);
    // A line break inside a value would turn the rest of it into lines of
    // its own; such a value could never be read back anyway.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    const Location loc = locate(lines, section, key);
    if (loc.key) {
        // Keep the key's own spelling, replace its value.
        const QString name = parseLine(lines[*loc.key].bytes).name;
        lines[*loc.key].bytes = toAnsi(name + QLatin1Char('=') + flat);
    } else {
        const Line entry{toAnsi(key + QLatin1Char('=') + flat), kCrLf};
        if (loc.section) {
            if (lines[*loc.lastItem].end.isEmpty())
                lines[*loc.lastItem].end = kCrLf;
            lines.insert(lines.begin() + std::ptrdiff_t(*loc.lastItem + 1), entry);
        } else {
            if (!lines.empty()) {
                if (lines.back().end.isEmpty())
                    lines.back().end = kCrLf;
                if (!lines.back().bytes.trimmed().isEmpty())
                    lines.push_back({{}, kCrLf});
            }
            lines.push_back({toAnsi(QLatin1Char('[') + section + QLatin1Char(']')), kCrLf});
            lines.push_back(entry);
        }
    }

    QByteArray out;
    out.reserve(data.size() + 64);
    for (const Line &l : lines) {
        out += l.bytes;
        out += l.end;
    }

    // Written beside the file and renamed over it: a crash leaves either the
    // old file or the new one, never half of one. Unbuffered, because a
    // buffered QSaveFile can lose a short write at flush time and still
    // commit the torn file.
    QSaveFile save(m_fileName);
    save.setDirectWriteFallback(false);
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || save.write(out) != out.size() ||
        !save.commit())
        throw IniWriteError(nativeName(m_fileName));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

} // namespace tovirel
