# cmake -DPROGRAM=... -DARGS=... -DENV=a=1;b=2 -DEXPECT=regex1;regex2 [-DONCE=regex] [-DFILES=f1;f2]
#       [-DFORBID=regex1;regex2] [-DMAX_LINES=N] [-DFRESH=dir [-DCOPY=dir]] [-DREAD_ONLY=d1;d2]
#       [-DDIFFERENT=f1;f2] [-DSAME=f1;f2]
#       [-DGOLDEN=file -DGOLDEN_LINES=regex -DGOLDEN_OUT=file] [-DEXIT_CODE=N -DERR_EXPECT=regex1;regex2]
#       -P RunAndCheck.cmake
# Runs a program with the given environment and fails unless it exits with 0,
# its output matches every EXPECT expression in that order, every ONCE
# expression exactly once, no FORBID expression, its standard output and
# error together hold at most MAX_LINES lines, and it wrote every one of FILES
# (removed first). EXIT_CODE is the exit code expected instead of 0, and each
# ERR_EXPECT expression must match the standard error. FRESH names a folder emptied before the run (a memory-card
# folder the run must find new); COPY names a folder whose contents are then
# copied into it (a card folder an earlier run wrote, left as it was).
# READ_ONLY names folders whose write permissions are taken away for the run
# (a read-only card folder) and given back after it. SAME names pairs of
# files that must be byte for byte the same after the run. DIFFERENT names pairs of written files whose
# two files must not be byte for byte the same (a picture that must change
# between frames).
# GOLDEN names a file that the output's lines matching GOLDEN_LINES (a
# channel's prefix) must equal line for line; when they differ they are
# written to GOLDEN_OUT.
# Every run writes the sound log (to the BRONDELS_SOUNDLOG that ENV names,
# else to a file of its own under testtmp/soundlogs) and fails on any of its
# "no sound" lines: a sound the game asked for that no package holds.
if(FRESH)
  file(REMOVE_RECURSE "${FRESH}")
  file(MAKE_DIRECTORY "${FRESH}")
  if(COPY)
    if(NOT IS_DIRECTORY "${COPY}")
      message(FATAL_ERROR "no folder ${COPY} to copy")
    endif()
    file(COPY "${COPY}/" DESTINATION "${FRESH}")
  endif()
endif()
# The game draws no pixel of a run whose picture nothing reads
# (BRONDELS_PIXELS=read: no window, snapshot, recording or `gs` trace); its
# traces are the same either way (brondels_pixels_left_out_leave_the_traces).
# ENV may set it back to all.
# The sound log: ENV's, or one named after the run (a later assignment in
# the environment list wins, so ENV's own comes after this one).
set(sound_log "")
foreach(assignment IN LISTS ENV)
  if(assignment MATCHES "^BRONDELS_SOUNDLOG=(.*)$")
    set(sound_log "${CMAKE_MATCH_1}")
  endif()
  # The folders the sound log and the sound output go to are made first.
  if(assignment MATCHES "^BRONDELS_(SOUNDLOG|AUDIO_OUT)=(.+/)[^/]*$")
    file(MAKE_DIRECTORY "${CMAKE_MATCH_2}")
  endif()
endforeach()
set(own_sound_log "")
if(sound_log STREQUAL "")
  string(MD5 run_id "${PROGRAM};${ARGS};${ENV}")
  set(sound_log "${CMAKE_BINARY_DIR}/testtmp/soundlogs/${run_id}.log")
  set(own_sound_log "BRONDELS_SOUNDLOG=${sound_log}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testtmp/soundlogs")
  file(REMOVE "${sound_log}")
endif()
set(cmd ${CMAKE_COMMAND} -E env BRONDELS_PIXELS=read ${own_sound_log} ${ENV} ${PROGRAM})
if(DEFINED ARGS AND NOT ARGS STREQUAL "")
  list(APPEND cmd "${ARGS}")
endif()
if(FILES)
  file(REMOVE ${FILES})
endif()
foreach(folder IN LISTS READ_ONLY)
  file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
execute_process(COMMAND ${cmd} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(folder IN LISTS READ_ONLY)
  file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
if(NOT DEFINED EXIT_CODE)
  set(EXIT_CODE 0)
endif()
if(NOT rc EQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${rc}, not ${EXIT_CODE}\n${out}\n${err}")
endif()
if(sound_log STREQUAL "-")
  set(sound_text "${out}")
elseif(EXISTS "${sound_log}")
  file(READ "${sound_log}" sound_text)
else()
  set(sound_text "")
endif()
string(REGEX MATCHALL "[^\n]*: no sound [^\n]*" missing "${sound_text}")
if(missing)
  string(REPLACE ";" "\n" missing_text "${missing}")
  message(FATAL_ERROR "the game asked for sounds the disc does not hold (sound log ${sound_log}):\n${missing_text}")
endif()
foreach(expr IN LISTS ERR_EXPECT)
  if(NOT "${err}" MATCHES "${expr}")
    message(FATAL_ERROR "standard error lacks '${expr}'\n${out}\n${err}")
  endif()
endforeach()
set(rest "${out}")
foreach(expr IN LISTS EXPECT)
  string(REGEX MATCH "${expr}.*" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "output lacks '${expr}' (in order)\n${out}\n${err}")
  endif()
  string(SUBSTRING "${found}" 1 -1 rest)
endforeach()
foreach(expr IN LISTS ONCE)
  string(REGEX MATCHALL "${expr}" all "${out}")
  list(LENGTH all n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "output holds '${expr}' ${n} times, not once\n${out}\n${err}")
  endif()
endforeach()
foreach(expr IN LISTS FORBID)
  if("${out}${err}" MATCHES "${expr}")
    message(FATAL_ERROR "output holds '${expr}'\n${out}\n${err}")
  endif()
endforeach()
if(DEFINED MAX_LINES)
  string(REGEX MATCHALL "\n" newlines "${out}${err}")
  list(LENGTH newlines n)
  if(n GREATER MAX_LINES)
    message(FATAL_ERROR "output holds ${n} lines, more than ${MAX_LINES}\n${out}\n${err}")
  endif()
endif()
foreach(f IN LISTS FILES)
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "${f} was not written\n${out}\n${err}")
  endif()
endforeach()
# DIFFERENT and SAME are read in pairs: each DIFFERENT pair's two files must
# differ, each SAME pair's must be the same bytes.
function(check_file_pairs files want_same)
  list(LENGTH files count)
  set(pair 0)
  while(pair LESS count)
    math(EXPR second_index "${pair} + 1")
    list(GET files ${pair} first)
    list(GET files ${second_index} second)
    file(SHA256 "${first}" first_hash)
    file(SHA256 "${second}" second_hash)
    if(want_same AND NOT first_hash STREQUAL second_hash)
      message(FATAL_ERROR "${first} and ${second} differ\n${out}\n${err}")
    elseif(NOT want_same AND first_hash STREQUAL second_hash)
      message(FATAL_ERROR "${first} and ${second} are the same\n${out}\n${err}")
    endif()
    math(EXPR pair "${pair} + 2")
  endwhile()
endfunction()
check_file_pairs("${DIFFERENT}" FALSE)
check_file_pairs("${SAME}" TRUE)
if(GOLDEN)
  get_filename_component(golden_dir "${GOLDEN_OUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${golden_dir}")
  file(WRITE "${GOLDEN_OUT}.all" "${out}")
  file(STRINGS "${GOLDEN_OUT}.all" got REGEX "${GOLDEN_LINES}")
  file(STRINGS "${GOLDEN}" want)
  if(NOT got STREQUAL want)
    string(REPLACE ";" "\n" got_text "${got}")
    file(WRITE "${GOLDEN_OUT}" "${got_text}\n")
    message(FATAL_ERROR "the lines matching '${GOLDEN_LINES}' differ from ${GOLDEN}; they are in ${GOLDEN_OUT}")
  endif()
endif()
