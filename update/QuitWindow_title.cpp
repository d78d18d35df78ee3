#include "QuitWindow.h"

namespace tovirel {

// Where a window cannot be traced to its executable, the title alone picks
// it, and the executable can be replaced while it still runs.
MainProgramQuit::~MainProgramQuit() = default;

bool MainProgramQuit::request(const QString &, const QString &title) {
    return QuitWindowByTitle(title);
}

bool MainProgramQuit::ended() {
    return true;
}

} // namespace tovirel
