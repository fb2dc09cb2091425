# Builds the page with the given sample-world generator (cmake -DNPM=... -DGENERATOR=... -DWEB=... -DSTAMP=...
# -P build_page.cmake). The page build's file list goes unshown, its warnings and errors show.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TQ_SAMPLE_WORLD=${GENERATOR} ${NPM} run --silent build
                WORKING_DIRECTORY ${WEB} OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The page build failed (${status})")
endif()
file(TOUCH ${STAMP})
