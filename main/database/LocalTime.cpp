#include "database/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tovirel::db {

void readLocalTimeZoneOnce(const char *zoneFile) {
#if defined(__GLIBC__)
    // Through Qt's environment calls, which hold the lock Qt's own readers
    // of the environment take (the test runner's watchdog thread is one).
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", QByteArray(":") + zoneFile);
        ::tzset();
    }
#else
    (void)zoneFile;
#endif
}

} // namespace tovirel::db
