#pragma once

#include "logic/Version.h"

#include <QString>

namespace tovirel {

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
