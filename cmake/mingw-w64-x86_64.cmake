# Cross-builds the Windows console program with mingw-w64 (Debian package
# g++-mingw-w64-x86-64).  The tests then run under wine; see CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SUMI_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32
# model's libstdc++ lacks.  sumi itself starts no threads.
set(CMAKE_C_COMPILER ${SUMI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SUMI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SUMI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SUMI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
