# The object stream fuzzer. g++ has no libFuzzer, so clang++ builds the reader's
# sources with the fuzzer directly; ctest runs it for a bounded number of inputs
# from the seed streams in fuzz/seeds (kept valid by the engine's tests).
find_program(ZO_CLANGXX NAMES clang++)
if(NOT ZO_CLANGXX)
    message(WARNING "clang++ not found: the object stream fuzzer is not built")
    return()
endif()
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER fuzz_sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
file(GLOB fuzz_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.h)
# Images read picture files through the picture routines, the GIF reader and
# ImageMagick.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZO_FUZZ_MAGICK REQUIRED MagickCore)
list(APPEND fuzz_sources
     ${CMAKE_CURRENT_LIST_DIR}/fuzz/ObjectStreamFuzz.cpp
     ${PROJECT_SOURCE_DIR}/platform/trace/Trace.cpp
     ${PROJECT_SOURCE_DIR}/platform/shell/Folders.cpp
     ${PROJECT_SOURCE_DIR}/picture/PictureRoutines.cpp
     ${PROJECT_SOURCE_DIR}/picture/PicturePool.cpp
     ${PROJECT_SOURCE_DIR}/picture/codec/ByteSource.cpp
     ${PROJECT_SOURCE_DIR}/picture/codec/BmpReader.cpp
     ${PROJECT_SOURCE_DIR}/picture/codec/GifReader.cpp
     ${PROJECT_SOURCE_DIR}/picture/codec/Lzw.cpp
     ${PROJECT_SOURCE_DIR}/picture/codec/RgbaImage.cpp
     ${PROJECT_SOURCE_DIR}/picture/resample/Pic.cpp
     ${PROJECT_SOURCE_DIR}/picture/resample/Scanline.cpp)
set(fuzzer ${CMAKE_BINARY_DIR}/bin/engine_stream_fuzz)
add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${ZO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR} ${ZO_FUZZ_MAGICK_CFLAGS}
            ${fuzz_sources} -o ${fuzzer} ${ZO_FUZZ_MAGICK_LDFLAGS} -lpthread
    DEPENDS ${fuzz_sources} ${fuzz_headers}
    COMMENT "Building the object stream fuzzer with clang++"
    VERBATIM)
add_custom_target(engine_stream_fuzz ALL DEPENDS ${fuzzer})
# New inputs go into the first folder, a scratch one; the seeds stay as they are.
set(fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
add_test(NAME engine_stream_fuzz
         COMMAND sh -c "rm -rf '${fuzz_work}' && mkdir -p '${fuzz_work}' && exec '${fuzzer}' -runs=20000 -max_len=4096 '${fuzz_work}' '${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds'")
