# Checks that a Windows DLL exports exactly the expected names (its export
# table as objdump lists it) and, optionally, that it contains no symbol
# matching a forbidden pattern.
# Usage: cmake -DOBJDUMP=<objdump> -DNM=<nm> -DLIBRARY=<x.dll> "-DEXPECTED=a;b;c" [-DFORBIDDEN=<regex>]
#        -P CheckDllExports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${headers}")
set(exported "")
set(inTable FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
        set(inTable TRUE)
    elseif(inTable AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +([^ ]+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(inTable)
        set(inTable FALSE)
    endif()
endforeach()
list(SORT exported)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports of ${LIBRARY}: ${exported}\nexpected: ${expected}")
endif()

if(FORBIDDEN)
    execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE all)
    if(all MATCHES "${FORBIDDEN}")
        message(FATAL_ERROR "${LIBRARY} contains a symbol matching ${FORBIDDEN}")
    endif()
endif()
