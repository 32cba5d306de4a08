# libFuzzer targets (clang, -DMORVU_FUZZ=ON). Every library is built with
# the address and undefined-behaviour sanitizers and fuzzer coverage, so the
# real reader code is what the fuzzer explores. One command configures
# build-fuzz/ and builds every target into build-fuzz/fuzz/ (the target
# "fuzz" is all of them):
#   MORVU_JOBS=4 scripts/build-fuzz
# Run output belongs in fuzz-out/ (ignored by git); the targets make their
# private folders under $TMPDIR (else /tmp) and remove them at the end:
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

# One fuzz target: its file fuzz/NAME.cpp, the libraries after LIBS. Every
# target reaches the shared fixtures from the tree's root, links libFuzzer
# and libatomic (clang leaves the engine's 16-byte atomics to it) and lands
# in build-fuzz/fuzz/.
function(morvu_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${arg_LIBS} atomic)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY MORVU_FUZZ_TARGETS fuzz_${name})
endfunction()

foreach(target record_text record_binary fat_volume fat_check)
  morvu_fuzz_target(${target} LIBS file_filelib Utilities morvu_platform)
endforeach()

# The recorder's audio disk (the recorder's folders, a take, saved records)
# needs no seed: an empty input is the sound disk.
morvu_fuzz_target(audio_volume LIBS file_filelib Utilities morvu_platform)
morvu_fuzz_target(project_load LIBS control file_filelib Utilities morvu_platform)
# The MIDI receiver: line words as the port hands them over.
morvu_fuzz_target(midi_receiver LIBS midi file_filelib Utilities morvu_platform)

# The display's BMP reader (skin, bars, splash pictures); the skin writer's
# pictures make a good seed: build/sim/tools/gfx_skin fuzz-out/bmp
morvu_fuzz_target(display_bitmap LIBS graphics)

# The FTP client's reply and listing parsers, fed through a socket pair as a
# server's bytes arrive; seeds in fuzz/corpus/ftp:
#   build-fuzz/fuzz/fuzz_ftp_parsers -max_total_time=600 fuzz-out/ftp
morvu_fuzz_target(ftp_parsers LIBS file_ftp Utilities morvu_platform)

# The web server's settings file, and a program file's version record.
#   build-fuzz/fuzz/fuzz_pellow_settings -max_total_time=180 fuzz-out/pellow
#   build-fuzz/fuzz/fuzz_app_file_info -max_len=65536 -max_total_time=180 fuzz-out/version
morvu_fuzz_target(pellow_settings LIBS web)
morvu_fuzz_target(app_file_info LIBS platform_storage)

# The HFS+ engine over a volume its formatter writes, patched by the input
# (4-byte offset, length byte, bytes); no seed needed:
#   build-fuzz/fuzz/fuzz_hfsplus_volume -max_len=2048 -max_total_time=600 fuzz-out/hfsplus
morvu_fuzz_target(hfsplus_volume LIBS file_hfs file_filelib Utilities morvu_platform)

# The HFS engine over a volume it formats itself (bare or in a partition
# map), patched the same way; no seed needed:
#   build-fuzz/fuzz/fuzz_hfs_volume -max_len=2048 -max_total_time=600 fuzz-out/hfs
morvu_fuzz_target(hfs_volume LIBS file_hfs file_filelib Utilities morvu_platform)

# The track library's Mac wrapper over damaged Mac disks; no seed needed:
#   build-fuzz/fuzz/fuzz_tl_mac_detect -max_len=2048 -max_total_time=600 fuzz-out/tlmac
morvu_fuzz_target(tl_mac_detect LIBS file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)

# The track library's resource-fork reader and writer (and the Sound
# Designer II region list); no seed needed:
#   build-fuzz/fuzz/fuzz_tl_mac_resource -max_len=4096 -max_total_time=600 fuzz-out/tlres
morvu_fuzz_target(tl_mac_resource LIBS file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)

# The track library's WAV chunk walker and WAV header reader; seeds are any
# small WAV files (sox makes them), e.g. in fuzz-out/tlwav:
#   build-fuzz/fuzz/fuzz_tl_wave_chunks -max_len=4096 -max_total_time=600 fuzz-out/tlwav
morvu_fuzz_target(tl_wave_chunks LIBS file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)

# The 9-pin slave's packets straight off the line; no seed needed.
morvu_fuzz_target(ninepin_packet LIBS sony control Utilities morvu_platform)

# remfold_server's request decoding: chunks reassembled by reply port, then
# every usfs operation's decoder against a volume held in memory:
#   build-fuzz/fuzz/fuzz_remfold_request -max_len=8192 -max_total_time=600 fuzz-out/remfold
# remfold_server's listing parser: a name listing, a zero byte, a detailed
# listing, after one control byte.
#   build-fuzz/fuzz/fuzz_remfold_listing -max_len=4096 -max_total_time=600 fuzz-out/listing
morvu_fuzz_target(remfold_listing LIBS remfold_ftp)
morvu_fuzz_target(remfold_request LIBS remfold_core)

# The network link's MNCP datagram decoder, then the same bytes as one
# command to the link task's handlers on a slave's controller; seeds in
# fuzz/corpus/mncp:
#   build-fuzz/fuzz/fuzz_mncp_datagram -max_total_time=300 fuzz-out/mncp
morvu_fuzz_target(mncp_datagram LIBS netlink link sim_clock Utilities morvu_platform)

# The network link's walk over a RIFF file for its LIST chunk; no seed
# needed:
#   build-fuzz/fuzz/fuzz_riff_list -max_total_time=300 fuzz-out/riff
morvu_fuzz_target(riff_list LIBS netlink)

# The machine link's frames straight off the line, through the assembler
# and the rephaser, then the first frames of each input to a slave's
# command handlers (the slave of fuzz_link_slave_payload); no seed needed:
#   build-fuzz/fuzz/fuzz_link_frame -max_len=1024 -max_total_time=600 fuzz-out/frame
morvu_fuzz_target(link_frame LIBS link control sim_clock Utilities morvu_platform)

# A slave's execution of link commands with arbitrary payloads (command
# byte, then data), on a controller in Virtual time; the inputs of
# fuzz/corpus/slave are what it found once:
#   mkdir -p fuzz-out/slave && cp fuzz/corpus/slave/* fuzz-out/slave/
#   build-fuzz/fuzz/fuzz_link_slave_payload -max_len=125 -max_total_time=600 fuzz-out/slave
morvu_fuzz_target(link_slave_payload LIBS link control sim_clock Utilities
  morvu_platform)

# The tape header blocks a restore reads (tar and the older layout); no
# seed needed:
#   build-fuzz/fuzz/fuzz_tape_headers -max_len=1024 -max_total_time=600 fuzz-out/tape
morvu_fuzz_target(tape_headers LIBS archiver file_filelib Utilities morvu_platform)

# The archiver's WAV chunk reader and import file list on a file of the
# archive folder; seeds in fuzz/corpus/wav:
#   build-fuzz/fuzz/fuzz_wav_chunks -max_len=4096 -max_total_time=600 fuzz-out/wav
morvu_fuzz_target(wav_chunks LIBS archiver file_filelib Utilities morvu_platform)

# The track library's OpenTL reader (project and track files, a host folder
# volume with one WAV file for the events); seeds in fuzz/corpus/opentl:
#   build-fuzz/fuzz/fuzz_tl_opentl -max_len=4096 -max_total_time=600 fuzz-out/opentl
morvu_fuzz_target(tl_opentl LIBS file_ra2424 file_hfs file_filelib Utilities
  morvu_platform)

# What else takes outside input, each straight from its bytes; none needs a
# seed (each runs as the line below shows, with its own folder):
#   build-fuzz/fuzz/fuzz_machine_ini -max_len=2048 -max_total_time=600 fuzz-out/ini
# the simulated machine's machine.ini; the software-update list (swu.xml);
# the remote-bus receiver (front panel and KP-4 answers); the UDF reader's
# volume descriptor sequence (sector size and start, then the medium); the
# tracker-module reader of IMPORT MOD; a backup set's flat map MAP.TXT; a
# Sound Designer II file's region list.
morvu_fuzz_target(machine_ini LIBS sim_machine)
morvu_fuzz_target(update_list LIBS dialog)
morvu_fuzz_target(rembus_receiver LIBS rembus sim_clock Utilities morvu_platform)
morvu_fuzz_target(udf_descriptors LIBS file_udf Utilities morvu_platform)
morvu_fuzz_target(mod_file LIBS dialog file_filelib Utilities morvu_platform)
morvu_fuzz_target(flat_map LIBS model file_filelib Utilities morvu_platform)
morvu_fuzz_target(sd2_region_list LIBS file_ra2424)
# The web server's requests over loopback to its connection handler, its
# URI unescaping and a realm's Basic credentials (first byte: which):
#   build-fuzz/fuzz/fuzz_pellow_request -max_len=4096 -max_total_time=600 fuzz-out/request
morvu_fuzz_target(pellow_request LIBS web)

# The bundles of port messages another process sends an exported port,
# unpacked and written to a local port as the hub does; the mdir listing
# parser the disk-image tests read mtools with. No seed needed:
#   build-fuzz/fuzz/fuzz_port_bundle -max_len=4096 -max_total_time=300 fuzz-out/bundle
#   build-fuzz/fuzz/fuzz_mdir_listing -max_len=4096 -max_total_time=300 fuzz-out/mdir
morvu_fuzz_target(port_bundle LIBS platform_kernel)
morvu_fuzz_target(mdir_listing)
target_sources(fuzz_mdir_listing PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/MdirListing.cpp)

# The optical media's recognition (an ISO 9660 or UDF disc's volume name
# through a device descriptor, the UDF recognition sequence through the
# SCSI layer, the volume space it records); seeds in fuzz/corpus/media are
# discs of the real tools as sector records:
#   mkdir -p fuzz-out/media && cp fuzz/corpus/media/* fuzz-out/media/
#   build-fuzz/fuzz/fuzz_media_recognition -max_len=16384 -max_total_time=600 fuzz-out/media
morvu_fuzz_target(media_recognition LIBS file_udf file_filelib Utilities morvu_platform)

# The flattened message reader (the preferences, remfold_server's
# settings) from bytes and from a file, and the application registry's
# datagrams to a running application; seeds in fuzz/corpus/mfm1:
#   build-fuzz/fuzz/fuzz_flat_message -max_len=4096 -max_total_time=600 fuzz-out/mfm1
#   build-fuzz/fuzz/fuzz_app_datagram -max_len=4096 -max_total_time=600 fuzz-out/datagram
morvu_fuzz_target(flat_message LIBS platform_app platform_storage)
morvu_fuzz_target(app_datagram LIBS platform_app platform_storage)

# remfold_server's own FTP client over the control replies of a server on
# loopback, and the mount's usfs client over remfold_server's replies; no
# seed needed:
#   build-fuzz/fuzz/fuzz_remfold_ftp_replies -max_len=2048 -max_total_time=600 fuzz-out/rftp
#   build-fuzz/fuzz/fuzz_usfs_replies -max_len=4096 -max_total_time=600 fuzz-out/usfs
morvu_fuzz_target(remfold_ftp_replies LIBS remfold_ftp)
morvu_fuzz_target(usfs_replies LIBS remfold_client remfold_usfs)

get_property(morvu_fuzz_targets GLOBAL PROPERTY MORVU_FUZZ_TARGETS)
add_custom_target(fuzz DEPENDS ${morvu_fuzz_targets})
