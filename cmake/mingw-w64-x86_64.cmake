# Cross-build for 64-bit Windows with Debian's mingw-w64 compilers (posix threads, for std::thread), e.g.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DMARKOV_LIBCSV_SOURCE=<libcsv's source folder>
# Builds the model, markov-batch and their tests; the tests run under wine (ctest starts them through it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARKOV_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MARKOV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARKOV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MARKOV_MINGW_TRIPLE}-windres)

# Only the cross compiler's own headers and libraries: the build machine's would mix glibc into it. The
# header-only libraries come from Debian's packages through cmake/windows_dependencies.cmake instead.
set(CMAKE_FIND_ROOT_PATH /usr/${MARKOV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PROJECT_TOP_LEVEL_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/windows_dependencies.cmake)

# Static: the C++ runtime and winpthreads inside each .exe, so it runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(MARKOV_WINE wine)
if(MARKOV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARKOV_WINE})
endif()
# The tests are listed when ctest runs, under wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
