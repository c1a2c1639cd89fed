# Registers a test program's tests with CTest in groups: the tests of one suite, at most
# VEXI_TESTS_PER_GROUP of them, run in one process, named "area/Suite" (or "area/Suite#k"
# when a suite is split, "area/Suite.Test" when each test takes a process; programs share
# some suite names). Under the sanitizers starting
# a test program costs more than most of its tests (loading, registering the instrumented
# globals, the leak scan at exit), so a process per test spent most of the suite's time
# starting processes. A group fails when any of its tests fails; its output names which.
#
# Included by CTest through the test directory's TEST_INCLUDE_FILES: lists the program's
# tests when the program or the settings are newer than the list made before, then adds
# the groups. Expects EXE, AREA, WORKDIR, LIST_FILE, PER_GROUP and SETTINGS (the file that
# sets them).

if(NOT EXISTS "${EXE}")
  add_test("${AREA}_NOT_BUILT" "${AREA}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR NOT "${LIST_FILE}" IS_NEWER_THAN "${EXE}"
   OR NOT "${LIST_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${LIST_FILE}" IS_NEWER_THAN "${SETTINGS}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 120
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EXE} failed (${listed}):\n${listing}")
  endif()
  # The listing has a suite per line ending in '.', then its tests indented; parameterised
  # and typed ones carry a '#' comment.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(groups "")
  set(suite "")
  set(count 0)
  set(part 0)
  set(tests "")
  macro(vexi_close_group)
    if(tests)
      if(size EQUAL 1)
        string(APPEND groups "${AREA}/${tests}|${tests}\n")
      elseif(part GREATER 0 OR split)
        math(EXPR shown "${part} + 1")
        string(APPEND groups "${AREA}/${suite}#${shown}|${tests}\n")
      else()
        string(APPEND groups "${AREA}/${suite}|${tests}\n")
      endif()
    endif()
  endmacro()
  # A first pass counts each suite's tests, so that a suite short enough for one group keeps
  # its plain name.
  set(current "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(current "${CMAKE_MATCH_1}")
      set(size_${current} 0)
    elseif(line MATCHES "^  (.+)$" AND current)
      math(EXPR size_${current} "${size_${current}} + 1")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      vexi_close_group()
      set(suite "${CMAKE_MATCH_1}")
      set(count 0)
      set(part 0)
      set(tests "")
      set(split FALSE)
      set(size ${PER_GROUP})
      if(size_${suite} GREATER size)
        set(split TRUE)
      endif()
    elseif(line MATCHES "^  (.+)$" AND suite)
      if(count EQUAL size)
        vexi_close_group()
        math(EXPR part "${part} + 1")
        set(count 0)
        set(tests "")
      endif()
      if(tests)
        string(APPEND tests ":")
      endif()
      string(APPEND tests "${suite}.${CMAKE_MATCH_1}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  vexi_close_group()
  file(WRITE "${LIST_FILE}" "${groups}")
endif()

file(STRINGS "${LIST_FILE}" groups)
foreach(group IN LISTS groups)
  string(FIND "${group}" "|" bar)
  string(SUBSTRING "${group}" 0 ${bar} name)
  math(EXPR first "${bar} + 1")
  string(SUBSTRING "${group}" ${first} -1 filter)
  add_test("${name}" "${EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${WORKDIR}"
                       LABELS "${AREA}" FIXTURES_REQUIRED "${AREA}_fixtures")
endforeach()
