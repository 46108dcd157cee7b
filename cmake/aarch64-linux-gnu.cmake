# Cross-builds sumi for ARM64 (aarch64) Linux with Debian's cross compiler
# (package g++-aarch64-linux-gnu).  The tests then run under qemu-user; see
# cmake/cross-tests.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SUMI_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${SUMI_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SUMI_CROSS_PREFIX}-g++)

# Debian's cross packages install the target's C library and headers here;
# the emulator takes its dynamic loader and libraries from the same place.
set(SUMI_TARGET_ROOT /usr/${SUMI_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${SUMI_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
