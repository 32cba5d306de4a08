# libFuzzer targets of the record streams (configure with clang and
# -DMORVU_FUZZ=ON). Every library is built with the address and undefined-
# behaviour sanitizers and fuzzer coverage, so the real reader code is what
# the fuzzer explores. Run output belongs in fuzz-out/ (ignored by git):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMORVU_FUZZ=ON -DMORVU_BUILD_TESTS=OFF
#   cmake --build build-fuzz --target fuzz_record_text fuzz_record_binary fuzz_fat_volume fuzz_fat_check
#   mkdir -p fuzz-out/text && cp fuzz/corpus/text/* fuzz-out/text/
#   build-fuzz/fuzz/fuzz_record_text -max_total_time=180 -artifact_prefix=fuzz-out/ fuzz-out/text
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
