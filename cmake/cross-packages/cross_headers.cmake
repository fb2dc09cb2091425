# tq_cross_headers(TARGET FOLDER): an imported header-only target whose include folder holds only
# /usr/include/FOLDER.
function(tq_cross_headers target folder)
    if(TARGET ${target})
        return()
    endif()
    set(include_dir ${CMAKE_BINARY_DIR}/cross-headers/${folder})
    if(NOT EXISTS ${include_dir}/${folder})
        file(MAKE_DIRECTORY ${include_dir})
        file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
    endif()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endfunction()
