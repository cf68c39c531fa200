# Helpers shared by every folder: one library a folder, one test program a test folder.

add_library(zyra_options INTERFACE)
target_include_directories(zyra_options INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/include)
target_compile_options(zyra_options INTERFACE
  -Wall -Wextra -Werror -Wno-missing-field-initializers
  # Timing formulas end in floor and ceil on exact boundaries: keep the order of the operations.
  -ffp-contract=off -fno-fast-math)
if(WIN32)
  target_compile_definitions(zyra_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# Precompiled headers: one short list of standard headers for the libraries, one with the test
# framework for the test programs. ZYRA_PCH=OFF builds every file from its own includes alone.
option(ZYRA_PCH "Precompile the common standard headers" ON)
set(ZYRA_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# ccache caches precompiled headers and the files that use them only when it is told that their
# macros and time stamps need no check; the build says so itself, whatever the machine's settings.
if(ZYRA_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(zyra_ccache_pch env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${zyra_ccache_pch})
endif()

# zyra_precompile(TARGET HEADER): the C++ files of TARGET start from the precompiled HEADER.
function(zyra_precompile target header)
  if(ZYRA_PCH)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${ZYRA_PCH_DIR}/${header}>")
  endif()
endfunction()

# zyra_library(NAME SOURCES a.cpp b.cpp DEPS zyra_base ...): the static library zyra_NAME.
function(zyra_library name)
  cmake_parse_arguments(ZL "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zyra_${name} STATIC ${ZL_SOURCES})
  target_link_libraries(zyra_${name} PUBLIC zyra_options ${ZL_DEPS})
  zyra_precompile(zyra_${name} library_pch.h)
endfunction()

# zyra_folder_library(NAME DEPS ...): the library of a whole folder, every .cpp below it, so that
# adding a file needs no edit here.
function(zyra_folder_library name)
  cmake_parse_arguments(ZF "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zyra_library(${name} SOURCES ${sources} DEPS ${ZF_DEPS})
endfunction()

# zyra_folder_test(NAME DEPS ...): one test program of every *_test.cpp below the folder.
function(zyra_folder_test name)
  cmake_parse_arguments(ZF "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zyra_test(${name} SOURCES ${sources} DEPS ${ZF_DEPS})
endfunction()

# zyra_test(NAME SOURCES a_test.cpp DEPS zyra_base ...): one test program, run by ctest as one test.
function(zyra_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(test_${name} ${ZT_SOURCES})
  target_link_libraries(test_${name} PRIVATE zyra_options ${ZT_DEPS} zyra_gtest_main)
  zyra_precompile(test_${name} test_pch.h)
  if(ZYRA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC forgets in a precompiled header that the standard headers are system headers, and then
    # reports its false bounds and overflow warnings on inlined string copies in the test files.
    target_compile_options(test_${name} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict>)
  endif()
  add_test(NAME ${name} COMMAND test_${name})
  if(NOT WIN32)
    # Pipes and named mutexes are machine-wide: each test program of each build gets a folder of
    # its own for them, short enough for socket names, so that runs side by side never meet.
    string(MD5 build_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${build_hash}" 0 8 build_hash)
    set(runtime_folder "/tmp/zyra-tests-${build_hash}/${name}")
    file(MAKE_DIRECTORY "${runtime_folder}")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "XDG_RUNTIME_DIR=${runtime_folder}")
  endif()
endfunction()

# GoogleTest: the installed package on Linux, else built from the sources Debian ships.
macro(zyra_find_gtest)
  find_package(GTest QUIET)
  if(GTest_FOUND AND NOT CMAKE_CROSSCOMPILING)
    add_library(zyra_gtest_main INTERFACE)
    target_link_libraries(zyra_gtest_main INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)
  else()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(zyra_gtest_main INTERFACE)
    target_link_libraries(zyra_gtest_main INTERFACE gtest gmock gtest_main)
  endif()
endmacro()
