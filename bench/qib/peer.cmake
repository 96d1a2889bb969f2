# The package benchmark: LZ4 and zlib decoders, and Mesa's llvmpipe through OSMesa.
if(TARGET bench_qib)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  find_library(LZ4_LIBRARY lz4 REQUIRED)
  find_package(ZLIB REQUIRED)
  target_link_libraries(bench_qib PRIVATE ${OSMESA_LIBRARY} ${LZ4_LIBRARY} ZLIB::ZLIB)
endif()
