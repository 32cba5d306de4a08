// Programs a test starts and waits for: an argument vector (no shell), the
// output collected, a deadline after which the program's process group is
// killed, so a tool that hangs fails its test instead of the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/CommandRunner.h"

namespace testsupport {

struct ToolResult {
  int status = -1;     // the exit status; -1 when it did not exit (signal, deadline, no program)
  std::string out;     // standard output, then standard error
  std::string errors;  // standard error alone
  bool timedOut = false;
};

struct ToolOptions {
  // Added to the test's environment; a name already there is replaced.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's standard input; /dev/null when empty.
  std::string input;
  std::string workingDirectory;
  int64_t deadlineMicros = 300'000'000;
};

// Runs args[0] (a bare name is looked up in PATH) with the rest as its
// arguments, one argument each, byte for byte.
ToolResult RunTool(std::vector<std::string> const& args, ToolOptions const& options = {});
// The same, with the runner's whole result: how the program ended, its
// standard output and error apart.
platform::RunResult RunCaptured(std::vector<std::string> const& args,
                                ToolOptions const& options = {});

// Whether the program is found in PATH.
bool OnPath(std::string const& program);

}  // namespace testsupport
