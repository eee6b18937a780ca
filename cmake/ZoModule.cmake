# Helpers that keep each folder's CMakeLists.txt to a line or two.
#
# zo_library(NAME [SHARED|MODULE] [DEPS lib...] [TEST_DEPS lib...])
#   Builds the folder's *.cpp files (all but *_test.cpp and *_bench.cpp) into
#   a library NAME (an interface library when the folder has headers only), and its *_test.cpp files into the test program NAME_test,
#   registered with ctest. The library's headers go in its include folder
#   (see zo_headers); DEPS are the libraries it stands on, and each brings its
#   own include folder with it.
#   A SHARED or MODULE library is named exactly NAME (no "lib" prefix), since
#   other processes load it by that name.
#
# zo_tests(NAME [PATTERN glob] [SERIAL] [DEPS lib...])
#   Only the test program, for folders that hold nothing but tests. PATTERN
#   picks the files (default *_test.cpp), so tests/ can hold one program per
#   area: zo_tests(virdev PATTERN "virdev_*_test.cpp" DEPS ...). SERIAL runs
#   its tests alone, for tests that measure a real-time path (sound through
#   a server) and must not share the cores with other tests.
#
# zo_headers(TARGET PUBLIC|PRIVATE)
#   Gives TARGET the include folder build*/include/TARGET, which holds one link
#   per header of the current folder (and of its subfolders that are not
#   libraries of their own) at the header's place in the source tree, so that
#   every include names its folder from the root: "platform/thread/Thread.h".
#   The source root is on no target's include path: a target sees its own
#   headers and those of the libraries it links, and nothing else. An include
#   of a header from a layer above (one the target does not stand on) fails to
#   build. zo_library calls it; an executable with headers of its own calls it
#   with PRIVATE.
#
# zo_headers_of(TARGET PUBLIC|PRIVATE MODULE...)
#   Gives TARGET the include folders of modules it loads at run time but never
#   links (the device module, the face player control, a test server): it
#   sees their contract headers without their code.

function(zo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Wnull-dereference)
    if(ZO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

function(zo_headers target scope)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(view ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${view})
    file(MAKE_DIRECTORY ${view}/${folder})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(header IN LISTS headers)
        # A subfolder with a CMakeLists.txt of its own is another library.
        cmake_path(GET header PARENT_PATH sub)
        set(dir ${sub})
        set(own TRUE)
        while(dir)
            if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
                set(own FALSE)
                break()
            endif()
            cmake_path(GET dir PARENT_PATH dir)
        endwhile()
        if(own)
            file(MAKE_DIRECTORY ${view}/${folder}/${sub})
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${view}/${folder}/${header}
                 SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} ${scope} ${view})
endfunction()

function(zo_headers_of target scope)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} ${scope}
            $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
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
    # Tests beside a library see its headers through the library; a folder of
    # nothing but tests (tests/) shares its helpers' headers among its programs.
    if(NOT "${name}" IN_LIST ARG_DEPS)
        zo_headers(${name}_test PRIVATE)
    endif()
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
    if(NOT sources AND NOT ARG_SHARED AND NOT ARG_MODULE)
        # Headers only: what links it gets its include folder and its DEPS.
        add_library(${name} INTERFACE)
        zo_headers(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        zo_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
        return()
    endif()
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
    zo_headers(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zo_warnings(${name})
    zo_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
endfunction()
