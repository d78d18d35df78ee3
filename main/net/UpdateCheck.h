#pragma once

#include <QString>

namespace tovirel {

// Compares two version texts part by part ("1.50" against "1.51"): 1 when
// s1 is the greater, -1 when it is the smaller, 0 when equal, -2 when the
// two have a different number of parts. A part that is not a decimal
// integer counts as 0.
int CompareVersion(const QString &s1, const QString &s2);

// The version this program is.
QString programVersion();

// The version text published on the update server named by the [Update]
// section of iniFileName, or an empty text when no server is configured or
// the request fails in any way (unreachable, TLS or certificate failure, an
// HTTP error, no answer within timeoutMs).
QString fetchPublishedVersion(const QString &iniFileName, int timeoutMs);

// True when the published text names a newer version than this program.
bool isNewerVersion(const QString &published);

} // namespace tovirel
