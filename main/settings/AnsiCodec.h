#pragma once

#include <QByteArray>
#include <QString>

namespace tovirel {

// The system's 8-bit ("ANSI") code page: the one Windows uses for the
// process, and Windows-1251 everywhere else, so that files and stored
// passwords move between the two unchanged. Characters the code page lacks
// become one '?' each (a surrogate pair too) on both systems, never a
// best-fit look-alike. With the UTF-8 system code page (65001) Windows
// writes UTF-8, which holds everything.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// The characters of text that the code page cannot hold, each once, in the
// order they first occur; empty when toAnsi keeps all of text.
QString ansiMissing(const QString &text);

} // namespace tovirel
