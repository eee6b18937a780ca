# libFuzzer targets for every reader of untrusted bytes.
#
# zo_fuzzer(NAME SOURCES file... [MAGICK] [DEFINES def...] [FLAGS flag...] [LIBS lib...]
#           [SEEDS dir...] [DEPENDS target...] [RUNS n] [MAX_LEN n])
#   Builds build*/fuzz/NAME with clang++ (g++ has no libFuzzer) from the
#   given sources, each compiled with the fuzzer, AddressSanitizer and
#   UndefinedBehaviorSanitizer, and registers the ctest entry NAME, which runs
#   it for at most RUNS inputs (default 10000) of at most MAX_LEN bytes
#   (default 4096) and at most ten seconds. New inputs go to a scratch folder
#   emptied before each run; the SEEDS folders (read recursively, skipped when
#   missing) are only read. The readers' own messages on stderr are dropped;
#   libFuzzer still reports a crash with its input.
#   DEFINES are preprocessor definitions ("ZO_MAX=1"), FLAGS extra compiler
#   arguments (include folders of a package), LIBS extra link arguments.
#   DEPENDS names targets that must be built first (seed steps).
#   MAGICK links ImageMagick's MagickCore for readers that decode through it,
#   and libjpeg with the program itself: the leak checker misreads the
#   thread-local block of a library loaded later (ImageMagick's JPEG coder
#   loads it) and crashes as the process ends.
#
# Without clang++ a single warning is given and no fuzzer is built.

find_program(ZO_CLANGXX NAMES clang++)
if(NOT ZO_CLANGXX)
    message(WARNING "clang++ not found: the fuzz targets are not built")
endif()

set(ZO_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
# The runner keeps the test command free of shell quoting.
file(CONFIGURE OUTPUT ${ZO_FUZZ_DIR}/run_fuzzer.sh @ONLY CONTENT [=[#!/bin/sh
# run_fuzzer.sh FUZZER SCRATCH RUNS MAX_LEN [SEED_FOLDER...]
set -eu
fuzzer=$1 scratch=$2 runs=$3 max_len=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch"
for seeds in "$@"; do
    shift
    if [ -d "$seeds" ]; then set -- "$@" "$seeds"; fi
done
exec "$fuzzer" -seed=1 -runs="$runs" -max_len="$max_len" -max_total_time=10 -timeout=30 \
    -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 "$scratch" "$@"
]=])

function(zo_fuzzer name)
    cmake_parse_arguments(ARG "MAGICK" "RUNS;MAX_LEN" "SOURCES;DEFINES;FLAGS;LIBS;SEEDS;DEPENDS"
                          ${ARGN})
    if(NOT ZO_CLANGXX)
        return()
    endif()
    if(NOT ARG_RUNS)
        set(ARG_RUNS 10000)
    endif()
    if(NOT ARG_MAX_LEN)
        set(ARG_MAX_LEN 4096)
    endif()
    set(sources)
    set(headers)
    foreach(source IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND sources ${source})
        # The headers beside each source rebuild the fuzzer when they change.
        cmake_path(GET source PARENT_PATH folder)
        file(GLOB near CONFIGURE_DEPENDS ${folder}/*.h)
        list(APPEND headers ${near})
    endforeach()
    # The picture routines bring their vector kernels, and Highway, along.
    if(sources MATCHES "picture/PictureRoutines\\.cpp")
        # The scaling's column plan too, unless the fuzzer names it already.
        if(NOT sources MATCHES "picture/ScalePlan\\.cpp")
            list(APPEND sources ${PROJECT_SOURCE_DIR}/picture/ScalePlan.cpp)
        endif()
        foreach(kernel BlendRows GatherRows)
            list(APPEND sources ${PROJECT_SOURCE_DIR}/picture/kernels/${kernel}.cpp)
            list(APPEND headers ${PROJECT_SOURCE_DIR}/picture/kernels/${kernel}.h)
        endforeach()
        list(APPEND ARG_FLAGS -I${PROJECT_SOURCE_DIR}/picture/kernels)
        list(APPEND ARG_LIBS -lhwy)
    endif()
    # So do the resampler's passes.
    if(sources MATCHES "picture/resample/IntegerPasses\\.cpp")
        list(APPEND sources ${PROJECT_SOURCE_DIR}/picture/resample/kernels/TapSums.cpp)
        list(APPEND headers ${PROJECT_SOURCE_DIR}/picture/resample/kernels/TapSums.h)
        list(APPEND ARG_FLAGS -I${PROJECT_SOURCE_DIR}/picture/resample/kernels)
        list(APPEND ARG_LIBS -lhwy)
    endif()
    list(REMOVE_DUPLICATES headers)
    list(TRANSFORM ARG_DEFINES PREPEND -D)
    if(ARG_MAGICK)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(ZO_FUZZ_MAGICKCORE REQUIRED MagickCore)
        find_library(ZO_LIBJPEG NAMES jpeg REQUIRED)
        # Only the headers' flags: clang has no OpenMP runtime here.
        set(magick_flags ${ZO_FUZZ_MAGICKCORE_CFLAGS})
        list(FILTER magick_flags EXCLUDE REGEX "^-fopenmp")
        list(APPEND ARG_FLAGS ${magick_flags})
        list(APPEND ARG_LIBS ${ZO_FUZZ_MAGICKCORE_LDFLAGS} -Wl,--push-state,--no-as-needed
             ${ZO_LIBJPEG} -Wl,--pop-state)
    endif()
    set(fuzzer ${ZO_FUZZ_DIR}/${name})
    add_custom_command(
        OUTPUT ${fuzzer}
        COMMAND ${ZO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR} ${ARG_DEFINES}
                ${ARG_FLAGS} ${sources} -o ${fuzzer} ${ARG_LIBS} -lpthread
        DEPENDS ${sources} ${headers}
        COMMENT "Building the fuzz target ${name} with clang++"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${fuzzer})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     sh ${ZO_FUZZ_DIR}/run_fuzzer.sh ${fuzzer} ${ZO_FUZZ_DIR}/${name}-new
                     ${ARG_RUNS} ${ARG_MAX_LEN} ${ARG_SEEDS})
endfunction()
