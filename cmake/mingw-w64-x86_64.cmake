# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the POSIX-threads flavour, so
# std::thread and std::mutex work). The libraries built for Windows live under
# KVREND_WINDOWS_DEPS (scripts/build-windows-deps.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVREND_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVREND_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVREND_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVREND_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVREND_MINGW_TRIPLE})
if(KVREND_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KVREND_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
