# cmake -DCTEST=<ctest> -DBUILD_DIR=<dir> -DREGEX=<test name regex> -DCOUNT=<n>
#       -DLABELS=<a,b> [-DFIXTURES=<f,g>] [-DTIMEOUT=<seconds>] -P check_test_properties.cmake
# Checks what CTest itself sees of the tests that REGEX selects: COUNT of
# them, each with exactly LABELS, FIXTURES and TIMEOUT, and found under each
# label by `ctest -L`. Guards vt_add_gtest's passing of list-valued
# properties, which gtest_discover_tests splits into separate words.
cmake_minimum_required(VERSION 3.20)  # quoted if() operands are not variable names
foreach(_required CTEST BUILD_DIR REGEX COUNT LABELS)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "check_test_properties: ${_required} is not given")
  endif()
endforeach()

# Lists come comma-separated: a ";" would not survive add_test's COMMAND.
string(REPLACE "," ";" LABELS "${LABELS}")
string(REPLACE "," ";" FIXTURES "${FIXTURES}")

function(expect_list what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: '${actual}', expected '${expected}'")
  endif()
endfunction()

# -FA: without the fixture setups and cleanups CTest adds to a selection.
execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" --show-only=json-v1 -R "${REGEX}" -FA ".*"
  OUTPUT_VARIABLE _json RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed: ${_status}")
endif()
string(JSON _tests GET "${_json}" tests)
string(JSON _count LENGTH "${_tests}")
expect_list("tests matching ${REGEX}" "${_count}" "${COUNT}")
if(_count EQUAL 0)
  return()
endif()

math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  string(JSON _name GET "${_tests}" ${_i} name)
  set(_labels "")
  set(_fixtures "")
  set(_timeout "")
  string(JSON _properties ERROR_VARIABLE _none GET "${_tests}" ${_i} properties)
  if(NOT _none)
    string(JSON _property_count LENGTH "${_properties}")
    math(EXPR _last_property "${_property_count} - 1")
    foreach(_p RANGE ${_last_property})
      string(JSON _property_name GET "${_properties}" ${_p} name)
      string(JSON _value GET "${_properties}" ${_p} value)
      string(JSON _type TYPE "${_properties}" ${_p} value)
      if(_type STREQUAL "ARRAY")
        string(JSON _value_count LENGTH "${_properties}" ${_p} value)
        set(_value "")
        math(EXPR _last_value "${_value_count} - 1")
        foreach(_v RANGE ${_last_value})
          string(JSON _item GET "${_properties}" ${_p} value ${_v})
          list(APPEND _value "${_item}")
        endforeach()
      endif()
      if(_property_name STREQUAL "LABELS")
        set(_labels "${_value}")
      elseif(_property_name STREQUAL "FIXTURES_REQUIRED")
        set(_fixtures "${_value}")
      elseif(_property_name STREQUAL "TIMEOUT")
        string(REGEX REPLACE "\\.0*$" "" _timeout "${_value}")
      endif()
    endforeach()
  endif()
  expect_list("${_name} LABELS" "${_labels}" "${LABELS}")
  expect_list("${_name} FIXTURES_REQUIRED" "${_fixtures}" "${FIXTURES}")
  if(DEFINED TIMEOUT)
    expect_list("${_name} TIMEOUT" "${_timeout}" "${TIMEOUT}")
  endif()
endforeach()

foreach(_label IN LISTS LABELS)
  execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" -N -L "^${_label}$" -R "${REGEX}" -FA ".*"
    OUTPUT_VARIABLE _bare RESULT_VARIABLE _status)
  string(REGEX MATCH "Total Tests: ([0-9]+)" _total "${_bare}")
  expect_list("tests found by ctest -L ${_label}" "${CMAKE_MATCH_1}" "${COUNT}")
endforeach()
