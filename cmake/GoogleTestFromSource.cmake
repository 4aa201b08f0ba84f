# GoogleTest built from Debian's sources (package googletest) inside this
# build, for targets whose architecture Debian ships no libraries for (the
# 32-bit build). Provides the same targets as find_package(GTest).
set(KESTREL_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${KESTREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${KESTREL_GOOGLETEST_SOURCE_DIR} (install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory("${KESTREL_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
foreach(_gtest_target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_gtest_target})
        add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
    endif()
endforeach()
