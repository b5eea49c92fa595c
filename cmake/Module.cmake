# One library target per folder: every .cpp/.c in the given folders except *_test.cpp
# builds the library, and every *_test.cpp builds one GoogleTest program registered with CTest.
#
# Include paths are private to each target: a target sees its own folders and those of the
# targets it links, through a tree of links in the build folder (build/inc/NAME/<path>), so an
# include of a folder the target does not link fails to build. Paths are written as from
# editor/ (sidcore/song/song.h, csrc/sidchip/sid.h) or from the top (deckwork/kit.h).
function(morvane_include_tree name)
  set(tree ${CMAKE_BINARY_DIR}/inc/${name})
  set(linked)
  foreach(d ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
    string(REGEX REPLACE "^editor/" "" rel "${rel}")
    # A folder inside one already linked is reached through its parent's link.
    set(covered FALSE)
    foreach(l ${linked})
      string(FIND "${rel}/" "${l}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      get_filename_component(parent ${tree}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      if(NOT EXISTS ${tree}/${rel})
        file(CREATE_LINK ${d} ${tree}/${rel} SYMBOLIC)
      endif()
      list(APPEND linked ${rel})
    endif()
  endforeach()
  set(MORVANE_TREE ${tree} PARENT_SCOPE)
endfunction()

# Where MORVANE_TESTS_WHOLE is on (the sanitizer build), each test program is one CTest test that
# runs all its tests in one process, in place of one process a test: the sanitizer runtime's and
# the program's start-up then come once a program, which saves a third of that build's test CPU time.
# Every program passes whole (scripts/run-whole checks it in the normal build); a failure shows the
# program's output, whose "[  FAILED  ]" lines (or the "[ RUN      ]" line before a sanitizer's
# report) name the test. The properties (resource locks, environment, labels) apply to the program's
# one test as they would to each of its tests. Every gtest_discover_tests of the tree comes here.
function(gtest_discover_tests target)
  if(NOT MORVANE_TESTS_WHOLE)
    _gtest_discover_tests(${ARGV})
    return()
  endif()
  cmake_parse_arguments(D "" "DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_PREFIX;TEST_SUFFIX"
    "EXTRA_ARGS;PROPERTIES" ${ARGN})
  if(D_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gtest_discover_tests(${target}): ${D_UNPARSED_ARGUMENTS} not handled by the whole-program tests")
  endif()
  add_test(NAME ${D_TEST_PREFIX}${target}${D_TEST_SUFFIX} COMMAND ${target} ${D_EXTRA_ARGS})
  if(D_PROPERTIES)
    set_tests_properties(${D_TEST_PREFIX}${target}${D_TEST_SUFFIX} PROPERTIES ${D_PROPERTIES})
  endif()
endfunction()

# GoogleTest, the JSON library and the standard headers most tests reach, compiled once and
# taken by every test program: their headers are most of a test file's compile time. The target
# carries the test programs' own definitions and links, so the compiler accepts the header for
# each of them (an unusable one is an error under -Winvalid-pch, never a silent slow path).
set(MORVANE_TEST_DEFINITIONS
  MORVANE_FIXTURES="${MORVANE_FIXTURES}"
  MORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  MORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
# Test files are compiled at -O1, the code they test at the build type's level (-O2, the chip
# -O3): the time of a test run goes to the core it drives, while -O2's inlining and loop passes
# are a third of a test file's compile time. No tracking of variable locations for the debugger
# either, which costs a fifth of their compile time and changes no code.
# With the header precompiled, g++ 12 inlines std::string's concatenation differently and warns
# falsely (-Warray-bounds, -Wstringop-overflow inside char_traits' copy) on a test's
# `s + "..."`: those two are off in test files (the code under test keeps them).
# Every test program is compiled with -pthread (GoogleTest runs threads; the audio layer's flags
# bring it anyway), so that one header serves those with and without the audio layer.
set(MORVANE_TEST_OPTIONS -O1 -fno-var-tracking -Wno-array-bounds -Wno-stringop-overflow -pthread)
# The sanitizer build's -O1 makes g++ 12 warn falsely of an uninitialised std::function inside
# <regex>'s automaton states; the optimised build keeps that warning for the tests.
# There the test files compile at -O0 (the code under test keeps -O1): clang's optimisation of
# their instrumented code took two thirds of their compile time (1,507 s of CPU against 555 s),
# while their tests ran about a sixth longer (the player's checks most, 134 s to 227 s whole).
if(MORVANE_SANITIZE)
  list(APPEND MORVANE_TEST_OPTIONS -Wno-maybe-uninitialized)
  list(TRANSFORM MORVANE_TEST_OPTIONS REPLACE "^-O1$" "-O0")
endif()
if(NOT MORVANE_FUZZ AND NOT TARGET morvane_test_pch)
  add_library(morvane_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  target_link_libraries(morvane_test_pch PRIVATE GTest::gtest)
  target_compile_definitions(morvane_test_pch PRIVATE ${MORVANE_TEST_DEFINITIONS})
  target_compile_options(morvane_test_pch PRIVATE ${MORVANE_TEST_OPTIONS})
  target_precompile_headers(morvane_test_pch PRIVATE
    <gtest/gtest.h> <nlohmann/json.hpp>
    <algorithm> <array> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set>
    <span> <string> <string_view> <variant> <vector>)
endif()

# The JSON library and the standard headers most library files reach, compiled once for every
# library target of the tree: a unity batch of library files otherwise parses them again, about a
# tenth of its compile time. Each library keeps its own includes (the header adds, never replaces).
if(NOT MORVANE_FUZZ AND NOT TARGET morvane_lib_pch)
  set(lib_headers
    <nlohmann/json.hpp>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
    <sstream> <string> <string_view> <thread> <utility> <variant> <vector>)
  add_library(morvane_lib_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/lib_pch.cpp)
  target_precompile_headers(morvane_lib_pch PRIVATE ${lib_headers})
  # Beside the fuzzers, the core's libraries carry their coverage hooks (fuzz/CMakeLists.txt), and
  # clang takes a header only compiled with the same: they get a copy of the header made so.
  if(MORVANE_SANITIZE AND MORVANE_FUZZ_TARGETS)
    add_library(morvane_lib_pch_cov STATIC ${CMAKE_CURRENT_LIST_DIR}/lib_pch.cpp)
    target_compile_options(morvane_lib_pch_cov PRIVATE -fsanitize=fuzzer-no-link)
    target_precompile_headers(morvane_lib_pch_cov PRIVATE ${lib_headers})
  endif()
endif()

# Gives every library made by morvane_module the shared header, once all targets have their
# sources (called at the end of the top CMakeLists.txt). The header is C++: a library that also
# compiles C files (embedded data) keeps to its own includes, and so do the assembler, whose
# `quoted` helper would meet std::quoted by argument lookup once <iomanip> is in view, and the
# audio and MIDI device layers, whose RtAudio and RtMidi flags bring -pthread (a header made
# without it is refused).
set(MORVANE_LIB_PCH_NOT sidcore_6502 morvane_audio morvane_midi)
function(morvane_lib_pch_reuse)
  if(NOT TARGET morvane_lib_pch)
    return()
  endif()
  get_property(libs GLOBAL PROPERTY MORVANE_LIBRARIES)
  list(REMOVE_ITEM libs ${MORVANE_LIB_PCH_NOT})
  foreach(t ${libs})
    get_target_property(srcs ${t} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.c$")
    get_property(cov GLOBAL PROPERTY MORVANE_FUZZ_COVERED)
    if(srcs)
    elseif(TARGET morvane_lib_pch_cov AND t IN_LIST cov)
      target_precompile_headers(${t} REUSE_FROM morvane_lib_pch_cov)
    else()
      target_precompile_headers(${t} REUSE_FROM morvane_lib_pch)
    endif()
  endforeach()
endfunction()

# A test program's definitions, compile options and the shared precompiled header.
function(morvane_test_program target)
  target_compile_definitions(${target} PRIVATE ${MORVANE_TEST_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${MORVANE_TEST_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM morvane_test_pch)
endfunction()

function(morvane_module name)
  # SCREEN: the tests take screenshots of an X display. One process a test, they share the one
  # display and never run beside each other; run whole (MORVANE_TESTS_WHOLE), each program runs
  # under a display of its own (scripts/with-display) beside the others, cut into SHARDS parts
  # (GoogleTest's shards, each a process with its own display) where one part alone would be the
  # longest of the run.
  cmake_parse_arguments(M "SCREEN" "SHARDS" "DIRS;LINK;TEST_LINK" ${ARGN})
  set(srcs)
  set(tests)
  foreach(d ${M_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    foreach(f ${found})
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  morvane_include_tree(${name} ${M_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set_property(GLOBAL APPEND PROPERTY MORVANE_LIBRARIES ${name})
    target_include_directories(${name} PUBLIC ${MORVANE_TREE})
    target_link_libraries(${name} PUBLIC ${M_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${MORVANE_TREE})
    target_link_libraries(${name} INTERFACE ${M_LINK})
  endif()
  if(tests AND NOT MORVANE_FUZZ)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    morvane_test_program(${name}_tests)
    if(M_SCREEN)
      # Mesa, X and SDL keep some allocations to the end of the process: those alone are suppressed.
      set(lsan_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/editor/src/lsan.supp:print_suppressions=0")
      if(MORVANE_TESTS_WHOLE)
        if(NOT M_SHARDS)
          set(M_SHARDS 1)
        endif()
        math(EXPR last "${M_SHARDS} - 1")
        foreach(i RANGE ${last})
          set(test ${name}_tests)
          if(M_SHARDS GREATER 1)
            set(test ${name}_tests.${i})
          endif()
          add_test(NAME ${test} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display $<TARGET_FILE:${name}_tests>)
          set_tests_properties(${test} PROPERTIES ENVIRONMENT
            "${lsan_env};GTEST_TOTAL_SHARDS=${M_SHARDS};GTEST_SHARD_INDEX=${i}")
        endforeach()
      else()
        gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
          PROPERTIES RESOURCE_LOCK screen ENVIRONMENT "${lsan_env}")
      endif()
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
    endif()
  endif()
endfunction()
