# The map benchmark draws the same triangles with Mesa's llvmpipe through OSMesa.
if(TARGET bench_map)
  find_library(OSMESA_LIBRARY OSMesa REQUIRED)
  target_link_libraries(bench_map PRIVATE ${OSMESA_LIBRARY})
endif()
# Its IOP modules come from the demo's host folder.
if(TARGET bench_map)
  target_compile_definitions(bench_map PRIVATE BRONDELS_DEMO_DIR="${BRONDELS_DEMO_DIR}")
  add_dependencies(bench_map demo)
endif()
