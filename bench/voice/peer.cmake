# The speech kit's benchmark listens to the orders mkvoice speaks with
# espeak-ng into the test build's voice folder (it skips without them).
target_compile_definitions(bench_voice PRIVATE BRONDELS_BENCH_VOICE_DIR="${CMAKE_BINARY_DIR}/voice")
if(TARGET voice_wavs)
  add_dependencies(bench_voice voice_wavs)
endif()
