// What the system asks of host processes: its own id, whether another still
// runs, and the host's name, kernel release and C library. Programs are
// started, and the ones started asked to end, only through
// platform/exec/CommandRunner.h: a bare pid may be another program's by then.
#pragma once

#include <sys/types.h>  // pid_t

#include <string>

namespace platform::process {

pid_t Self();
bool Runs(pid_t process);
std::string HostName();        // empty when the host gives none
std::string KernelRelease();   // e.g. "6.1.0-13-amd64"; empty when unknown
std::string LibraryVersion();  // the C library's version
std::string LibraryRelease();  // the C library's release ("stable")
// The host's "system|node|release|version|machine"; empty when unknown.
std::string SystemSummary();

// A program that serves in the background: a pipe (both ends closed on
// exec, and non-blocking when asked; false on failure), a child of this
// process (0 in the child, -1 on failure), the child's own session, an end
// without the process's exit handlers, and the exit status the parent waits
// for (-1 when the child did not exit by itself).
bool MakePipe(int ends[2], bool nonBlocking = false);
pid_t StartChild();
void NewSession();
[[noreturn]] void EndNow(int status);
int WaitExit(pid_t child);
// A copy of standard error (closed on exec) when it is a terminal or a file
// rather than a pipe or a socket; -1 otherwise.
int KeepStandardError();
// Standard input, output and error to the null device.
void ReleaseStandardStreams();

using SignalHandler = void (*)(int);

// The handler of the requests to end (the termination, interrupt and
// hang-up signals); false when one cannot be set.
bool OnEndRequest(SignalHandler handler);
// A write to a pipe nobody reads fails instead of ending the process.
void IgnoreBrokenPipes();

// Sets what a signal does (a handler, or the host's default or ignore
// values); *previous (may be null) gets the one before. False on failure.
bool SetSignalHandler(int signal, SignalHandler handler, SignalHandler* previous);

}  // namespace platform::process
