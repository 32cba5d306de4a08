// A real FTP server (pyftpdlib) on 127.0.0.1 at a kernel-chosen port,
// serving a folder of the test's to one user, for the life of the object.
#pragma once

#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/exec/CommandRunner.h"
#include "MorvuTestPaths.h"

namespace testsupport {

class FtpTestServer {
 public:
  // Another server script of the same command line, with arguments of its
  // own after the password (instead of a passive address).
  void Script(std::string const& path, std::vector<std::string> const& arguments = {}) {
    script = path;
    extra = arguments;
  }

  // Serves root to user with password; false when it does not come up
  // within ten seconds. With a passive address, the server's passive
  // replies name it instead of the server's own.
  bool Start(std::string const& root, std::string const& user, std::string const& password,
             std::string const& passiveAddress = "") {
    std::string const portFile = root + ".port";
    std::filesystem::remove(portFile);  // an earlier server's
    platform::Command command("/usr/bin/python3");
    command.Arg(script).Arg(root).Arg(portFile).Arg(user).SecretArg(password);
    if (!passiveAddress.empty()) command.Arg(passiveAddress);
    for (std::string const& a : extra) command.Arg(a);
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Null;
    options.errors = platform::RunOptions::Output::Null;
    if (samePort > 0) options.environment = {{"FTP_TEST_PORT", std::to_string(samePort)}};
    child = platform::CommandRunner::Start(command, options);
    if (child == nullptr) return false;
    // Readiness, not timing: the server writes its port once it listens.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(portFile);
      if (in >> port) return port > 0;
      timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  int Port() const { return port; }
  // Ends the server at once, as a crash would.
  void Kill() { child.reset(); }
  // Set before Start: the port of an earlier server, taken again.
  int samePort = 0;

 private:
  std::string script = MORVU_SOURCE_DIR "/file/ftp/tests/ftp_test_server.py";
  std::vector<std::string> extra;
  std::unique_ptr<platform::ChildProcess> child;  // ended with the object
  int port = 0;
};

}  // namespace testsupport
