#include "tests/support/Process.h"

namespace testsupport {

platform::RunResult RunCaptured(std::vector<std::string> const& args, ToolOptions const& options) {
  if (args.empty()) return {};
  platform::RunOptions run;
  run.environment = options.environment;
  if (!options.input.empty()) run.input = options.input;
  run.workingDirectory = options.workingDirectory;
  run.output = platform::RunOptions::Output::Capture;
  run.errors = platform::RunOptions::Output::Capture;
  run.captureLimit = size_t(1) << 30;
  run.timeoutMicros = options.deadlineMicros;
  platform::Command command(args[0]);
  command.Args(std::vector<std::string>(args.begin() + 1, args.end()));
  return platform::CommandRunner::Run(command, run);
}

ToolResult RunTool(std::vector<std::string> const& args, ToolOptions const& options) {
  ToolResult r;
  platform::RunResult const ran = RunCaptured(args, options);
  r.errors = ran.errors;
  r.out = ran.output + ran.errors;
  r.timedOut = ran.outcome == platform::RunResult::Outcome::TimedOut;
  if (ran.outcome == platform::RunResult::Outcome::Exited) r.status = ran.exitCode;
  return r;
}

bool OnPath(std::string const& program) {
  return platform::CommandRunner::FindProgram(program).has_value();
}

}  // namespace testsupport
