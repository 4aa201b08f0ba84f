# Fails when any of the texts in FORBIDDEN (a list) occurs in FILE: a
# release build's object must not carry the code that reaches a simulated
# kernel driver.
if(NOT EXISTS "${FILE}")
    message(FATAL_ERROR "${FILE} does not exist")
endif()
foreach(text IN LISTS FORBIDDEN)
    file(STRINGS "${FILE}" found REGEX "${text}")
    if(found)
        message(FATAL_ERROR "${FILE} contains \"${text}\"")
    endif()
endforeach()
message(STATUS "${FILE}: none of ${FORBIDDEN}")
