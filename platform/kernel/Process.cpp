// What the system asks of host processes: its own id, whether another still runs.
#include "platform/kernel/Process.h"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <climits>

namespace platform::process {

// Wraps the host's process calls so that failure comes back as an empty string, false or -1. A
// background program makes its pipe before StartChild, so that parent and child share it.
// KeepStandardError has to run before ReleaseStandardStreams, which puts the null device in its
// place.
pid_t Self() { return ::getpid(); }

// Signal 0 only probes. Zero and negative ids are refused first, as kill takes them for process
// groups.
bool Runs(pid_t process) { return process > 0 && ::kill(process, 0) == 0; }

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = "";
  if (::gethostname(name, sizeof name) != 0) return "";
  // A name cut to fit may come back without its terminator.
  name[sizeof name - 1] = '\0';
  return name;
}

std::string KernelRelease() {
  utsname u;
  return ::uname(&u) == 0 ? u.release : "";
}

std::string LibraryVersion() { return gnu_get_libc_version(); }

std::string LibraryRelease() { return gnu_get_libc_release(); }

std::string SystemSummary() {
  utsname u;
  if (::uname(&u) != 0) return "";
  return std::string(u.sysname) + "|" + u.nodename + "|" + u.release + "|" + u.version + "|" +
         u.machine;
}

bool MakePipe(int ends[2], bool nonBlocking) {
  return ::pipe2(ends, O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0)) == 0;
}

pid_t StartChild() { return ::fork(); }

void NewSession() { ::setsid(); }

void EndNow(int status) { ::_exit(status); }

int WaitExit(pid_t child) {
  int status = 0;
  pid_t got;
  // Handlers set below interrupt blocking calls, so the wait resumes on EINTR. A child ended by a
  // signal gives -1.
  do got = ::waitpid(child, &status, 0);
  while (got < 0 && errno == EINTR);
  return got == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int KeepStandardError() {
  struct stat st;
  if (::fstat(STDERR_FILENO, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return -1;
  // The copy gets number 3 or higher, clear of the three streams that are replaced later.
  return ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

void ReleaseStandardStreams() {
  int const null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

bool OnEndRequest(SignalHandler handler) {
  bool ok = true;
  // The call stands before "&& ok" so that one failure does not skip the remaining signals.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    ok = SetSignalHandler(signal, handler, nullptr) && ok;
  return ok;
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

bool SetSignalHandler(int signal, SignalHandler handler, SignalHandler* previous) {
  struct sigaction action = {}, old = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a blocking call such as waitpid returns EINTR once the handler has run.
  action.sa_flags = 0;
  if (::sigaction(signal, &action, &old) < 0) return false;
  if (previous != nullptr) *previous = old.sa_handler;
  return true;
}

}  // namespace platform::process
