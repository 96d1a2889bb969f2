# cmake -DPROGRAM=... -DENV=a=1;b=2 -DOUT=file -P LiveSoundSmoke.cmake
# Runs a program whose live sound goes to SDL's disk audio driver, which
# writes the device's stream to OUT, and fails unless the program exits with
# 0, opened the device at 48 kHz, reported its feeder's underruns at the end,
# and the stream holds sound (a byte that is not zero).
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENV} SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=${OUT}
    BRONDELS_SOUND=on BRONDELS_TRACE=sound ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "sound: disk device, 48000 Hz")
  message(FATAL_ERROR "the disk device was not opened at 48 kHz\n${out}\n${err}")
endif()
string(REGEX MATCH "sound: [0-9]+ underruns, [0-9]+ blocks skipped" summary "${out}")
if(NOT summary)
  message(FATAL_ERROR "no underrun count\n${out}\n${err}")
endif()
message(STATUS "${summary}")
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "${OUT} was not written\n${out}\n${err}")
endif()
file(READ ${OUT} bytes HEX)
if(NOT bytes MATCHES "[1-9a-f]")
  message(FATAL_ERROR "the device played only silence (${OUT})")
endif()
