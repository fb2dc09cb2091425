# fmt for a cross build: the build machine's headers (/usr/include/fmt) in fmt's header-only form, as the
# build machine's compiled library is of no use to the target.
include(${CMAKE_CURRENT_LIST_DIR}/../cross_headers.cmake)
tq_cross_headers(fmt::fmt fmt)
set_property(TARGET fmt::fmt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
