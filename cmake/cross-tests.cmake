# Tests of a cross build: GoogleTest compiled from its sources for the
# target, and the test binary run under wine for Windows, under qemu-user
# for another Linux processor.

set(SUMI_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources, compiled for the target")
if(NOT EXISTS ${SUMI_GTEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${SUMI_GTEST_SOURCE} "
                      "(Debian package googletest); set SUMI_GTEST_SOURCE")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${SUMI_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
# Its warnings are not ours to fix.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)

if(WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(SUMI_WINE wine)
  if(NOT SUMI_WINE)
    message(FATAL_ERROR "wine is needed to run the Windows tests (Debian package wine64)")
  endif()
  # A quiet wine with a prefix of its own inside the build tree, and the
  # ANSI code page 932 of a Japanese Windows, so that names are Shift-JIS.
  # Mono and Gecko are never wanted and only slow the prefix down.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine
          WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=ja_JP.UTF-8 ${SUMI_WINE})
endif()
if(WIN32)
  execute_process(COMMAND locale -a OUTPUT_VARIABLE SUMI_LOCALES ERROR_QUIET)
  if(NOT SUMI_LOCALES MATCHES "ja_JP\\.(utf8|UTF-8)")
    message(WARNING "No ja_JP.UTF-8 locale: wine will not use code page 932 "
                    "and the tests of Shift-JIS names fail "
                    "(localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)")
  endif()
  # Creating the prefix takes a while and must not happen in several tests
  # at once.
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
endif()

if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(SUMI_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}
                               qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
  if(NOT SUMI_QEMU)
    message(FATAL_ERROR "qemu-${CMAKE_SYSTEM_PROCESSOR} is needed to run the "
                        "tests (Debian package qemu-user)")
  endif()
  # The loader and libraries of the target come from the cross packages'
  # root.  Set in the environment rather than with -L, so that the copies
  # of sumi the tests start inherit it.
  if(NOT SUMI_TARGET_ROOT)
    set(SUMI_TARGET_ROOT /usr/${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env QEMU_LD_PREFIX=${SUMI_TARGET_ROOT} ${SUMI_QEMU})
  # The test binary starts sumi itself with execv, which qemu hands to the
  # host kernel: it runs a foreign program only through binfmt_misc.
  if(NOT EXISTS /proc/sys/fs/binfmt_misc/qemu-${CMAKE_SYSTEM_PROCESSOR})
    message(WARNING "No binfmt_misc entry qemu-${CMAKE_SYSTEM_PROCESSOR}: "
                    "the tests that run sumi fail with status 127 "
                    "(Debian package qemu-user-binfmt; see .ci/run)")
  endif()
endif()
