// A real FTP server (pyftpdlib) on 127.0.0.1 at a kernel-chosen port,
// serving a folder of the test's to one user, for the life of the object.
#pragma once

#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/LoopbackServer.h"

namespace testsupport {

class FtpTestServer : public LoopbackServer {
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
    platform::Command command("/usr/bin/python3");
    command.Arg(script).Arg(root).Arg(portFile).Arg(user).SecretArg(password);
    if (!passiveAddress.empty()) command.Arg(passiveAddress);
    for (std::string const& a : extra) command.Arg(a);
    if (samePort > 0)
      return LoopbackServer::Start(command, portFile,
                                   {{"FTP_TEST_PORT", std::to_string(samePort)}});
    return LoopbackServer::Start(command, portFile);
  }

  // Set before Start: the port of an earlier server, taken again.
  int samePort = 0;

 private:
  std::string script = MORVU_SOURCE_DIR "/tests/support/ftp_test_server.py";
  std::vector<std::string> extra;
};

}  // namespace testsupport
