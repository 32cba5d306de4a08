# cmake -DTREE=<tree> -P CheckDialogFamilies.cmake
# Fails when a file of one dialog family (a folder of dialog/ other than the
# framework, dialog/frame/) includes a header of another family: a family
# builds on the framework and opens another family's screens through it
# (dialog/frame/MainScreens.h, the menu entries each family registers).
# The includes listed in `untangled_later` are the ones still to go; the
# check fails too when one of them is gone, so that the list only shrinks.
# Tests are not checked: they may drive screens of several families.
cmake_minimum_required(VERSION 3.20)
set(untangled_later
  "dialog/archive/BrowseDialogs.cpp -> dialog/export/ExportDialogs.h"
  "dialog/archive/ExploreDialogs.cpp -> dialog/disk/DebugDialogs.h"
  "dialog/archive/ExploreDialogs.cpp -> dialog/export/ExportDialogs.h"
  "dialog/archive/ExploreDialogs.cpp -> dialog/export/TemplateDialogs.h"
  "dialog/archive/ExploreDialogs.cpp -> dialog/system/SoftwareUpdate.h"
  "dialog/disk/DebugDialogs.cpp -> dialog/archive/ExploreDialogs.h"
  "dialog/disk/DebugDialogs.cpp -> dialog/system/EmailDialogs.h"
  "dialog/disk/DebugDialogs.h -> dialog/archive/BrowseDialogs.h"
  "dialog/disk/DiskNotesDialogs.h -> dialog/archive/ExploreDialogs.h"
  "dialog/disk/DiskServerLogins.cpp -> dialog/archive/ExploreDialogs.h"
  "dialog/disk/UnclosedDiskDialogs.cpp -> dialog/archive/ExploreDialogs.h"
  "dialog/edit/ProjNotesDialogs.h -> dialog/archive/ExploreDialogs.h"
  "dialog/export/ExportDialogs.h -> dialog/archive/TapeDialog.h"
  "dialog/export/ExportDialogs.h -> dialog/edit/EditDialogs.h"
  "dialog/export/ExportServerLogins.cpp -> dialog/archive/ExploreDialogs.h"
  "dialog/export/TemplateDialogs.h -> dialog/archive/BrowseDialogs.h"
  "dialog/settings/PrefsFileDialogs.cpp -> dialog/export/TemplateDialogs.h"
  "dialog/system/SoftwareUpdate.cpp -> dialog/archive/ExploreDialogs.h"
)
file(GLOB_RECURSE sources RELATIVE ${TREE} ${TREE}/dialog/*.h ${TREE}/dialog/*.cpp)
set(found "")
set(seen "")
foreach(source IN LISTS sources)
  if(source MATCHES "(^|/)tests/" OR NOT source MATCHES "^dialog/([A-Za-z0-9_]+)/")
    continue()
  endif()
  set(family ${CMAKE_MATCH_1})
  if(family STREQUAL "frame")
    continue()
  endif()
  file(STRINGS ${TREE}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"(dialog/([A-Za-z0-9_]+)/[^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(other ${CMAKE_MATCH_2})
      if(other STREQUAL "frame" OR other STREQUAL "tests" OR other STREQUAL family)
        continue()
      endif()
      set(entry "${source} -> ${header}")
      if(entry IN_LIST untangled_later)
        list(APPEND seen "${entry}")
      else()
        list(APPEND found "${entry}")
      endif()
    endif()
  endforeach()
endforeach()
set(stale "")
foreach(entry IN LISTS untangled_later)
  # (A fixture tree without the framework holds none of them.)
  if(NOT entry IN_LIST seen AND EXISTS ${TREE}/dialog/frame)
    list(APPEND stale "${entry}")
  endif()
endforeach()
if(found OR stale)
  foreach(entry IN LISTS found)
    message(SEND_ERROR "${entry}")
  endforeach()
  foreach(entry IN LISTS stale)
    message(SEND_ERROR "no longer included, take it off the list: ${entry}")
  endforeach()
  message(FATAL_ERROR "a dialog family includes another family's headers")
endif()
