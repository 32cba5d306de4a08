// The host's own process calls (signals, forking and waiting, uname), for
// the FTP library and remfold's programs, which daemonise and log the host
// themselves; the rest uses platform/kernel/Process.h.
// cmake/CheckHostIncludes.cmake names the files that may include it.
// Programs are started only through platform/exec/CommandRunner.h.
#pragma once

#include <gnu/libc-version.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
