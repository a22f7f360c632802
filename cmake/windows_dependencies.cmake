# The cross-build's libraries, from Debian's packages: the header-only ones (CLI11, nlohmann-json, Eigen,
# Boost.Math) as installed for the build machine, GoogleTest and libcsv compiled from their sources with
# the cross compiler. Read by the first project() through the toolchain file; answers find_package for
# these so that the project's CMakeLists stay as they are for Linux.
if(CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
  # The compiler checks' own small projects need none of it.
  return()
endif()

# Each library's headers in a folder of their own: /usr/include as a whole would put glibc's headers in
# front of mingw's.
set(_markov_headers ${CMAKE_BINARY_DIR}/windows-headers)
file(MAKE_DIRECTORY ${_markov_headers})
foreach(_entry CLI nlohmann boost)
  if(NOT EXISTS ${_markov_headers}/${_entry})
    file(CREATE_LINK /usr/include/${_entry} ${_markov_headers}/${_entry} SYMBOLIC)
  endif()
endforeach()

function(_markov_header_target target)
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
  endif()
endfunction()

# GoogleTest from Debian's googletest source package, built once, in the folder that first asks for it;
# its own CMakeLists name the targets GTest::gtest and GTest::gtest_main.
function(_markov_googletest)
  if(TARGET gtest_main)
    return()
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # gtest's listing and reports go to a pipe; in text mode every line would end in CR LF, and ctest
  # would take the CR for part of each test's name.
  add_library(markov_gtest_binary_stdout OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_binary_stdout.cpp)
  set_property(TARGET gtest_main APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                                                 "markov_gtest_binary_stdout;$<TARGET_OBJECTS:markov_gtest_binary_stdout>")
endfunction()

macro(_markov_provide_package method package)
  if("${package}" STREQUAL "CLI11")
    _markov_header_target(CLI11::CLI11 ${_markov_headers})
    set(CLI11_FOUND TRUE)
  elseif("${package}" STREQUAL "nlohmann_json")
    _markov_header_target(nlohmann_json::nlohmann_json ${_markov_headers})
    set(nlohmann_json_FOUND TRUE)
  elseif("${package}" STREQUAL "Eigen3")
    _markov_header_target(Eigen3::Eigen /usr/include/eigen3)
    set(Eigen3_FOUND TRUE)
  elseif("${package}" STREQUAL "Boost")
    _markov_header_target(Boost::headers ${_markov_headers})
    set(Boost_FOUND TRUE)
  elseif("${package}" STREQUAL "GTest")
    _markov_googletest()
    set(GTest_FOUND TRUE)
    set(GTEST_FOUND TRUE)
  endif()
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER _markov_provide_package SUPPORTED_METHODS FIND_PACKAGE)

# libcsv (Debian's source package libcsv, fetched by scripts/test_windows.sh): batch/ links
# ${CSV_LIBRARY}, here a library built from its one source file.
set(MARKOV_LIBCSV_SOURCE "" CACHE PATH "libcsv's source folder (libcsv.c, csv.h) for the Windows build")
if(NOT EXISTS "${MARKOV_LIBCSV_SOURCE}/libcsv.c")
  message(FATAL_ERROR "The Windows build needs libcsv's sources: -DMARKOV_LIBCSV_SOURCE=FOLDER "
                      "(scripts/test_windows.sh fetches them with apt-get source libcsv)")
endif()
enable_language(C)
add_library(markov_libcsv STATIC ${MARKOV_LIBCSV_SOURCE}/libcsv.c)
target_include_directories(markov_libcsv SYSTEM PUBLIC ${MARKOV_LIBCSV_SOURCE})
set(CSV_LIBRARY markov_libcsv CACHE STRING "libcsv, built from its sources" FORCE)
set(CSV_INCLUDE_DIR ${MARKOV_LIBCSV_SOURCE} CACHE PATH "libcsv's header" FORCE)
