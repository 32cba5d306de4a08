// Reading another process's /proc files from a test. A process that ends
// while its file is read makes read() fail (ESRCH); a C++ stream throws on
// that, so these use plain calls and give back what was read.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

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

}  // namespace testsupport
