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
  # Beside the libraries it links in the build tree as where it is installed (see
  # vexi_install_library for why the search path is not rewritten at install).
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# A library built against from outside this tree. Its include/ folder holds the headers a
# caller uses, spelled from the repository root as everywhere else; the sources' own
# folders stay a private include path, so a caller cannot reach past the public face.
function(vexi_public_headers target)
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>
    PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Installs a public library: the library (finding its neighbours and its catalogues beside
# itself), its include/ tree, a CMake package (find_package(<target>) gives
# <target>::<target>) and a pkg-config file. ARGN names the installed packages it
# builds on; each must be installed the same way.
function(vexi_install_library target description)
  # The libraries sit side by side in the build tree as where they are installed, so they
  # are linked with the installed search path ("$ORIGIN") from the start. Rewritten at
  # install instead, the build tree's path would be padded to the installed one's length
  # with empty entries, which the loader reads as the current folder: a library of that
  # folder's name would be loaded in place of ours or the system's.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target} EXPORT ${target}Targets LIBRARY DESTINATION lib)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION include)
  set(package_dir lib/cmake/${target})
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${package_dir})

  set(VEXI_PACKAGE ${target})
  set(VEXI_PACKAGE_DEPENDENCIES ${ARGN})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
          DESTINATION ${package_dir})

  set(VEXI_PC_NAME ${target})
  set(VEXI_PC_DESCRIPTION ${description})
  list(JOIN ARGN " " VEXI_PC_REQUIRES)
  set(VEXI_PC_LIBS "-l${target}")
  if(target STREQUAL VexiPlatform)
    string(APPEND VEXI_PC_LIBS " -pthread")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc DESTINATION lib/pkgconfig)
endfunction()

# The libraries and module targets of the tree, test-side ones included, in the order
# their folders were added.
function(vexi_library_targets out)
  set(found)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(SHARED|STATIC|MODULE|OBJECT)_LIBRARY$")
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Nine in ten of the lines the compiler reads for a source of ours are the standard
# library's headers: the libraries share one parse of the common ones, made with the same
# options as they are built with. Only for GCC, which takes a precompiled header made
# under other -D definitions (each library's export macro) that its headers never use;
# clang refuses one. Programs are position-independent executables, not libraries, and
# the test programs have their own.
function(vexi_share_standard_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  vexi_library_targets(libraries)
  add_library(vexi_library_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
  target_precompile_headers(vexi_library_pch PRIVATE
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <string> <string_view>
    <unordered_map> <utility> <vector>)
  foreach(target IN LISTS libraries)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(own OR reused)
      continue()
    endif()
    # Test-side libraries built unoptimised would not match a header made optimised.
    if(VEXI_CHECK_CODE_OPTIONS AND options)
      list(GET VEXI_CHECK_CODE_OPTIONS 0 check_code_option)
      if(check_code_option IN_LIST options)
        continue()
      endif()
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM vexi_library_pch)
  endforeach()
endfunction()

# A library's sources compiled eight to a translation unit: the fixed cost of a source
# (the shared header, the project's own headers, the inline functions every source
# instantiates again) is paid once for eight, which halves what a clean build of the
# libraries costs. So every name a source keeps to itself (an anonymous namespace,
# static) is unique within its library. Each source still compiles alone where this is
# off, as in the Release build, which shows a source that leans on another's includes.
function(vexi_unify_library_sources)
  vexi_library_targets(libraries)
  foreach(target IN LISTS libraries)
    # A program takes from a static library only the members it needs, and test programs
    # replace some members' functions with their own: those stay a member per source
    # unless the library says none of it is replaced (VEXI_UNIFY_STATIC).
    get_target_property(type ${target} TYPE)
    get_target_property(unify_static ${target} VEXI_UNIFY_STATIC)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT unify_static)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      # A class of a header that holds a member of a source's own type is taken for one
      # defined in an included file once the source is part of a unit.
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()
