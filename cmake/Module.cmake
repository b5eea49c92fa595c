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

function(morvane_module name)
  # SCREEN: the tests take screenshots of the one X display, so they never run beside each other.
  cmake_parse_arguments(M "SCREEN" "" "DIRS;LINK;TEST_LINK" ${ARGN})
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
    target_compile_definitions(${name}_tests PRIVATE
      MORVANE_FIXTURES="${MORVANE_FIXTURES}"
      MORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      MORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(M_SCREEN)
      # Mesa, X and SDL keep some allocations to the end of the process: those alone are suppressed.
      set(lsan_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/editor/src/lsan.supp:print_suppressions=0")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
        PROPERTIES RESOURCE_LOCK screen ENVIRONMENT "${lsan_env}")
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
    endif()
  endif()
endfunction()
