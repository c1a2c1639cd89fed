# Sources of a library are the .cpp files below its folders, so that adding a file needs
# no edit of a shared list.
function(vexi_collect_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Message catalogues (platform/catalogue.h) built from a text source into the library
# folder, where the modules that own them look for them beside themselves. The target
# depends on them, so a build of the target always has its texts. The caller installs
# them (${target}_CATALOGUES names the files) when they belong to a deliverable.
function(vexi_add_catalogues target source)
  set(outputs)
  foreach(name IN LISTS ARGN)
    list(APPEND outputs ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${name}.cat)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND vexi_message_catalogue ${source} ${outputs}
    DEPENDS vexi_message_catalogue ${source}
    COMMENT "Building the message catalogues of ${target}")
  add_custom_target(${target}_messages ALL DEPENDS ${outputs})
  add_dependencies(${target} ${target}_messages)
  set(${target}_CATALOGUES ${outputs} PARENT_SCOPE)
endfunction()

# A module the host loads at run time. Several such modules export the same entry
# point, so each binds its own symbols first (-Bsymbolic); and no symbol may be made
# unique across the process (-fno-gnu-unique), or dlclose could not unmap the module
# and its static state would outlive an unload.
function(vexi_host_module target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()
