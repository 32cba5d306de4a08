# libFuzzer targets of the record streams (configure with clang and
# -DMORVU_FUZZ=ON). Every library is built with the address and undefined-
# behaviour sanitizers and fuzzer coverage, so the real reader code is what
# the fuzzer explores. Run output belongs in fuzz-out/ (ignored by git):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMORVU_FUZZ=ON -DMORVU_BUILD_TESTS=OFF
#   cmake --build build-fuzz --target fuzz_record_text fuzz_record_binary fuzz_fat_volume fuzz_fat_check
#     fuzz_audio_volume fuzz_project_load
#   mkdir -p fuzz-out/text && cp fuzz/corpus/text/* fuzz-out/text/
#   build-fuzz/fuzz/fuzz_record_text -max_total_time=180 -artifact_prefix=fuzz-out/ fuzz-out/text
# The audio-disk targets start from an empty corpus; their inputs change a
# disk or a file they make themselves, so a length limit from the start
# reaches the deeper structures:
#   build-fuzz/fuzz/fuzz_audio_volume -len_control=0 -max_len=4096 -max_total_time=600 fuzz-out/audio
#   build-fuzz/fuzz/fuzz_project_load -len_control=0 -max_len=16384 -max_total_time=600 fuzz-out/project
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MORVU_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)

foreach(target record_text record_binary fat_volume fat_check)
  add_executable(fuzz_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${target} PRIVATE file_filelib Utilities morvu_platform)
  # Like the tests, the targets reach the shared fixtures from the tree's root.
  target_include_directories(fuzz_${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endforeach()

# The recorder's audio disk (the recorder's folders, a take, saved records)
# needs no seed: an empty input is the sound disk.
add_executable(fuzz_audio_volume ${PROJECT_SOURCE_DIR}/fuzz/audio_volume.cpp)
target_link_libraries(fuzz_audio_volume PRIVATE file_filelib Utilities morvu_platform)
add_executable(fuzz_project_load ${PROJECT_SOURCE_DIR}/fuzz/project_load.cpp)
target_link_libraries(fuzz_project_load PRIVATE control file_filelib Utilities morvu_platform)
foreach(target audio_volume project_load)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endforeach()
