# cmake -DTREE=<tree> -P CheckDialogFamilies.cmake
# Fails when a file of one dialog family (a folder of dialog/ other than the
# framework, dialog/frame/) includes a header of another family: a family
# builds on the framework and opens another family's screens through it
# (dialog/frame/MainScreens.h, the menu entries each family registers).
# Tests are not checked: they may drive screens of several families.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeChecks.cmake)
include_check_files(sources ${TREE} ${TREE}/dialog/*.h ${TREE}/dialog/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^dialog/([A-Za-z0-9_]+)/")
    continue()
  endif()
  set(family ${CMAKE_MATCH_1})
  if(family STREQUAL "frame")
    continue()
  endif()
  include_lines(lines ${TREE}/${source})
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"(dialog/([A-Za-z0-9_]+)/[^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(other ${CMAKE_MATCH_2})
      if(other STREQUAL "frame" OR other STREQUAL "tests" OR other STREQUAL family)
        continue()
      endif()
      list(APPEND found "${source} -> ${header}")
    endif()
  endforeach()
endforeach()
include_check_result("a dialog family includes another family's headers" ${found})
