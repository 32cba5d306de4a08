// Runs external programs: posix_spawn with an argument vector, never a
// command interpreter, so every argument reaches the program as one argument,
// byte for byte, whatever it holds (blanks, quotes, ";", "$").
//
// Program lookup: a path beginning with "/boot" goes through HostPaths::Map;
// any other path with a "/" is used as it stands (a host path); a bare name is
// searched in the PATH of the child's environment (default
// "/usr/local/bin:/usr/bin:/bin"). A file that is not executable is a spawn
// failure; a script runs only through its own "#!" line.
//
// The child gets the default signal dispositions, an empty signal mask, its
// own process group (a time-out kills the whole group) and no descriptor of
// ours but 0, 1 and 2 (and 3, a secret's pipe, when the command has one).
// Time-outs are real time: the child lives in real time
// whatever the platform clock's mode.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/Errors.h"

namespace platform {

// A program and its arguments. Each argument carries how a description (a log
// line) shows it: as it is, as "********" (a password), or not at all.
class Command {
 public:
  enum class Show { Plain, Secret, Omitted };
  struct Argument {
    std::string text;
    Show show = Show::Plain;
  };

  explicit Command(std::string program);
  Command& Arg(std::string text);
  Command& SecretArg(std::string text);
  Command& UnloggedArg(std::string text);
  Command& Args(const std::vector<std::string>& texts);
  // A secret (a password) that must not travel on the command line, where
  // every user of the host can read it while the program runs: the child
  // reads it from the pipe on descriptor kSecretDescriptor, up to its end,
  // and finds the descriptor's number in its environment variable
  // `variable` (mount.cifs's PASSWD_FD, say). Descriptions never show it.
  Command& SecretInput(std::string variable, std::string secret);
  static constexpr int kSecretDescriptor = 3;

  const std::string& Program() const { return fProgram; }
  const std::vector<Argument>& Arguments() const { return fArguments; }
  const std::string& SecretVariable() const { return fSecretVariable; }
  const std::string& Secret() const { return fSecret; }

  // The command line for a log: program and arguments separated by blanks;
  // an argument that is empty or holds blanks, quotes or backslashes is shown
  // in double quotes with '"' and '\' escaped; control characters are shown
  // as \n, \t, \r or \xNN so one command is one log line. Secret arguments
  // show "********", omitted ones are left out. Only for reading: it is
  // never run.
  std::string Describe() const;

 private:
  std::string fProgram;
  std::vector<Argument> fArguments;
  std::string fSecretVariable;  // empty: no secret pipe
  std::string fSecret;
};

struct RunOptions {
  enum class Output { Inherit, Null, Capture };

  // Empty: the caller's. A path beginning with "/boot" is mapped.
  std::string workingDirectory;
  // Added to the caller's environment; a name already there is replaced.
  std::vector<std::pair<std::string, std::string>> environment;
  // The child's standard input: this text, or /dev/null when none.
  std::optional<std::string> input;
  Output output = Output::Inherit;  // standard output
  Output errors = Output::Inherit;  // standard error
  // Captured bytes kept per stream; the rest is read and dropped.
  size_t captureLimit = 1 << 20;
  // Real-time limit in microseconds (0: none); on expiry the child's process
  // group gets SIGKILL.
  int64_t timeoutMicros = 0;
};

struct RunResult {
  enum class Outcome {
    Exited,       // exitCode is valid
    Signaled,     // termSignal is valid
    TimedOut,     // killed on the time-out (termSignal SIGKILL)
    SpawnFailed,  // never ran: spawnStatus (and spawnErrno) say why
    Running,      // detached: still running, pid is valid
  };

  Outcome outcome = Outcome::SpawnFailed;
  int exitCode = -1;
  int termSignal = 0;
  status_t spawnStatus = B_OK;
  int spawnErrno = 0;
  pid_t pid = -1;
  std::string output;  // captured standard output
  std::string errors;  // captured standard error
  bool outputTruncated = false;
  bool errorsTruncated = false;

  // Exited with status 0.
  bool Succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
  // The exit status as the signed byte the program returned (a program that
  // exits with -100 reads -100, not 156).
  int SignedExitCode() const { return (int)(int8_t)(uint8_t)exitCode; }
};

class LaunchedProcess;

// A started child. Destroying it without Wait or Detach kills it and waits.
// Its signals reach the very process started: none is sent once it has
// been reaped, when the host may have given its id to another process.
class ChildProcess {
 public:
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const;
  // Feeds the input, collects the output and waits for the end (or the
  // time-out). Once the child has ended, output still held open by a
  // descendant that outlives it is not waited for.
  RunResult Wait();
  // Lets the child run on; a reaper thread collects its end, so a detached
  // child never stays a zombie. Captured output is discarded. The handle
  // still knows whether it runs and can ask it to end.
  LaunchedProcess Detach();
  // Sends a signal to the child's process group; B_BAD_TEAM_ID once it has
  // been reaped.
  status_t Kill(int signal);

 private:
  friend class CommandRunner;
  friend class LaunchedProcess;
  struct State;
  explicit ChildProcess(std::shared_ptr<State> state);
  std::shared_ptr<State> fState;
};

// A detached child as its launcher knows it. It runs until it ends, and is
// never taken for another process given its id afterwards: the reaper
// collects its end only while no signal is on its way to it. A default
// handle has no process.
class LaunchedProcess {
 public:
  LaunchedProcess() = default;

  pid_t Pid() const;  // -1 without a process
  // Not ended yet (one that has ended but is not yet reaped has ended).
  bool Runs() const;
  // Asks its process group to end (the host's termination signal); false
  // when it has ended or there is none.
  bool End() const;

 private:
  friend class ChildProcess;
  explicit LaunchedProcess(std::shared_ptr<ChildProcess::State> state) : fState(std::move(state)) {}
  std::shared_ptr<ChildProcess::State> fState;
};

class CommandRunner {
 public:
  // Runs the command to its end.
  static RunResult Run(const Command& command, const RunOptions& options = {});
  // Starts the command and returns at once; on a spawn failure *failure is
  // filled (when given) and null is returned.
  static std::unique_ptr<ChildProcess> Start(const Command& command, const RunOptions& options = {},
                                             RunResult* failure = nullptr);
  // Starts and detaches: outcome Running with the pid, or SpawnFailed. The
  // pid alone names the child only until it ends; *launched (when given)
  // keeps knowing it.
  static RunResult Launch(const Command& command, const RunOptions& options = {},
                          LaunchedProcess* launched = nullptr);
  // The host path of the program as Start would run it; nothing when it is
  // not found or not executable.
  static std::optional<std::string> FindProgram(const std::string& program,
                                                const RunOptions& options = {});
};

}  // namespace platform
