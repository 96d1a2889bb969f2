# cmake -DPROGRAM=... -DENV=a=1;b=2 -DDIR=folder -DSNAPSHOT=N,M,... [-DEXPECT=regex1;regex2]
#       [-DFORBID=regex1;regex2] -DGOLDEN=file -DGOLDEN_LINES=regex [-DSOUND_GOLDEN=file] -P RunLoopTwice.cmake
# Runs a whole loop twice, each run in a fresh process over a fresh card
# folder (DIR/runN/cards), with its own snapshots (DIR/runN/snap) and sound
# log (DIR/runN/sound.log), and fails unless:
# - both runs exit with 0 and the first run's output matches every EXPECT
#   expression in that order;
# - neither run's output matches a FORBID expression;
# - in each run the output lines matching GOLDEN_LINES equal GOLDEN line for
#   line (when they differ they are written to DIR/runN/golden.txt);
# - in each run the sound log's "voice start" and "voice stop" lines, cut to
#   "voice start|stop ID player P sound S" (no time, frame or volume), equal
#   SOUND_GOLDEN (else written to DIR/runN/sound_golden.txt);
# - neither run's sound log holds a "no sound" line (a sound the game asked
#   for that no package holds);
# - both runs wrote every SNAPSHOT frame and each pair is the same bytes.
# Each run also writes its sound output (DIR/runN/sound.wav) for the sound
# probes.
# The two runs equal the goldens and each other: the loop replays.
if(NOT DIR OR NOT SNAPSHOT OR NOT GOLDEN)
  message(FATAL_ERROR "DIR, SNAPSHOT and GOLDEN are needed")
endif()
string(REPLACE "," ";" frames "${SNAPSHOT}")
foreach(run 1 2)
  set(folder "${DIR}/run${run}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}/cards" "${folder}/snap")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ENV} BRONDELS_CARDS=${folder}/cards BRONDELS_SNAPSHOT=${SNAPSHOT}
            BRONDELS_SNAPSHOT_DIR=${folder}/snap BRONDELS_SOUNDLOG=${folder}/sound.log
            BRONDELS_AUDIO_OUT=${folder}/sound.wav ${PROGRAM}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(WRITE "${folder}/output.txt" "${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run}: exit code ${rc}\n${out}\n${err}")
  endif()
  foreach(expr IN LISTS FORBID)
    if("${out}" MATCHES "${expr}")
      message(FATAL_ERROR "run ${run}: output holds '${expr}'; see ${folder}/output.txt")
    endif()
  endforeach()
  if(run EQUAL 1)
    set(rest "${out}")
    foreach(expr IN LISTS EXPECT)
      string(REGEX MATCH "${expr}.*" found "${rest}")
      if(NOT found)
        message(FATAL_ERROR "run 1: output lacks '${expr}' (in order); see ${folder}/output.txt")
      endif()
      string(SUBSTRING "${found}" 1 -1 rest)
    endforeach()
  endif()
  file(STRINGS "${folder}/output.txt" got REGEX "${GOLDEN_LINES}")
  file(STRINGS "${GOLDEN}" want)
  if(NOT got STREQUAL want)
    string(REPLACE ";" "\n" got_text "${got}")
    file(WRITE "${folder}/golden.txt" "${got_text}\n")
    message(FATAL_ERROR "run ${run}: the lines matching '${GOLDEN_LINES}' differ from ${GOLDEN}; they are in ${folder}/golden.txt")
  endif()
  if(EXISTS "${folder}/sound.log")
    file(STRINGS "${folder}/sound.log" missing REGEX ": no sound ")
    if(missing)
      string(REPLACE ";" "\n" missing_text "${missing}")
      message(FATAL_ERROR "run ${run}: the game asked for sounds the disc does not hold:\n${missing_text}")
    endif()
  endif()
  if(SOUND_GOLDEN)
    set(voices "")
    if(EXISTS "${folder}/sound.log")
      file(STRINGS "${folder}/sound.log" lines REGEX "voice (start|stop) ")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^.*(voice (start|stop) )" "\\1" line "${line}")
        string(REGEX REPLACE " volume [-0-9.]+$" "" line "${line}")
        string(APPEND voices "${line}\n")
      endforeach()
    endif()
    file(READ "${SOUND_GOLDEN}" want_voices)
    if(NOT voices STREQUAL want_voices)
      file(WRITE "${folder}/sound_golden.txt" "${voices}")
      message(FATAL_ERROR "run ${run}: the sound log's voices differ from ${SOUND_GOLDEN}; they are in ${folder}/sound_golden.txt")
    endif()
  endif()
endforeach()
foreach(frame IN LISTS frames)
  string(LENGTH "${frame}" n)
  math(EXPR pad "6 - ${n}")
  string(REPEAT "0" ${pad} zeros)
  set(name "frame-${zeros}${frame}.png")
  foreach(run 1 2)
    if(NOT EXISTS "${DIR}/run${run}/snap/${name}")
      message(FATAL_ERROR "run ${run} did not write ${name}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIR}/run1/snap/${name}" "${DIR}/run2/snap/${name}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "the two runs' snapshots ${name} differ")
  endif()
endforeach()
