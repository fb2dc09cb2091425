# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread flavour, which std::thread and
# std::mutex need); the programs it makes run here under wine64, which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TQ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TQ_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross tree only; programs (the host's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libstdc++, libgcc, winpthread) is linked into each program, so a program
# runs on its own, with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine64 in a prefix of the build tree's own, headless, without its debug chatter and
# without the optional .NET and HTML engines (their installers would ask for a download).
find_program(TQ_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(TQ_WINE64 NAMES wine64 wine)
find_program(TQ_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
set(TQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(TQ_WINE64)
    set(TQ_WINE_ENVIRONMENT --unset=DISPLAY --unset=WAYLAND_DISPLAY WINEPREFIX=${TQ_WINEPREFIX} WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=d WINELOADER=${TQ_WINE64})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TQ_WINE_ENVIRONMENT} ${TQ_WINE64})
endif()

# The header-only libraries are taken from the build machine (cmake/cross-packages).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-packages/nlohmann_json)
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-packages/fmt)
