# Shared helpers for the project's CMake files.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

# larkspan_add_test(foo_test.cpp [more.cpp ...] DEPS target... [LABELS l...]
#                   [TIMEOUT seconds])
# Builds one GoogleTest executable named after the first source and
# registers its cases with CTest (TIMEOUT: each case's ceiling in CTest).
function(larkspan_add_test first_source)
  cmake_parse_arguments(T "" "TIMEOUT" "DEPS;LABELS;SOURCES" ${ARGN})
  get_filename_component(name ${first_source} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(target "${prefix}_${name}")
  add_executable(${target} ${first_source} ${T_UNPARSED_ARGUMENTS} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    LARKSPAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    LARKSPAN_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${timeout} LABELS "${T_LABELS}")
endfunction()

# larkspan_add_bench(foo_bench.cpp DEPS target...)
function(larkspan_add_bench first_source)
  if(NOT LARKSPAN_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  get_filename_component(name ${first_source} NAME_WE)
  add_executable(${name} ${first_source} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE LARKSPAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
