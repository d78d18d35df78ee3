#pragma once

#include <QString>
#include <stdexcept>

namespace tovirel {

// Raised when a write to the configuration file fails; its text is what the
// user sees: "Unable to write to <full file name>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString &fileName);
    QString text() const { return QString::fromUtf8(what()); }
};

// Raised by a write whose text holds characters the file's encoding lacks,
// instead of storing them as "?" (a password so stored no longer logs in).
// Its text is for the user.
class IniEncodingError : public std::runtime_error {
public:
    explicit IniEncodingError(const QString &characters);
    QString text() const { return QString::fromUtf8(what()); }
};

// What the user is told about characters that cannot be stored; "Знаки «…»
// нельзя сохранить в файле настроек (кодировка Windows-1251)", lower case
// first when it follows other words.
QString unstorableText(const QString &characters, bool capital = true);

// The classic INI file as the program keeps "Config.ini":
// - section and key names match without regard to letter case;
// - a read trims blanks around the value and drops one pair of matching
//   quotes; values are cut to 2047 characters;
// - the file is 8-bit text in the ANSI code page (Windows-1251 off Windows);
//   a file that starts with the UTF-8 byte-order mark is UTF-8 throughout,
//   and writes keep it so;
// - every read goes to the file, nothing is cached;
// - a write replaces an existing key in place or appends a missing one to the
//   end of its section (a missing section to the end of the file), with CR LF;
//   every other byte of the file stays as it was; the file is stored as
//   storeFile does (platform/FileStore.h): crash-safe where its folder allows, its
//   owner and mode kept.
class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "0x" (more than two characters) or "$";
    // anything else gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    // An integer: 0 is false, any other number true; no number gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;
    bool valueExists(const QString &section, const QString &key) const;

    // The characters of text that the file cannot hold, each once; empty
    // when it can hold all of it.
    QString unstorable(const QString &text) const;

    // Throws IniWriteError when the file cannot be written and
    // IniEncodingError when it cannot hold the text (nothing is written).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    static constexpr int kMaxValueLength = 2047;

private:
    QString m_fileName;
};

// Integer conversion used by readInteger, exposed for its own tests.
bool parseIniInteger(const QString &text, int *value);

} // namespace tovirel
