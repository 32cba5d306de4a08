#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MorvuTestPaths.h"

namespace testsupport {

bool LoopbackServer::Start(platform::Command const& command, std::string const& portFile,
                           std::vector<std::pair<std::string, std::string>> const& environment) {
  child.reset();
  port = 0;
  std::error_code ignored;
  std::filesystem::remove(portFile, ignored);  // an earlier server's
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  options.errors = platform::RunOptions::Output::Null;
  options.environment = environment;
  child = platform::CommandRunner::Start(command, options);
  if (child == nullptr) return false;
  // A bound that tells a server that never comes from a slow start: a
  // Python server can take seconds to start on a host busy with other runs.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(portFile);
    if (in >> port) return port > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool LoopbackServer::StartScript(std::string const& script, std::vector<std::string> const& args,
                                 std::string const& portFile) {
  platform::Command command("/usr/bin/python3");
  command.Arg(script).Args(args).Arg(portFile);
  return Start(command, portFile);
}

bool SmtpTestServer::Start(std::string const& mode, std::string const& folder,
                           std::string const& portFile) {
  return StartScript(MORVU_SOURCE_DIR "/tests/support/smtp_peer.py", {mode, folder}, portFile);
}

}  // namespace testsupport
