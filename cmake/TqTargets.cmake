# Small helpers so every library, test, benchmark and fuzz target is declared the same way.

# tq_add_library(NAME tq_core ALIAS tq::core SOURCES ... DEPS ...)
function(tq_add_library)
    cmake_parse_arguments(A "" "NAME;ALIAS" "SOURCES;DEPS" ${ARGN})
    add_library(${A_NAME} STATIC ${A_SOURCES})
    add_library(${A_ALIAS} ALIAS ${A_NAME})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} PRIVATE tq_warnings)
endfunction()

# Every test has a time limit, so a test that hangs fails on its own instead of holding up the whole run.
# This is the limit of a test that names none; a test that needs longer says so where it is declared.
set(TQ_TEST_TIMEOUT 120)

# tq_add_test(NAME core_tests SOURCES ... DEPS ... [LABELS unit|slow] [TIMEOUT seconds])
function(tq_add_test)
    if(NOT TQ_DEVELOPER OR NOT TQ_UNIT_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock tq_warnings)
    # Test files share most of their headers (GoogleTest above all): compiled a few to a unit, a clean
    # build parses them once per unit rather than once per file.
    if(TQ_UNITY_TESTS)
        set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TQ_UNITY_BATCH_SIZE})
    endif()
    # A build that optimises the libraries for its fuzz targets can leave the test code itself unoptimised:
    # the test bundles are the largest units to compile and run only for seconds.
    if(TQ_TEST_COMPILE_OPTIONS)
        target_compile_options(${A_NAME} PRIVATE ${TQ_TEST_COMPILE_OPTIONS})
    endif()
    if(NOT A_LABELS)
        set(A_LABELS unit)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT ${TQ_TEST_TIMEOUT})
    endif()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    set_tests_properties(${A_NAME} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
endfunction()

# tq_add_benchmark(NAME photon_bench SOURCES ... DEPS ...)
function(tq_add_benchmark)
    if(NOT TQ_DEVELOPER OR NOT TQ_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} benchmark::benchmark tq_warnings)
endfunction()

# tq_add_fuzzer(NAME fuzz_datagram SOURCES ... DEPS ...)
# The target defines LLVMFuzzerTestOneInput. In a fuzz build it links libFuzzer; otherwise a small
# main replays the files named on its command line, so a crash file runs as a plain program (built on demand).
function(tq_add_fuzzer)
    if(NOT TQ_DEVELOPER)
        return()
    endif()
    cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} tq_warnings)
    if(TQ_FUZZ)
        target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        # Replays are built on demand (`--target fuzzers` or the fuzzer's own name): the fuzz build compiles
        # and runs every target anyway, and the other builds have no test that uses them.
        set_target_properties(${A_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    # All fuzzers land in one folder, so scripts/test can run each for a bounded time.
    set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    set_property(GLOBAL APPEND PROPERTY TQ_FUZZERS ${A_NAME})
endfunction()
