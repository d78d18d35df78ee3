/*
 * Flushes the C streams first, because TerminateProcess would discard whatever they still buffer,
 * then hands code on.
 */
#include "platform/ProcessEnd.h"

#include <cstdio>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tovirel {

int endProcess(int code) {
    std::fflush(nullptr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    return code;
}

} // namespace tovirel
