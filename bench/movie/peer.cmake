# The movie benchmark runs the video library (not part of the game) beside
# the ffmpeg command.
target_link_libraries(bench_movie PRIVATE movieplayer brondels_movietools)
