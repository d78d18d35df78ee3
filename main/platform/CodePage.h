#pragma once

#include <QByteArray>
#include <QString>

namespace tovirel::codepage {

// The system's own ANSI code page, on Windows (elsewhere the program keeps
// a table of Windows-1251 itself, settings/AnsiCodec.cpp).

// One character (a surrogate pair included) in the code page, or nothing
// when the code page lacks it. Without best fit: "e" for "é", or "/" for
// U+FF0F inside a path, would be as wrong as "?" and worse hidden.
QByteArray encodeCharacter(const QString &character);

// bytes as the code page reads them; where the system cannot convert them,
// every byte is kept as itself.
QString decode(const QByteArray &bytes);

} // namespace tovirel::codepage
