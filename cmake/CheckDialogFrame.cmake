# cmake -DTREE=<tree> -P CheckDialogFrame.cmake
# Fails when a file of the dialog framework (dialog/frame/) includes a
# header of a dialog family (any other folder of dialog/): the framework
# stands below its families, which register their screens and menu entries
# with it (dialog/DialogFamilies.cpp calls each family's registration).
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE sources RELATIVE ${TREE} ${TREE}/dialog/frame/*.h ${TREE}/dialog/frame/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "(^|/)tests/")
    continue()
  endif()
  file(STRINGS ${TREE}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"dialog/([A-Za-z0-9_]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "frame")
      string(STRIP "${line}" line)
      list(APPEND found "${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  foreach(entry IN LISTS found)
    message(SEND_ERROR "${entry}")
  endforeach()
  message(FATAL_ERROR "the dialog framework includes headers of its families")
endif()
