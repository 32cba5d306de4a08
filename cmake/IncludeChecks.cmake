# What the include checks run with cmake -P share: the files they look at,
# the #include lines of a file, and the failure that lists what they found.

# include_check_files(<var> <tree> <glob>...): the files the globs find,
# relative to the tree, less those in a tests/ folder.
function(include_check_files var tree)
  file(GLOB_RECURSE files RELATIVE ${tree} ${ARGN})
  list(FILTER files EXCLUDE REGEX "(^|/)tests/")
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# include_lines(<var> <file>): the file's #include lines.
function(include_lines var file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

# include_check_result(<summary> <entry>...): each entry an error, then the
# summary as the fatal one; nothing with no entries.
function(include_check_result summary)
  if(ARGN)
    foreach(entry IN LISTS ARGN)
      message(SEND_ERROR "${entry}")
    endforeach()
    message(FATAL_ERROR "${summary}")
  endif()
endfunction()
