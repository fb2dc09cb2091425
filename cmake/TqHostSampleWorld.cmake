# A cross build cannot run its own programs while it builds, so the sample-world generator that writes the
# embedded documents is the host's: one named by TQ_HOST_SAMPLE_WORLD (a native tree's tq-sample-world), or
# else built from the same sources in a tree of its own inside this one.
# TQ_SAMPLE_WORLD_COMMAND names the generator to run and TQ_SAMPLE_WORLD_DEPENDS what its runs depend on.
set(TQ_HOST_SAMPLE_WORLD "" CACHE FILEPATH "The host's tq-sample-world to use (empty: build one)")
if(TQ_HOST_SAMPLE_WORLD)
    set(TQ_SAMPLE_WORLD_COMMAND ${TQ_HOST_SAMPLE_WORLD})
    set(TQ_SAMPLE_WORLD_DEPENDS ${TQ_HOST_SAMPLE_WORLD})
    return()
endif()

include(ExternalProject)
set(TQ_HOST_BUILD_JOBS 2 CACHE STRING "Parallel jobs of the host tools' build inside a cross build")
set(tq_host_dir ${PROJECT_BINARY_DIR}/host-tools)
set(tq_host_generator ${tq_host_dir}/tools/sample-world/tq-sample-world)
ExternalProject_Add(tq_host_sample_world
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${tq_host_dir}
    # Optimised a little: the generator runs once per build, for the sample world only.
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1
               -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTQ_PORTABLE_CORE=ON -DTQ_DEVELOPER=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${tq_host_dir} --target tq_sample_world -j ${TQ_HOST_BUILD_JOBS}
    INSTALL_COMMAND ""
    # The host tree decides for itself whether the generator is out of date.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${tq_host_generator}
    USES_TERMINAL_BUILD ON)
set(TQ_SAMPLE_WORLD_COMMAND ${tq_host_generator})
set(TQ_SAMPLE_WORLD_DEPENDS tq_host_sample_world ${tq_host_generator})
