# cmake -DVT_EXE=<test program> -DVT_CTEST_FILE=<file to write> -DVT_WORKDIR=<dir>
#       -DVT_LABELS=<a;b> [-DVT_FIXTURES=<f;g>] -DVT_TIMEOUT=<seconds per test> -P GTestSuites.cmake
# Run by CTest before it runs the tests (vt_add_gtest's include file): lists
# the tests of one GoogleTest program and writes a CTest file with one entry
# per test suite, which runs that suite's tests in one process. The entry's
# time-out is the per-test time-out times the suite's test count, up to a
# cap; its output names the test that was running when it ran out
# (GoogleTest prints "[ RUN ]" before each test). Disabled tests are left
# out, as GoogleTest leaves them out of a filtered run.
cmake_minimum_required(VERSION 3.20)
foreach(_required VT_EXE VT_CTEST_FILE VT_WORKDIR VT_LABELS VT_TIMEOUT)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "GTestSuites: ${_required} is not given")
  endif()
endforeach()

execute_process(COMMAND "${VT_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${VT_WORKDIR}"
  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _status
  TIMEOUT 120)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${VT_EXE} failed (${_status}):\n${_listing}\n${_errors}")
endif()

# Only names matter: the comments after "#" (parameter values) may hold
# characters that CMake's lists and brackets would read.
string(REPLACE ";" "," _listing "${_listing}")
string(REGEX REPLACE "[][]" "_" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")

set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #]+)\\.")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ #]+)" AND NOT _suite STREQUAL "")
    set(_test "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_" OR _test MATCHES "^DISABLED_")
      continue()
    endif()
    if(NOT DEFINED "_count_${_suite}")
      list(APPEND _suites "${_suite}")
      set("_count_${_suite}" 0)
    endif()
    math(EXPR "_count_${_suite}" "${_count_${_suite}} + 1")
  endif()
endforeach()

set(_script "")
foreach(_suite IN LISTS _suites)
  math(EXPR _timeout "${VT_TIMEOUT} * ${_count_${_suite}}")
  if(_timeout GREATER 1500)
    set(_timeout 1500)
  endif()
  if(_timeout LESS VT_TIMEOUT)
    set(_timeout ${VT_TIMEOUT})
  endif()
  string(APPEND _script
    "add_test([==[${_suite}]==] [==[${VT_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
    "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${VT_WORKDIR}]==]"
    " TIMEOUT ${_timeout} LABELS [==[${VT_LABELS}]==]")
  if(VT_FIXTURES)
    string(APPEND _script " FIXTURES_REQUIRED [==[${VT_FIXTURES}]==]")
  endif()
  string(APPEND _script ")\n")
endforeach()
file(WRITE "${VT_CTEST_FILE}" "${_script}")
