// An X server of a test's own: Xvfb on the first free display number from
// base on, ready once xdotool can connect; stopped with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace testsupport {

class XvfbServer {
 public:
  explicit XvfbServer(int base, const char* screen = "1280x1024x24") {
    for (int n = base + getpid() % 50; n < base + 100 && display.empty(); ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      std::string const name = ":" + std::to_string(n);
      const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0",
                            screen, "-nolisten",  "tcp",     nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      int const spawned =
          posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0) {
        pid = -1;
        return;
      }
      if (Ready(name))
        display = name;
      else
        Stop();
    }
  }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Empty when no server could be started.
  std::string display;

 private:
  bool Ready(const std::string& name) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {  // another server has the number
        pid = -1;
        return false;
      }
      std::string const probe = "DISPLAY=" + name + " xdotool getdisplaygeometry >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  pid_t pid = -1;
};

}  // namespace testsupport
