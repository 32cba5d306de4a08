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
std::string LibraryRelease();  // the C library's release ("stable")
// The host's "system|node|release|version|machine"; empty when unknown.
std::string SystemSummary();

// Sets what a signal does (a handler, or the host's default or ignore
// values); *previous (may be null) gets the one before. False on failure.
using SignalHandler = void (*)(int);
bool SetSignalHandler(int signal, SignalHandler handler, SignalHandler* previous);

}  // namespace platform::process
