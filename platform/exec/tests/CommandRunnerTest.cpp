/*
 * Runs real host programs and small shell scripts through CommandRunner and compares outcomes,
 * captured bytes and process states with what is expected. The fixture gives each test a temporary
 * folder whose "boot" subfolder stands behind "/boot" paths; Script writes programs into it and
 * TearDown removes it. Tests that look at output pass Capture(), since the default options let the
 * child write to the test's own streams. Where a process ends on its own time, the tests poll with
 * a limit instead of sleeping for a fixed time.
 */
#include "platform/exec/CommandRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/storage/HostPaths.h"
#include "tests/support/PidReuse.h"
#include "tests/support/ProcFile.h"

namespace command_runner_test {
using platform::Command;
using platform::CommandRunner;
using platform::RunOptions;
using platform::RunResult;
using Outcome = platform::RunResult::Outcome;

namespace {

class CommandRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/morvu-exec-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real name afterwards. A failure here
    // keeps the test body from running.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fTemp = pattern;
    fRoot = fTemp + "/boot";
    std::filesystem::create_directories(fRoot + "/home");
    setenv("MORVU_BOOT", fRoot.c_str(), 1);
    platform::HostPaths::SetRoot("");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(fTemp, ec);
  }

  // A script of the test's own, run through its "#!" line.
  std::string Script(const std::string& rel, const std::string& body, mode_t mode = 0755) {
    std::string path = fRoot + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement. A script still open for writing
    // could be refused by the host when it is run.
    std::ofstream(path) << body;
    // Set explicitly, as a file made by ofstream has no execute bit; a test passes 0644 to get a
    // script that must not run.
    chmod(path.c_str(), mode);
    return path;
  }

  static RunOptions Capture() {
    RunOptions o;
    o.output = RunOptions::Output::Capture;
    o.errors = RunOptions::Output::Capture;
    return o;
  }

  // Whether a process has gone (or is only a zombie about to be reaped by init).
  static bool Gone(pid_t pid) {
    // At most 500 waits of 10 ms, about five seconds. A zombie still answers signal 0, hence the
    // second test beside ESRCH.
    for (int i = 0; i < 500; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      if (testsupport::ProcessEnded(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string fTemp;
  std::string fRoot;
};

}  // namespace

TEST_F(CommandRunnerTest, RunsAProgramAndCapturesItsOutput) {
  RunResult r = CommandRunner::Run(Command("/bin/echo").Arg("hello").Arg("world"), Capture());
  EXPECT_EQ(r.outcome, Outcome::Exited);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output, "hello world\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_GT(r.pid, 0);

  // A bare name, so it is searched in PATH. The program runs and fails by itself, which must read
  // as Exited with a status other than 0, not as a spawn failure.
  r = CommandRunner::Run(Command("ls").Arg("/nonexistent-folder"), Capture());
  EXPECT_EQ(r.outcome, Outcome::Exited);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_NE(r.errors.find("nonexistent-folder"), std::string::npos);
}

TEST_F(CommandRunnerTest, EveryArgumentArrivesAsOneArgumentUnchanged) {
  // A shell that interpreted one of the "touch" arguments would create this file.
  const std::string marker = fTemp + "/injected";
  const std::vector<std::string> args = {
      "two words",
      "\"quoted\"",
      "it's",
      "; touch " + marker,
      "$(touch " + marker + ")",
      "`touch " + marker + "`",
      "*",
      "",
      "back\\slash",
      "line\nbreak",
      "a|b&c>d<e",
      "--option=value x",
  };
  Command c("/usr/bin/printf");
  // The program receives %s\0 and so ends each argument with a NUL byte. That keeps the boundaries
  // visible even for the empty argument and the one with a line break.
  c.Arg("%s\\0");  // printf repeats the format for every argument
  c.Args(args);
  RunResult r = CommandRunner::Run(c, Capture());
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  std::string expected;
  // The NUL is added as a character, which std::string keeps; the comparison below covers the full
  // length.
  for (const std::string& a : args) expected += a + '\0';
  EXPECT_EQ(r.output, expected);
  EXPECT_FALSE(std::filesystem::exists(marker));  // no shell ever saw them
}

TEST_F(CommandRunnerTest, ExitStatusesAndSignalsAreTold) {
  EXPECT_EQ(CommandRunner::Run(Command("/bin/true")).exitCode, 0);
  RunResult f = CommandRunner::Run(Command("/bin/false"));
  EXPECT_EQ(f.outcome, Outcome::Exited);
  EXPECT_EQ(f.exitCode, 1);
  EXPECT_FALSE(f.Succeeded());

  // A tool that returns -100 ("no connection") reads back as -100.
  std::string minus100 = Script("bin/minus100", "#!/bin/sh\nexit 156\n");
  RunResult m = CommandRunner::Run(Command(minus100));
  EXPECT_EQ(m.exitCode, 156);
  EXPECT_EQ(m.SignedExitCode(), -100);

  // If the signal did not end the script, it would sleep and then exit normally, and the outcome
  // would be Exited.
  std::string selfKill = Script("bin/selfkill", "#!/bin/sh\nkill -TERM $$\nsleep 5\n");
  RunResult s = CommandRunner::Run(Command(selfKill));
  EXPECT_EQ(s.outcome, Outcome::Signaled);
  EXPECT_EQ(s.termSignal, SIGTERM);
}

TEST_F(CommandRunnerTest, TimeOutKillsTheWholeProcessGroup) {
  std::string pidFile = fTemp + "/grandchild.pid";
  // The background sleep stays in the script's process group, and "wait" keeps the script alive
  // beyond the limit. The sleep's id goes to a file, as the test has no other way to know it.
  std::string script =
      Script("bin/hang", "#!/bin/sh\nsleep 30 &\necho $! > " + pidFile + "\nwait\n");
  RunOptions o;
  // 300000 microseconds are 0.3 seconds, far below the 30 seconds of the sleep.
  o.timeoutMicros = 300 * 1000;
  RunResult r = CommandRunner::Run(Command(script), o);
  EXPECT_EQ(r.outcome, Outcome::TimedOut);
  EXPECT_EQ(r.termSignal, SIGKILL);
  EXPECT_FALSE(r.Succeeded());
  std::ifstream in(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  // Killing the script alone would leave the sleep running, and this would fail after about five
  // seconds.
  EXPECT_TRUE(Gone(grandchild));
}

TEST_F(CommandRunnerTest, InputIsFedWhileOutputIsReadWithoutDeadlock) {
  // More than a pipe holds by default on Linux (64 KiB), yet below the default capture limit of
  // 1048576 bytes. If all input were written before output was read, cat and the runner would
  // block each other.
  std::string big(300000, '\0');
  // The repeating alphabet makes a lost or misplaced block show: 65536 is not a multiple of 26, so
  // neighbouring blocks of that size differ.
  for (size_t i = 0; i < big.size(); ++i) big[i] = (char)('a' + i % 26);
  RunOptions o = Capture();
  o.input = big;
  RunResult r = CommandRunner::Run(Command("/bin/cat"), o);
  ASSERT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output, big);

  // Without input the child reads /dev/null and ends at once.
  RunResult empty = CommandRunner::Run(Command("/bin/cat"), Capture());
  EXPECT_TRUE(empty.Succeeded());
  EXPECT_EQ(empty.output, "");
}

TEST_F(CommandRunnerTest, CaptureIsBoundedAndTheChildStillRunsToItsEnd) {
  RunOptions o = Capture();
  // head writes 500000 bytes, so 499000 must be read and dropped. If reading stopped at the limit,
  // head would block on a full pipe and not end with status 0.
  o.captureLimit = 1000;
  RunResult r =
      CommandRunner::Run(Command("/usr/bin/head").Arg("-c").Arg("500000").Arg("/dev/zero"), o);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output.size(), 1000u);
  EXPECT_TRUE(r.outputTruncated);
  EXPECT_FALSE(r.errorsTruncated);
}

TEST_F(CommandRunnerTest, EnvironmentAdditionsAndWorkingDirectory) {
  RunOptions o = Capture();
  // HOME is given twice; the later value wins.
  o.environment = {{"MORVU_TEST_VALUE", "a b;c"}, {"HOME", "/first"}, {"HOME", "/override"}};
  RunResult r = CommandRunner::Run(Command("/usr/bin/env"), o);
  ASSERT_TRUE(r.Succeeded());
  // The added line break lets a search for "\nNAME=" match a variable on the first line too, and
  // keeps it from matching in the middle of a line.
  const std::string lines = "\n" + r.output;
  EXPECT_NE(lines.find("\nMORVU_TEST_VALUE=a b;c\n"), std::string::npos);
  EXPECT_NE(lines.find("\nHOME=/override\n"), std::string::npos);
  // The first and the last match are the same, so HOME occurs once.
  EXPECT_EQ(lines.find("\nHOME="), lines.rfind("\nHOME="));  // replaced, not added

  RunOptions w = Capture();
  w.workingDirectory = "/boot/home";
  RunResult pwd = CommandRunner::Run(Command("/bin/pwd"), w);
  ASSERT_TRUE(pwd.Succeeded());
  // pwd may print the path with links resolved, so the expected path is resolved as well.
  EXPECT_EQ(pwd.output, std::filesystem::canonical(fRoot + "/home").string() + "\n");

  // A folder that cannot be entered is a spawn failure with its own status, not an exit status of
  // the program.
  w.workingDirectory = "/boot/missing";
  RunResult missing = CommandRunner::Run(Command("/bin/pwd"), w);
  EXPECT_EQ(missing.outcome, Outcome::SpawnFailed);
  EXPECT_EQ(missing.spawnStatus, B_ENTRY_NOT_FOUND);

  RunOptions bad;
  // A name holding "=" could not be told from its value in the NAME=value form of an environment,
  // so it is refused.
  bad.environment = {{"A=B", "x"}};
  EXPECT_EQ(CommandRunner::Run(Command("/bin/true"), bad).spawnStatus, B_BAD_VALUE);
}

TEST_F(CommandRunnerTest, ProgramsUnderBootAreMappedAndNamesSearchedInPath) {
  std::string sync = Script("beos/bin/sync", "#!/bin/sh\necho synced \"$@\"\n");
  RunResult r = CommandRunner::Run(Command("/boot/beos/bin/sync").Arg("-a"), Capture());
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  EXPECT_EQ(r.output, "synced -a\n");
  EXPECT_EQ(CommandRunner::FindProgram("/boot/beos/bin/sync"), sync);

  RunOptions path;
  // The search uses the PATH given for the child, and its "/boot" entries are mapped too. The
  // test's folder stands first, so its sync is found before one of the host.
  path.environment = {{"PATH", "/boot/beos/bin:/usr/bin:/bin"}};
  EXPECT_EQ(CommandRunner::FindProgram("sync", path), sync);
  auto echo = CommandRunner::FindProgram("echo");
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ(echo->front(), '/');
  EXPECT_FALSE(CommandRunner::FindProgram("no-such-program-here").has_value());
}

TEST_F(CommandRunnerTest, SpawnFailuresAreClearAndNeverFallBackToAShell) {
  const std::string marker = fTemp + "/ran";
  // Without a "#!" line the kernel refuses the file. Some spawn and exec calls then hand it to a
  // shell, which would create the marker.
  std::string noShebang = Script("bin/plain", "touch " + marker + "\n");
  std::string notExecutable = Script("bin/noexec", "#!/bin/sh\ntouch " + marker + "\n", 0644);
  // The length 3 keeps the NUL inside the echo argument; as a C string the program would see only
  // "a". The folder has execute bits but is no program.
  const struct {
    Command command;
    status_t status;
  } cases[] = {
      {Command("/boot/beos/bin/mountvolume"), B_ENTRY_NOT_FOUND},
      {Command("no-such-program-here"), B_ENTRY_NOT_FOUND},
      {Command(notExecutable), B_PERMISSION_DENIED},
      {Command(fRoot + "/home"), B_PERMISSION_DENIED},  // a folder
      {Command(noShebang), B_NOT_AN_EXECUTABLE},
      {Command("/bin/echo").Arg(std::string("a\0b", 3)), B_BAD_VALUE},
      {Command(""), B_BAD_VALUE},
  };
  for (const auto& c : cases) {
    RunResult r = CommandRunner::Run(c.command, Capture());
    // Describe names the failing case in the message.
    EXPECT_EQ(r.outcome, Outcome::SpawnFailed) << c.command.Describe();
    EXPECT_EQ(r.spawnStatus, c.status) << c.command.Describe();
    EXPECT_FALSE(r.Succeeded());
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CommandRunnerTest, DescriptionsHideSecretsAndQuoteOddArguments) {
  Command mount("/boot/home/morvu/remfold_mount");
  mount.Arg("/boot/mnt")
      .Arg("10.0.0.7")
      .Arg("engineer")
      .SecretArg("pa ss;word")
      .Arg("volume=//studio")
      .UnloggedArg("rfcconform=false");
  // The secret leaves asterisks in its place; the unlogged argument leaves nothing, not even a
  // blank at the end.
  std::string line = mount.Describe();
  EXPECT_EQ(line,
            "/boot/home/morvu/remfold_mount /boot/mnt 10.0.0.7 engineer ******** volume=//studio");
  EXPECT_EQ(line.find("pa ss"), std::string::npos);
  EXPECT_EQ(line.find("rfcconform"), std::string::npos);

  Command odd("ping");
  odd.Arg("-c").Arg("3").Arg("two words").Arg("").Arg("say \"hi\"").Arg("a\nb\x01");
  // The empty argument shows as a pair of quotes, so it can still be counted. The one with control
  // characters is both quoted and escaped.
  EXPECT_EQ(odd.Describe(), "ping -c 3 \"two words\" \"\" \"say \\\"hi\\\"\" \"a\\nb\\x01\"");
}

TEST_F(CommandRunnerTest, OutputHeldOpenByADescendantDoesNotHoldTheCaller) {
  // The script ends at once while its sleep keeps the inherited output open for 30 seconds.
  // Waiting for the end of the output would hold Run that long.
  std::string script = Script("bin/daemonize", "#!/bin/sh\nsleep 30 &\necho $!\n");
  RunResult r = CommandRunner::Run(Command(script), Capture());
  ASSERT_TRUE(r.Succeeded());
  pid_t daemon = atoi(r.output.c_str());
  // Must stop the test here: kill with an id of 0 would signal the test's own process group.
  ASSERT_GT(daemon, 0);
  // Run returned while the descendant still holds the output pipe.
  EXPECT_EQ(kill(daemon, 0), 0);
  kill(daemon, SIGKILL);
}

TEST_F(CommandRunnerTest, StartedChildrenCanBeSignalledAndDetachedOnesAreReaped) {
  // The child's signal mask is empty even when the caller blocks the signal.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A blocked mask is inherited by a new process. Were it not reset, SIGTERM would stay pending
  // and sleep would run its full 30 seconds.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  RunResult failure;
  auto child = CommandRunner::Start(Command("/bin/sleep").Arg("30"), {}, &failure);
  // Restored before the first assertion, so a failing one does not leave the signal blocked for
  // later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Kill(SIGTERM), B_OK);
  RunResult r = child->Wait();
  EXPECT_EQ(r.outcome, Outcome::Signaled);
  EXPECT_EQ(r.termSignal, SIGTERM);
  // Wait has reaped the child, so its id may belong to another process by now.
  EXPECT_EQ(child->Kill(SIGTERM), B_BAD_TEAM_ID);  // already ended

  std::string done = fTemp + "/done";
  RunResult launched = CommandRunner::Launch(Command("/usr/bin/touch").Arg(done));
  EXPECT_EQ(launched.outcome, Outcome::Running);
  ASSERT_GT(launched.pid, 0);
  // Reaped: the pid disappears entirely (a zombie would still answer kill 0).
  bool reaped = false;
  for (int i = 0; i < 500 && !reaped; ++i) {
    reaped = kill(launched.pid, 0) != 0 && errno == ESRCH;
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped);
  EXPECT_TRUE(std::filesystem::exists(done));

  // A launch that fails to start reports it directly, since no child exists to be detached.
  EXPECT_EQ(CommandRunner::Launch(Command("/boot/none")).outcome, Outcome::SpawnFailed);
}

// A launched child is known by its handle while it runs, and only while it
// is the very process launched: once it has ended and been reaped, the
// process that gets its pid next is neither taken for it nor signalled.
TEST_F(CommandRunnerTest, ALaunchedChildIsKnownUntilItEndsAndNeverByItsPidAlone) {
  platform::LaunchedProcess sleeper;
  RunResult const started = CommandRunner::Launch(Command("/bin/sleep").Arg("30"), {}, &sleeper);
  ASSERT_EQ(started.outcome, Outcome::Running);
  EXPECT_EQ(sleeper.Pid(), started.pid);
  EXPECT_TRUE(sleeper.Runs());
  EXPECT_TRUE(sleeper.End());
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sleeper.Runs() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(sleeper.Runs());
  // Ended is seen before the launcher's thread reaps it; a handle refuses
  // only once it is reaped (until then the pid is still the child's).
  ASSERT_TRUE(testsupport::Reaped(started.pid));
  EXPECT_FALSE(sleeper.End()) << "it has ended";
  EXPECT_FALSE(platform::LaunchedProcess().Runs());

  // Its pid given to another process at once, as a busy host does in time.
  int const result = testsupport::InOwnPidNamespace([] {
    platform::LaunchedProcess launched;
    RunResult const r = CommandRunner::Launch(Command("/bin/true"), {}, &launched);
    if (r.outcome != Outcome::Running) return 10;
    // Must come before StrangerAt: an id stays in use until its process has been reaped.
    if (!testsupport::Reaped(r.pid)) return 11;
    pid_t const stranger = testsupport::StrangerAt(r.pid);
    if (stranger < 0) return 12;
    int faults = 0;
    if (launched.Runs()) faults |= 1;
    if (launched.End()) faults |= 2;
    // Asked after End, so that a signal sent by it would show.
    if (!testsupport::StrangerWasLeftBe(stranger)) faults |= 4;
    return faults;
  });
  if (result == -1) GTEST_SKIP() << "no pid namespace of our own here (or under ThreadSanitizer)";
  EXPECT_EQ(result, 0) << "10-12: the set-up failed; else 1: taken for the launched child, "
                          "2: a signal sent to it, 4: the other process ended";
}

TEST_F(CommandRunnerTest, ChildrenInheritNoDescriptorButTheStandardThree) {
  int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 0);
  // A copy made by dup2 does not have close-on-exec set, so only the runner can keep it from the
  // child. The high number cannot be mistaken for one that ls opens itself.
  ASSERT_EQ(dup2(leaked, 57), 57);
  RunResult r = CommandRunner::Run(Command("/bin/ls").Arg("/proc/self/fd"), Capture());
  close(57);
  close(leaked);
  ASSERT_TRUE(r.Succeeded());
  std::vector<int> fds;
  std::istringstream in(r.output);
  for (int fd; in >> fd;) fds.push_back(fd);
  // 0, 1, 2 and the one ls opened to list the folder.
  EXPECT_EQ(fds.size(), 4u) << r.output;
  EXPECT_EQ(std::count(fds.begin(), fds.end(), 57), 0);
}

// A secret reaches the child on its own descriptor, whole and only once,
// never on its command line or in a description; nothing else leaks with it.
TEST_F(CommandRunnerTest, ASecretArrivesOnAnInheritedPipeAndNeverOnTheCommandLine) {
  // Blanks, quotes, shell characters and a line break show whether the bytes arrive unchanged.
  const std::string secret = "pa ss;$(id)\n'\"*";
  // The script writes its command line and open descriptors to files beside itself, leaving
  // standard output for the secret. The second cat must find the pipe at its end.
  std::string script = Script("bin/helper",
                              "#!/bin/sh\n"
                              "tr '\\0' ' ' < /proc/$$/cmdline > \"$0.cmdline\"\n"
                              "ls /proc/self/fd | tr '\\n' ' ' > \"$0.fds\"\n"
                              "printf '%s|' \"$PASSWD_FD\"\n"
                              "cat <&\"$PASSWD_FD\"\n"
                              "printf '|'\n"
                              "cat <&\"$PASSWD_FD\"\n");
  int leaked = open("/dev/null", O_RDONLY);  // without close-on-exec: must not reach the child
  ASSERT_GE(leaked, 0);
  Command command(script);
  command.Arg("first").SecretArg("-").SecretInput("PASSWD_FD", secret);
  RunResult r = CommandRunner::Run(command, Capture());
  close(leaked);
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  // The descriptor's number, the secret from the first cat, and nothing after the last bar from
  // the second.
  EXPECT_EQ(r.output, "3|" + secret + "|");
  std::ifstream cmdline(script + ".cmdline");
  std::string argv((std::istreambuf_iterator<char>(cmdline)), {});
  // SecretArg hides its text in descriptions only; the "-" still travels on the command line.
  EXPECT_NE(argv.find(" first - "), std::string::npos) << argv;
  EXPECT_EQ(argv.find("pa ss"), std::string::npos) << argv;
  // 0, 1, 2, the secret's 3, and the one ls opened to list the folder.
  std::ifstream fds(script + ".fds");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(fds)), {}), "0 1 2 3 4 ");
  EXPECT_EQ(command.Describe().find("pa ss"), std::string::npos);

  // A secret too large for the pipe is refused before anything runs.
  Command huge(script);
  huge.SecretInput("PASSWD_FD", std::string(1 << 20, 'x'));
  EXPECT_EQ(CommandRunner::Run(huge, Capture()).outcome, Outcome::SpawnFailed);
}

}  // namespace command_runner_test
