#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace tovirel {

// Reversible scrambling of the stored database password: a key-driven byte
// cipher followed by a six-bit text encoding. Pure functions, no state.
// This is obfuscation against casual reading of Config.ini, not encryption.

QByteArray EncryptBytes(const QByteArray &bytes, std::uint16_t key);
QByteArray DecryptBytes(const QByteArray &bytes, std::uint16_t key);
QString EncodeSixBit(const QByteArray &bytes);
QByteArray DecodeSixBit(const QString &text);

// The text goes through the ANSI code page (see AnsiCodec.h) on its way.
QString ScramblePassword(const QString &text, std::uint16_t key);
QString UnscramblePassword(const QString &text, std::uint16_t key);

// The program's one scrambler key (a build setting).
std::uint16_t scramblerKey();

} // namespace tovirel
