# The GS benchmark runs Mesa's llvmpipe through OSMesa beside our rasteriser.
if(TARGET bench_gs)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  target_link_libraries(bench_gs PRIVATE ${OSMESA_LIBRARY})
endif()
