# One static library per folder; tests in the folder's tests/ become one GoogleTest program.

# The tree's and the build's folders, for the tests that start programs or
# read files beside their sources. A header rather than a definition on
# every test's command line, so a second work tree still shares the
# compiler cache for all the others.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test_paths/MorvuTestPaths.h CONTENT
"#pragma once
#define MORVU_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"
#define MORVU_BINARY_DIR \"${PROJECT_BINARY_DIR}\"
")

# Precompiled headers: most of a file's compile time goes to the standard
# headers (and in the test programs to the test framework's), so they are
# compiled once, for the libraries (-fPIC) and for the test programs
# (-fPIE), and every file starts from them. Only standard and framework
# headers: the tree's own headers keep their include order.
set(MORVU_PCH_STD <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory>
  <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map> <vector>)
# The test programs' own code in the build ./test makes: -Og takes about
# 40 % less compile time than the libraries' -O1 (most of a test batch's
# time went to optimising gtest's and gmock's expanded templates), and
# the work the tests wait on runs in the libraries, which stay at -O1.
# (-O0 saves a tenth more, but leaves the tests' own loops over disk
# images, such as reading one through stream iterators, several times
# slower.)
set(MORVU_TEST_CODE_OPTIONS "")
if(morvu_check_build)
  set(MORVU_TEST_CODE_OPTIONS -Og)
endif()
if(MORVU_PCH AND NOT TARGET morvu_pch_lib)
  add_library(morvu_pch_lib STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_precompile_headers(morvu_pch_lib PRIVATE ${MORVU_PCH_STD})
  if(MORVU_BUILD_TESTS)
    add_library(morvu_pch_tests OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    # Compiled as the test programs are: executables' code.
    set_target_properties(morvu_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(morvu_pch_tests PRIVATE -fPIE ${MORVU_TEST_CODE_OPTIONS})
    target_link_libraries(morvu_pch_tests PRIVATE GTest::gmock GTest::gtest)
    target_precompile_headers(morvu_pch_tests PRIVATE ${MORVU_PCH_STD} <gtest/gtest.h>
      <gmock/gmock.h>)
  endif()
endif()

# Files that GCC 12 warns about when they start from the precompiled
# headers (array-bounds and string-overflow in inlined std::string code,
# false positives that the same file without them does not show): they
# compile without, so the warnings stay on for the rest. The test files
# among them are optimised that far only outside the Check build.
set(MORVU_PCH_SKIP
  platform/app/Message.cpp)
if(NOT morvu_check_build)
  list(APPEND MORVU_PCH_SKIP
    file/filelib/tests/ExplorerDataSetTest.cpp
    file/filelib/tests/FileImageTest.cpp
    file/filelib/tests/VolumeManagerTest.cpp
    file/ra2424/volumes/tests/MacWrapTest.cpp
    file/ra2424/editlists/tests/NavigationTest.cpp
    remfold/server/tests/RemfoldTest.cpp)
endif()
list(TRANSFORM MORVU_PCH_SKIP PREPEND ${PROJECT_SOURCE_DIR}/)

# morvu_use_pch(<target> LIB|TEST)
function(morvu_use_pch target kind)
  if(kind STREQUAL "TEST")
    target_compile_options(${target} PRIVATE ${MORVU_TEST_CODE_OPTIONS})
  endif()
  if(NOT MORVU_PCH)
    return()
  endif()
  if(kind STREQUAL "LIB")
    target_precompile_headers(${target} REUSE_FROM morvu_pch_lib)
  else()
    target_precompile_headers(${target} REUSE_FROM morvu_pch_tests)
  endif()
endfunction()

# Unity builds: a target's files compiled MORVU_UNITY_BATCH at a time, so
# the headers they share are read and their templates made once a batch.
# Files whose file-local names clash with another's of the same target
# (helpers of the same name in unnamed namespaces, host headers that
# disagree) compile on their own: cmake/UnitySkip.cmake.
include(${PROJECT_SOURCE_DIR}/cmake/UnitySkip.cmake)
list(TRANSFORM MORVU_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/)

# A file's properties hold in the folder whose CMakeLists.txt sets them, so
# every folder that declares a target marks the files above as its own
# (the PCH ones kept out of the unity batches too, which start from the
# headers), and at its end fits its tests to the build (_morvu_fit_tests).
function(morvu_folder)
  get_property(done DIRECTORY PROPERTY MORVU_FOLDER)
  if(done)
    return()
  endif()
  set_property(DIRECTORY PROPERTY MORVU_FOLDER TRUE)
  if(MORVU_PCH)
    set_source_files_properties(${MORVU_PCH_SKIP} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(MORVU_UNITY)
    set_source_files_properties(${MORVU_UNITY_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  cmake_language(DEFER CALL _morvu_fit_tests)
endfunction()

# A folder's tests run at the top of the build folder, wherever they are
# declared. A sanitizer makes the programs several times slower (the thread
# sanitizer most): the time limits, which only catch a hang, grow with it,
# so that a long unit program on a loaded host is not cut off. An
# address-sanitizer build's tests pass over the leaks the system's own
# libraries (SDL2, D-Bus, Mesa) keep until the process ends; the list names
# those libraries only, so a leak of ours is still reported.
function(_morvu_fit_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(NOT tests)
    return()
  endif()
  if(NOT CMAKE_CURRENT_BINARY_DIR STREQUAL PROJECT_BINARY_DIR)
    set_tests_properties(${tests} PROPERTIES WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(MORVU_SANITIZE)
    set(slowdown 2)
    if(MORVU_SANITIZE MATCHES "thread")
      set(slowdown 5)
    endif()
    foreach(t IN LISTS tests)
      get_property(limit TEST ${t} PROPERTY TIMEOUT)
      if(limit)
        math(EXPR limit "${limit} * ${slowdown}")
        set_property(TEST ${t} PROPERTY TIMEOUT ${limit})
      endif()
    endforeach()
  endif()
  # The test programs' hang watch takes its bounds from ctest's: run by
  # hand, a program has no bound and no watch.
  foreach(t IN LISTS tests)
    get_property(limit TEST ${t} PROPERTY TIMEOUT)
    if(NOT limit)
      set(limit 300)
    endif()
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "MORVU_TEST_BOUND_SECONDS=${limit}")
  endforeach()
  if(MORVU_SANITIZE MATCHES "address")
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  endif()
endfunction()
morvu_folder()

# morvu_program_pch(<target>): a benchmark's files (C++ only) start from
# the libraries' precompiled headers, which need the libraries' -fPIC (a
# position-independent executable links such code as well).
function(morvu_program_pch target)
  if(MORVU_PCH)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
    target_precompile_headers(${target} REUSE_FROM morvu_pch_lib)
  endif()
endfunction()

# morvu_use_unity(<target> LIB|TEST): a test program's batches are larger
# (MORVU_UNITY_TEST_BATCH), as most of a test file's time goes to the test
# framework's and the fixtures' headers that its batch shares; a test file
# keeps its using-directives inside its own namespace, so that they do not
# reach the files after it.
function(morvu_use_unity target kind)
  if(MORVU_UNITY)
    set(batch ${MORVU_UNITY_BATCH})
    if(kind STREQUAL "TEST")
      set(batch ${MORVU_UNITY_TEST_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # In a batch every file is an included one, and GCC takes a class of
    # its unnamed namespace used by another (a test's fixture) for a
    # header's mistake.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The folder build/inc/<name> holding a link to each of the library's folders
# at its path from the tree's root; a folder inside another of the list comes
# with it.
function(_morvu_include_view name dirs out)
  set(view ${PROJECT_BINARY_DIR}/inc/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(d IN LISTS dirs)
    set(inner FALSE)
    foreach(o IN LISTS dirs)
      string(FIND "${d}/" "${o}/" at)
      if(NOT o STREQUAL d AND at EQUAL 0)
        set(inner TRUE)
      endif()
    endforeach()
    if(inner OR NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${d})
      continue()
    endif()
    set(link ${view}/${d})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL ${PROJECT_SOURCE_DIR}/${d})
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${d} ${link} SYMBOLIC)
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# The shared base of the test programs: their main, which puts the process
# back as it was after every test (tests/support/ProcessState.h), and the
# helpers every test program may use (programs run with a deadline, disk
# images and mtools, byte readers, machine roots, servers on loopback).
if(MORVU_BUILD_TESTS AND NOT TARGET test_support)
  file(GLOB test_support_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  add_library(test_support STATIC ${test_support_srcs})
  target_link_libraries(test_support PUBLIC platform_kernel platform_exec GTest::gmock GTest::gtest)
  _morvu_include_view(test_support tests/support view)
  target_include_directories(test_support PUBLIC ${view} ${PROJECT_BINARY_DIR}/test_paths)
endif()

# The share of the processor a ctest entry is counted for when ctest is
# given the cores to share out (./test writes the file, a core being
# MORVU_CORE_SLOTS slots of the resource "cores"). A unit program computes
# all the time and takes a whole core; a session of the real program
# waits on its real time most of it (measured: 20 to 30 % of a core each),
# so two run on a core. Without the file ctest ignores the shares.
set(MORVU_CORE_SLOTS 2)
# Every ctest entry that starts the real program also takes one of the
# MORVU_RECORDER_SLOTS slots of the resource "recorders"; a suite whose
# timing cannot share the machine with other recorders (their board
# threads run at real-time priorities) takes them all, so it runs beside
# unit programs but no other recorder. Without the resource file ctest
# ignores both, so such suites are also RUN_SERIAL unless MORVU_CORE_SHARES
# says the tests are run with it (./test does so for its build).
set(MORVU_RECORDER_SLOTS 64)
set(MORVU_TEST_REPEAT 1 CACHE STRING "Shuffled runs of each unit test program in one ctest entry")
set(MORVU_SESSION_SLOTS 1)
# The launcher of every ctest entry that starts the real program: a network
# namespace of the entry's own where the host allows it, so that no other
# recorder on the host takes the datagrams of the network link's fixed
# ports from the ones the entry starts (scripts/own-network).
set(MORVU_OWN_NETWORK ${PROJECT_SOURCE_DIR}/scripts/own-network)

# morvu_library(<target> DIRS <dir>... [INCLUDES <dir>...] [DEPS <target>...]
#               [TEST_DEPS <target>...] [RUN_ONCE <suite>...] [OWN_NETWORK])
# Headers are reached by their path from the tree's root ("model/Song.h"),
# but only those of the library and of what it depends on: each library
# exposes a view of its own folders (build/inc/<target>/model -> model), so an
# include from outside its declared dependencies does not compile. INCLUDES
# are the folders whose headers the library's users reach by plain name.
# A test program sees the same, and the test-support library (tests/support):
# a fixture of another library's tests is reached only where the program
# depends on that library.
# RUN_ONCE names test suites that start the real program: they run once, in
# their own ctest entry (<target>_program), not shuffled and repeated.
# SHARDS n splits a long test program into n ctest entries
# (<target>_tests_1 ... _n, by the test framework's sharding), so they run
# side by side and each stays well inside its time limit on a slow machine.
# OWN_NETWORK: the whole test program starts the real program, so its
# entries run through MORVU_OWN_NETWORK as the RUN_ONCE entry does.
function(morvu_library name)
  cmake_parse_arguments(A "OWN_NETWORK" "SHARDS" "DIRS;INCLUDES;DEPS;TEST_DEPS;RUN_ONCE" ${ARGN})
  morvu_folder()
  set(srcs)
  set(tests)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${d}/*.cpp ${PROJECT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
    file(GLOB t CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/tests/*.cpp)
    list(APPEND tests ${t})
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  morvu_use_pch(${name} LIB)
  morvu_use_unity(${name} LIB)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  _morvu_include_view(${name} "${A_DIRS}" view)
  target_include_directories(${name} PUBLIC ${view})
  foreach(d IN LISTS A_INCLUDES)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/${d})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MORVU_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY MORVU_DEPS_${name} ${A_DEPS})
  set_property(GLOBAL PROPERTY MORVU_DIRS_${name} ${A_DIRS})
  set_property(GLOBAL PROPERTY MORVU_INCLUDES_${name} ${A_INCLUDES})
  if(tests AND MORVU_BUILD_TESTS)
    add_executable(${name}_tests ${tests})
    morvu_use_pch(${name}_tests TEST)
    morvu_use_unity(${name}_tests TEST)
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS}
      test_support)
    # One ctest test per program, run whole, in a shuffled order (a new one
    # every run): a test that leans on what an earlier one left behind
    # fails here. MORVU_TEST_REPEAT runs each program more times over.
    set(filter "")
    if(A_RUN_ONCE)
      list(TRANSFORM A_RUN_ONCE APPEND ".*" OUTPUT_VARIABLE once)
      list(JOIN once ":" once)
      set(filter "--gtest_filter=-${once}")
      add_test(NAME ${name}_program COMMAND ${MORVU_OWN_NETWORK} $<TARGET_FILE:${name}_tests>
        --gtest_filter=${once} --gtest_brief=1)
      set_tests_properties(${name}_program PROPERTIES TIMEOUT 600 LABELS ${name})
      morvu_recorder_test(${name}_program PROGRAM ${name}_tests)
    endif()
    set(command ${name}_tests)
    if(A_OWN_NETWORK)
      set(command ${MORVU_OWN_NETWORK} $<TARGET_FILE:${name}_tests>)
    endif()
    list(APPEND command --gtest_shuffle --gtest_repeat=${MORVU_TEST_REPEAT} --gtest_brief=1 ${filter})
    if(A_SHARDS AND A_SHARDS GREATER 1)
      math(EXPR last "${A_SHARDS} - 1")
      foreach(i RANGE ${last})
        math(EXPR n "${i} + 1")
        add_test(NAME ${name}_tests_${n} COMMAND ${command})
        set_tests_properties(${name}_tests_${n} PROPERTIES TIMEOUT 300 LABELS ${name}
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}"
          RESOURCE_GROUPS cores:${MORVU_CORE_SLOTS})
      endforeach()
    else()
      add_test(NAME ${name}_tests COMMAND ${command})
      set_tests_properties(${name}_tests PROPERTIES TIMEOUT 300 LABELS ${name}
        RESOURCE_GROUPS cores:${MORVU_CORE_SLOTS})
    endif()
  endif()
endfunction()

# morvu_program(<target> SOURCES <file>... DEPS <target>... [OUTPUT_DIR <dir>])
function(morvu_program name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;DEPS" ${ARGN})
  morvu_folder()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${A_OUTPUT_DIR})
  endif()
endfunction()

# The libraries stand in layers: a library depends only on those below it.
# Walks the DEPS given to morvu_library (and the INTERFACE libraries they
# name) and fails the configuration on a cycle or on a name that is no target.
function(_morvu_deps_of node out)
  get_property(libs GLOBAL PROPERTY MORVU_LIBRARIES)
  if(node IN_LIST libs)
    get_property(deps GLOBAL PROPERTY MORVU_DEPS_${node})
  else()
    get_target_property(deps ${node} INTERFACE_LINK_LIBRARIES)
    if(NOT deps)
      set(deps)
    endif()
  endif()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

function(_morvu_visit node path)
  get_property(state GLOBAL PROPERTY MORVU_VISIT_${node})
  if(state STREQUAL "done")
    return()
  elseif(state STREQUAL "open")
    list(FIND path ${node} at)
    list(SUBLIST path ${at} -1 loop)
    list(APPEND loop ${node})
    list(JOIN loop " -> " text)
    message(FATAL_ERROR "Library cycle: ${text}")
  endif()
  set_property(GLOBAL PROPERTY MORVU_VISIT_${node} open)
  list(APPEND path ${node})
  _morvu_deps_of(${node} deps)
  foreach(d IN LISTS deps)
    if(d MATCHES "::")
      continue()  # an imported package, outside the tree
    elseif(NOT TARGET ${d})
      message(FATAL_ERROR "${node} depends on ${d}, which is no library of the tree")
    endif()
    _morvu_visit(${d} "${path}")
  endforeach()
  set_property(GLOBAL PROPERTY MORVU_VISIT_${node} done)
endfunction()

# A library's folders, plain-name folders and declared libraries (an
# INTERFACE library named stands for its members), for the check that
# refuses an include of a library the including one does not declare.
function(_morvu_declared_of node out)
  _morvu_deps_of(${node} deps)
  set(all "")
  foreach(d IN LISTS deps)
    if(d MATCHES "::")
      continue()
    endif()
    list(APPEND all ${d})
    get_target_property(type ${d} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      _morvu_declared_of(${d} inner)
      list(APPEND all ${inner})
    endif()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(_morvu_check_declared)
  set(views "set(MORVU_VIEW_LIBS ${ARGN})\n")
  foreach(l IN LISTS ARGN)
    get_property(dirs GLOBAL PROPERTY MORVU_DIRS_${l})
    get_property(plain GLOBAL PROPERTY MORVU_INCLUDES_${l})
    _morvu_declared_of(${l} deps)
    string(APPEND views "set(MORVU_VIEW_DIRS_${l} ${dirs})\n"
      "set(MORVU_VIEW_INCLUDES_${l} ${plain})\nset(MORVU_VIEW_DEPS_${l} ${deps})\n")
  endforeach()
  set(file ${PROJECT_BINARY_DIR}/library-views.cmake)
  file(WRITE ${file} "${views}")
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckDeclaredIncludes.cmake)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${PROJECT_SOURCE_DIR} -DLIBRARIES=${file}
    -P ${script} RESULT_VARIABLE rc ERROR_VARIABLE text)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${text}")
  endif()
  # Again at test time, for an include added since the configuration; the
  # second test shows the check refusing a fixture that reaches past its DEPS.
  if(MORVU_BUILD_TESTS)
    add_test(NAME declared_includes COMMAND ${CMAKE_COMMAND} -DTREE=${PROJECT_SOURCE_DIR}
      -DLIBRARIES=${file} -P ${script})
    set(fixture ${PROJECT_SOURCE_DIR}/tests/support/declared-includes)
    add_test(NAME declared_includes_refused COMMAND ${CMAKE_COMMAND} -DTREE=${fixture}
      -DLIBRARIES=${fixture}/libraries.cmake -P ${script})
    set_tests_properties(declared_includes_refused PROPERTIES
      PASS_REGULAR_EXPRESSION "top/Top\\.cpp: #include \"Plain\\.h\": top does not declare low.*top/Top\\.cpp: #include \"low/Low\\.h\": top does not declare low.*do not declare:.*top: low"
      FAIL_REGULAR_EXPRESSION "TopTest|Mid\\.h|vector|Top\\.h|mid:")
  endif()
endfunction()

function(morvu_check_acyclic)
  get_property(libs GLOBAL PROPERTY MORVU_LIBRARIES)
  foreach(l IN LISTS libs)
    _morvu_visit(${l} "")
  endforeach()
  # The declared graph, one library a line with what it may use, for the
  # test that holds the layer table of docs/architecture.md to it.
  set(graph "")
  foreach(l IN LISTS libs ITEMS morvu_platform)
    _morvu_deps_of(${l} deps)
    list(FILTER deps EXCLUDE REGEX "::")
    list(SORT deps)
    list(JOIN deps " " text)
    string(APPEND graph "${l}: ${text}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/library-graph.txt "${graph}")
  _morvu_check_declared(${libs})
  if(MORVU_BUILD_TESTS)
    add_test(NAME layer_table COMMAND ${CMAKE_COMMAND}
      -DGRAPH=${PROJECT_BINARY_DIR}/library-graph.txt
      -DTABLE=${PROJECT_SOURCE_DIR}/docs/architecture.md
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayout.cmake)
  endif()
endfunction()

# morvu_version_stamp(<target> <major> <middle> <minor> <variety> <internal>
#                     <short text> <long text>)
# Gives the program its version record (platform/storage/AppFileInfo.h), the
# one Vantle prints. Variety: 0 development ... 5 final.
function(morvu_version_stamp target major middle minor variety internal short long)
  set(VS_TARGET ${target})
  string(MAKE_C_IDENTIFIER ${target} VS_SYMBOL)
  set(VS_MAJOR ${major})
  set(VS_MIDDLE ${middle})
  set(VS_MINOR ${minor})
  set(VS_VARIETY ${variety})
  set(VS_INTERNAL ${internal})
  set(VS_SHORT ${short})
  set(VS_LONG ${long})
  set(out ${PROJECT_BINARY_DIR}/version/${target}_version.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_stamp.c.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# morvu_recorder_test(<test>... PROGRAM <target> [CORES n]): ctest entries
# that start the real program, run by <target>. They carry the label
# "recorder", and the target recorder_tests builds their programs, so that
# ./test runs them while it builds the unit programs (their sessions mostly
# wait on real time).
function(morvu_recorder_test)
  cmake_parse_arguments(A "" "PROGRAM;CORES" "" ${ARGN})
  if(NOT A_CORES)
    set(A_CORES ${MORVU_SESSION_SLOTS})
  endif()
  set_tests_properties(${A_UNPARSED_ARGUMENTS} PROPERTIES
    RESOURCE_GROUPS cores:${A_CORES},recorders:1)
  foreach(t IN LISTS A_UNPARSED_ARGUMENTS)
    get_property(labels TEST ${t} PROPERTY LABELS)
    if(NOT "recorder" IN_LIST labels)
      set_property(TEST ${t} APPEND PROPERTY LABELS recorder)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MORVU_RECORDER_PROGRAMS ${A_PROGRAM})
endfunction()

# morvu_recorder_alone(<test>... PROGRAM <target> [CORES n]): recorder
# tests whose timing needs the machine to itself as far as other recorders
# go; they also carry the label "alone".
function(morvu_recorder_alone)
  cmake_parse_arguments(A "" "PROGRAM;CORES" "" ${ARGN})
  if(NOT A_CORES)
    set(A_CORES ${MORVU_SESSION_SLOTS})
  endif()
  morvu_recorder_test(${A_UNPARSED_ARGUMENTS} PROGRAM ${A_PROGRAM} CORES ${A_CORES})
  set_property(TEST ${A_UNPARSED_ARGUMENTS} APPEND PROPERTY LABELS alone)
  if(MORVU_CORE_SHARES)
    # One after another, they are the longest chain: started first (a high
    # cost).
    set_tests_properties(${A_UNPARSED_ARGUMENTS} PROPERTIES COST 1000
      RESOURCE_GROUPS cores:${A_CORES},recorders:${MORVU_RECORDER_SLOTS})
  else()
    set_tests_properties(${A_UNPARSED_ARGUMENTS} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# recorder_tests: every program the recorder tests run, and what they start.
function(morvu_recorder_tests_target)
  get_property(programs GLOBAL PROPERTY MORVU_RECORDER_PROGRAMS)
  if(programs)
    list(REMOVE_DUPLICATES programs)
    add_custom_target(recorder_tests)
    add_dependencies(recorder_tests ${programs})
  endif()
endfunction()
