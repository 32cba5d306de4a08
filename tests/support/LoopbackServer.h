// A real server a test starts on 127.0.0.1 at a port the kernel chose: the
// server program writes its port to a file once it listens, which is how
// the test knows it is ready (readiness, not timing). It is killed with the
// object.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/CommandRunner.h"

namespace testsupport {

class LoopbackServer {
 public:
  // Starts the command (which is given the port file as it expects it);
  // false when it does not write its port within thirty seconds.
  bool Start(platform::Command const& command, std::string const& portFile,
             std::vector<std::pair<std::string, std::string>> const& environment = {});
  // Starts `python3 script args... portFile`.
  bool StartScript(std::string const& script, std::vector<std::string> const& args,
                   std::string const& portFile);
  int Port() const { return port; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
  // Ends the server at once, as a crash would.
  void Kill() { child.reset(); }

 private:
  std::unique_ptr<platform::ChildProcess> child;
  int port = 0;
};

// An SMTP server (aiosmtpd) on loopback. "accept" takes every message and
// writes each to the folder as N.eml, its envelope to N.env ("from", then
// each recipient); "refuse" answers 550 to every recipient; "garbage"
// answers every line with text that is not SMTP.
class SmtpTestServer : public LoopbackServer {
 public:
  bool Start(std::string const& mode, std::string const& folder, std::string const& portFile);
};

}  // namespace testsupport
