# The movie benchmark runs the video library (not part of the game) beside
# libavcodec and libswscale used directly (libswscale-dev).
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
target_link_libraries(bench_movie PRIVATE movieplayer brondels_movietools PkgConfig::SWSCALE PkgConfig::LIBAV)
