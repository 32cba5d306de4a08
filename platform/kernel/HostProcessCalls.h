// The host's own process calls (signals, forking and waiting, uname) in one
// include, for the platform layer's own code; everything above it uses
// platform/kernel/Process.h (cmake/CheckHostIncludes.cmake refuses this
// bundle elsewhere). Programs are started only through
// platform/exec/CommandRunner.h.
#pragma once

#include <gnu/libc-version.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
