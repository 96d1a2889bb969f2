# The VU1 benchmark runs Mesa's llvmpipe through OSMesa beside our drawing programs and rasteriser.
if(TARGET bench_vu1)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  target_link_libraries(bench_vu1 PRIVATE ${OSMESA_LIBRARY})
endif()
