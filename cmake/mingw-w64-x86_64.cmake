# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix-thread flavour,
# which gives std::thread). Used by scripts/build-windows for the libraries and the game.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DARKWELL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DARKWELL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DARKWELL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DARKWELL_MINGW}-windres)

# Look for libraries and headers only in the mingw root and in the prefixes given on
# the command line (CMAKE_PREFIX_PATH: the built libraries' cache), never in /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${DARKWELL_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
