# Installs the build tree into a fresh prefix, then configures, builds and runs the
# outside consumer against that prefix only. Variables: BUILD_DIR, WORK_DIR, SOURCE_DIR,
# CXX_COMPILER, CXX_FLAGS, GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(expected lib/cmake/TevImaging10/TevImaging10Config.cmake
                 lib/cmake/TevImagingFormats10/TevImagingFormats10Config.cmake
                 lib/cmake/VexiPlatform/VexiPlatformConfig.cmake
                 lib/pkgconfig/TevImaging10.pc lib/pkgconfig/TevImagingFormats10.pc
                 lib/pkgconfig/VexiPlatform.pc include/imaging/core/session/session.h
                 lib/PixaFormatsRes.cat)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()

# Only the prefix: no path of the build or source tree reaches the consumer.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_package)
run(${WORK_DIR}/build/consumer_pkgconfig)
file(REMOVE_RECURSE ${WORK_DIR})
