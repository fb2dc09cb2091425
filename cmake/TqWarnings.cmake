# Warning flags shared by every target of the project.
add_library(tq_warnings INTERFACE)
target_compile_options(tq_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(TQ_WERROR)
    target_compile_options(tq_warnings INTERFACE -Werror)
endif()
