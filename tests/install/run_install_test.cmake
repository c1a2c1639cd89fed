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
                 lib/PixaFormatsRes.cat lib/cmake/VexiRm41/VexiRm41Config.cmake lib/pkgconfig/VexiRm41.pc
                 include/strings/vexi_cstring.h include/formats/raster/tiff/tiff_properties.h
                 include/formats/geospatial/multispectral/multispectral_module.h)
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

# The band set the consumer reads: three one-band GeoTIFFs of one scene, of the levels
# 10, 20 and 30.
set(bands ${WORK_DIR}/bands)
file(MAKE_DIRECTORY ${bands})
run(convert -size 30x20 "xc:rgb(10,20,30)" PNG24:${bands}/scene.png)
run(gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400000 500900 4399400 ${bands}/scene.png ${bands}/scene.tif)
foreach(band 1 2 3)
  run(gdal_translate -q -b ${band} ${bands}/scene.tif ${bands}/scene0${band}.tif)
endforeach()
foreach(consumer consumer_package consumer_pkgconfig)
  set(written ${WORK_DIR}/${consumer}.tif)
  run(${WORK_DIR}/build/${consumer} ${bands} ${written})
  execute_process(COMMAND tiffinfo ${written} OUTPUT_VARIABLE info ERROR_VARIABLE info)
  if(NOT info MATCHES "Compression Scheme: LZW")
    message(FATAL_ERROR "${consumer} wrote no LZW TIFF:\n${info}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
