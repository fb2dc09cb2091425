# nlohmann-json for a cross build: the header-only library of the build machine (/usr/include/nlohmann),
# reached through a folder of its own so that the rest of the host's headers stay out of the target's way.
include(${CMAKE_CURRENT_LIST_DIR}/../cross_headers.cmake)
tq_cross_headers(nlohmann_json::nlohmann_json nlohmann)
