# Checks that no source under a folder includes a file of another folder:
# neither by a path that names that folder nor by a path that resolves into it
# (as "Engine/Hwlink.h" resolves into Panel/ through Panel's include folder).
# Usage: cmake -DSOURCES=<folder> -DFORBIDDEN_DIR=<folder> -DFORBIDDEN_NAME=<name> -P CheckIncludes.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${SOURCES}/*.h" "${SOURCES}/*.hpp" "${SOURCES}/*.c" "${SOURCES}/*.cpp" "${SOURCES}/*.inl")
set(found "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^(\\.\\./)+" "" stripped "${included}")
        if(stripped MATCHES "^${FORBIDDEN_NAME}/" OR EXISTS "${FORBIDDEN_DIR}/${stripped}")
            file(RELATIVE_PATH shown "${SOURCES}" "${source}")
            list(APPEND found "${shown}: ${included}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "${SOURCES} includes files of ${FORBIDDEN_NAME}/:\n  ${text}")
endif()
