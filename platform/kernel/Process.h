// What the system asks of host processes: its own id, whether another still
// runs, asking one to end, and the host's name, kernel release and C
// library. Programs are started only through platform/exec/CommandRunner.h.
#pragma once

#include <sys/types.h>  // pid_t

#include <string>

namespace platform::process {

pid_t Self();
bool Runs(pid_t process);
// Asks it to end (the host's termination signal); false when there is none.
bool End(pid_t process);
std::string HostName();        // empty when the host gives none
std::string KernelRelease();   // e.g. "6.1.0-13-amd64"; empty when unknown
std::string LibraryVersion();  // the C library's version

}  // namespace platform::process
