# The full-screen and point-sprite benchmark runs Mesa's llvmpipe through OSMesa beside our programs and rasteriser.
if(TARGET bench_fx)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  target_link_libraries(bench_fx PRIVATE ${OSMESA_LIBRARY})
endif()
