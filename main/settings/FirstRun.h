#pragma once

#include "settings/IniFile.h"

namespace tovirel {

// Writes the keys a missing Config.ini starts with, in their order.
// Throws IniWriteError; the keys written before a failure stay written.
void writeFirstRunKeys(IniFile &ini);

// DataBase/dbpass unscrambled; the default password as it is when the key
// is missing.
QString readDbPassword(const IniFile &ini);

} // namespace tovirel
