// The real peers of the system dialogs' tests besides the SMTP server
// (tests/support/LoopbackServer.h): a Python program of this folder on
// 127.0.0.1 at a kernel-chosen port for the life of the object, such as the
// web server for software updates.
#pragma once

#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "tests/support/Bytes.h"
#include "tests/support/LoopbackServer.h"

namespace systemtest {

class Peer : public testsupport::LoopbackServer {
 public:
  // Starts the script with its arguments and the port file last; false when
  // it does not write its port within ten seconds.
  bool Start(std::string const& script, std::vector<std::string> const& args,
             std::string const& portFile) {
    return StartScript(std::string(MORVU_SOURCE_DIR) + "/dialog/system/tests/" + script, args,
                       portFile);
  }
};

}  // namespace systemtest
