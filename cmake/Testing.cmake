# vt_add_gtest(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>
#              [FIXTURES <fixtures...>] [TIMEOUT <seconds>] [ISOLATE])
# Builds one GoogleTest executable and registers its tests with CTest: one
# CTest entry per test suite (cmake/GTestSuites.cmake), whose tests share a
# process, or, with ISOLATE, one entry and one process per test, for
# programs whose tests need a process of their own. A sanitized process
# takes a quarter of a second and more to start, so the suites save minutes.
# TIMEOUT is per test (default 300 s); a suite's entry gets it once per test.
include(GoogleTest)

function(vt_add_gtest name)
  if(NOT VT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "ISOLATE" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # In the sanitized builds the tests' own sources (long test bodies full of
  # GoogleTest's macros) take most of the compile time and a third less
  # without optimisation; the libraries under test keep the build's -O1.
  if(NOT VT_SANITIZE STREQUAL "")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # No fuzz target links a test's own sources, so they go without libFuzzer's
  # coverage hooks, which cost a fifth of their compile time.
  if(VT_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(NOT T_ISOLATE)
    _vt_add_gtest_suites(${name})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT})

  # The list-valued properties are set apart: gtest_discover_tests passes
  # PROPERTIES through cmake_parse_arguments twice, which splits a list
  # value into separate words, so "LABELS db;net" would become the label db
  # and a property named net. This file runs in CTest after the discovered
  # tests are added (TEST_INCLUDE_FILES keep their order) and sets the
  # lists on every test the discovery named in ${name}_TESTS. FIXTURES
  # names CTest fixtures the tests need (the PostgreSQL cluster of the db
  # tests); CTest runs their setup first, also under -R.
  set(_list_properties "LABELS [==[${T_LABELS}]==]")
  if(T_FIXTURES)
    string(APPEND _list_properties " FIXTURES_REQUIRED [==[${T_FIXTURES}]==]")
  endif()
  set(_properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake")
  file(WRITE "${_properties_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ${_list_properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_properties_file}")
endfunction()

# Registers one CTest entry per test suite of ${name}: the include file runs
# the listing script when the program is newer than its last listing, as
# gtest_discover_tests's PRE_TEST mode does, and reads the entries it wrote.
function(_vt_add_gtest_suites name)
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${_include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${_ctest_file}]==] OR
     NOT [==[${_ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${_ctest_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
    set(VT_EXE [==[$<TARGET_FILE:${name}>]==])
    set(VT_CTEST_FILE [==[${_ctest_file}]==])
    set(VT_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(VT_LABELS [==[${T_LABELS}]==])
    set(VT_FIXTURES [==[${T_FIXTURES}]==])
    set(VT_TIMEOUT ${T_TIMEOUT})
    include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
  endif()
  include([==[${_ctest_file}]==])
else()
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
endfunction()
