# The Windows executables carry the program's icon and a version resource. The icon is drawn
# once, as packaging/quendal.svg; its sizes are rendered and packed into one .ico at build time.
function(quendal_windows_resource target description)
    if(NOT WIN32)
        return()
    endif()
    set(ico ${PROJECT_BINARY_DIR}/windows/quendal.ico)
    if(NOT TARGET quendal_windows_icon)
        find_program(RSVG_CONVERT rsvg-convert REQUIRED)
        find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
        set(pngs)
        foreach(size 16 24 32 48 64 256)
            set(png ${PROJECT_BINARY_DIR}/windows/icon-${size}.png)
            add_custom_command(OUTPUT ${png}
                               COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
                               COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                                       ${PROJECT_SOURCE_DIR}/packaging/quendal.svg
                               DEPENDS ${PROJECT_SOURCE_DIR}/packaging/quendal.svg VERBATIM)
            list(APPEND pngs ${png})
        endforeach()
        add_custom_command(OUTPUT ${ico} COMMAND ${IMAGEMAGICK_CONVERT} ${pngs} ${ico}
                           DEPENDS ${pngs} VERBATIM)
        add_custom_target(quendal_windows_icon DEPENDS ${ico})
    endif()
    set(rc_name ${target})
    set(rc_description ${description})
    set(rc_icon ${ico})
    set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ico})
    add_dependencies(${target} quendal_windows_icon)
endfunction()
