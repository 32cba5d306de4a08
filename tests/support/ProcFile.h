// Reading another process's /proc files from a test. A process that ends
// while its file is read makes read() fail (ESRCH); a C++ stream throws on
// that, so these use plain calls and give back what was read.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

inline std::string ReadProcFile(const std::string& path) {
  std::string text;
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

// Whether pid has ended: gone from /proc, or a zombie waiting to be reaped.
inline bool ProcessEnded(pid_t pid) {
  std::string const stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  size_t const close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The write calls the calling thread has made so far (syscw of its
// /proc io file), so a test can see how many writes a step took.
inline unsigned long long ThreadWriteCalls() {
  std::string const io = ReadProcFile("/proc/thread-self/io");
  size_t const at = io.find("syscw: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// The processes of a process group but its leader.
inline std::vector<pid_t> GroupMembers(pid_t group) {
  std::vector<pid_t> members;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return members;
  while (dirent* e = ::readdir(proc)) {
    pid_t const pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0 || pid == group) continue;
    std::string const stat = ReadProcFile(std::string("/proc/") + e->d_name + "/stat");
    size_t const close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    // After the name: state, parent, group.
    char* end = nullptr;
    std::strtol(stat.c_str() + close + 4, &end, 10);
    if (end != nullptr && std::atoi(end) == group) members.push_back(pid);
  }
  ::closedir(proc);
  return members;
}

// Sends a signal to a process a test found in /proc (not a child of its
// own) only while it is still the one found: a pidfd taken first names the
// process that has the pid, and the look again says it is that one. False
// when it has gone (its pid may be another program's by then).
inline bool SignalIfStill(pid_t pid, int signal, std::function<bool(pid_t)> const& isIt) {
  int const fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  bool const sent = isIt(pid) && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
  ::close(fd);
  return sent;
}

}  // namespace testsupport
