# Shared helpers for the project's CMake files.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

# larkspan_add_test(foo_test.cpp [more.cpp ...] DEPS target... [LABELS l...]
#                   [TIMEOUT seconds])
# Adds a test's sources to its folder's test program, which is made once the
# folder's CMakeLists.txt has been read: one GoogleTest program per folder
# ("<folder>_tests", e.g. client_core_tests in build/tests/), and one more
# for each other set of LABELS ("<folder>_tests_<labels>"). A test with a
# TIMEOUT (each case's ceiling in CTest) keeps a program of its own,
# "<folder>_<first source's name>". Every case is still a CTest entry of its
# own, run in a process of its own, whose main (larkspan::test_main) gives
# it a temporary folder of its own. Linking a few programs instead of one
# per test source keeps the build inside CI's time.
#
# A test in a shared program gets a target of that second name too, which
# its program depends on: add_dependencies(<folder>_<name> nas-server) makes
# sure, either way, that the programs the test starts are built first.
option(LARKSPAN_LONG_TESTS "Build the long end-to-end suites (CTest label \"long\")" ON)

function(larkspan_add_test first_source)
  cmake_parse_arguments(T "" "TIMEOUT" "DEPS;LABELS;SOURCES" ${ARGN})
  get_filename_component(name ${first_source} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(sources ${first_source} ${T_UNPARSED_ARGUMENTS} ${T_SOURCES})

  # A build that will not run the long suites (the sanitizer pass) does not
  # compile them either; the test's target name stays for its dependencies.
  if(NOT LARKSPAN_LONG_TESTS AND "long" IN_LIST T_LABELS)
    add_custom_target(${prefix}_${name})
    return()
  endif()

  if(T_TIMEOUT)
    larkspan_make_test_program("${prefix}_${name}" "${sources}" "${T_DEPS}" "" "${T_LABELS}" ${T_TIMEOUT})
    return()
  endif()

  set(program "${prefix}_tests")
  if(T_LABELS)
    string(JOIN "_" label_part ${T_LABELS})
    string(APPEND program "_${label_part}")
  endif()
  string(MAKE_C_IDENTIFIER "${program}" key)
  get_property(programs DIRECTORY PROPERTY LARKSPAN_TEST_PROGRAMS)
  if(NOT program IN_LIST programs)
    set_property(DIRECTORY APPEND PROPERTY LARKSPAN_TEST_PROGRAMS ${program})
    set_property(DIRECTORY PROPERTY LARKSPAN_TEST_LABELS_${key} "${T_LABELS}")
    if(NOT programs)
      cmake_language(DEFER CALL larkspan_make_shared_test_programs)
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY LARKSPAN_TEST_SOURCES_${key} ${sources})
  set_property(DIRECTORY APPEND PROPERTY LARKSPAN_TEST_DEPS_${key} ${T_DEPS})
  add_custom_target(${prefix}_${name})
  set_property(DIRECTORY APPEND PROPERTY LARKSPAN_TEST_NEEDS_${key} ${prefix}_${name})
endfunction()

# Called at the end of each folder that added tests to a shared program.
function(larkspan_make_shared_test_programs)
  get_property(programs DIRECTORY PROPERTY LARKSPAN_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    string(MAKE_C_IDENTIFIER "${program}" key)
    get_property(sources DIRECTORY PROPERTY LARKSPAN_TEST_SOURCES_${key})
    get_property(deps DIRECTORY PROPERTY LARKSPAN_TEST_DEPS_${key})
    get_property(needs DIRECTORY PROPERTY LARKSPAN_TEST_NEEDS_${key})
    get_property(labels DIRECTORY PROPERTY LARKSPAN_TEST_LABELS_${key})
    larkspan_make_test_program(${program} "${sources}" "${deps}" "${needs}" "${labels}" "")
  endforeach()
endfunction()

# One GoogleTest program in build/tests/ and its cases in CTest.
function(larkspan_make_test_program program sources deps needs labels timeout)
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES deps)
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${deps} larkspan::test_main GTest::gtest GTest::gmock Threads::Threads)
  if(needs)
    add_dependencies(${program} ${needs})
  endif()
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${program} PRIVATE
    LARKSPAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    LARKSPAN_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  # A test's own code is rarely what takes a case its time: -O1 compiles it
  # faster, and the code under test keeps its optimisation.
  target_compile_options(${program} PRIVATE -O1)
  set_target_properties(${program} PROPERTIES LARKSPAN_TEST_PROGRAM ON)
  set(properties LABELS "${labels}")
  if(timeout)
    list(APPEND properties TIMEOUT ${timeout})
  endif()
  # A fresh build tree has no record of how long each case took, and CTest
  # would start the long suites wherever they fall in the list, so the whole
  # run waits on a long case that began last. Start them first.
  if(timeout OR "long" IN_LIST labels)
    list(APPEND properties COST 1000)
  endif()
  gtest_discover_tests(${program}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# larkspan_add_bench(foo_bench.cpp DEPS target...)
function(larkspan_add_bench first_source)
  if(NOT LARKSPAN_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  get_filename_component(name ${first_source} NAME_WE)
  add_executable(${name} ${first_source} ${T_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/bench/own-tmpdir.cpp)
  target_link_libraries(${name} PRIVATE ${T_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# Precompiled headers. Nearly all of what a source of ours costs the compiler
# is parsing the standard library and, for the GUI's sources, Qt (a source's
# own headers are a few thousand lines of its hundred thousand), so every
# target reuses one of five precompiled sets instead of parsing them again:
# libraries (-fPIC), programs (-fPIE), test programs, which add GoogleTest's
# headers, and two for the targets that link Qt (Qt compiles everything
# -fPIC, which clang refuses to mix with a set made -fPIE): Qt's Core, Gui,
# Widgets, Network and Concurrent headers, and for test programs Qt Test and
# GoogleTest beside them. The sets take the build's own flags, which every
# target shares: GCC passes over a set whose flags do not fit a target, with
# a warning, and reads the headers as usual, where clang stops. A macro a
# set defines and a target does not (QT_TESTLIB_LIB in a GoogleTest program)
# is harmless; one they define differently is an error, so Qt's keywords are
# off everywhere (QT_NO_KEYWORDS: write Q_SLOTS, Q_SIGNALS and Q_EMIT). The
# fuzz build has none: its targets add flags of their own.
option(LARKSPAN_PCH "Precompiled standard headers for every target" ON)
set(LARKSPAN_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <iostream> <list> <map> <memory> <mutex> <optional>
  <queue> <set> <sstream> <string> <string_view> <thread> <unordered_map> <unordered_set> <utility>
  <vector>)
set(LARKSPAN_PCH_QT_HEADERS
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork> <QtConcurrent/QtConcurrent>)
add_compile_definitions(QT_NO_KEYWORDS)

if(LARKSPAN_PCH AND NOT LARKSPAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(pch_source ${CMAKE_BINARY_DIR}/larkspan-pch.cpp)
  file(WRITE ${pch_source}.in "// The source the precompiled header sets are made for.\n")
  configure_file(${pch_source}.in ${pch_source} COPYONLY)
  add_library(larkspan_pch_pic OBJECT ${pch_source})
  set_target_properties(larkspan_pch_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_precompile_headers(larkspan_pch_pic PRIVATE ${LARKSPAN_PCH_HEADERS})
  # Programs are compiled -fPIE, which CMake gives only to executables.
  add_library(larkspan_pch_pie OBJECT ${pch_source})
  set_target_properties(larkspan_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(larkspan_pch_pie PRIVATE -fPIE)
  target_precompile_headers(larkspan_pch_pie PRIVATE ${LARKSPAN_PCH_HEADERS})
  add_library(larkspan_pch_test OBJECT ${pch_source})
  set_target_properties(larkspan_pch_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(larkspan_pch_test PRIVATE -fPIE -O1)
  target_link_libraries(larkspan_pch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(larkspan_pch_test PRIVATE ${LARKSPAN_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  # Qt's targets add -fPIC after CMake's -fPIE: both sets are position
  # independent code, for libraries and programs alike.
  add_library(larkspan_pch_qt OBJECT ${pch_source})
  set_target_properties(larkspan_pch_qt PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(larkspan_pch_qt PRIVATE Qt5::Widgets Qt5::Network Qt5::Concurrent)
  target_precompile_headers(larkspan_pch_qt PRIVATE ${LARKSPAN_PCH_HEADERS} ${LARKSPAN_PCH_QT_HEADERS})
  add_library(larkspan_pch_qt_test OBJECT ${pch_source})
  set_target_properties(larkspan_pch_qt_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(larkspan_pch_qt_test PRIVATE -fPIE -O1)
  target_link_libraries(larkspan_pch_qt_test PRIVATE
    Qt5::Widgets Qt5::Network Qt5::Concurrent Qt5::Test GTest::gtest GTest::gmock)
  target_precompile_headers(larkspan_pch_qt_test PRIVATE
    ${LARKSPAN_PCH_HEADERS} ${LARKSPAN_PCH_QT_HEADERS} <QtTest/QtTest> <gtest/gtest.h> <gmock/gmock.h>)
endif()

# Sets `out` to TRUE when `target` compiles with Qt's usage requirements
# (its headers, definitions and -fPIC): it links Qt itself, or a target
# whose interface carries Qt. A library that links Qt privately passes it on
# to the link only ($<LINK_ONLY:...>), not to its users' compiles.
function(larkspan_compiles_with_qt target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt5::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Called once at the end of the top CMakeLists.txt: every C++ target of
# `dir` and the folders below it reuses its set. A target that compiles with
# Qt takes a Qt set even where its folder switched the sets off (Qt targets
# used to build without); any other target that switched them off keeps
# them off.
function(larkspan_use_precompiled_headers dir)
  if(NOT TARGET larkspan_pch_pic)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^larkspan_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(is_test ${target} LARKSPAN_TEST_PROGRAM)
    get_target_property(is_qt_test ${target} LARKSPAN_QT_TEST_PROGRAM)
    larkspan_compiles_with_qt(${target} uses_qt)
    if(uses_qt)
      set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS OFF)
      if(is_test OR is_qt_test)
        target_precompile_headers(${target} REUSE_FROM larkspan_pch_qt_test)
      else()
        target_precompile_headers(${target} REUSE_FROM larkspan_pch_qt)
      endif()
      continue()
    endif()
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    if(disabled)
      continue()
    endif()
    if(is_test)
      target_precompile_headers(${target} REUSE_FROM larkspan_pch_test)
    elseif(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM larkspan_pch_pie)
    else()
      target_precompile_headers(${target} REUSE_FROM larkspan_pch_pic)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    larkspan_use_precompiled_headers(${sub})
  endforeach()
endfunction()

# larkspan_add_qt_test(foo_test.cpp [more.cpp ...] DEPS target... [LABELS l...])
# Qt Test sources: every source of a folder goes into that folder's one Qt
# test program, "<folder>_qt_tests" in build/tests/ (one more for each
# other set of LABELS, "<folder>_qt_tests_<labels>"), built with AUTOMOC and
# the main of lib/testing/qt-test-main.h (a source ends with
# `#include "foo_test.moc"` and registers each test class with
# LARKSPAN_QT_TEST or LARKSPAN_QT_WIDGETS_TEST). Each test function is a
# CTest entry of its own, "<Class>.<function>", run in a process of its own
# with the label "qt" (and its LABELS); the entries are read from the program itself
# (`--list`) when CTest starts, so a new function needs no CMake change. The
# definitions are those of larkspan_add_test: TempDir and the engine harness
# work here too. As there, the source gets a target of its own name that
# the program depends on: add_dependencies(<folder>_<name> larkspan-daemon).
# Qt's keywords are off (QT_NO_KEYWORDS; `slots` is a member name of
# ours): write Q_SLOTS, Q_SIGNALS and Q_EMIT. The program takes the Qt test set
# of precompiled headers.
function(larkspan_add_qt_test first_source)
  cmake_parse_arguments(T "" "" "DEPS;SOURCES;LABELS" ${ARGN})
  get_filename_component(name ${first_source} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(program "${prefix}_qt_tests")
  set(labels qt)
  if(T_LABELS)
    string(JOIN "_" label_part ${T_LABELS})
    string(APPEND program "_${label_part}")
    list(APPEND labels ${T_LABELS})
  endif()
  set(path ${CMAKE_BINARY_DIR}/tests/${program})
  if(NOT TARGET ${program})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE larkspan::qt_test_main Qt5::Test Qt5::Widgets Threads::Threads)
    set_target_properties(${program} PROPERTIES
      AUTOMOC ON
      LARKSPAN_QT_TEST_PROGRAM ON
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${program} PRIVATE
      LARKSPAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}"
      LARKSPAN_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    target_compile_options(${program} PRIVATE -O1)
    # Q_SLOTS, Q_SIGNALS and Q_EMIT: the bare words are names in our code.
    target_compile_definitions(${program} PRIVATE QT_NO_KEYWORDS)
    # Read by CTest at every start: one entry per line of `--list`.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS \"${path}\")\n"
      "  execute_process(COMMAND \"${path}\" --list OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)\n"
      "  if(NOT rc EQUAL 0)\n"
      "    message(WARNING \"${program} --list failed: \${rc}\")\n"
      "  endif()\n"
      "  string(REPLACE \"\\n\" \";\" lines \"\${out}\")\n"
      "  foreach(line IN LISTS lines)\n"
      "    if(line MATCHES \"^([A-Za-z0-9_]+)\\\\.([A-Za-z0-9_]+)$\")\n"
      "      add_test(\"\${line}\" \"${path}\" \"\${CMAKE_MATCH_1}\" \"\${CMAKE_MATCH_2}\")\n"
      "      set_tests_properties(\"\${line}\" PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" LABELS \"${labels}\")\n"
      "    endif()\n"
      "  endforeach()\n"
      "else()\n"
      "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
  target_sources(${program} PRIVATE ${first_source} ${T_UNPARSED_ARGUMENTS} ${T_SOURCES})
  target_link_libraries(${program} PRIVATE ${T_DEPS})
  add_custom_target(${prefix}_${name})
  add_dependencies(${program} ${prefix}_${name})
endfunction()
