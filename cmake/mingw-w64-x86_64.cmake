# Cross-compiles the Windows x86-64 library with Debian's MinGW-w64 (the POSIX thread model), with
# the runtime linked statically so that the library needs only the system's own DLLs. Tests run
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZYRA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZYRA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZYRA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZYRA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZYRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Each test process starts in the same wine prefix; the runner keeps one wineserver alive. A test
# program that fails says its exit code.
find_program(ZYRA_WINE NAMES wine64 wine HINTS /usr/lib/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/under-wine.sh ${ZYRA_WINE})
