#pragma once

namespace tovirel::db {

// With TZ unset, the C library looks at /etc/localtime again at every
// local-time conversion: a file-system call for each date-time the program
// binds or reads (several per uploaded position, some 15 % of a busy till
// day's upload). Naming that same file in TZ has it read once; a change of
// the system's time zone is then seen at the next start.
//
// Call at the start of main, before any thread runs. Leaves a TZ that is
// set alone; does nothing off the GNU C library. Tests name another file.
void readLocalTimeZoneOnce(const char *zoneFile = "/etc/localtime");

} // namespace tovirel::db
