# vt_add_gtest(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>
#              [FIXTURES <fixtures...>] [TIMEOUT <seconds>])
# Builds one GoogleTest executable and registers its tests with CTest.
# Every test gets a fresh temporary folder in VT_TEST_TMPDIR.
include(GoogleTest)

function(vt_add_gtest name)
  if(NOT VT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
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
