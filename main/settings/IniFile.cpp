#include "settings/IniFile.h"

#include "settings/AnsiCodec.h"
#include "platform/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// The lines of the file and how their text is encoded. The file is
// Windows-1251 (the ANSI code page); an editor that saved it as UTF-8 put
// the byte-order mark first, and then the whole file is UTF-8: read as
// 1251, the mark would glue three letters onto the first section's name.
struct Content {
    bool utf8 = false;
    std::vector<Line> lines;

    QString decode(const QByteArray &bytes) const {
        return utf8 ? QString::fromUtf8(bytes) : fromAnsi(bytes);
    }
    QByteArray encode(const QString &text) const { return utf8 ? text.toUtf8() : toAnsi(text); }
};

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

Content splitContent(const QByteArray &data) {
    Content c;
    c.utf8 = data.startsWith(kUtf8Mark);
    c.lines = splitLines(c.utf8 ? data.mid(kUtf8Mark.size()) : data);
    return c;
}

Parsed parseLine(const Content &content, const QByteArray &bytes) {
    const QString text = content.decode(bytes).trimmed();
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

Location locate(const Content &content, const QString &section, const QString &key) {
    const std::vector<Line> &lines = content.lines;
    Location loc;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(content, lines[i].bytes);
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
    const Content content = splitContent(f.readAll());
    const Location loc = locate(content, section, key);
    if (!loc.key)
        return std::nullopt;
    QString v = parseLine(content, content.lines[*loc.key].bytes).value;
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

IniEncodingError::IniEncodingError(const QString &characters)
    : std::runtime_error((unstorableText(characters) + QLatin1Char('.')).toStdString()) {}

QString unstorableText(const QString &characters, bool capital) {
    return QStringLiteral("%1наки «%2» нельзя сохранить в файле настроек (кодировка Windows-1251)")
        .arg(capital ? QStringLiteral("З") : QStringLiteral("з"), characters);
}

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

QString IniFile::unstorable(const QString &text) const {
    QFile f(m_fileName);
    if (f.open(QIODevice::ReadOnly) && f.read(kUtf8Mark.size()) == kUtf8Mark)
        return QString();
    return ansiMissing(text);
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
    Content content = splitContent(data);
    if (!content.utf8) {
        const QString missing = ansiMissing(section + key + value);
        if (!missing.isEmpty())
            throw IniEncodingError(missing);
    }
    std::vector<Line> &lines = content.lines;
    // A line break inside a value would turn the rest of it into lines of
    // its own; such a value could never be read back anyway.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    const Location loc = locate(content, section, key);
    if (loc.key) {
        // Keep the key's own spelling, replace its value.
        const QString name = parseLine(content, lines[*loc.key].bytes).name;
        lines[*loc.key].bytes = content.encode(name + QLatin1Char('=') + flat);
    } else {
        const Line entry{content.encode(key + QLatin1Char('=') + flat), kCrLf};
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
            lines.push_back({content.encode(QLatin1Char('[') + section + QLatin1Char(']')), kCrLf});
            lines.push_back(entry);
        }
    }

    // The file stays in the encoding it has: a 1251 line in a UTF-8 file
    // (or the other way round) would read back as other letters.
    QByteArray out;
    out.reserve(data.size() + 64);
    if (content.utf8)
        out += kUtf8Mark;
    for (const Line &l : lines) {
        out += l.bytes;
        out += l.end;
    }

    if (!storeFile(m_fileName, out))
        throw IniWriteError(nativeName(m_fileName));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

} // namespace tovirel
