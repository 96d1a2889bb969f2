# The frame benchmark runs the brondels program on demo folders mkdemo writes.
target_compile_definitions(bench_frame PRIVATE
  BRONDELS_PROGRAM_DIR="${CMAKE_BINARY_DIR}"
  BRONDELS_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools"
  BRONDELS_BENCH_TMP="${CMAKE_BINARY_DIR}/benchtmp"
  BRONDELS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_frame brondels mkdemo mkcard)
