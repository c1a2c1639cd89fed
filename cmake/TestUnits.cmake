# Writes one compilation unit of a test program from several of its sources
# (cmake -P, run by the build). Under the sanitizers a test source costs several times
# a library source, most of it what every test source repeats: loading the precompiled
# GoogleTest, parsing the libraries' headers, instantiating the same assertions. A unit
# of several sources pays that once.
#
# Each source goes into a namespace of its own, so the helpers that test sources keep
# in anonymous namespaces under the same names stay apart. The sources' #include lines
# are gathered in front of them first: included again inside the namespace, the
# headers' guards keep them out of it. Sources that cannot share a unit are compiled
# alone (tests/CMakeLists.txt): those without tests (they define what headers declare),
# and those that replace global functions or are friends of a library class.
#
# Expects OUT (the unit) and SOURCES (the sources, separated by '|'). The unit is
# rewritten only when its text changes, so editing a source recompiles only its unit.

cmake_policy(VERSION 3.20)
string(REPLACE "|" ";" sources "${SOURCES}")
set(includes "")
set(bodies "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]")
  foreach(line IN LISTS lines)
    if(NOT line IN_LIST includes)
      list(APPEND includes "${line}")
    endif()
  endforeach()
  get_filename_component(stem "${source}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${stem}" id)
  string(APPEND bodies "namespace vexi_unit_${id} {\n#include \"${source}\"\n}  // namespace vexi_unit_${id}\n")
  # A source's macros end with it, as they would at the end of its own unit.
  file(STRINGS "${source}" defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_]")
  foreach(define IN LISTS defines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_0-9]+).*$" "\\1" macro "${define}")
    string(APPEND bodies "#undef ${macro}\n")
  endforeach()
endforeach()
list(JOIN includes "\n" gathered)
file(CONFIGURE OUTPUT "${OUT}" CONTENT "// Made by the build from ${SOURCES}.\n${gathered}\n${bodies}" @ONLY)
