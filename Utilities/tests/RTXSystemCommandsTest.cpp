// The external commands, run against fake programs that the tests write into
// a private machine root: each records the argument vector it got (and a
// secret handed to it on the descriptor PASSWD_FD names) and exits with a
// chosen status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RTXRuntimeFixture.h"
#include "RTXSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "remfold/MountCommandLine.h"
#include "tests/support/TempMachineRoot.h"

namespace rtx_system_commands_test {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// A password that a shell would take apart in several ways.
constexpr char kPassword[] = "pa ss;$(id)'\"*\\";

// Gives each test its own machine root, search path and capture log. A test calls Fake to plant a
// program, calls the command under test, then asks Ran and ArgsOf about the record path that Fake
// returned, and LogLine about what was logged.
class RTXSystemCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here also keeps the test body from running, which matters because every
    // path below is built on this root.
    ASSERT_TRUE(machine.Make("cmd"));
    boot = machine.root;
    // The scripts test starts from the refused state, so a value inherited from the caller's
    // environment must not leak in.
    unsetenv("MORVU_ALLOW_SYSTEM_SCRIPTS");
    // The host's programs, as far as these tests let the commands see them.
    fs::create_directories(boot + "/hostbin");
    // Copied into a string because the pointer from getenv may not survive the setenv below. An
    // unset PATH is restored as an empty one.
    savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // hostbin comes first so that a fake there hides a real program of the same name. The system
    // folders stay because the fake scripts themselves call cat.
    setenv("PATH", (boot + "/hostbin:/usr/bin:/bin").c_str(), 1);
    log = testsupport::NewCaptureDevice();
    RTXDebug::DebugDevice(log);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    machine.Remove();
  }

  // Writes a fake program at a system path ("/boot/...") or a host path; it
  // records its arguments (NUL-separated), then "PASSWD_FD=N:" and what it
  // reads from that descriptor when it is given one, and exits with status.
  // Returns where the record goes.
  std::string Fake(std::string const& path, int status, bool killItself = false) {
    // The rfind with position 0 is a starts-with test. A "/boot/..." path is mapped to its host
    // file, while a path built from boot is already a host path and is used as it stands.
    std::string host = path.rfind("/boot", 0) == 0 ? platform::HostPaths::Map(path) : path;
    fs::create_directories(fs::path(host).parent_path());
    // The counter gives every fake its own record, even when a test writes the same program path
    // again. The file is not created here, so its existence later proves that the script ran.
    std::string record = boot + "/record-" + std::to_string(++fakes);
    std::ofstream out(host);
    // The script first empties its record, so a run without arguments still leaves a file. The NUL
    // after each argument keeps spaces, quotes and line feeds inside it intact.
    out << "#!/bin/sh\n: > '" << record << "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '"
        << record << "'; done\n"
        << "if [ -n \"$PASSWD_FD\" ]; then printf 'PASSWD_FD=%s:' \"$PASSWD_FD\" >> '" << record
        << "'; cat <&\"$PASSWD_FD\" >> '" << record << "'; printf '\\0' >> '" << record
        << "'; fi\n";
    // The script kills itself only after the record is complete, and the exit line below is then
    // never reached, so the caller sees a death by signal.
    if (killItself) out << "kill -KILL $$\n";
    // An exit status is a single byte, so a negative one is written as its unsigned form: -100
    // becomes 156 and -101 becomes 155.
    out << "exit " << (status & 0xFF) << "\n";
    // Closed before anyone runs it: the text must be flushed, and Linux refuses to execute a file
    // that is still open for writing.
    out.close();
    chmod(host.c_str(), 0755);
    return record;
  }

  static bool Ran(std::string const& record) { return fs::exists(record); }

  // Splits a record at its NULs. A missing record gives an empty vector just as a run without
  // arguments does, so check Ran first where no arguments are expected.
  static Args ArgsOf(std::string const& record) {
    std::ifstream in(record, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    Args args;
    std::string s = all.str();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] == '\0') {
        // For the bytes of "-c", NUL, "3", NUL the first NUL is at 2, giving substr(0, 2), and
        // start moves to 3. Two NULs in a row give an empty argument, and bytes after the last NUL
        // are dropped.
        args.push_back(s.substr(start, i - start));
        start = i + 1;
      }
    return args;
  }

  // The text of the log line holding what.
  std::string LogLine(std::string const& what) {
    // Only the first match counts, and no match gives an empty string. In "a\nSync: x\n" a search
    // for "Sync" hits at 2, the line feeds around it are at 1 and 9, and the result is the 7
    // characters from 2.
    std::string text = log->Text();
    size_t at = text.find(what);
    if (at == std::string::npos) return "";
    size_t begin = text.rfind('\n', at);
    size_t end = text.find('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }

  testsupport::TempMachineRoot machine;
  std::string boot;
  std::string savedPath;
  rtxtest::CaptureDevice* log = nullptr;
  int fakes = 0;
};

// What a mount command is called with (the workgroup and share may stay
// empty); Mount calls one with it.
struct Login {
  // Plain strings rather than constants, because the mount commands take char* and data() hands
  // them writable storage.
  std::string address, group, server, share, user, password, mount;
  int Mount(int (*command)(char*, char*, char*, char*, char*, char*, char*)) {
    // Both mount commands share this argument order, so one login can drive either through a
    // function pointer.
    return command(address.data(), group.data(), server.data(), share.data(), user.data(),
                   password.data(), mount.data());
  }
};

TEST_F(RTXSystemCommandsTest, EachCommandRunsTheMachineProgramWithItsArgumentVector) {
  // The space in the server name and the shell characters in the password would split or expand if
  // a command line went through a shell.
  Login login{"10.0.0.5", "WORKGROUP", "STUDIO PC", "audio", "engineer", kPassword, "mnt"};
  struct Case {
    char const* name;
    char const* program;
    char const* operation;
    std::function<int()> run;
    Args expected;
  };
  // The "-" stands in the password's place in both mount vectors, and the password itself arrives
  // on descriptor 3. The FTP vector carries neither workgroup nor share.
  Case const cases[] = {
      {"sync", "/boot/beos/bin/sync", "Sync", [] { return RTXSystem::SyncCommand(); }, {}},
      {"cifs",
       "/boot/beos/bin/cifsmount",
       "NetCifsmount",
       [&] { return login.Mount(&RTXSystem::NetCifsmountCommand); },
       {"-I", "10.0.0.5", "-W", "WORKGROUP", "\\\\STUDIO PC\\audio", "/boot/mnt", "-", "engineer",
        std::string("PASSWD_FD=3:") + kPassword}},
      {"ftp",
       "/boot/home/config/bin/remfold_mount",
       "NetFTPmount",
       [&] { return login.Mount(&RTXSystem::NetFTPmountCommand); },
       {"/boot/mnt", "10.0.0.5", "engineer", "-", "volume=//STUDIO PC", "rfcconform=false",
        std::string("PASSWD_FD=3:") + kPassword}},
      {"unmount",
       "/boot/beos/bin/unmount",
       "NetUnmount",
       [] { return RTXSystem::NetUnmountCommand("mnt"); },
       {"/boot/mnt"}},
      {"ping",
       "/boot/beos/bin/ping",
       "Ping",
       [] { return RTXSystem::PingCommand("10.0.0.5"); },
       {"-c", "3", "10.0.0.5"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the line found and the password check below concern this
    // command alone.
    log->Clear();
    std::string record = Fake(c.program, 0);
    EXPECT_EQ(c.run(), 0);
    ASSERT_TRUE(Ran(record));
    EXPECT_EQ(ArgsOf(record), c.expected);
    std::string line = LogLine(std::string(c.operation) + ": " + c.program);
    EXPECT_NE(line, "") << log->Text();
    // The first five characters are enough to look for, and they hold none of the quotes or
    // backslashes that a log might escape.
    EXPECT_EQ(log->Text().find("pa ss"), std::string::npos) << "the password reached the log";
  }
}

TEST_F(RTXSystemCommandsTest, MountLogLinesMaskThePasswordAndTheFTPLineLeavesOutTheLastOption) {
  Login login{"10.0.0.5", "WG", "NAS", "s", "eng", "secret99", "mnt"};
  Fake("/boot/beos/bin/cifsmount", 0);
  Fake("/boot/beos/bin/remfold_mount", 0);
  login.Mount(&RTXSystem::NetCifsmountCommand);
  login.Mount(&RTXSystem::NetFTPmountCommand);
  std::string cifs = LogLine("NetCifsmount: ");
  // The log shows the mask at the position where the program's real argument is "-".
  EXPECT_NE(cifs.find("/boot/mnt ******** eng"), std::string::npos) << cifs;
  std::string ftp = LogLine("NetFTPmount: ");
  std::string expected =
      "NetFTPmount: /boot/beos/bin/remfold_mount /boot/mnt 10.0.0.5 eng "
      "******** volume=//NAS";
  // Without this check a shorter line would make the unsigned subtraction below wrap round to a
  // huge position.
  ASSERT_GE(ftp.size(), expected.size());
  // Comparing the very end of the line proves that nothing follows the volume, so
  // rfcconform=false, which the program does receive, is not logged.
  EXPECT_EQ(ftp.substr(ftp.size() - expected.size()), expected);
  EXPECT_EQ(log->Text().find("secret99"), std::string::npos);
}

TEST_F(RTXSystemCommandsTest, TheProgramsExitStatusIsTheResultAsASignedByte) {
  Login login{"10.0.0.5", "", "NAS", "", "eng", "pw", "mnt"};
  struct Case {
    int exitStatus;
    // Set when the fake dies by signal; the command then has no exit status to pass on and answers
    // -1.
    bool killed;
    int expected;
  };
  // The mount tool's answers: no connection, refused login, already mounted.
  Case const cases[] = {{0, false, 0},       {-100, false, -100}, {-101, false, -101},
                        {-102, false, -102}, {3, false, 3},       {0, true, -1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.exitStatus);
    // Each case overwrites the same program. A status of -100 leaves the script as 156 and has to
    // come back as -100, while 3 stays 3.
    Fake("/boot/beos/bin/remfold_mount", c.exitStatus, c.killed);
    EXPECT_EQ(login.Mount(&RTXSystem::NetFTPmountCommand), c.expected);
  }
  // With the tool gone from the machine and absent from hostbin the result is -1, the same as for
  // a killed tool, so the log line is checked as well.
  fs::remove(platform::HostPaths::Map("/boot/beos/bin/remfold_mount"));
  EXPECT_EQ(login.Mount(&RTXSystem::NetFTPmountCommand), -1);
  EXPECT_NE(LogLine("NetFTPmount: cannot run remfold_mount"), "") << log->Text();
}

TEST_F(RTXSystemCommandsTest, WithoutMachineProgramsTheHostsEquivalentsRunButNeverACifsMount) {
  std::string sync = Fake(boot + "/hostbin/sync", 0);
  std::string ping = Fake(boot + "/hostbin/ping", 1);
  std::string fuse = Fake(boot + "/hostbin/fusermount3", 0);
  std::string tool = Fake(boot + "/hostbin/remfold_mount", 0);
  // Planted only to show that it is ignored: a cifsmount on the search path must not be picked up.
  std::string cifs = Fake(boot + "/hostbin/cifsmount", 0);

  EXPECT_EQ(RTXSystem::SyncCommand(), 0);
  EXPECT_TRUE(Ran(sync));
  EXPECT_EQ(RTXSystem::PingCommand("192.168.1.9"), 1);  // unreachable
  EXPECT_EQ(ArgsOf(ping), (Args{"-c", "3", "192.168.1.9"}));
  EXPECT_EQ(RTXSystem::NetUnmountCommand("mnt"), 0);
  // The host's fusermount3 gets the real host folder, since it knows nothing of "/boot".
  EXPECT_EQ(ArgsOf(fuse), (Args{"-u", boot + "/mnt"}));

  Login login{"10.0.0.5", "", "NAS", "", "eng", "pw", "mnt"};
  EXPECT_EQ(login.Mount(&RTXSystem::NetFTPmountCommand), 0);
  // Unlike fusermount3, the mount tool still gets the machine's own path when it is found on the
  // host.
  EXPECT_EQ(ArgsOf(tool)[0], "/boot/mnt");
  EXPECT_EQ(login.Mount(&RTXSystem::NetCifsmountCommand), -1);
  EXPECT_FALSE(Ran(cifs));
}

TEST_F(RTXSystemCommandsTest, MountNamesOutsideTheBootVolumeAndOptionLikeHostsAreRefused) {
  std::string unmount = Fake("/boot/beos/bin/unmount", 0);
  std::string tool = Fake("/boot/beos/bin/remfold_mount", 0);
  std::string ping = Fake("/boot/beos/bin/ping", 0);
  Login login{"10.0.0.5", "", "NAS", "", "eng", "pw", ""};
  // The names cover the volume itself, its parent, a climb out of it and a nested folder. A mount
  // name has to be one plain path component.
  for (std::string name : {"", "..", ".", "../../etc", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RTXSystem::NetUnmountCommand(name.c_str()), -1);
    login.mount = name;
    EXPECT_EQ(login.Mount(&RTXSystem::NetFTPmountCommand), -1);
  }
  // Tested apart from the loop because a std::string cannot be made from a null pointer.
  EXPECT_EQ(RTXSystem::NetUnmountCommand(nullptr), -1);
  // A host that begins with a dash would be taken by ping as an option.
  for (char const* host : {"", "-f", "--help"}) EXPECT_EQ(RTXSystem::PingCommand(host), -1);
  EXPECT_EQ(RTXSystem::PingCommand(nullptr), -1);
  // The missing records show that the refusal came before any program was started.
  EXPECT_FALSE(Ran(unmount));
  EXPECT_FALSE(Ran(tool));
  EXPECT_FALSE(Ran(ping));
}

TEST_F(RTXSystemCommandsTest, NetworkScriptsRunOnlyInsideTheMachineRootAndOnlyWhenAllowed) {
  // The index in this array is the number given to SetNetCommand. Only setbone exits with 5, so
  // its status can be told from the others.
  std::string scripts[] = {Fake("/boot/home/net_switch/firstinstall", 0),
                           Fake("/boot/home/net_switch/setnetserver", 0),
                           Fake("/boot/home/net_switch/setbone", 5)};
  std::string bone = Fake("/boot/home/bone_install/do_bone_install", 0);

  EXPECT_EQ(RTXSystem::SetNetCommand(2), -1);
  EXPECT_EQ(RTXSystem::InstallBONECommand(), -1);
  EXPECT_FALSE(Ran(scripts[2]));
  EXPECT_FALSE(Ran(bone));
  // A refused script is still logged with its full path.
  EXPECT_NE(LogLine("SetNet: /boot/home/net_switch/setbone"), "");
  EXPECT_NE(LogLine("Sync: /boot/home/bone_install/do_bone_install"), "");

  // Stays set after this test; the next SetUp of this fixture clears it.
  setenv("MORVU_ALLOW_SYSTEM_SCRIPTS", "1", 1);
  EXPECT_EQ(RTXSystem::SetNetCommand(0), 0);
  EXPECT_EQ(RTXSystem::SetNetCommand(1), 0);
  EXPECT_EQ(RTXSystem::SetNetCommand(2), 5);
  for (auto const& s : scripts) EXPECT_TRUE(Ran(s));
  // Refused even though scripts are allowed now, because a folder cannot be executed.
  EXPECT_EQ(RTXSystem::SetNetCommand(7), -1);  // no script: the folder itself
  EXPECT_EQ(RTXSystem::InstallBONECommand(), 0);
  EXPECT_TRUE(Ran(bone));
}

TEST_F(RTXSystemCommandsTest, RestartDesktopStartsBothProgramsASecondApart) {
  platform::Clock::Get().SetVirtual();
  // Virtual time moves on by itself when the command sleeps, so the second between the two starts
  // costs no real second.
  platform::Clock::Get().SetAutoAdvance(true);
  std::string tracker = Fake("/boot/beos/system/Tracker", 0);
  std::string deskbar = Fake("/boot/beos/system/Deskbar", 0);
  bigtime_t before = system_time();
  EXPECT_EQ(RTXSystem::RestartDesktopCommand(), 0);
  // Exactly one second in microseconds; the equality holds only because the clock is virtual.
  EXPECT_EQ(system_time() - before, 1000000);
  EXPECT_NE(LogLine("Restarting Desktop"), "");
  // Both run in the background: wait (boundedly) for their records.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Uses the steady clock, since the scripts run in real time that the virtual clock does not
  // follow.
  while ((!Ran(tracker) || !Ran(deskbar)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Ran(tracker));
  EXPECT_TRUE(Ran(deskbar));

  // Tracker can still be started here, so one missing program is enough to make the whole command
  // fail.
  fs::remove(platform::HostPaths::Map("/boot/beos/system/Deskbar"));
  EXPECT_EQ(RTXSystem::RestartDesktopCommand(), -1);
  // The clock is shared by the whole process, so automatic advance must not stay on for later
  // tests.
  platform::Clock::Get().SetAutoAdvance(false);
}

// The mount tool's side of the password pipe: what its descriptor holds
// (a final line feed dropped), the descriptor closed once read; without
// PASSWD_FD the argument itself; a bad descriptor or an overlong password
// is no password.
TEST(MountToolPassword, TheToolReadsThePasswordFromTheDescriptorItIsNamed) {
  struct Case {
    char const* what;
    std::string written;
    bool ok;
    std::string password;
  };
  Case const cases[] = {
      {"plain", kPassword, true, kPassword},
      {"typed with a line feed", "pw\n", true, "pw"},
      {"empty", "", true, ""},
      {"overlong", std::string(remfold::kMaxPassword + 1, 'x'), false, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // Written before anyone reads, which works only while the bytes fit in the pipe's buffer.
    ASSERT_EQ(write(p[1], c.written.data(), c.written.size()),
              static_cast<ssize_t>(c.written.size()));
    // The reader sees the end of the password only when no write end is open; left open, the read
    // could wait for ever.
    close(p[1]);
    setenv("PASSWD_FD", std::to_string(p[0]).c_str(), 1);
    // A marker that lets the empty case show that the password was really replaced by an empty
    // string.
    std::string password = "unchanged";
    EXPECT_EQ(remfold::ReadMountPassword("-", &password), c.ok);
    if (c.ok) {
      EXPECT_EQ(password, c.password);
    }
    // fcntl fails on a closed descriptor. This is checked for the overlong password too, so a
    // refusal must close it as well.
    EXPECT_EQ(fcntl(p[0], F_GETFD), -1) << "left open";
  }
  std::string password;
  setenv("PASSWD_FD", "not a number", 1);
  EXPECT_FALSE(remfold::ReadMountPassword("-", &password));
  setenv("PASSWD_FD", "1000", 1);  // nothing open there
  EXPECT_FALSE(remfold::ReadMountPassword("-", &password));
  // With the variable gone the argument itself is the password, where the calls above passed "-".
  unsetenv("PASSWD_FD");
  EXPECT_TRUE(remfold::ReadMountPassword("typed", &password));
  EXPECT_EQ(password, "typed");
}

}  // namespace

}  // namespace rtx_system_commands_test
