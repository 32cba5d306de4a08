// What the system asks of host processes: its own id, whether another still runs.
#include "platform/kernel/Process.h"

#include <gnu/libc-version.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>

namespace platform::process {

pid_t Self() { return ::getpid(); }

bool Runs(pid_t process) { return process > 0 && ::kill(process, 0) == 0; }

bool End(pid_t process) { return process > 0 && ::kill(process, SIGTERM) == 0; }

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = "";
  if (::gethostname(name, sizeof name) != 0) return "";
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

bool SetSignalHandler(int signal, SignalHandler handler, SignalHandler* previous) {
  struct sigaction action = {}, old = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (::sigaction(signal, &action, &old) < 0) return false;
  if (previous != nullptr) *previous = old.sa_handler;
  return true;
}

}  // namespace platform::process
