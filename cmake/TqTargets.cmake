# Small helpers so every library, test, benchmark and fuzz target is declared the same way.

# Precompiled headers: each library and test program parses the standard headers its sources share (and a
# test program GoogleTest and the JSON library) once, instead of once per source or combined unit. CI builds
# every tree from clean; in the clang trees this saves about a tenth of the compile time. With GCC (a 50 MB
# image per program, loaded by every source) the optimised tree built more slowly, so it is off there.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(tq_precompile_default ON)
else()
    set(tq_precompile_default OFF)
endif()
option(TQ_PRECOMPILED_HEADERS "Precompile the headers the sources of each library and test program share"
       ${tq_precompile_default})
set(TQ_SHARED_HEADERS <algorithm> <array> <cstddef> <cstdint> <functional> <map> <memory> <optional> <span>
    <string> <string_view> <unordered_map> <utility> <vector>)

# tq_precompile_shared_headers(target [header...]): the shared standard headers and the ones named.
function(tq_precompile_shared_headers target)
    if(TQ_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${TQ_SHARED_HEADERS} ${ARGN})
    endif()
endfunction()

# tq_add_library(NAME tq_core ALIAS tq::core SOURCES ... DEPS ...)
function(tq_add_library)
    cmake_parse_arguments(A "" "NAME;ALIAS" "SOURCES;DEPS" ${ARGN})
    add_library(${A_NAME} STATIC ${A_SOURCES})
    add_library(${A_ALIAS} ALIAS ${A_NAME})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} PRIVATE tq_warnings)
    tq_precompile_shared_headers(${A_NAME})
endfunction()

# Every test has a time limit, so a test that hangs fails on its own instead of holding up the whole run.
# This is the limit of a test that names none; a test that needs longer says so where it is declared.
set(TQ_TEST_TIMEOUT 120)

# tq_add_test(NAME core_tests SOURCES ... DEPS ... [LABELS unit|slow] [TIMEOUT seconds])
function(tq_add_test)
    if(NOT TQ_DEVELOPER OR NOT TQ_UNIT_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS;LAUNCHER" ${ARGN})
    add_executable(${A_NAME} ${A_SOURCES})
    # No test uses GoogleMock, which a cross build would compile from its sources just to link it.
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main tq_warnings)
    # The JSON library where this folder has it: most test programs read or build JSON.
    set(json "")
    if(TARGET nlohmann_json::nlohmann_json)
        target_link_libraries(${A_NAME} PRIVATE nlohmann_json::nlohmann_json)
        set(json <nlohmann/json.hpp>)
    endif()
    tq_precompile_shared_headers(${A_NAME} <gtest/gtest.h> ${json})
    # Test files share most of their headers (GoogleTest above all): compiled a few to a unit, a clean
    # build parses them once per unit rather than once per file.
    if(TQ_UNITY_TESTS)
        set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TQ_UNITY_BATCH_SIZE})
    endif()
    if(NOT A_LABELS)
        set(A_LABELS unit)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT ${TQ_TEST_TIMEOUT})
    endif()
    # LAUNCHER: a command the test program runs under (xvfb-run for a test that needs a display). Without
    # one the command is the target's name, so a cross build runs it through its emulator (wine64).
    if(A_LAUNCHER)
        add_test(NAME ${A_NAME} COMMAND ${A_LAUNCHER} $<TARGET_FILE:${A_NAME}>)
    else()
        add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    endif()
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

# The project's own targets that `target` links, itself included, following aliases and leaving out
# imported targets and generator expressions.
function(tq_linked_targets out target)
    set(seen ${${out}})
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending item)
        if(NOT TARGET ${item})
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(imported OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(type ${item} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${item} LINK_LIBRARIES)
        endif()
        get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface_links)
            if(link AND NOT link MATCHES "^\\$<" AND NOT link MATCHES "-NOTFOUND$")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Every target defined in `dir` and the folders below it.
function(tq_targets_below out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        tq_targets_below(below ${subdir})
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# In a tree that builds the fuzz targets beside the tests, what the fuzzers run is compiled as the build
# type says (optimised enough for the fuzzers' speed) and every other target with TQ_UNFUZZED_COMPILE_OPTIONS:
# the test bundles, the program and the tools run only for the tests, for seconds, and compile far faster
# unoptimised.
function(tq_apply_unfuzzed_options)
    if(NOT TQ_FUZZ OR NOT TQ_UNFUZZED_COMPILE_OPTIONS)
        return()
    endif()
    get_property(fuzzers GLOBAL PROPERTY TQ_FUZZERS)
    set(fuzzed "")
    foreach(fuzzer IN LISTS fuzzers)
        tq_linked_targets(fuzzed ${fuzzer})
    endforeach()
    tq_targets_below(targets ${PROJECT_SOURCE_DIR})
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target IN_LIST fuzzed OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        target_compile_options(${target} PRIVATE ${TQ_UNFUZZED_COMPILE_OPTIONS})
    endforeach()
endfunction()
