# libFuzzer targets of the record streams (configure with clang and
# -DMORVU_FUZZ=ON). Every library is built with the address and undefined-
# behaviour sanitizers and fuzzer coverage, so the real reader code is what
# the fuzzer explores. Run output belongs in fuzz-out/ (ignored by git):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMORVU_FUZZ=ON -DMORVU_BUILD_TESTS=OFF
#   cmake --build build-fuzz --target fuzz_record_text fuzz_record_binary fuzz_fat_volume fuzz_fat_check
#     fuzz_audio_volume fuzz_project_load fuzz_ftp_parsers fuzz_midi_receiver
#     fuzz_ninepin_packet fuzz_display_bitmap fuzz_remfold_request fuzz_mncp_datagram
#     fuzz_hfsplus_volume fuzz_hfs_volume fuzz_tl_mac_detect
#     fuzz_link_frame fuzz_link_slave_payload fuzz_remfold_listing fuzz_wav_chunks fuzz_riff_list fuzz_tape_headers
#     fuzz_tl_wave_chunks fuzz_tl_opentl fuzz_tl_mac_resource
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
# The MIDI receiver: line words as the port hands them over.
add_executable(fuzz_midi_receiver ${PROJECT_SOURCE_DIR}/fuzz/midi_receiver.cpp)
target_link_libraries(fuzz_midi_receiver PRIVATE midi file_filelib Utilities morvu_platform)
target_include_directories(fuzz_midi_receiver PRIVATE ${PROJECT_SOURCE_DIR})
foreach(target audio_volume project_load midi_receiver)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endforeach()

# The display's BMP reader (skin, bars, splash pictures); the skin writer's
# pictures make a good seed: build/sim/tools/gfx_skin fuzz-out/bmp
add_executable(fuzz_display_bitmap ${PROJECT_SOURCE_DIR}/fuzz/display_bitmap.cpp)
target_link_libraries(fuzz_display_bitmap PRIVATE graphics)
target_link_options(fuzz_display_bitmap PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_display_bitmap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The FTP client's reply and listing parsers, fed through a socket pair as a
# server's bytes arrive; seeds in fuzz/corpus/ftp:
#   build-fuzz/fuzz/fuzz_ftp_parsers -max_total_time=600 fuzz-out/ftp
add_executable(fuzz_ftp_parsers ${PROJECT_SOURCE_DIR}/fuzz/ftp_parsers.cpp)
target_link_libraries(fuzz_ftp_parsers PRIVATE file_ftp Utilities morvu_platform)
target_link_options(fuzz_ftp_parsers PRIVATE -fsanitize=fuzzer)
target_include_directories(fuzz_ftp_parsers PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(fuzz_ftp_parsers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The web server's settings file, and a program file's version record.
#   build-fuzz/fuzz/fuzz_pellow_settings -max_total_time=180 fuzz-out/pellow
#   build-fuzz/fuzz/fuzz_app_file_info -max_len=65536 -max_total_time=180 fuzz-out/version
add_executable(fuzz_pellow_settings ${PROJECT_SOURCE_DIR}/fuzz/pellow_settings.cpp)
target_link_libraries(fuzz_pellow_settings PRIVATE web)
add_executable(fuzz_app_file_info ${PROJECT_SOURCE_DIR}/fuzz/app_file_info.cpp)
target_link_libraries(fuzz_app_file_info PRIVATE platform_storage)
foreach(target pellow_settings app_file_info)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endforeach()

# The HFS+ engine over a volume its formatter writes, patched by the input
# (4-byte offset, length byte, bytes); no seed needed:
#   build-fuzz/fuzz/fuzz_hfsplus_volume -max_len=2048 -max_total_time=600 fuzz-out/hfsplus
add_executable(fuzz_hfsplus_volume ${PROJECT_SOURCE_DIR}/fuzz/hfsplus_volume.cpp)
target_link_libraries(fuzz_hfsplus_volume PRIVATE file_hfs file_filelib Utilities morvu_platform)
target_include_directories(fuzz_hfsplus_volume PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_hfsplus_volume PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_hfsplus_volume PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The HFS engine over a volume it formats itself (bare or in a partition
# map), patched the same way; no seed needed:
#   build-fuzz/fuzz/fuzz_hfs_volume -max_len=2048 -max_total_time=600 fuzz-out/hfs
add_executable(fuzz_hfs_volume ${PROJECT_SOURCE_DIR}/fuzz/hfs_volume.cpp)
target_link_libraries(fuzz_hfs_volume PRIVATE file_hfs file_filelib Utilities morvu_platform)
target_include_directories(fuzz_hfs_volume PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_hfs_volume PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_hfs_volume PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The track library's Mac wrapper over damaged Mac disks; no seed needed:
#   build-fuzz/fuzz/fuzz_tl_mac_detect -max_len=2048 -max_total_time=600 fuzz-out/tlmac
add_executable(fuzz_tl_mac_detect ${PROJECT_SOURCE_DIR}/fuzz/tl_mac_detect.cpp)
target_link_libraries(fuzz_tl_mac_detect PRIVATE file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)
target_include_directories(fuzz_tl_mac_detect PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_tl_mac_detect PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tl_mac_detect PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The track library's resource-fork reader and writer (and the Sound
# Designer II region list); no seed needed:
#   build-fuzz/fuzz/fuzz_tl_mac_resource -max_len=4096 -max_total_time=600 fuzz-out/tlres
add_executable(fuzz_tl_mac_resource ${PROJECT_SOURCE_DIR}/fuzz/tl_mac_resource.cpp)
target_link_libraries(fuzz_tl_mac_resource PRIVATE file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)
target_include_directories(fuzz_tl_mac_resource PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_tl_mac_resource PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tl_mac_resource PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The track library's WAV chunk walker and WAV header reader; seeds are any
# small WAV files (sox makes them), e.g. in fuzz-out/tlwav:
#   build-fuzz/fuzz/fuzz_tl_wave_chunks -max_len=4096 -max_total_time=600 fuzz-out/tlwav
add_executable(fuzz_tl_wave_chunks ${PROJECT_SOURCE_DIR}/fuzz/tl_wave_chunks.cpp)
target_link_libraries(fuzz_tl_wave_chunks PRIVATE file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)
target_include_directories(fuzz_tl_wave_chunks PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_tl_wave_chunks PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tl_wave_chunks PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The 9-pin slave's packets straight off the line; no seed needed.
add_executable(fuzz_ninepin_packet ${PROJECT_SOURCE_DIR}/fuzz/ninepin_packet.cpp)
target_link_libraries(fuzz_ninepin_packet PRIVATE sony control Utilities morvu_platform)
target_link_options(fuzz_ninepin_packet PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_ninepin_packet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# remfold_server's request decoding: chunks reassembled by reply port, then
# every usfs operation's decoder against a volume held in memory:
#   build-fuzz/fuzz/fuzz_remfold_request -max_len=8192 -max_total_time=600 fuzz-out/remfold
# remfold_server's listing parser: a name listing, a zero byte, a detailed
# listing, after one control byte.
#   build-fuzz/fuzz/fuzz_remfold_listing -max_len=4096 -max_total_time=600 fuzz-out/listing
add_executable(fuzz_remfold_listing ${PROJECT_SOURCE_DIR}/fuzz/remfold_listing.cpp)
target_link_libraries(fuzz_remfold_listing PRIVATE remfold_ftp)
target_link_options(fuzz_remfold_listing PRIVATE -fsanitize=fuzzer)
target_include_directories(fuzz_remfold_listing PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(fuzz_remfold_listing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
add_executable(fuzz_remfold_request ${PROJECT_SOURCE_DIR}/fuzz/remfold_request.cpp)
target_link_libraries(fuzz_remfold_request PRIVATE remfold_core)
target_link_options(fuzz_remfold_request PRIVATE -fsanitize=fuzzer)
target_include_directories(fuzz_remfold_request PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(fuzz_remfold_request PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The network link's MNCP datagram decoder; seeds in fuzz/corpus/mncp:
#   build-fuzz/fuzz/fuzz_mncp_datagram -max_total_time=300 fuzz-out/mncp
add_executable(fuzz_mncp_datagram ${PROJECT_SOURCE_DIR}/fuzz/mncp_datagram.cpp)
target_link_libraries(fuzz_mncp_datagram PRIVATE netlink)
target_link_options(fuzz_mncp_datagram PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_mncp_datagram PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The network link's walk over a RIFF file for its LIST chunk; no seed
# needed:
#   build-fuzz/fuzz/fuzz_riff_list -max_total_time=300 fuzz-out/riff
add_executable(fuzz_riff_list ${PROJECT_SOURCE_DIR}/fuzz/riff_list.cpp)
target_link_libraries(fuzz_riff_list PRIVATE netlink)
target_link_options(fuzz_riff_list PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_riff_list PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The machine link's frames straight off the line, through the assembler
# and the rephaser; no seed needed.
add_executable(fuzz_link_frame ${PROJECT_SOURCE_DIR}/fuzz/link_frame.cpp)
target_link_libraries(fuzz_link_frame PRIVATE link control Utilities morvu_platform)
target_link_options(fuzz_link_frame PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_link_frame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# A slave's execution of link commands with arbitrary payloads (command
# byte, then data), on a controller in Virtual time; the inputs of
# fuzz/corpus/slave are what it found once:
#   mkdir -p fuzz-out/slave && cp fuzz/corpus/slave/* fuzz-out/slave/
#   build-fuzz/fuzz/fuzz_link_slave_payload -max_len=125 -max_total_time=600 fuzz-out/slave
add_executable(fuzz_link_slave_payload ${PROJECT_SOURCE_DIR}/fuzz/link_slave_payload.cpp)
target_link_libraries(fuzz_link_slave_payload PRIVATE link control sim_clock Utilities
  morvu_platform atomic)
target_include_directories(fuzz_link_slave_payload PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_link_slave_payload PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_link_slave_payload PROPERTIES RUNTIME_OUTPUT_DIRECTORY
  ${PROJECT_BINARY_DIR}/fuzz)

# The tape header blocks a restore reads (tar and the older layout); no
# seed needed:
#   build-fuzz/fuzz/fuzz_tape_headers -max_len=1024 -max_total_time=600 fuzz-out/tape
add_executable(fuzz_tape_headers ${PROJECT_SOURCE_DIR}/fuzz/tape_headers.cpp)
target_link_libraries(fuzz_tape_headers PRIVATE archiver file_filelib Utilities morvu_platform atomic)
target_include_directories(fuzz_tape_headers PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_tape_headers PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tape_headers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The archiver's WAV chunk reader and import file list on a file of the
# archive folder; seeds in fuzz/corpus/wav:
#   build-fuzz/fuzz/fuzz_wav_chunks -max_len=4096 -max_total_time=600 fuzz-out/wav
add_executable(fuzz_wav_chunks ${PROJECT_SOURCE_DIR}/fuzz/wav_chunks.cpp)
# clang leaves the 16-byte atomics of the engine to libatomic.
target_link_libraries(fuzz_wav_chunks PRIVATE archiver file_filelib Utilities morvu_platform atomic)
target_include_directories(fuzz_wav_chunks PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_wav_chunks PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_wav_chunks PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

# The track library's OpenTL reader (project and track files, a host folder
# volume with one WAV file for the events); seeds in fuzz/corpus/opentl:
#   build-fuzz/fuzz/fuzz_tl_opentl -max_len=4096 -max_total_time=600 fuzz-out/opentl
add_executable(fuzz_tl_opentl ${PROJECT_SOURCE_DIR}/fuzz/tl_opentl.cpp)
target_link_libraries(fuzz_tl_opentl PRIVATE file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)
target_include_directories(fuzz_tl_opentl PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(fuzz_tl_opentl PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tl_opentl PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
