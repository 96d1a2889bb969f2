# Helpers that keep the tree's build rules in one place.
#
# brondels_subsystem(NAME LABEL label DIRS dir...)
#   One static library per subsystem, made of the sources directly inside the
#   listed folders (not their sub-folders: Vorn and Vorn/PS2 are listed apart).
# brondels_add_tests(NAME LABEL label DIRS dir...)
#   One GoogleTest program per subsystem from tests/<dir>/*.cpp, registered
#   with CTest under the subsystem's label and BRONDELS_TEST_ENV's settings.
# brondels_test_support() / brondels_use_test_pch(target)
#   What the test programs share (see below).
# brondels_unity(target)
#   With BRONDELS_UNITY, the target's sources compile in unity batches (the
#   libraries' and the test programs').

set(BRONDELS_LIBS "")

# A source whose file-local names clash with another's in the same library
# is marked SKIP_UNITY_BUILD_INCLUSION and compiles on its own.
function(brondels_unity_skip)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(brondels_unity target)
  if(BRONDELS_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRONDELS_UNITY_BATCH})
    # g++ takes a joined source's types for a header's and warns of each one
    # with a member of a file-local type: true of a header, not of a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
set(BRONDELS_SUBSYSTEM_NAMES "")

function(brondels_subsystem name)
  cmake_parse_arguments(ARG "" "LABEL" "DIRS" ${ARGN})
  set(srcs "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.S)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    # A subsystem that has no code yet still links: an empty source keeps the
    # target a real static library.
    set(stub ${CMAKE_BINARY_DIR}/empty/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name}: no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  brondels_unity(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC platform)
  set(BRONDELS_LIBS ${BRONDELS_LIBS} ${name} PARENT_SCOPE)
  set(BRONDELS_SUBSYSTEM_NAMES ${BRONDELS_SUBSYSTEM_NAMES} ${name} PARENT_SCOPE)
  set(BRONDELS_LABEL_${name} ${ARG_LABEL} PARENT_SCOPE)
  set(BRONDELS_DIRS_${name} ${ARG_DIRS} PARENT_SCOPE)
endfunction()

# What every test program shares, compiled once: the listener that restores
# the host settings after each test (KeepHostSettings.cpp), the folders the
# tests find their data in, and (with BRONDELS_PCH, clang's default) one
# precompiled header of GoogleTest and the standard headers the tests use
# most, which every test program reuses: under clang, parsing them was about
# a quarter of each test source's compile.
function(brondels_test_support)
  add_library(brondels_test_support OBJECT ${CMAKE_SOURCE_DIR}/tests/common/KeepHostSettings.cpp)
  target_link_libraries(brondels_test_support PUBLIC brondels_all brondels_tools GTest::gtest GTest::gmock)
  target_compile_definitions(brondels_test_support PUBLIC
    BRONDELS_TEST_TMP=::testtmp::Folder\(\)
    BRONDELS_TEST_TMP_ROOT="${CMAKE_BINARY_DIR}/testtmp"
    BRONDELS_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools"
    BRONDELS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BRONDELS_DEMO_DIR="${BRONDELS_DEMO_DIR}")
  # BRONDELS_TEST_FLAGS reach every test source (and this support object, so
  # a precompiled header is built with the flags that reuse it).
  target_compile_options(brondels_test_support PUBLIC ${BRONDELS_TEST_FLAGS}
    -include ${CMAKE_SOURCE_DIR}/tests/common/TestTmp.h)
  # Under BRONDELS_FUZZ every library carries libFuzzer's coverage
  # instrumentation, which only a fuzzer reads: the test programs' own
  # sources, which no fuzzer links, leave it out (about a third of their
  # compile); AddressSanitizer and UndefinedBehaviorSanitizer stay.
  if(BRONDELS_FUZZ)
    target_compile_options(brondels_test_support PUBLIC -fno-sanitize=fuzzer-no-link)
  endif()
  if(BRONDELS_PCH)
    target_precompile_headers(brondels_test_support PRIVATE
      <gtest/gtest.h>
      <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <random> <set> <sstream> <string> <utility> <vector>)
  endif()
endfunction()

# A test program compiled with the test support's flags reuses its
# precompiled header.
function(brondels_use_test_pch target)
  if(BRONDELS_PCH)
    target_precompile_headers(${target} REUSE_FROM brondels_test_support)
  endif()
endfunction()

function(brondels_add_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "DIRS" ${ARGN})
  set(srcs "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  # An e2e/ sub-folder holds whole runs with programs of their own.
  list(FILTER srcs EXCLUDE REGEX "/e2e/")
  # Sub-folders that are subsystems of their own (Vorn/PS2 under Vorn is not)
  # are listed with their own subsystem, so keep each file in one program.
  list(REMOVE_DUPLICATES srcs)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE brondels_test_support brondels_all brondels_tools
    GTest::gtest GTest::gmock GTest::gtest_main)
  brondels_use_test_pch(test_${name})
  brondels_unity(test_${name})
  gtest_discover_tests(test_${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT ${BRONDELS_TEST_ENV}
    ENVIRONMENT_MODIFICATION BRONDELS_WARNINGS=set:${BRONDELS_TEST_WARNINGS}
    FIXTURES_REQUIRED expected_warnings_met
    DISCOVERY_TIMEOUT 120)
  brondels_test_without_disc(test_${name} ${ARG_LABEL})
endfunction()

# The whole test program run where the demo disc was not built (its disc and
# host folders empty): every test that needs the disc skips with the reason,
# and the program runs to its end and passes.
function(brondels_test_without_disc program labels)
  add_test(NAME ${program}_runs_whole_without_the_demo_disc
    COMMAND ${CMAKE_SOURCE_DIR}/tests/run_without_disc.sh $<TARGET_FILE:${program}>)
  set_tests_properties(${program}_runs_whole_without_the_demo_disc PROPERTIES LABELS "${labels}" TIMEOUT 900)
endfunction()
