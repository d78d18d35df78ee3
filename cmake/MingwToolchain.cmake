# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the posix
# threads variant (the win32 variant has no std::thread or std::mutex).
# Used for Qt itself and for the program (scripts/windows); TOVIREL_WINDOWS_PREFIX
# names the folders holding the cross-built Qt and OpenSSL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TOVIREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVIREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVIREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVIREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOVIREL_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOVIREL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which run without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVIREL_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TOVIREL_MINGW_TRIPLE} ${TOVIREL_WINDOWS_PREFIX})
# Programs run on the build machine; libraries and headers only from the
# Windows side, never the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libstdc++, libgcc, winpthread) stays in its DLLs,
# shared by Qt's libraries and the program: one copy of the C++ runtime, so
# that nothing allocated in one module is freed by another. Under Wine
# scripts/windows finds them through WINEPATH; a folder for the workstations
# needs them beside the executables.
