#include "QuitWindow.h"

#include <windows.h>

#include <string>

namespace tovirel {

bool QuitWindowByTitle(const QString &title) {
    const std::wstring name = title.toStdWString();
    HWND window = FindWindowW(nullptr, name.c_str());
    return window != nullptr && PostMessageW(window, WM_QUIT, 0, 0) != 0;
}

} // namespace tovirel
