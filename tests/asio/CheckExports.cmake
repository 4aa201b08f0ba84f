# Checks that the driver library exports exactly the four entry points of an
# in-process COM server.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libAuralis.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${dynamic}")
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* +[TtWwDdBbRrVviu] +([^ @]+)")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exported)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports of ${LIBRARY}: ${exported}\nexpected: ${expected}")
endif()
