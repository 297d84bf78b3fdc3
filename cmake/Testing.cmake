# vt_add_gtest(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>)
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
  # FIXTURES names CTest fixtures the tests need (the PostgreSQL cluster of
  # the db tests); CTest runs their setup first, also under -R.
  set(_fixture_properties)
  if(T_FIXTURES)
    set(_fixture_properties FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${_fixture_properties})
endfunction()
