# One static library per folder; tests in the folder's tests/ become one GoogleTest program.

# The shared base of the test programs: their main, which puts the process
# back as it was after every test (tests/support/ProcessState.h).
if(MORVU_BUILD_TESTS AND NOT TARGET morvu_test_main)
  add_library(morvu_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/ProcessState.cpp)
  target_link_libraries(morvu_test_main PUBLIC platform_kernel GTest::gmock GTest::gtest)
endif()

# morvu_library(<target> DIRS <dir>... [DEPS <target>...] [TEST_DEPS <target>...])
function(morvu_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;TEST_DEPS" ${ARGN})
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
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  # The system's libraries call each other in cycles (the runtime reports to
  # services of higher subsystems); let the linker see a cycle often enough.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  if(tests AND MORVU_BUILD_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS}
      morvu_test_main)
    target_compile_definitions(${name}_tests PRIVATE
      MORVU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      MORVU_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # One ctest test per program, run whole, in a shuffled order, twice: a
    # test that leans on what an earlier one left behind fails here.
    add_test(NAME ${name}_tests
      COMMAND ${name}_tests --gtest_shuffle --gtest_repeat=2 --gtest_brief=1)
    set_tests_properties(${name}_tests PROPERTIES TIMEOUT 300 LABELS ${name})
  endif()
endfunction()

# morvu_program(<target> SOURCES <file>... DEPS <target>... [OUTPUT_DIR <dir>])
function(morvu_program name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(A_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${A_OUTPUT_DIR})
  endif()
endfunction()
