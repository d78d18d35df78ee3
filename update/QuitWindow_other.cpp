#include "QuitWindow.h"

namespace tovirel {

// No window system we know how to address.
bool QuitWindowByTitle(const QString &) {
    return false;
}

} // namespace tovirel
