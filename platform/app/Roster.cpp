// Application-kit facade: the program roster.
#include "platform/app/Roster.h"

#include "platform/app/AppRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exec/CommandRunner.h"
#include "platform/kernel/TextFields.h"
#include "platform/storage/HostPaths.h"

namespace {

std::mutex gLock;
// host path -> (pid, start time) of the processes launched from it
std::multimap<std::string, std::pair<pid_t, unsigned long long>> gLaunched;

std::string HostProgram(const char* path) {
  if (path == nullptr || path[0] == '\0') return std::string();
  std::string host = platform::HostPaths::Map(path);
  char real[PATH_MAX];
  if (realpath(host.c_str(), real) != nullptr) return real;
  return host;
}

// Read by hand: the /proc file of a process that ends meanwhile fails its
// read (ESRCH), which a file stream turns into an exception out of the scan.
std::string ReadText(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The start time of a process (clock ticks since boot), 0 when unknown.
unsigned long long StartTime(const std::string& stat) {
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  // Fields after the command: state is field 3, start time field 22.
  int field = 2;
  for (size_t i = at + 1; i < stat.size(); ++i) {
    if (stat[i] != ' ') continue;
    if (++field == 22) return std::strtoull(stat.c_str() + i + 1, nullptr, 10);
  }
  return 0;
}

// Alive and not a zombie waiting to be reaped; *start gets its start time.
bool Alive(pid_t pid, unsigned long long* start = nullptr) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  if (start != nullptr) *start = StartTime(stat);
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// Whether the process runs the program: its executable, or (a script) the
// first or second word of its command line.
bool Runs(pid_t pid, const std::string& program) {
  std::string dir = "/proc/" + std::to_string(pid);
  char exe[PATH_MAX];
  ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
  if (n > 0) {
    exe[n] = 0;
    if (program == exe) return true;
  }
  std::string cmdline = ReadText(dir + "/cmdline");
  std::vector<std::string> words = platform::SplitFields(cmdline, '\0');
  if (words.size() > 2) words.resize(2);  // the program and its first argument
  for (const auto& w : words) {
    char real[PATH_MAX];
    if (!w.empty() && w[0] == '/' && realpath(w.c_str(), real) != nullptr && program == real)
      return true;
  }
  return false;
}

team_id FindTeam(const std::string& program) {
  if (program.empty()) return B_ERROR;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto range = gLaunched.equal_range(program);
    // A process launched here is known by its pid and start time (its
    // command line is not readable yet just after the start, and a pid may
    // be taken again once it ended).
    for (auto it = range.first; it != range.second;) {
      unsigned long long start = 0;
      if (Alive(it->second.first, &start) && start == it->second.second) return it->second.first;
      it = gLaunched.erase(it);
    }
  }
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return B_ERROR;
  team_id found = B_ERROR;
  pid_t self = getpid();
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    if (Runs(static_cast<pid_t>(pid), program) && Alive(static_cast<pid_t>(pid))) {
      found = static_cast<team_id>(pid);
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

static const BRoster gRoster;
const BRoster* be_roster = &gRoster;

status_t BRoster::Launch(const entry_ref* program, int argc, const char* const* args,
                         team_id* team) const {
  if (program == nullptr) return B_BAD_VALUE;
  return Launch(program->path().c_str(), argc, args, team);
}

status_t BRoster::Launch(const char* programPath, int argc, const char* const* args,
                         team_id* team) const {
  if (programPath == nullptr || programPath[0] == '\0' || argc < 0 || (argc > 0 && args == nullptr))
    return B_BAD_VALUE;
  platform::Command command(programPath);
  for (int i = 0; i < argc; ++i) command.Arg(args[i] != nullptr ? args[i] : "");
  if (!platform::CommandRunner::FindProgram(programPath)) return B_LAUNCH_FAILED_APP_NOT_FOUND;
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  options.errors = platform::RunOptions::Output::Null;
  platform::RunResult result = platform::CommandRunner::Launch(command, options);
  if (result.outcome != platform::RunResult::Outcome::Running) return B_LAUNCH_FAILED;
  {
    std::lock_guard<std::mutex> lock(gLock);
    unsigned long long start = 0;
    Alive(result.pid, &start);
    gLaunched.emplace(HostProgram(programPath), std::make_pair(result.pid, start));
  }
  if (team != nullptr) *team = result.pid;
  return B_OK;
}

bool BRoster::IsRunning(const entry_ref* program) const { return TeamFor(program) >= 0; }

bool BRoster::IsRunning(const char* programPath) const { return TeamFor(programPath) >= 0; }

team_id BRoster::TeamFor(const entry_ref* program) const {
  if (program == nullptr) return B_BAD_VALUE;
  return TeamFor(program->path().c_str());
}

team_id BRoster::TeamFor(const char* programPath) const {
  return FindTeam(HostProgram(programPath));
}

status_t BRoster::Broadcast(BMessage* message) const {
  if (message == nullptr) return B_BAD_VALUE;
  return platform::app::BroadcastToApplications(*message) > 0 ? B_OK : B_ERROR;
}
