# The mixing benchmark's peer: OpenAL Soft's loopback device (libopenal-dev).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
target_link_libraries(bench_audio PRIVATE PkgConfig::OPENAL)
