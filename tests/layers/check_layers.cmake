# The imaging library's folders form one direction: a file may include its own layer
# and the layers below it, never one above. Variable: SOURCE_DIR, the repository root.
set(layers values services paging kernels pipeline models codec descriptors image filters painter session)

# The layer of a path below imaging/ (source or include tree); empty for the library's
# root (export.h), which every layer may include.
function(layer_of path out)
  string(REGEX REPLACE "^(imaging/include/)?imaging/" "" rest "${path}")
  string(REGEX MATCH "^(core/[a-z]+|filters|painter)/" folder "${rest}")
  string(REGEX REPLACE "^core/|/$" "" folder "${folder}")
  list(FIND layers "${folder}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/imaging/*.h ${SOURCE_DIR}/imaging/*.cpp)
set(faults)
foreach(file IN LISTS files)
  layer_of(${file} own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"imaging/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    layer_of(${included} target)
    if(target GREATER own)
      list(APPEND faults "${file} includes ${included}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that run upward (order: ${layers}):\n  ${text}")
endif()
