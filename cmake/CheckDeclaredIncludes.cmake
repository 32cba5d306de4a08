# cmake -DTREE=<tree> -DLIBRARIES=<build>/library-views.cmake -P CheckDeclaredIncludes.cmake
# Fails when a library's own files (its folders, not their tests/) include a
# header of another library that it does not name in its DEPS: a library
# reaches only what it declares, not what its dependencies bring along.
# Naming an INTERFACE library (morvu_platform) declares its members.
# LIBRARIES sets MORVU_VIEW_LIBS and, for each, MORVU_VIEW_DIRS_<lib>,
# MORVU_VIEW_INCLUDES_<lib> and MORVU_VIEW_DEPS_<lib> (interfaces expanded).
# Every undeclared include is printed, then a summary a library.
cmake_minimum_required(VERSION 3.20)
include(${LIBRARIES})

# Which library a folder's headers belong to, and the folders whose headers
# are reached by plain name.
set(plain_dirs "")
foreach(lib IN LISTS MORVU_VIEW_LIBS)
  foreach(d IN LISTS MORVU_VIEW_DIRS_${lib})
    set("owner_${d}" ${lib})
  endforeach()
  list(APPEND plain_dirs ${MORVU_VIEW_INCLUDES_${lib}})
endforeach()

# The tree's file an include names, relative to the tree, or "" for a host
# or framework header.
function(resolve from_dir quote name out)
  set(candidates "")
  if(quote STREQUAL "\"")
    list(APPEND candidates ${from_dir}/${name})
  endif()
  list(APPEND candidates ${name})
  foreach(d IN LISTS plain_dirs)
    list(APPEND candidates ${d}/${name})
  endforeach()
  foreach(c IN LISTS candidates)
    get_filename_component(abs ${TREE}/${c} ABSOLUTE)
    if(EXISTS ${abs} AND NOT IS_DIRECTORY ${abs})
      file(RELATIVE_PATH rel ${TREE} ${abs})
      set(${out} ${rel} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(found FALSE)
set(summary "")
foreach(lib IN LISTS MORVU_VIEW_LIBS)
  set(undeclared "")
  foreach(d IN LISTS MORVU_VIEW_DIRS_${lib})
    file(GLOB files RELATIVE ${TREE} ${TREE}/${d}/*.h ${TREE}/${d}/*.hpp ${TREE}/${d}/*.c
      ${TREE}/${d}/*.cc ${TREE}/${d}/*.cpp)
    foreach(f IN LISTS files)
      file(STRINGS ${TREE}/${f} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
          continue()
        endif()
        resolve(${d} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" header)
        if(header STREQUAL "")
          continue()
        endif()
        get_filename_component(header_dir ${header} DIRECTORY)
        set(owner "${owner_${header_dir}}")
        if(owner STREQUAL "" OR owner STREQUAL lib OR owner IN_LIST MORVU_VIEW_DEPS_${lib})
          continue()
        endif()
        string(STRIP "${line}" line)
        message(SEND_ERROR "${f}: ${line}: ${lib} does not declare ${owner}")
        list(APPEND undeclared ${owner})
        set(found TRUE)
      endforeach()
    endforeach()
  endforeach()
  if(undeclared)
    list(REMOVE_DUPLICATES undeclared)
    list(SORT undeclared)
    list(JOIN undeclared " " text)
    string(APPEND summary "\n  ${lib}: ${text}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "libraries include headers of libraries they do not declare:${summary}")
endif()
