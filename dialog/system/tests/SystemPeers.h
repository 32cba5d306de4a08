// The real peers of the system dialogs' tests, each a Python program on
// 127.0.0.1 at a kernel-chosen port for the life of the object: the SMTP
// server (aiosmtpd) and a web server for software updates.
#pragma once

#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"

namespace systemtest {

class Peer {
 public:
  // Starts the script with its arguments and the port file last; false when
  // it does not write its port within ten seconds.
  bool Start(std::string const& script, std::vector<std::string> const& args,
             std::string const& portFile) {
    platform::Command command("/usr/bin/python3");
    command.Arg(std::string(MORVU_SOURCE_DIR) + "/dialog/system/tests/" + script);
    for (std::string const& a : args) command.Arg(a);
    command.Arg(portFile);
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Null;
    options.errors = platform::RunOptions::Output::Null;
    child = platform::CommandRunner::Start(command, options);
    if (child == nullptr) return false;
    // Readiness, not timing: the peer writes its port once it listens.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(portFile);
      if (in >> port) return port > 0;
      timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }
  int Port() const { return port; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

 private:
  std::unique_ptr<platform::ChildProcess> child;  // killed with the object
  int port = 0;
};

// Text of a file, empty when missing.
inline std::string ReadAll(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace systemtest
