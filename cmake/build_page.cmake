# Builds the page with the given sample-world generator and build settings file (cmake -DNPM=... -DGENERATOR=...
# -DWEB=... -DSETTINGS=... -DSTAMP=... -P build_page.cmake). The page build's file list goes unshown, its
# warnings and errors show.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TQ_SAMPLE_WORLD=${GENERATOR} TQ_BUILD_SETTINGS=${SETTINGS}
                        ${NPM} run --silent build
                WORKING_DIRECTORY ${WEB} OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The page build failed (${status})")
endif()
file(TOUCH ${STAMP})
