// The mouse filter add-on as the input server's filter stage loads it, and
// through the recorder's desktop window under Xvfb: mouse movements and
// presses pass on unchanged and reach every running application as 'Frmv'
// and 'Fdnw'.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/input/InputFilters.h"
#include "tests/support/ChildEnd.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/Process.h"

namespace {

// Polls every 10 ms until the condition holds. The last call after the deadline counts a condition
// that came true during the final sleep, and it also gives a bound of 0 seconds one test.
bool Eventually(const std::function<bool()>& condition, int seconds = 30) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A program of the test with its output in a file; killed at the end.
struct Child {
  pid_t pid = -1;
  std::string out;
  // Runs args[0] as a path, without a search of PATH, so args must hold at least that one entry.
  // The settings are appended to the base environment, and pid stays -1 when the program could not
  // be started.
  void Start(const std::vector<std::string>& args, std::vector<std::string> settings,
             const std::string& outFile) {
    out = outFile;
    testsupport::ChildEnvironment base({});
    std::vector<std::string> entries;
    for (char** e = base.Get(); *e != nullptr; ++e) entries.emplace_back(*e);
    entries.insert(entries.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    // The pointers lead into the strings of entries, so nothing may be added to entries from here
    // on: a reallocation would leave envp pointing at freed text.
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating gives each start an empty file, so Output() cannot show lines of an earlier run.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A failed spawn leaves the pid unspecified; -1 keeps the destructor from killing some other
    // process.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Reads the whole file afresh on each call, so a test can poll it while the child still writes.
  // A file that cannot be opened reads as empty text.
  std::string Output() const {
    FILE* f = std::fopen(out.c_str(), "r");
    std::string text;
    if (f == nullptr) return text;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) text.append(b, n);
    std::fclose(f);
    return text;
  }
  // A last line still without its newline counts as a line too.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // SIGTERM, at most the bound's wait, then SIGKILL.
  testsupport::ChildEnd Stop() {
    testsupport::ChildEnd const end = testsupport::EndChild(pid);
    // The process is gone and its number may be given out again, so the destructor must not signal
    // it.
    pid = -1;
    return end;
  }
  // Catches a test that left early through a failed ASSERT and so did not get to Stop(). The
  // waitpid after the kill reaps the child, which would otherwise stay a zombie.
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

class MouseFilterTest : public ::testing::Test {
 protected:
  // The add-on is put in the filter folder before a test loads filters, and the receiver is up
  // before a test sends events. Waiting for its "ready" line matters because a broadcast reaches
  // only applications already running.
  void SetUp() override {
    ASSERT_TRUE(root.Make("mousefilter"));
    std::string const folder = root.Path("beos/system/add-ons/input_server/filters");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(MORVU_BINARY_DIR "/app/MorvuViewMouseFilter",
                               folder + "/MorvuViewMouseFilter");
    receiver.Start({MORVU_BINARY_DIR "/mousefilter/mouse_receiver"}, {"MORVU_BOOT=" + root.root},
                   root.temp + "/receiver.txt");
    ASSERT_GT(receiver.pid, 0);
    ASSERT_TRUE(Eventually([&] { return receiver.Output() == "ready\n"; }));
  }
  void TearDown() override {
    // The filters are let go and the receiver ended before the folder that holds the add-on and
    // the receiver's output is removed.
    platform::input::UnloadFilters();
    EXPECT_TRUE(receiver.Stop().inTime) << "the receiver did not end on SIGTERM";
    root.Remove();
  }
  testsupport::TempMachineRoot root;
  Child receiver;
};

// Builds an event with fixed fields. The point goes in as two raw floats, the form the receiver
// copies out, and only a press gets "clicks", so a move shows up there as clicks=-1.
BMessage Mouse(uint32 what, int32 buttons, float x, float y) {
  BMessage m(what);
  m.AddInt64("when", 123456);
  float const where[2] = {x, y};
  m.AddData("where", B_POINT_TYPE, where, sizeof where);
  m.AddInt32("buttons", buttons);
  if (what == B_MOUSE_DOWN) m.AddInt32("clicks", 2);
  return m;
}

}  // namespace

TEST_F(MouseFilterTest, MovesAndPressesPassUnchangedAndReachOtherApplications) {
  ASSERT_EQ(platform::input::LoadFilters(), 1);
  // A filter loaded twice would broadcast each event twice, and the exact list of lines below
  // would no longer match.
  EXPECT_EQ(platform::input::LoadFilters(), 1);  // once
  // Nothing but moves and presses is copied: these go first, and the copies
  // of what follows arrive in order after them.
  BMessage key(B_FOUR_CHAR("_KYD"));
  key.AddInt32("key", 33);
  for (BMessage m : {key, Mouse(B_MOUSE_UP, 0, 1, 1), Mouse(B_MOUSE_WHEEL_CHANGED, 0, 1, 1)})
    EXPECT_TRUE(platform::input::FilterEvent(&m));
  BMessage moved = Mouse(B_MOUSE_MOVED, 0, 10.5f, 20);
  BMessage down = Mouse(B_MOUSE_DOWN, 3, 30, 40);
  for (BMessage* m : {&moved, &down}) {
    // The filter changes the message's what for the broadcast and puts it back. Comparing the
    // flattened bytes with this copy also shows a field that was added, dropped or altered.
    BMessage const before = *m;
    EXPECT_TRUE(platform::input::FilterEvent(m));
    EXPECT_EQ(m->what, before.what);
    EXPECT_EQ(static_cast<const platform::app::Message&>(*m).Flatten(),
              static_cast<const platform::app::Message&>(before).Flatten());
  }
  // Three lines are "ready" and the two copies. The exact comparison that follows also fails if
  // the key, the release or the wheel event had been copied, as their lines would come first.
  ASSERT_TRUE(Eventually([&] { return receiver.Lines().size() >= 3; }, 10)) << receiver.Output();
  EXPECT_EQ(receiver.Lines(),
            (std::vector<std::string>{"ready", "Frmv buttons=0 where=10.5,20 when=123456 clicks=-1",
                                      "Fdnw buttons=3 where=30,40 when=123456 clicks=2"}));
}

namespace {

using testsupport::OnPath;

// The command's exit status is dropped: a failed command or pipe simply gives whatever was
// printed, often an empty string, and the callers test for that.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char b[256];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    pclose(p);
  }
  return out;
}

}  // namespace

TEST_F(MouseFilterTest, TheRecordersWindowUnderXvfbHandsItsMouseToTheFilter) {
  ASSERT_TRUE(OnPath("Xvfb") && OnPath("xdotool")) << "Xvfb and xdotool: scripts/install-deps";
  testsupport::XvfbServer xvfb;
  std::string const display = xvfb.display;
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  Child recorder;
  recorder.Start({std::string(MORVU_BINARY_DIR) + "/app/Morvu24", "/GFXMODE0"},
                 {"MORVU_BOOT=" + root.root, "DISPLAY=" + display, "SDL_VIDEODRIVER=x11"},
                 root.temp + "/recorder.txt");
  ASSERT_GT(recorder.pid, 0);
  std::string id;
  std::string const xdo = "DISPLAY=" + display + " xdotool ";
  // The window found must still be there to take the move: a window the
  // toolkit replaced while it came up is looked for again.
  ASSERT_TRUE(Eventually(
      [&] {
        id = Capture(xdo + "search --onlyvisible --name 'MORVU 24' 2>/dev/null | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        return !id.empty() &&
               std::system((xdo + "mousemove --window " + id + " 200 150 2>/dev/null").c_str()) ==
                   0;
      },
      120))
      << recorder.Output();
  ASSERT_TRUE(Eventually([&] {
    for (auto const& l : receiver.Lines())
      if (l.rfind("Frmv ", 0) == 0) return true;
    return false;
  })) << receiver.Output();
  // The right button, xdotool's number 3, arrives as buttons=2. The space after the 2 in the
  // prefix keeps values such as 20 from matching.
  auto pressed = [&] {
    for (auto const& l : receiver.Lines())
      if (l.rfind("Fdnw buttons=2 ", 0) == 0) return true;
    return false;
  };
  // A click that finds no window (one the toolkit replaced meanwhile on a
  // loaded host) is given again, on the window looked for anew.
  bool got = false;
  // Each attempt waits up to 6 seconds for the press to arrive, so ten of them spend about a
  // minute at worst.
  for (int attempt = 0; attempt < 10 && !got; ++attempt) {
    if (attempt > 0) {
      std::string again =
          Capture(xdo + "search --onlyvisible --name 'MORVU 24' 2>/dev/null | head -1");
      while (!again.empty() && (again.back() == '\n' || again.back() == '\r')) again.pop_back();
      // When the new search finds nothing, the earlier id is kept and tried again.
      if (!again.empty()) id = again;
      std::system((xdo + "mousemove --window " + id + " 200 150 2>/dev/null").c_str());
    }
    ASSERT_EQ(std::system((xdo + "click --window " + id + " 3").c_str()), 0);
    got = Eventually(pressed, 6);
  }
  ASSERT_TRUE(got) << receiver.Output();
  // The copy carries the event's position in the window.
  for (auto const& l : receiver.Lines())
    if (l.rfind("Fdnw", 0) == 0) {
      EXPECT_NE(l.find("where=200,150"), std::string::npos) << l;
    }
  // With WNOHANG, 0 means the child has not exited; a recorder that had crashed would give its pid
  // here.
  EXPECT_EQ(waitpid(recorder.pid, nullptr, WNOHANG), 0) << "the recorder still runs";
  EXPECT_TRUE(recorder.Stop().inTime) << "the recorder did not end on SIGTERM";
}
