// The installed tools as programs: Vantle on stamped and unstamped files,
// MorvuReset and MorvuCheck with the simulated KP-4 on their serial port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/app/Message.h"
#include "platform/storage/File.h"
#include "sim/panel/Panel.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/ProcFile.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/XvfbServer.h"

namespace tools_program_test {

namespace {

// Runs the built programs as child processes below a temporary machine root and judges them by
// exit status, captured standard output, the files they leave and the text on a simulated LCD. The
// fixture holds one child and at most one panel. A test that needs the remote calls Panel before
// Start, since Start hands the panel's port to the program in its environment; Shows, Enter and
// Key then drive the run until Wait reaps it. Run joins Start, Wait and Output for programs that
// need no key. TearDown ends a child that Wait did not reap.
std::string Program(const char* name) { return std::string(MORVU_BINARY_DIR) + "/app/" + name; }

// With the default 4000 tries and 5 ms sleeps it gives up after about 20 s, plus the time the
// condition itself takes.
bool Eventually(const std::function<bool()>& condition, int tries = 4000) {
  for (int i = 0; i < tries; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class ToolsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.Make("tools")); }
  void TearDown() override {
    // A reaped or unstarted child is -1, and kill(-1) would signal every process the user may
    // signal, so the guard has to stay.
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (panel) panel->Stop();
    root.Remove();
  }

  // Starts the program with its output going to a file of the test.
  void Start(const std::string& program, std::vector<std::string> args,
             std::vector<std::string> settings = {}) {
    settings.push_back("MORVU_BOOT=" + root.root);
    if (panel) settings.push_back("MORVU_SERIAL_PORTS=" + panel->SlavePath());
    testsupport::ChildEnvironment env({});
    std::vector<std::string> entries;
    for (char** e = env.Get(); *e != nullptr; ++e) entries.emplace_back(*e);
    for (auto const& s : settings) entries.push_back(s);
    std::vector<char*> envp;
    // envp and argv point into the strings of entries and args, so both vectors must be full
    // before the pointers are taken: a later push_back could move the strings.
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string const out = root.Path("out.txt");
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FILE* f = std::fopen(out.c_str(), "w");
      dup2(fileno(f), STDOUT_FILENO);
      FILE* in = std::fopen("/dev/null", "r");
      dup2(fileno(in), STDIN_FILENO);
      execve(program.c_str(), argv.data(), envp.data());
      // Reached when execve fails; _exit keeps the copied test process from running on, and Wait
      // reports 127.
      _exit(127);
    }
  }
  // The exit status, waiting at most about 20 s; -1 when it did not end.
  int Wait() {
    int status = 0;
    for (int i = 0; i < 4000; ++i) {
      if (waitpid(child, &status, WNOHANG) == child) {
        // Forgets the pid once it is reaped, as it may then belong to another process; after a
        // time-out child stays set and TearDown kills it.
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  std::string Output() const { return root.ReadFile("out.txt"); }
  // The program has ended (and waits to be reaped).
  bool Ended() const { return testsupport::ProcessEnded(child); }
  int Run(const std::string& program, std::vector<std::string> args, std::string* out) {
    Start(program, std::move(args));
    int const rc = Wait();
    *out = Output();
    return rc;
  }

  void Panel() {
    panel = std::make_unique<sim::Panel>(sim::Panel::kKp4IIKeyBytes);
    ASSERT_TRUE(panel->Ok());
    panel->Start();
  }
  bool Shows(const std::string& line1, const std::string& line2) {
    return Eventually([&] { return panel->LcdLine(0) == line1 && panel->LcdLine(1) == line2; });
  }
  // A press and release of ENTER, each seen by a poll of the tool.
  void Enter() { Key(11, 3); }
  void Key(int byte, int bit) {
    // The tool's first answered poll finds the remote and yields no key: a
    // press that lands in it is lost, so it waits for the second.
    ASSERT_TRUE(Eventually([&] { return panel->PollsAnswered(0x90) >= 2 || Ended(); })) << Output();
    // If 7 polls were answered before the press, the key stays down until the count is 10. That
    // leaves room for a poll already under way and for a late reply that is read by the next poll.
    unsigned const polls = panel->PollsAnswered(0x90);
    panel->SetKey(0x90, byte, bit, true);
    ASSERT_TRUE(Eventually([&] { return panel->PollsAnswered(0x90) >= polls + 3 || Ended(); }))
        << Output();
    // A key counts when it goes down, so without the release a second press of the same key would
    // change nothing.
    panel->SetKey(0x90, byte, bit, false);
    // The release is seen unless the key ended the program.
    unsigned const after = panel->PollsAnswered(0x90);
    // 400 tries are about 2 s. The result is not checked, because a program that the key ended
    // polls no more and this wait then simply runs out.
    Eventually([&] { return panel->PollsAnswered(0x90) >= after + 3; }, 400);
  }

  testsupport::TempMachineRoot root;
  std::unique_ptr<sim::Panel> panel;
  pid_t child = -1;
};

BMessage Prefs(const testsupport::TempMachineRoot& root) {
  BMessage prefs;
  std::string const bytes = root.ReadFile("home/config/settings/Morvu24_prefs");
  EXPECT_EQ(prefs.Unflatten(bytes.data(), bytes.size()), B_OK);
  return prefs;
}

}  // namespace

TEST_F(ToolsProgramTest, VantlePrintsTheStampedVersionOrMinusOne) {
  std::string out;
  EXPECT_EQ(Run(Program("Vantle"), {}, &out), 2);
  EXPECT_EQ(out, "\nUsage:\t" + Program("Vantle") + ":\t<pathname>\n\n");
  std::string const fixture = std::string(MORVU_BINARY_DIR) + "/tools/vantle_fixture";
  // Shown elsewhere as 3.42.02: printed without leading zeros, nothing more.
  EXPECT_EQ(Run(Program("Vantle"), {fixture, "extra", "args"}, &out), 0);
  EXPECT_EQ(out, "3.42.2\n");
  EXPECT_EQ(Run(Program("Vantle"), {Program("Morvu24")}, &out), 0);
  EXPECT_EQ(out, "3.40.0\n");
  EXPECT_EQ(Run(Program("Vantle"), {Program("MorvuReset")}, &out), 0);
  EXPECT_EQ(out, "3.29.50\n");
  // The machine's own paths.
  std::filesystem::create_directories(root.Path("home/morvu"));
  // Start sets MORVU_BOOT to the root, so /boot/home/morvu/tool names this copy.
  std::filesystem::copy_file(fixture, root.Path("home/morvu/tool"));
  EXPECT_EQ(Run(Program("Vantle"), {"/boot/home/morvu/tool"}, &out), 0);
  EXPECT_EQ(out, "3.42.2\n");
  // No version: a text file, a missing file, a folder, an ELF file without a
  // record, and one cut short.
  root.WriteFile("notes.txt", "just text\n");
  std::string const elf = root.ReadFile("home/morvu/tool");
  // 200 bytes keep the ELF magic at the start but lose what follows, so the reader meets an ELF
  // file that ends too soon.
  root.WriteFile("cut", elf.substr(0, 200));
  for (std::string const& path : {root.Path("notes.txt"), root.Path("none"), root.root,
                                  std::string("/bin/true"), root.Path("cut")}) {
    EXPECT_EQ(Run(Program("Vantle"), {path}, &out), 1) << path;
    EXPECT_EQ(out, "-1\n") << path;
  }
}

TEST_F(ToolsProgramTest, MorvuResetMarksTheSettingsPromptsAndRebootsOnEnter) {
  {
    BMessage before(0x70726566);  // 'pref'
    // The count must become 0 and the unrelated field must survive, which together show that the
    // reset edits the stored settings and does not start them anew.
    before.AddInt32("use_count", 41);
    before.AddString("unit", "keep me");
    std::string bytes(size_t(before.FlattenedSize()), '\0');
    ASSERT_EQ(before.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    root.WriteFile("home/config/settings/Morvu24_prefs", bytes);
  }
  // A launcher running: the reset ends it first.
  root.WriteFile("home/morvu/MorvuLaunch", "#!/bin/sh\nsleep 60\n");
  std::filesystem::permissions(root.Path("home/morvu/MorvuLaunch"),
                               std::filesystem::perms::owner_all);
  // The launcher is a child of the test itself, kept apart from the fixture's child, so that the
  // way it ended can be read with waitpid below.
  pid_t const launcher = fork();
  if (launcher == 0) {
    execl("/bin/sh", "/bin/sh", root.Path("home/morvu/MorvuLaunch").c_str(), nullptr);
    _exit(127);
  }
  Panel();
  Start(Program("MorvuReset"), {});
  ASSERT_TRUE(Shows("Remove floppy   ", "Insert CD, ENTER")) << Output();
  // Marked before the prompt shows, whatever follows.
  BMessage prefs = Prefs(root);
  int32 count = -1;
  const char* user = nullptr;
  const char* unit = nullptr;
  int64 lastUsed = 0;
  EXPECT_EQ(prefs.FindInt32("use_count", &count), B_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(prefs.FindString("user_string", &user), B_OK);
  EXPECT_STREQ(user, "MorvuReset");
  EXPECT_EQ(prefs.FindInt64("last_used", &lastUsed), B_OK);
  EXPECT_NEAR(double(lastUsed), double(time(nullptr)), 60);
  EXPECT_EQ(prefs.FindString("unit", &unit), B_OK);
  EXPECT_STREQ(unit, "keep me");
  int launcherStatus = 0;
  // This waits without a deadline of its own, but a launcher left alone exits normally after its
  // 60 s sleep, which would fail WIFSIGNALED.
  EXPECT_EQ(waitpid(launcher, &launcherStatus, 0), launcher);
  EXPECT_TRUE(WIFSIGNALED(launcherStatus));

  Enter();
  EXPECT_TRUE(Shows("Rebooting MORVU ", "  please wait   "));
  EXPECT_EQ(Wait(), 0);
  std::string const out = Output();
  EXPECT_NE(out.find("MorvuReset::ReadyToRun(): MorvuLaunch terminated.\n"), std::string::npos);
  EXPECT_NE(out.find("RB: Using serial port "), std::string::npos);
  EXPECT_NE(out.find("\nRemove floppy   \nInsert CD, ENTER\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Reset with mode = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Reboot left out"), std::string::npos) << out;
}

TEST_F(ToolsProgramTest, MorvuResetWithConfirmOffIgnoresEveryKey) {
  Panel();
  Start(Program("MorvuReset"), {"Power off now", "a line too long to fit", "0"});
  ASSERT_TRUE(Shows("Power off now   ", "a line too long ")) << Output();
  Enter();
  Key(24, 0);
  EXPECT_EQ(panel->LcdLine(0), "Power off now   ");
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);  // still waiting
  int32 count = -1;
  // This test wrote no settings beforehand, so the reset has to make the file itself when there is
  // none.
  EXPECT_EQ(Prefs(root).FindInt32("use_count", &count), B_OK);
  EXPECT_EQ(count, 0);
}

namespace {

// Volumes the check walks, and a staged update.
void Machine(testsupport::TempMachineRoot& root, const char* archiveLabel, long long gb) {
  // Capacities are in bytes: 200 << 30 is 214748364800, or 200 GB. This volume has no label, and
  // its folder name merely starts like the archive's, so it must not be counted as the archive.
  root.WriteFile("volumes/ARCHIVE2/.morvu-volume",
                 "capacity=" + std::to_string(200LL << 30) + "\n");
  root.WriteFile(
      "volumes/store/.morvu-volume",
      std::string("label=") + archiveLabel + "\ncapacity=" + std::to_string(gb << 30) + "\n");
  root.WriteFile("InstallCurrent/beos/new", "staged");
  root.WriteFile("Install/update.zip", "staged");
  // Takes the application's place: its run is seen by the file it writes, and MORVU_BOOT is
  // expanded when the script runs, from the environment it inherits.
  root.WriteFile("home/morvu/Morvu24", "#!/bin/sh\necho launched > \"$MORVU_BOOT/launched\"\n");
  std::filesystem::permissions(root.Path("home/morvu/Morvu24"), std::filesystem::perms::owner_all);
}

}  // namespace

TEST_F(ToolsProgramTest, MorvuCheckPassesQuietlyWhenTheMachineMeetsTheMinimums) {
  Machine(root, "archive", 80);
  Panel();
  // Minimums of 0 for CPU and RAM leave the result to the archive, whatever host runs the test; 80
  // GB meets 70.
  Start(Program("MorvuCheck"), {"0", "0", "70"});
  EXPECT_EQ(Wait(), 0);
  std::string const out = Output();
  EXPECT_NE(out.find(" Found volume 'archive' (80 GB)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Archive size = 80 GB (OK)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MORVU meets hardware requirements\nOK to install software\n"),
            std::string::npos);
  EXPECT_NE(out.find("Checker exiting\n"), std::string::npos);
  EXPECT_EQ(panel->PollsAnswered(0x90), 0u);  // no user interface
  EXPECT_EQ(root.ReadFile("Install/update.zip"), "staged");
}

TEST_F(ToolsProgramTest, MorvuCheckFailingOnTheArchiveCancelsTheUpdateAfterTwoPages) {
  Machine(root, "ARCHIVE", 60);
  Panel();
  Start(Program("MorvuCheck"), {"0", "0", "70"});
  ASSERT_TRUE(Shows(" v3.40 REQUIRES ", "HARDWARE UPDATES")) << Output();
  Key(24, 0);  // "<" is no ENTER
  EXPECT_EQ(panel->LcdLine(1), "HARDWARE UPDATES");
  Enter();
  ASSERT_TRUE(Shows("MIN ARCHIVE:70GB", "SW NOT INSTALLED")) << Output();
  Enter();
  EXPECT_EQ(Wait(), 1);
  std::string const out = Output();
  EXPECT_NE(out.find("Archive size = 60 GB (Fail)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MORVU fails to meet hardware requirements\nCan't install software!\n"),
            std::string::npos);
  EXPECT_NE(out.find("MorvuLaunch not running, no need to terminate it.\n"), std::string::npos);
  EXPECT_NE(out.find("Launching MORVU app...\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root.Path("InstallCurrent/beos")));
  EXPECT_FALSE(std::filesystem::exists(root.Path("Install/update.zip")));
  // The launched script may write its file after the checker has ended, hence the wait.
  EXPECT_TRUE(Eventually([&] { return root.ReadFile("launched") == "launched\n"; }));
}

TEST_F(ToolsProgramTest, MorvuCheckFailingEverythingShowsASecondPage) {
  // Neither ARCHIVE2x nor ARCHIVE2 is taken for the archive, so the size is 0 and fails even a
  // minimum of 1, in spite of 500 and 200 GB.
  Machine(root, "ARCHIVE2x", 500);  // no volume is the archive
  Panel();
  Start(Program("MorvuCheck"), {"99999999", "99999999", "1"});
  ASSERT_TRUE(Shows(" v3.40 REQUIRES ", "HARDWARE UPDATES")) << Output();
  Enter();
  // This page comes when CPU and RAM fail; the archive-only test goes straight on to the next one.
  // The figures do not follow the arguments: 99999999, 99999999 and 1 were given, yet 800 MHz, 384
  // MB and 70GB show.
  ASSERT_TRUE(Shows("MIN CPU: 800 MHz", "MIN RAM: 384 MB ")) << Output();
  Enter();
  ASSERT_TRUE(Shows("MIN ARCHIVE:70GB", "SW NOT INSTALLED")) << Output();
  Enter();
  EXPECT_EQ(Wait(), 1);
  EXPECT_NE(Output().find("Archive size = 0 GB (Fail)\n"), std::string::npos) << Output();
}

TEST_F(ToolsProgramTest, MorvuChecksWindowShowsTheLinesAndTakesEnterFromTheKeyboard) {
  testsupport::XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display.empty()) << "Xvfb and xdotool: scripts/install-deps";
  Machine(root, "ARCHIVE", 60);
  Panel();
  Start(Program("MorvuCheck"), {"0", "0", "70"},
        {"DISPLAY=" + xvfb.display, "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(Shows(" v3.40 REQUIRES ", "HARDWARE UPDATES")) << Output();
  std::string const xdo = "DISPLAY=" + xvfb.display + " xdotool ";
  std::string id;
  ASSERT_TRUE(Eventually([&] {
    // The window may open later than the LCD text shows, so the search is repeated; no match
    // leaves b empty and the id with it.
    FILE* p = popen(
        (xdo + "search --onlyvisible --pid " + std::to_string(child) + " 2>/dev/null | head -1")
            .c_str(),
        "r");
    char b[64] = "";
    if (p != nullptr) {
      if (std::fgets(b, sizeof b, p) == nullptr) b[0] = '\0';
      pclose(p);
    }
    // The newline has to go, as id is put into the middle of shell commands and would end them
    // early.
    id = b;
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return !id.empty();
  })) << Output();
  std::string geometry;
  if (FILE* p = popen((xdo + "getwindowgeometry " + id).c_str(), "r")) {
    char b[256];
    while (std::fgets(b, sizeof b, p) != nullptr) geometry += b;
    pclose(p);
  }
  EXPECT_NE(geometry.find("Geometry: 1024x768"), std::string::npos) << geometry;
  // ENTER typed into the window turns the page as the remote's does.
  ASSERT_EQ(std::system((xdo + "windowfocus --sync " + id + " key Return").c_str()), 0);
  ASSERT_TRUE(Shows("MIN ARCHIVE:70GB", "SW NOT INSTALLED")) << Output();
  ASSERT_EQ(std::system((xdo + "key --window " + id + " Return").c_str()), 0);
  EXPECT_EQ(Wait(), 1);
}

}  // namespace tools_program_test
