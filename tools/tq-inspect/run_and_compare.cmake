# Runs PROGRAM (with OPTION, then INPUT, as its arguments when given), writes its standard output to OUTPUT and fails
# unless it equals EXPECTED and the program exited with 0.
if(DEFINED INPUT)
    execute_process(COMMAND ${PROGRAM} ${OPTION} ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
else()
    execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}; regenerate it if the change is intended")
endif()
