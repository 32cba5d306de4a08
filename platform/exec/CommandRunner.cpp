// Runs external programs: posix_spawn with an argument vector, never a command interpreter.
#include "platform/exec/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/TextFields.h"
#include "platform/storage/HostPaths.h"

extern char** environ;

namespace platform {
namespace {

// Searched when PATH is unset or empty, both in the options and in our own environment.
constexpr const char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

// True for "/boot" itself and for paths below it, but not for a name that merely starts the same
// way, such as "/bootstrap".
bool IsBootPath(const std::string& path) {
  return path.compare(0, 5, "/boot") == 0 && (path.size() == 5 || path[5] == '/');
}

std::string MapIfBoot(const std::string& path) {
  return IsBootPath(path) ? HostPaths::Map(path) : path;
}

// The monotonic clock does not jump when the time of day is set, so a deadline built on it keeps
// its length.
int64_t NowMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// 0 when the path is an executable regular file, else the errno.
int CheckExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  // Folders often carry the execute permission too, so access() alone would accept them.
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// Searched from the back, so the last of repeated names wins, as it does in the environment Start
// builds. An unset variable gives an empty string, the same as one set to nothing.
std::string EnvironmentValue(const RunOptions& options, const char* name) {
  for (auto it = options.environment.rbegin(); it != options.environment.rend(); ++it)
    if (it->first == name) return it->second;
  const char* value = getenv(name);
  return value != nullptr ? value : std::string();
}

// The host path to run, or the errno that says why there is none.
int Locate(const std::string& program, const RunOptions& options, std::string* out) {
  // A zero byte would end the path early at the system calls and make them look at a different
  // file.
  if (program.empty() || program.find('\0') != std::string::npos) return EINVAL;
  if (program.find('/') != std::string::npos) {
    std::string path = MapIfBoot(program);
    // A relative path is resolved against the folder the child will run in, or our own when none
    // is given: "bin/tool" with "/srv/job" becomes "/srv/job/bin/tool". The check below runs in
    // our process, so it needs the joined path.
    if (path[0] != '/') {
      std::string base = MapIfBoot(options.workingDirectory);
      if (base.empty()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr) return errno;
        base = cwd;
      }
      path = base + "/" + path;
    }
    int err = CheckExecutable(path);
    if (err == 0) *out = path;
    return err;
  }
  std::string searchPath = EnvironmentValue(options, "PATH");
  if (searchPath.empty()) searchPath = kDefaultPath;
  // Remains ENOENT while no folder has an entry of that name. One that exists but cannot be run
  // puts its own errno here, such as EACCES for a folder, and the search goes on.
  int firstError = ENOENT;
  for (std::string const& dir : SplitFields(searchPath, ':')) {
    if (dir.empty() || dir[0] != '/') continue;  // never the working directory
    std::string candidate = MapIfBoot(dir) + "/" + program;
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0) continue;  // not there, or a folder we cannot search
    int err = CheckExecutable(candidate);
    if (err == 0) {
      *out = candidate;
      return 0;
    }
    firstError = err;  // present but not runnable
  }
  return firstError;
}

// Keeps our descriptors clear of 0, 1 and 2, so the child's dup2s never clash.
int Raise(int fd) {
  // A negative number is a failed open and passes through, so callers test just the result of
  // Raise.
  if (fd < 0 || fd > 2) return fd;
  int raised = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return raised;
}

// Both ends are close-on-exec from the start. A program spawned by another thread would otherwise
// inherit a write end, and the reader would not see the end of the data until that program exits
// too.
bool MakePipe(int* readEnd, int* writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *readEnd = Raise(fds[0]);
  *writeEnd = Raise(fds[1]);
  return *readEnd >= 0 && *writeEnd >= 0;
}

// The flag is added to those already set; when they cannot be read, nothing is changed.
void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Resets the variable to -1, so closing twice does no harm and cannot hit a number that has been
// given out again.
void CloseFD(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// A write to a pipe whose reader is gone, without the process-wide SIGPIPE.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was pending before belongs to someone else, so it must not be consumed below.
  const bool alreadyPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = write(fd, data, size);
  int err = errno;
  // The failed write left a SIGPIPE pending while it was blocked. It is taken off here with a zero
  // timeout, or it would be delivered as soon as the old mask returns.
  if (n < 0 && err == EPIPE && !alreadyPending) {
    struct timespec zero = {0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The calls after the write may change errno, and callers tell EINTR and EAGAIN from a real
  // failure by it.
  errno = err;
  return n;
}

// Makes one word of a readable command line. Text from the plain set stays bare; other text is
// quoted, so a b becomes "a b" and an empty argument stays visible as "". Control bytes are
// written in hex, 0x1B as \x1B, so they cannot break up a log line.
std::string Quote(const std::string& text) {
  static const char kPlain[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
  bool plain = !text.empty() && text.find_first_not_of(kPlain) == std::string::npos;
  std::string out;
  if (!plain) out += '"';
  // Unsigned, so bytes from 0x80 up are not taken for control characters. They are copied
  // unchanged, though inside quotes.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          snprintf(hex, sizeof(hex), "\\x%02X", c);
          out += hex;
        } else {
          out += (char)c;
        }
    }
  }
  if (!plain) out += '"';
  return out;
}

// With B_OK, the default, the status is derived from the errno; any other status is kept as given.
RunResult SpawnFailure(int err, status_t status = B_OK) {
  RunResult r;
  r.outcome = RunResult::Outcome::SpawnFailed;
  r.spawnErrno = err;
  r.spawnStatus = status != B_OK ? status : platform_status_from_errno(err);
  return r;
}

}  // namespace

// ---- Command ---------------------------------------------------------------

Command::Command(std::string program) : fProgram(std::move(program)) {}

Command& Command::Arg(std::string text) {
  fArguments.push_back({std::move(text), Show::Plain});
  return *this;
}

// The child receives this text like any other argument; the mark changes only what Describe
// writes.
Command& Command::SecretArg(std::string text) {
  fArguments.push_back({std::move(text), Show::Secret});
  return *this;
}

// Left out of Describe without a trace, while SecretArg still shows that an argument is there.
Command& Command::UnloggedArg(std::string text) {
  fArguments.push_back({std::move(text), Show::Omitted});
  return *this;
}

// The secret goes through a pipe, and the named variable tells the child the number of the
// descriptor to read. There is one such slot: a second call replaces the first, and an empty name
// turns it off.
Command& Command::SecretInput(std::string variable, std::string secret) {
  fSecretVariable = std::move(variable);
  fSecret = std::move(secret);
  return *this;
}

Command& Command::Args(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) Arg(t);
  return *this;
}

// For display and not for running: the stars have a fixed number, so they do not give the length
// away, and a secret input is not mentioned at all.
std::string Command::Describe() const {
  std::string out = Quote(fProgram);
  for (const Argument& a : fArguments) {
    if (a.show == Show::Omitted) continue;
    out += ' ';
    out += a.show == Show::Secret ? std::string("********") : Quote(a.text);
  }
  return out;
}

// ---- ChildProcess ----------------------------------------------------------

struct ChildProcess::State {
  pid_t pid = -1;
  // Becomes readable when the child ends, so poll can wait for that together with the pipes. It
  // stays -1 where pidfd_open fails, and Run then looks at short intervals.
  int pidfd = -1;
  int inFd = -1;
  int outFd = -1;
  int errFd = -1;
  std::string input;
  size_t inputDone = 0;
  // Most bytes kept of each captured stream, counted for output and errors separately.
  size_t limit = 0;
  int64_t deadline = 0;  // 0: none
  // Reaping and signalling take the lock, so a signal goes out only while
  // the child is unreaped and its id (and group) is still its own.
  std::mutex reapLock;
  // Atomic because Run, Wait and the destructor read it without the lock. Once true, the id may
  // belong to another process and must not be signalled.
  std::atomic<bool> reaped{false};
  RunResult result;

  ~State() {
    CloseFD(&pidfd);
    CloseFD(&inFd);
    CloseFD(&outFd);
    CloseFD(&errFd);
  }

  // Empties a non-blocking pipe until it has no more for now. Bytes over the limit are still read
  // and dropped, or a talkative child would block on a full pipe. With a limit of 10, 8 bytes held
  // and 5 read, 2 are kept and the stream is marked truncated.
  void Collect(int* fd, std::string* into, bool* truncated) {
    char buffer[16384];
    while (*fd >= 0) {
      ssize_t n = read(*fd, buffer, sizeof(buffer));
      if (n > 0) {
        size_t room = limit > into->size() ? limit - into->size() : 0;
        size_t keep = std::min(room, (size_t)n);
        into->append(buffer, keep);
        if (keep < (size_t)n) *truncated = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      CloseFD(fd);  // end of output, or a failure: nothing more comes
    }
  }

  // Writes as much as the pipe takes now and leaves the rest for the next round. Run reads the
  // outputs in between, so a child that answers while it still gets input does not block both
  // sides.
  void Feed() {
    while (inFd >= 0 && inputDone < input.size()) {
      ssize_t n = WriteNoSigpipe(inFd, input.data() + inputDone, input.size() - inputDone);
      if (n > 0) {
        inputDone += (size_t)n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      CloseFD(&inFd);  // the child stopped reading
    }
    // Closing tells the child that its input is complete. For an empty input this happens on the
    // first call.
    if (inputDone >= input.size()) CloseFD(&inFd);  // end of input for the child
  }

  void Record(int status) {
    reaped = true;
    // The timeout was noted before the reaping and stays the outcome, even if the child managed to
    // exit by itself just before the kill; SIGKILL is then reported as its signal.
    if (result.outcome == RunResult::Outcome::TimedOut) {
      result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
      return;
    }
    if (WIFEXITED(status)) {
      result.outcome = RunResult::Outcome::Exited;
      result.exitCode = WEXITSTATUS(status);
    } else {
      result.outcome = RunResult::Outcome::Signaled;
      result.termSignal = WTERMSIG(status);
    }
  }

  // Does not block. Returns true once the child is gone, including when another call has reaped
  // it; the flag is tested under the lock, so waitpid is not called again for a released id.
  bool TryReap() {
    std::lock_guard<std::mutex> hold(reapLock);
    if (reaped) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      Record(status);
      return true;
    }
    if (r < 0) {  // not our child any more (someone else reaped it)
      reaped = true;
      if (result.outcome != RunResult::Outcome::TimedOut)
        result.outcome = RunResult::Outcome::Signaled;
      return true;
    }
    return false;
  }

  // Waits for the end without reaping, so the lock is not held meanwhile.
  void ReapBlocking() {
    // WNOWAIT leaves the ended child as a zombie, so its id stays reserved until TryReap takes it
    // under the lock. A plain waitpid here would free the id while another thread might be
    // signalling it.
    siginfo_t info;
    while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    TryReap();
  }

  // Ended, reaped or not.
  bool Ended() {
    std::lock_guard<std::mutex> hold(reapLock);
    if (reaped) return true;
    siginfo_t info;
    // With WNOHANG, waitid also succeeds when nothing has ended. The field is set to zero first,
    // so that case differs from an end of this child.
    info.si_pid = 0;
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid == pid;
  }

  status_t Signal(int signal) {
    std::lock_guard<std::mutex> hold(reapLock);
    if (reaped) return B_BAD_TEAM_ID;
    // The negative id addresses the whole process group. Start makes the child the leader of its
    // own group, so programs it started are reached too, unless they moved to another group.
    if (kill(-pid, signal) != 0) return platform_status_from_errno(errno);
    return B_OK;
  }

  // The loop that serves the child: feed, reap, wait, collect. It runs on the thread that called
  // Wait, or on the background thread after Detach, and holds the lock only inside the calls that
  // need it.
  RunResult Run() {
    while (!reaped) {
      Feed();
      if (TryReap()) break;
      int timeout = -1;
      if (deadline != 0) {
        int64_t left = deadline - NowMicros();
        if (left <= 0) {
          Signal(SIGKILL);
          // Set before the reaping, because Record looks at it to tell a timeout from an ordinary
          // death by signal.
          result.outcome = RunResult::Outcome::TimedOut;
          ReapBlocking();
          break;
        }
        // Rounded up to whole milliseconds: 1 microsecond left becomes 1 ms, not a poll of 0 that
        // would spin. Waits over a minute are split, which also keeps the value within an int.
        timeout = (int)std::min<int64_t>((left + 999) / 1000, 60000);
      }
      // Without a pidfd the end of the child wakes nobody, so the loop checks for it at least
      // every 20 ms.
      if (pidfd < 0) timeout = timeout < 0 ? 20 : std::min(timeout, 20);

      struct pollfd fds[4];
      int n = 0;
      // Closed streams are left out. What poll reports is not examined, because the calls around
      // it are non-blocking and find out themselves which descriptors are ready.
      if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
      if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
      if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
      if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
      if (poll(fds, (nfds_t)n, timeout) < 0 && errno != EINTR) {
        // Cannot wait on the descriptors: do not spin while the child runs.
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      Collect(&outFd, &result.output, &result.outputTruncated);
      Collect(&errFd, &result.errors, &result.errorsTruncated);
    }
    // The child has ended: take what it left in the pipes, but do not wait
    // for descendants that still hold them open.
    Collect(&outFd, &result.output, &result.outputTruncated);
    Collect(&errFd, &result.errors, &result.errorsTruncated);
    CloseFD(&inFd);
    CloseFD(&outFd);
    CloseFD(&errFd);
    result.pid = pid;
    return result;
  }
};

ChildProcess::ChildProcess(std::shared_ptr<State> state) : fState(std::move(state)) {}

// A child nobody waited for or detached is killed with its group and reaped, so neither it nor a
// zombie remains. After Detach the state has moved away, and nothing happens here.
ChildProcess::~ChildProcess() {
  if (fState && !fState->reaped) {
    fState->Signal(SIGKILL);
    fState->ReapBlocking();
  }
}

pid_t ChildProcess::Pid() const { return fState ? fState->pid : -1; }

// Repeated calls return the stored result. After a Detach that took the state away there is
// nothing to wait for, which is reported as a failed start.
RunResult ChildProcess::Wait() {
  if (!fState) return SpawnFailure(ECHILD, B_BAD_VALUE);
  if (fState->reaped) return fState->result;
  return fState->Run();
}

LaunchedProcess ChildProcess::Detach() {
  if (!fState) return LaunchedProcess();
  LaunchedProcess launched(fState);
  if (fState->reaped) return launched;
  fState->limit = 0;  // output is read and dropped, so the child never blocks on it
  // The thread owns the state through its shared pointer, so it may outlive this object. It goes
  // on feeding input, enforcing the deadline and finally reaping the child; the moved pointer
  // keeps the destructor from killing it.
  std::thread([state = std::move(fState)]() mutable { state->Run(); }).detach();
  return launched;
}

status_t ChildProcess::Kill(int signal) {
  if (!fState) return B_BAD_TEAM_ID;
  return fState->Signal(signal);
}

// ---- LaunchedProcess -------------------------------------------------------

pid_t LaunchedProcess::Pid() const { return fState ? fState->pid : -1; }

// An ended child counts as not running even before it is reaped. An empty handle gives false.
bool LaunchedProcess::Runs() const { return fState && !fState->Ended(); }

// Asks the group to terminate and does not wait. True means that the signal was sent, not that the
// child has ended.
bool LaunchedProcess::End() const { return fState && fState->Signal(SIGTERM) == B_OK; }

// ---- CommandRunner ---------------------------------------------------------

std::optional<std::string> CommandRunner::FindProgram(const std::string& program,
                                                      const RunOptions& options) {
  std::string path;
  if (Locate(program, options, &path) != 0) return std::nullopt;
  return path;
}

std::unique_ptr<ChildProcess> CommandRunner::Start(const Command& command,
                                                   const RunOptions& options, RunResult* failure) {
  // All failures leave through this: the reason goes to the caller's result, if there is one, and
  // no child is returned.
  auto fail = [&](int err, status_t status = B_OK) -> std::unique_ptr<ChildProcess> {
    if (failure != nullptr) *failure = SpawnFailure(err, status);
    return nullptr;
  };

  // Texts that cannot travel as C strings are refused, never cut short.
  for (const Command::Argument& a : command.Arguments())
    if (a.text.find('\0') != std::string::npos) return fail(EINVAL, B_BAD_VALUE);
  // A '=' in a name would move the border to the value: name "A=B" with value "c" would reach the
  // child as A with the value "B=c".
  for (const auto& [name, value] : options.environment)
    if (name.empty() || name.find_first_of("=") != std::string::npos ||
        name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
      return fail(EINVAL, B_BAD_VALUE);
  if (options.workingDirectory.find('\0') != std::string::npos) return fail(EINVAL, B_BAD_VALUE);
  const bool hasSecret = !command.SecretVariable().empty();
  if (hasSecret && command.SecretVariable().find_first_of("=") != std::string::npos)
    return fail(EINVAL, B_BAD_VALUE);

  std::string path;
  int err = Locate(command.Program(), options, &path);
  if (err != 0) return fail(err);

  // The caller's environment with the additions; of repeated names the last wins.
  std::vector<std::pair<std::string, std::string>> additions;
  for (const auto& kv : options.environment) {
    // An earlier entry of the same name is removed first: A=1, B=2, A=3 leaves B=2, A=3.
    std::erase_if(additions, [&](const auto& a) { return a.first == kv.first; });
    additions.push_back(kv);
  }
  if (hasSecret) {
    // The secret's variable overrides an addition of the same name. Its value is the descriptor
    // number, not the secret.
    std::erase_if(additions, [&](const auto& a) { return a.first == command.SecretVariable(); });
    additions.emplace_back(command.SecretVariable(), std::to_string(Command::kSecretDescriptor));
  }
  std::vector<std::string> envStore;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Inherited entries that an addition replaces are dropped, so the child does not see a name
    // twice and pick the wrong one.
    for (const auto& a : additions) replaced = replaced || a.first == name;
    if (!replaced) envStore.push_back(std::move(entry));
  }
  for (const auto& [name, value] : additions) envStore.push_back(name + "=" + value);
  // These pointers lead into the strings of envStore, so that vector must not change between here
  // and the spawn. The same holds for argv and argStore.
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore;
  // The child sees the full path that was found as its argv[0], not the name the caller gave.
  argStore.push_back(path);
  for (const Command::Argument& a : command.Arguments()) argStore.push_back(a.text);
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  auto state = std::make_shared<ChildProcess::State>();
  state->limit = options.captureLimit;
  int childIn = -1, childOut = -1, childErr = -1;
  auto closeChildEnds = [&]() {
    CloseFD(&childIn);
    CloseFD(&childOut);
    CloseFD(&childErr);
  };
  auto openNull = [](int flags) { return Raise(open("/dev/null", flags | O_CLOEXEC)); };

  // Without input the child reads from /dev/null and meets the end at once, instead of sharing our
  // own standard input.
  if (options.input) {
    if (!MakePipe(&childIn, &state->inFd)) return fail(errno);
    state->input = *options.input;
  } else {
    childIn = openNull(O_RDONLY);
    if (childIn < 0) return fail(errno);
  }
  // For a choice other than Capture and Null the child's end stays -1; no dup2 is made for it
  // then, and the child keeps our stream.
  auto setupOutput = [&](RunOptions::Output how, int* childEnd, int* ourEnd) {
    if (how == RunOptions::Output::Capture) return MakePipe(ourEnd, childEnd);
    if (how == RunOptions::Output::Null) return (*childEnd = openNull(O_WRONLY)) >= 0;
    return true;
  };
  if (!setupOutput(options.output, &childOut, &state->outFd) ||
      !setupOutput(options.errors, &childErr, &state->errFd)) {
    // Saved first, as closing may change errno.
    int e = errno;
    closeChildEnds();
    return fail(e);
  }
  // The secret waits whole in its pipe before the child starts, so nothing
  // has to feed it; the child sees its end once it has read it.
  int childSecret = -1;
  if (hasSecret) {
    int secretWrite = -1;
    bool const made = MakePipe(&childSecret, &secretWrite);
    // Above the descriptor the child gets it at, so the dup2 always acts.
    if (made && childSecret <= Command::kSecretDescriptor) {
      int const raised = fcntl(childSecret, F_DUPFD_CLOEXEC, Command::kSecretDescriptor + 1);
      close(childSecret);
      childSecret = raised;
    }
    bool written = made && childSecret >= 0;
    if (written) {
      // There is no reader yet, so a blocking write of a secret larger than the pipe would wait
      // forever. Non-blocking, it comes back short and the start is refused, so the child never
      // gets part of a secret.
      SetNonBlocking(secretWrite);
      const std::string& secret = command.Secret();
      written = secret.empty() ||
                WriteNoSigpipe(secretWrite, secret.data(), secret.size()) == (ssize_t)secret.size();
    }
    int e = errno;
    CloseFD(&secretWrite);
    if (!written) {
      CloseFD(&childSecret);
      closeChildEnds();
      return fail(e != 0 ? e : EIO);
    }
  }

  // The actions run in the child in the order they are added. Our descriptors lie above 2, so no
  // dup2 overwrites the source of a later one, and the copies lose the close-on-exec flag.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childIn, 0);
  if (childOut >= 0) posix_spawn_file_actions_adddup2(&actions, childOut, 1);
  if (childErr >= 0) posix_spawn_file_actions_adddup2(&actions, childErr, 2);
  std::string workingDirectory = MapIfBoot(options.workingDirectory);
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  if (childSecret >= 0)
    posix_spawn_file_actions_adddup2(&actions, childSecret, Command::kSecretDescriptor);
  // Has to come last, since it closes the sources of the copies above. With a secret, descriptor 3
  // is spared as well.
  posix_spawn_file_actions_addclosefrom_np(&actions, childSecret >= 0 ? 4 : 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Signals blocked or ignored in our process would stay so in the new program. It starts with an
  // empty mask and default handling instead, so that SIGTERM, for one, works on it.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Zero makes a new group whose id is the child's own, which Signal depends on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Our copies of the child's ends must go, or the output pipes would never report their end while
  // we hold a write end ourselves.
  closeChildEnds();
  CloseFD(&childSecret);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return fail(rc);

  state->pid = pid;
  state->pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (state->pidfd >= 0) fcntl(state->pidfd, F_SETFD, FD_CLOEXEC);
  // Only our ends become non-blocking. The two ends of a pipe carry separate flags, so the child
  // still has ordinary blocking streams.
  for (int fd : {state->inFd, state->outFd, state->errFd})
    if (fd >= 0) SetNonBlocking(fd);
  // The time counts from after the spawn; zero or a negative timeout leaves the deadline at 0,
  // which means none.
  if (options.timeoutMicros > 0) state->deadline = NowMicros() + options.timeoutMicros;
  state->result.pid = pid;
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

RunResult CommandRunner::Run(const Command& command, const RunOptions& options) {
  RunResult failure;
  std::unique_ptr<ChildProcess> child = Start(command, options, &failure);
  if (!child) return failure;
  return child->Wait();
}

RunResult CommandRunner::Launch(const Command& command, const RunOptions& options,
                                LaunchedProcess* launched) {
  RunResult result;
  std::unique_ptr<ChildProcess> child = Start(command, options, &result);
  if (!child) return result;
  // A start that succeeded leaves the failure record unused, so the result is built anew with the
  // id of a child that is still running.
  result = RunResult();
  result.outcome = RunResult::Outcome::Running;
  result.pid = child->Pid();
  // The id was read before this, because Detach empties the child object. A caller who passes no
  // handle still gets the child served in the background.
  LaunchedProcess handle = child->Detach();
  if (launched != nullptr) *launched = std::move(handle);
  return result;
}

}  // namespace platform
