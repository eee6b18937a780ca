# Helpers that keep each folder's CMakeLists.txt to a line or two.
#
# zo_library(NAME [SHARED|MODULE] [DEPS lib...] [TEST_DEPS lib...])
#   Builds the folder's *.cpp files (all but *_test.cpp and *_bench.cpp) into
#   a library NAME, with the project root on the include path, and its
#   *_test.cpp files into the test program NAME_test, registered with ctest.
#   A SHARED or MODULE library is named exactly NAME (no "lib" prefix), since
#   other processes load it by that name.
#
# zo_tests(NAME [PATTERN glob] [SERIAL] [DEPS lib...])
#   Only the test program, for folders that hold nothing but tests. PATTERN
#   picks the files (default *_test.cpp), so tests/ can hold one program per
#   area: zo_tests(virdev PATTERN "virdev_*_test.cpp" DEPS ...). SERIAL runs
#   its tests alone, for tests that measure a real-time path (sound through
#   a server) and must not share the cores with other tests.

function(zo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Wnull-dereference)
    if(ZO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

function(zo_tests name)
    cmake_parse_arguments(ARG "SERIAL" "PATTERN" "DEPS" ${ARGN})
    if(NOT ARG_PATTERN)
        set(ARG_PATTERN "*_test.cpp")
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_PATTERN})
    if(NOT tests)
        return()
    endif()
    add_executable(${name}_test ${tests})
    target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_test PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock
                          Threads::Threads)
    target_compile_definitions(${name}_test PRIVATE
        ZO_BUILD_DIR="${CMAKE_BINARY_DIR}"
        ZO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    zo_warnings(${name}_test)
    if(ARG_SERIAL)
        set(properties PROPERTIES RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${properties})
endfunction()

function(zo_library name)
    cmake_parse_arguments(ARG "SHARED;MODULE" "" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
    if(ARG_SHARED)
        add_library(${name} SHARED ${sources})
        set_target_properties(${name} PROPERTIES PREFIX "")
    elseif(ARG_MODULE)
        add_library(${name} MODULE ${sources})
        set_target_properties(${name} PROPERTIES PREFIX "")
    else()
        add_library(${name} STATIC ${sources})
        # Benchmarks may measure any static library of the project.
        set_property(GLOBAL APPEND PROPERTY ZO_STATIC_LIBRARIES ${name})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zo_warnings(${name})
    zo_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
endfunction()
