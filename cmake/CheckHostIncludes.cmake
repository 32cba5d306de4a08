# cmake -DTREE=<tree> -P CheckHostIncludes.cmake
# Fails when the system's own code includes a host operating-system header
# or the path mapper's header directly: those go through the platform
# layer's facades (platform/kernel/Files.h, Sockets.h, Process.h,
# platform/serial/Terminal.h, platform/devfs/ScsiGeneric.h,
# platform/media/AudioOutput.h, platform/storage/SystemPaths.h). The bundles
# of raw host calls (platform/kernel/Host*Calls.h) serve the platform layer
# alone; the socket layers use platform/kernel/Sockets.h.
# Below the line, and so not checked: platform/, sim/, bench/, fuzz/, tests/
# and every tests/ folder; a build folder of the tree is skipped too.
cmake_minimum_required(VERSION 3.20)
set(below platform sim bench fuzz tests)
set(host_header
  "#[ \t]*include[ \t]*<(sys/[A-Za-z0-9_]+\\.h|netinet/[A-Za-z0-9_]*\\.h|arpa/inet\\.h|net/[A-Za-z0-9_]+\\.h|netpacket/[A-Za-z0-9_]+\\.h|ifaddrs\\.h|fcntl\\.h|termios\\.h|SDL[^>]*|netdb\\.h|poll\\.h|unistd\\.h|dirent\\.h|pwd\\.h|grp\\.h|glob\\.h|spawn\\.h|signal\\.h|utime\\.h|scsi/[^>]+|linux/[^>]+|asm/[^>]+|gnu/[^>]+|strings\\.h|fnmatch\\.h|crypt\\.h|shadow\\.h|dlfcn\\.h|pthread\\.h|sched\\.h|semaphore\\.h|regex\\.h|iconv\\.h|syslog\\.h|wordexp\\.h|mntent\\.h|libgen\\.h|pty\\.h|utmp\\.h|ftw\\.h|fts\\.h|langinfo\\.h|mqueue\\.h|aio\\.h|err\\.h|getopt\\.h|execinfo\\.h|malloc\\.h|alloca\\.h|endian\\.h|byteswap\\.h)>")
set(mapper "#[ \t]*include[ \t]*\"platform/storage/HostPaths\\.h\"")
set(bundle "#[ \t]*include[ \t]*\"platform/kernel/Host[A-Za-z]+Calls\\.h\"")
include(${CMAKE_CURRENT_LIST_DIR}/IncludeChecks.cmake)
file(GLOB tops RELATIVE ${TREE} ${TREE}/*)
set(found "")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY ${TREE}/${top} OR top IN_LIST below OR top MATCHES "^\\."
     OR EXISTS ${TREE}/${top}/CMakeCache.txt)
    continue()
  endif()
  include_check_files(sources ${TREE} ${TREE}/${top}/*.h ${TREE}/${top}/*.hpp
    ${TREE}/${top}/*.c ${TREE}/${top}/*.cc ${TREE}/${top}/*.cpp)
  foreach(source IN LISTS sources)
    include_lines(lines ${TREE}/${source})
    foreach(line IN LISTS lines)
      if(line MATCHES "${host_header}" OR line MATCHES "${mapper}" OR line MATCHES "${bundle}")
        string(STRIP "${line}" line)
        list(APPEND found "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
include_check_result("the system's own code includes host headers past the platform layer"
  ${found})
