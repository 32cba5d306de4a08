# cmake -DTREE=<tree> -P CheckDialogFrame.cmake
# Fails when a file of the dialog framework (dialog/frame/) includes a
# header of a dialog family (any other folder of dialog/): the framework
# stands below its families, which register their screens and menu entries
# with it (dialog/DialogFamilies.cpp calls each family's registration).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeChecks.cmake)
include_check_files(sources ${TREE} ${TREE}/dialog/frame/*.h ${TREE}/dialog/frame/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  include_lines(lines ${TREE}/${source})
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"dialog/([A-Za-z0-9_]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "frame")
      string(STRIP "${line}" line)
      list(APPEND found "${source}: ${line}")
    endif()
  endforeach()
endforeach()
include_check_result("the dialog framework includes headers of its families" ${found})
