# The driver's tests (included from tests/CMakeLists.txt, whose folder and
# build folder they use): its COM entry points, asiohost, streaming, hostile
# hosts, the real-time threads, its exports, and on Windows the registration
# end to end under Wine.

# Tests of the ASIO driver: through its exported COM entry points (the
# library loaded by its path, as hosts load it) against simulated devices,
# of asiohost, and of the driver's internal pieces through its static
# library. The installation the tests write names a software folder of their
# own: the device interface library and the driver (links to the build
# outputs) and a stand-in control panel.
set(AURALIS_SOFTWARE_DIR ${CMAKE_CURRENT_BINARY_DIR}/auralis_software)
add_executable(auralis_fake_control_panel asio/FakeControlPanel.cpp)
set_target_properties(auralis_fake_control_panel PROPERTIES
    OUTPUT_NAME Kestrel
    RUNTIME_OUTPUT_DIRECTORY ${AURALIS_SOFTWARE_DIR})
kestrel_target_defaults(auralis_fake_control_panel)
add_executable(auralis_tests
    asio/AuralisTestSupport.cpp
    asio/ProgramProcess.cpp
    asio/AsiohostStreamTest.cpp
    asio/AsiohostTest.cpp
    asio/ComServerTest.cpp
    asio/DriverBringUpTest.cpp
    asio/DriverConfigTest.cpp
    asio/DriverJobQueueTest.cpp
    asio/DriverMethodsTest.cpp
    asio/KernelRequestsTest.cpp
)
target_link_libraries(auralis_tests PRIVATE AuralisCore KestrelDevSim OryxPlatform kestrel_test_support GTest::gtest
    GTest::gtest_main)
string(JOIN " " AURALIS_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
target_compile_definitions(auralis_tests PRIVATE
    AURALIS_LIBRARY_PATH="$<TARGET_FILE:Auralis>"
    AURALIS_SOFTWARE_DIR="${AURALIS_SOFTWARE_DIR}"
    AURALIS_TEST_EMULATOR="${AURALIS_TEST_EMULATOR}"
    ASIOHOST_PATH="$<TARGET_FILE:asiohost>"
    KESTREL_SIM_PATH="$<TARGET_FILE:kestrel-sim>"
    HWLINK_LIBRARY_FILE="$<TARGET_FILE_NAME:Hwlink>"
    KESTREL_KERNEL_SIM_PATH="$<TARGET_FILE:KestrelKernelSim>")
add_dependencies(auralis_tests Auralis Hwlink KestrelKernelSim asiohost kestrel-sim auralis_fake_control_panel)
add_custom_command(TARGET auralis_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${AURALIS_SOFTWARE_DIR}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:Hwlink>
            ${AURALIS_SOFTWARE_DIR}/$<TARGET_FILE_NAME:Hwlink>
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:Auralis>
            ${AURALIS_SOFTWARE_DIR}/$<TARGET_FILE_NAME:Auralis>)
kestrel_target_defaults(auralis_tests)
gtest_discover_tests(auralis_tests TEST_PREFIX "auralis." DISCOVERY_TIMEOUT 60)
if(TEST auralis.auralis_tests)
    # Windows: the registry is the system's (Wine's prefix): one test at a
    # time installs and removes the Kestrel entries.
    set_tests_properties(auralis.auralis_tests PROPERTIES RESOURCE_LOCK kestrel_installation)
endif()

# Streaming through the driver against the simulated devices.
add_executable(auralis_stream_tests asio/AuralisTestSupport.cpp asio/LoadedModules.cpp asio/StreamingTest.cpp)
target_link_libraries(auralis_stream_tests PRIVATE AuralisCore KestrelDevSim OryxPlatform GTest::gtest GTest::gtest_main)
target_compile_definitions(auralis_stream_tests PRIVATE
    AURALIS_LIBRARY_PATH="$<TARGET_FILE:Auralis>"
    AURALIS_SOFTWARE_DIR="${AURALIS_SOFTWARE_DIR}"
    AURALIS_TEST_EMULATOR="${AURALIS_TEST_EMULATOR}"
    ASIOHOST_PATH="$<TARGET_FILE:asiohost>"
    HWLINK_LIBRARY_FILE="$<TARGET_FILE_NAME:Hwlink>"
    KESTREL_KERNEL_SIM_PATH="$<TARGET_FILE:KestrelKernelSim>")
add_dependencies(auralis_stream_tests auralis_tests)
if(TARGET avrt)
    add_dependencies(auralis_stream_tests avrt)
endif()
kestrel_target_defaults(auralis_stream_tests)
gtest_discover_tests(auralis_stream_tests TEST_PREFIX "auralis_stream." DISCOVERY_TIMEOUT 60)
if(TEST auralis_stream.auralis_stream_tests)
    set_tests_properties(auralis_stream.auralis_stream_tests PROPERTIES RESOURCE_LOCK kestrel_installation)
endif()

# Hosts that re-enter the driver from its callbacks and unload it: the
# program loads the library itself, one test per process. What differs
# between the systems (thread ids and names, an unresponsive control panel)
# is in a file of each system's own.
if(WIN32)
    set(_hostile_system_source asio/HostileHostWindows.cpp)
else()
    set(_hostile_system_source asio/HostileHostLinux.cpp)
endif()
add_executable(auralis_hostile_tests asio/AuralisTestSupport.cpp asio/HostileHost.cpp asio/HostileHostTest.cpp
    ${_hostile_system_source})
target_link_libraries(auralis_hostile_tests PRIVATE AuralisCore KestrelDevSim OryxPlatform GTest::gtest GTest::gtest_main)
get_target_property(AURALIS_HOSTILE_DEFINITIONS auralis_stream_tests COMPILE_DEFINITIONS)
target_compile_definitions(auralis_hostile_tests PRIVATE ${AURALIS_HOSTILE_DEFINITIONS})
add_dependencies(auralis_hostile_tests auralis_tests)
if(TARGET avrt)
    add_dependencies(auralis_hostile_tests avrt)
endif()
kestrel_target_defaults(auralis_hostile_tests)
if(WIN32)
    # Windows builds register one test per program, but every hostile test
    # needs a process of its own: one ctest test per test of the source,
    # each run through the emulator with a filter. A filter that matches
    # nothing fails; a skipped test shows as skipped. The tests share the
    # system's registry with the other installation tests.
    set(_hostile_source ${CMAKE_CURRENT_SOURCE_DIR}/asio/HostileHostTest.cpp)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_hostile_source})
    file(STRINGS ${_hostile_source} _hostile_lines REGEX "^TEST_F\\(HostileHostTest, [A-Za-z0-9_]+\\)")
    foreach(_line IN LISTS _hostile_lines)
        string(REGEX REPLACE "^TEST_F\\(HostileHostTest, ([A-Za-z0-9_]+)\\).*" "\\1" _hostile_name "${_line}")
        set(_hostile_test auralis_hostile.HostileHostTest.${_hostile_name})
        add_test(NAME ${_hostile_test}
            COMMAND auralis_hostile_tests --gtest_filter=HostileHostTest.${_hostile_name}
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${_hostile_test} PROPERTIES
            RESOURCE_LOCK kestrel_installation TIMEOUT 300
            FAIL_REGULAR_EXPRESSION "Running 0 tests"
            SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
        if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
            set_tests_properties(${_hostile_test} PROPERTIES DISABLED TRUE)
        endif()
    endforeach()
    if(NOT _hostile_lines)
        message(FATAL_ERROR "no HostileHostTest tests found in ${_hostile_source}")
    endif()
else()
    gtest_discover_tests(auralis_hostile_tests TEST_PREFIX "auralis_hostile." DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endif()

# Allocations and locks of the real-time threads, counted by hooks of the
# program's own (so a program of its own). Linux interposes the C library's
# functions; Windows patches the import tables of the loaded driver and
# simulated kernel driver, and loads builds of both made from the same
# sources and options whose winpthreads lock calls are wrapped at link time
# to report to the program (RealTimeCountingWindows.cpp).
get_target_property(AURALIS_TEST_DEFINITIONS auralis_stream_tests COMPILE_DEFINITIONS)
if(WIN32)
    set(_realtime_wrapped pthread_mutex_lock pthread_mutex_trylock pthread_mutex_timedlock pthread_rwlock_rdlock
        pthread_rwlock_wrlock pthread_rwlock_tryrdlock pthread_rwlock_trywrlock pthread_spin_lock)
    list(TRANSFORM _realtime_wrapped PREPEND "LINKER:--wrap=" OUTPUT_VARIABLE _realtime_wrap)
    # A copy of a library target: its sources, options and libraries, plus
    # the lock wrappers and their reports; the file keeps its name in a
    # folder of its own.
    function(kestrel_counted_copy copy original kind)
        get_target_property(_dir ${original} SOURCE_DIR)
        get_target_property(_sources ${original} SOURCES)
        set(_absolute)
        foreach(_source IN LISTS _sources)
            if(IS_ABSOLUTE "${_source}")
                list(APPEND _absolute "${_source}")
            else()
                list(APPEND _absolute "${_dir}/${_source}")
            endif()
        endforeach()
        add_library(${copy} ${kind} ${_absolute} ${CMAKE_CURRENT_SOURCE_DIR}/asio/RealTimeLockReports.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/asio/RealTimeLockWraps.cpp)
        foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES LINK_OPTIONS PREFIX
                          IMPORT_PREFIX CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
            get_target_property(_value ${original} ${_property})
            if(NOT _value STREQUAL "_value-NOTFOUND")
                set_target_properties(${copy} PROPERTIES ${_property} "${_value}")
            endif()
        endforeach()
        get_target_property(_name ${original} OUTPUT_NAME)
        if(NOT _name)
            set(_name ${original})
        endif()
        set(_folder ${CMAKE_CURRENT_BINARY_DIR}/realtime_counted)
        set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${_name} RUNTIME_OUTPUT_DIRECTORY ${_folder}
            LIBRARY_OUTPUT_DIRECTORY ${_folder} ARCHIVE_OUTPUT_DIRECTORY ${_folder})
        target_link_options(${copy} PRIVATE ${_realtime_wrap})
    endfunction()
    kestrel_counted_copy(auralis_counted Auralis SHARED)
    kestrel_counted_copy(kestrel_kernel_sim_counted KestrelKernelSim MODULE)
    # The copies' own objects are the same code as the shipped ones' (the
    # static libraries they link are the same files).
    add_test(NAME auralis_realtime_counted_same_code
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                "-DORIGINAL=$<TARGET_OBJECTS:Auralis>;$<TARGET_OBJECTS:KestrelKernelSim>"
                "-DCOPY=$<TARGET_OBJECTS:auralis_counted>;$<TARGET_OBJECTS:kestrel_kernel_sim_counted>"
                "-DEXTRA=RealTimeLockReports.cpp.obj;RealTimeLockWraps.cpp.obj"
                -P ${CMAKE_CURRENT_SOURCE_DIR}/asio/CheckSameCode.cmake)
    set(_realtime_system_sources asio/RealTimeCountingWindows.cpp asio/RealTimeLockWraps.cpp)
    list(FILTER AURALIS_TEST_DEFINITIONS EXCLUDE REGEX "^(AURALIS_LIBRARY_PATH|KESTREL_KERNEL_SIM_PATH)=")
    list(APPEND AURALIS_TEST_DEFINITIONS AURALIS_LIBRARY_PATH="$<TARGET_FILE:auralis_counted>"
         KESTREL_KERNEL_SIM_PATH="$<TARGET_FILE:kestrel_kernel_sim_counted>")
else()
    set(_realtime_system_sources asio/RealTimeCountingLinux.cpp)
endif()
add_executable(auralis_realtime_tests asio/AuralisTestSupport.cpp asio/StreamRealTimeTest.cpp asio/RealTimeCounting.cpp
    ${_realtime_system_sources})
target_link_libraries(auralis_realtime_tests PRIVATE AuralisCore KestrelDevSim OryxPlatform GTest::gtest GTest::gtest_main)
target_compile_definitions(auralis_realtime_tests PRIVATE ${AURALIS_TEST_DEFINITIONS})
add_dependencies(auralis_realtime_tests auralis_tests)
if(TARGET avrt)
    add_dependencies(auralis_realtime_tests avrt)
endif()
if(WIN32)
    add_dependencies(auralis_realtime_tests auralis_counted kestrel_kernel_sim_counted)
    target_link_options(auralis_realtime_tests PRIVATE ${_realtime_wrap})
endif()
kestrel_target_defaults(auralis_realtime_tests)
gtest_discover_tests(auralis_realtime_tests TEST_PREFIX "auralis_realtime." DISCOVERY_TIMEOUT 60)
if(TEST auralis_realtime.auralis_realtime_tests)
    # Windows: the installation is written to the system's registry.
    set_tests_properties(auralis_realtime.auralis_realtime_tests PROPERTIES RESOURCE_LOCK kestrel_installation)
endif()

# Exactly the four entry points of an in-process COM server (the DLL's export
# directory on Windows, undecorated names in the 32-bit build too).
add_test(NAME auralis_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:Auralis>
            "-DEXPECTED=DllCanUnloadNow;DllGetClassObject;DllRegisterServer;DllUnregisterServer"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)

# Windows under Wine, end to end: regsvr32 registers Auralis.dll, asiohost.exe
# lists it and streams through it from a simulated Kestrel without gaps,
# regsvr32 /u removes it.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _wine_run)
    add_test(NAME auralis_wine_registration_e2e
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/asio/wine_registration_e2e.sh ${_wine_run}
                $<TARGET_FILE:Auralis> $<TARGET_FILE:asiohost> $<TARGET_FILE:kestrel-sim>
                $<TARGET_FILE:KestrelKernelSim>)
    # Alone: Wine gives the stream thread no real-time scheduling, so tests
    # beside it would make it miss halves.
    set_tests_properties(auralis_wine_registration_e2e PROPERTIES RESOURCE_LOCK kestrel_installation TIMEOUT 180
        RUN_SERIAL TRUE)
endif()

# The driver never includes the control panel's folder.
add_test(NAME driver_includes_no_panel
    COMMAND ${CMAKE_COMMAND} -DSOURCES=${PROJECT_SOURCE_DIR}/asio -DFORBIDDEN_DIR=${PROJECT_SOURCE_DIR}/Panel
            -DFORBIDDEN_NAME=Panel -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckIncludes.cmake)
