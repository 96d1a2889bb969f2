# cmake -DPROGRAM=... -DARGS=... -DENV=a=1;b=2 -DEXPECT=regex1;regex2 -P RunAndCheck.cmake
# Runs a program with the given environment and fails unless it exits with 0
# and its output matches every expression, in that order.
set(cmd ${CMAKE_COMMAND} -E env ${ENV} ${PROGRAM})
if(DEFINED ARGS AND NOT ARGS STREQUAL "")
  list(APPEND cmd "${ARGS}")
endif()
execute_process(COMMAND ${cmd} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
set(rest "${out}")
foreach(expr IN LISTS EXPECT)
  string(REGEX MATCH "${expr}.*" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "output lacks '${expr}' (in order)\n${out}\n${err}")
  endif()
  string(SUBSTRING "${found}" 1 -1 rest)
endforeach()
