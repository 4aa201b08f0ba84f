# Checks that the library exports exactly the eight device interface
# functions and carries no code of the framework's value class.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libHwlink.so> -P CheckExports.cmake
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
set(expected XDI_ConnectDevice XDI_DisconnectDevice XDI_FindDevices XDI_GetParamValue
    XDI_IsDeviceConnected XDI_ReleaseAll XDI_RequestParamValues XDI_SetParamValue)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports of ${LIBRARY}: ${exported}\nexpected: ${expected}")
endif()

execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE all)
if(all MATCHES "_ZNK?4Oryx7Variant|_ZT[VIS]N4Oryx7Variant")
    message(FATAL_ERROR "${LIBRARY} contains code of Oryx::Variant")
endif()
