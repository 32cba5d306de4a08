// The processes that serve mounted Remfold volumes of one machine root (the
// remfold_mount children that outlive the tool) and remfold_server, so that
// a test's teardown can wait for them before it removes the root they
// write into.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ProcFile.h"

namespace mounttest {

using testsupport::ReadProcFile;

// Live (not yet ended) processes of the machine at root: those started with
// MORVU_BOOT=root (the recorder and what it starts), whatever else runs on
// the host. Those whose program's path ends in program, when one is given.
inline bool IsProcessOf(pid_t pid, const std::string& program, const std::string& root) {
  if (pid <= 0 || pid == getpid()) return false;
  std::string const dir = "/proc/" + std::to_string(pid);
  if (testsupport::ProcessEnded(pid)) return false;
  std::string const cmdline = ReadProcFile(dir + "/cmdline");
  std::string const first = cmdline.substr(0, cmdline.find('\0'));
  if (first.size() < program.size() ||
      first.compare(first.size() - program.size(), program.size(), program) != 0)
    return false;
  // Found at the start of an entry only (a longer root is another machine).
  std::string const boot = std::string("MORVU_BOOT=") + root + '\0';
  return ('\0' + ReadProcFile(dir + "/environ") + '\0').find('\0' + boot) != std::string::npos;
}
inline std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& root) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    pid_t const pid = pid_t(std::atoi(e->d_name));
    if (IsProcessOf(pid, program, root)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}
inline std::vector<pid_t> MachineProcesses(const std::string& root) {
  return ProcessesOf("", root);
}

// Waits (at most about ten seconds) until the volumes of root are no
// longer served, then ends its remfold_server.
inline void EndMountProcesses(const std::string& root) {
  for (int i = 0; i < 1000 && !ProcessesOf("/remfold_mount", root).empty(); ++i) usleep(10000);
  for (char const* program : {"/remfold_mount", "/remfold_server"})
    for (pid_t pid : ProcessesOf(program, root))
      testsupport::SignalIfStill(pid, SIGKILL,
                                 [&](pid_t p) { return IsProcessOf(p, program, root); });
  for (int i = 0; i < 1000 && !ProcessesOf("/remfold_server", root).empty(); ++i) usleep(10000);
}

}  // namespace mounttest
