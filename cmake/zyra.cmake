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

# Fuzzing harnesses of the parsers and the host entry, in tests/fuzz: the fuzz preset builds them
# with clang's fuzzer and sanitizers, and scripts/fuzz.sh runs them.
option(ZYRA_FUZZ "Build the fuzzing harnesses (clang only)" OFF)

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

# Unity builds: the C++ files of a test program compile in batches, each batch one unit, so that the
# fixtures and module headers that they share are parsed and their inline code generated once a
# batch rather than once a file. A name in an anonymous namespace is then seen by every file of its
# batch: a file whose names clash with another's is left out with zyra_unity_skip. The module's own
# libraries compile file by file, so that the module is built from exactly the units it is written
# as. ZYRA_UNITY=OFF compiles every test file alone too.
# The Windows build has its own files in some batches and compiles every file alone until its
# batches have been tried.
if(WIN32)
  option(ZYRA_UNITY "Compile the files of the test programs in batches" OFF)
else()
  option(ZYRA_UNITY "Compile the files of the test programs in batches" ON)
endif()
set(ZYRA_UNITY_BATCH 8 CACHE STRING "Files in a batch of a unity build")

# zyra_unity(TARGET): TARGET compiles in batches when ZYRA_UNITY is on.
function(zyra_unity target)
  if(ZYRA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${ZYRA_UNITY_BATCH})
  endif()
endfunction()

# zyra_unity_skip(FILE...): the files, of the folder calling it, that compile alone.
function(zyra_unity_skip)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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

# zyra_folder_test(NAME [SHARDS n] [WINE_SHARDS n] DEPS ...): one test program of every *_test.cpp
# below the folder.
function(zyra_folder_test name)
  cmake_parse_arguments(ZF "" "SHARDS;WINE_SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zyra_test(${name} SOURCES ${sources} SHARDS "${ZF_SHARDS}" WINE_SHARDS "${ZF_WINE_SHARDS}" DEPS ${ZF_DEPS})
endfunction()

# zyra_test(NAME SOURCES a_test.cpp [SHARDS n] [WINE_SHARDS n] DEPS zyra_base ...): one test program.
# ctest runs it as one test, or as n tests named NAME.0 to NAME.<n-1> that each run every n-th of
# its cases, so that a long program's cases run side by side. Each of these tests has a folder of
# its own for pipes and named mutexes. Under wine each has a prefix of its own, of some 700 MB while
# it runs: WINE_SHARDS (default 1) replaces SHARDS there.
function(zyra_test name)
  cmake_parse_arguments(ZT "" "SHARDS;WINE_SHARDS" "SOURCES;DEPS" ${ARGN})
  if(WIN32)
    set(ZT_SHARDS "${ZT_WINE_SHARDS}")
  endif()
  add_executable(test_${name} ${ZT_SOURCES})
  target_link_libraries(test_${name} PRIVATE zyra_options ${ZT_DEPS} zyra_gtest_main)
  zyra_precompile(test_${name} test_pch.h)
  zyra_unity(test_${name})
  if(ZYRA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC forgets in a precompiled header that the standard headers are system headers, and then
    # reports its false bounds and overflow warnings on inlined string copies in the test files.
    target_compile_options(test_${name} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict>)
  endif()
  if(NOT ZT_SHARDS OR ZT_SHARDS LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND test_${name})
    zyra_test_folders(${name})
    return()
  endif()
  math(EXPR last "${ZT_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(shard ${name}.${index})
    add_test(NAME ${shard} COMMAND test_${name})
    set_property(TEST ${shard} APPEND PROPERTY ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${ZT_SHARDS}" "GTEST_SHARD_INDEX=${index}")
    # The shards of a long program start before the short programs, so that they do not end last.
    set_property(TEST ${shard} PROPERTY COST 1000)
    zyra_test_folders(${shard})
    if(WIN32)
      zyra_wine_prefix(${shard})
    endif()
  endforeach()
endfunction()

# zyra_test_folders(TEST): pipes and named mutexes are machine-wide: each test of each build gets a
# folder of its own for them, short enough for socket names, so that runs side by side never meet.
# The test processes name their temporary folders by their process ids, which no two running
# processes share; a test that puts the sockets of its pipes in such a folder needs the short
# temporary folder of the system.
function(zyra_test_folders test)
  if(WIN32)
    return()
  endif()
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 8 build_hash)
  set(runtime_folder "/tmp/zyra-tests-${build_hash}/${test}")
  file(MAKE_DIRECTORY "${runtime_folder}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "XDG_RUNTIME_DIR=${runtime_folder}")
endfunction()

# zyra_wine_prefix(TEST): under wine, named pipes and mutexes are shared by every process of a
# prefix. TEST runs in a prefix of its own, which a fixture makes ready and whose wine server it
# keeps alive while the test runs, so that each process starts in a tenth of a second; the fixture
# removes the prefix once the test has ended.
function(zyra_wine_prefix test)
  find_program(ZYRA_WINEBOOT wineboot)
  find_program(ZYRA_WINESERVER NAMES wineserver wineserver64 HINTS /usr/lib/wine)
  set(prefix "${CMAKE_BINARY_DIR}/wine-prefixes/${test}")
  # The lasting server starts first, since the first wine program starts one that ends soon after
  # it; one left running by an earlier run serves as well. Its output must not hold ctest's pipes
  # open. Prefixes made side by side now and then fail their first making: it is tried three times.
  add_test(NAME ${test}.wine-start COMMAND sh -c
    "mkdir -p '${prefix}' && for try in 1 2 3; do { '${ZYRA_WINESERVER}' -p || true; } </dev/null >/dev/null 2>&1; '${ZYRA_WINEBOOT}' --init </dev/null >/dev/null 2>&1 && exit 0; sleep 1; done; exit 1")
  # The prefix goes once its server has ended: a prefix takes much room and takes seconds to make.
  # A server that does not end within a minute of being told is not waited for longer.
  add_test(NAME ${test}.wine-stop COMMAND sh -c
    "{ '${ZYRA_WINESERVER}' -k; timeout 60 '${ZYRA_WINESERVER}' -w; } </dev/null >/dev/null 2>&1; rm -rf '${prefix}'")
  set_tests_properties(${test}.wine-start PROPERTIES FIXTURES_SETUP ${test}.wine)
  set_tests_properties(${test}.wine-stop PROPERTIES FIXTURES_CLEANUP ${test}.wine)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}.wine)
  foreach(each ${test} ${test}.wine-start ${test}.wine-stop)
    set_property(TEST ${each} APPEND PROPERTY ENVIRONMENT "WINEPREFIX=${prefix}")
  endforeach()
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
