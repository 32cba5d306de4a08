// The host's process calls the system makes: its own ids, signals, waiting
// for a child the command runner started, and the host's name and release.
// Programs are started only through platform/exec/CommandRunner.h.
#pragma once

#include <gnu/libc-version.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
