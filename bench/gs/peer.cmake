# The GS benchmark runs Mesa's llvmpipe through OSMesa beside our rasteriser.
if(TARGET bench_gs)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  target_link_libraries(bench_gs PRIVATE ${OSMESA_LIBRARY})
endif()
# The replay benchmark reads the committed recordings from the source tree.
if(TARGET bench_gs)
  target_compile_definitions(bench_gs PRIVATE BRONDELS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
