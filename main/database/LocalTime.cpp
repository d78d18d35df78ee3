/*
 * Points TZ at the given zone file under glibc; a TZ set to empty text counts as set.
 */
#include "database/LocalTime.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace tovirel::db {

void readLocalTimeZoneOnce(const char *zoneFile) {
#if defined(__GLIBC__)
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", (std::string(":") + zoneFile).c_str(), 0);
        ::tzset();
    }
#else
    (void)zoneFile;
#endif
}

} // namespace tovirel::db
