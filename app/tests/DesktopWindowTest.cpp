// The desktop window: its layout drawn by our renderer, the views leaving
// the debug device when it quits, and under Xvfb the real window, whose keys
// come from xdotool and whose screenshot equals the headless render.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/DesktopWindowFrame.h"
#include "app/PanelLamps.h"
#include "dialog/tests/DialogFixture.h"
#include "platform/app/Message.h"
#include "platform/gui/DisplayServer.h"
#include "platform/gui/GuiDefs.h"
#include "platform/gui/Keys.h"
#include "rembus/Display.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Xvfb.h"
#include "tests/support/XvfbServer.h"
#include "MorvuTestPaths.h"
#include "tests/support/Bytes.h"

extern char** environ;

namespace desktop_window_test {

using platform::gui::Color;
using platform::gui::Pixmap;
using Notes = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadAll;

int quitPosts = 0;
testsupport::AtEachTestEnd const restoreWindow([] {
  MorvuWindow::QuitHook(nullptr);
  quitPosts = 0;
});

constexpr uint32_t kGreen = DlgMgrView::LcdLightGreen.Pixel();
constexpr uint32_t kBlack = DlgMgrView::Black.Pixel();

// Pixels of the colour inside the rectangle.
int Count(Pixmap const& p, platform::gui::Rect r, uint32_t colour) {
  int n = 0;
  for (int y = r.top; y <= r.bottom; y++)
    for (int x = r.left; x <= r.right; x++) n += p.At(x, y) == colour;
  return n;
}

}  // namespace

TEST(DesktopWindowTest, LayoutAndTheLcdCopy) {
  MorvuWindow w(MorvuWindow::kWindowRect);
  ASSERT_TRUE(w.LcdCopy().HasFont()) << "fonts-dejavu-core is missing (scripts/install-deps)";
  // The views' frames as the window lays them out.
  EXPECT_EQ(w.LcdCopy().Frame().left, 0);
  EXPECT_EQ(w.LcdCopy().Frame().top, 20);
  EXPECT_EQ(w.LcdCopy().Frame().right, 400);
  EXPECT_EQ(w.LcdCopy().Frame().bottom, 118);
  EXPECT_EQ(w.Status().Frame().left, 401);
  EXPECT_EQ(w.Status().Frame().right, 549);
  EXPECT_EQ(w.Debug().Frame().top, 120);
  EXPECT_EQ(w.Debug().Frame().right, 535);
  EXPECT_EQ(w.Debug().Frame().bottom, 435);

  // Without the display model the LCD copy is only its frame.
  Display* saved = theDisplay;
  theDisplay = nullptr;
  Pixmap frame;
  w.Render(frame);
  ASSERT_EQ(frame.Width(), 550);
  ASSERT_EQ(frame.Height(), 450);
  platform::gui::Rect const glass{3, 23, 397, 115};
  EXPECT_EQ(Count(frame, glass, kGreen), 0);
  // The sunken frame: darker top edge, white right edge.
  EXPECT_EQ(frame.At(200, 20), DeepBevelView::Darken(DeepBevelView::kPanel, 1.147).Pixel());
  EXPECT_EQ(frame.At(400, 60), (Color{255, 255, 255, 255}.Pixel()));

  {
    Display display(nullptr);
    display.Lcd()->WriteString(0, 0, "MORVU 24", 1);
    display.Lcd()->WriteString(0, 1, "READY", 1);
    w.Render(frame);
    // The glass is green inside the frame, the text black on it.
    int const green = Count(frame, glass, kGreen);
    int const ink = Count(frame, glass, kBlack);
    EXPECT_EQ(green + ink, glass.Width() * glass.Height());
    EXPECT_GT(ink, 500);
    // Line 0 stands above line 1's baseline band, line 1 below line 0's.
    EXPECT_GT(Count(frame, {4, 20 + 5, 200, 20 + 37}, kBlack), 0);
    EXPECT_GT(Count(frame, {4, 20 + 47, 200, 20 + 79}, kBlack), 0);
    EXPECT_EQ(Count(frame, {4 + 24 * 8, 20 + 5, 397, 20 + 40}, kBlack), 0);  // 8 characters
  }
  theDisplay = saved;

  // Lines and status texts appear in their views.
  Pixmap before;
  w.Render(before);
  w.Debug().ShowString("a debug line");
  w.Status().ShowStatus(0, 0, "STATUS");
  w.Render(frame);
  EXPECT_GT(Count(frame, {0, 121, 535, 140}, kBlack), Count(before, {0, 121, 535, 140}, kBlack));
  EXPECT_GT(Count(frame, {401, 20, 549, 34}, kBlack), 0);
  EXPECT_EQ(Count(before, {401, 20, 549, 34}, kBlack), 0);
}

TEST(DesktopWindowTest, QuitTakesTheViewsAwayAndAsksTheApplication) {
  MorvuWindow::QuitHook([] { quitPosts++; });
  {
    MorvuWindow w(MorvuWindow::kWindowRect);
    EXPECT_EQ(g_DebugView.load(), &w.Debug());
    EXPECT_EQ(g_StatusView.load(), &w.Status());
    EXPECT_EQ(g_DlgMgrView.load(), &w.LcdCopy());
    EXPECT_EQ(RTXTextDebug::DebugView(), g_RealDebugView);
    EXPECT_EQ(RTXTextDebug::StatusView(), g_RealStatusView);
    w.Quit(true);
    EXPECT_EQ(g_DebugView.load(), nullptr);
    EXPECT_EQ(g_StatusView.load(), nullptr);
    EXPECT_EQ(g_DlgMgrView.load(), nullptr);
    EXPECT_EQ(RTXTextDebug::DebugView(), nullptr);
    EXPECT_EQ(RTXTextDebug::StatusView(), nullptr);
    EXPECT_EQ(quitPosts, 1);
    w.Quit(true);  // once only
    // A line for the list after the quit goes nowhere.
    w.Debug().ShowString("late");
  }
  EXPECT_EQ(quitPosts, 1);
  // Destroyed without a quit: the views leave, the application is not asked.
  { MorvuWindow w(MorvuWindow::kWindowRect); }
  EXPECT_EQ(RTXTextDebug::DebugView(), nullptr);
  EXPECT_EQ(quitPosts, 1);
}

namespace {

// An X server of our own for the test's life, on a display number the
// server chose, ready once a client can connect.
class Xvfb : public testsupport::XvfbServer {
 public:
  Xvfb() : XvfbServer("800x600x24") {}
};

using testsupport::OnPath;
using testsupport::ReadXwd;
using testsupport::RunTool;

class WindowUnderXvfbTest : public dialogtest::DialogTest {
 protected:
  // Waits (the window runs in real time) until the window has shown n more frames.
  bool WaitFrames(MorvuWindow& w, int n) {
    int const target = w.Presented() + n;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (w.Presented() < target && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return w.Presented() >= target;
  }
};

}  // namespace

TEST_F(WindowUnderXvfbTest, KeysFromXdotoolAndTheScreenshotMatchesTheHeadlessRender) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  ASSERT_TRUE(OnPath("xdotool") && OnPath("xwd")) << "xdotool and xwd: scripts/install-deps";
  Xvfb server;
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display.c_str(), 1);  // the environment is put back after the test
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("MORVU_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);

  Open("KEYS");
  TakeNotes();
  MorvuWindow w(MorvuWindow::kWindowRect);
  ASSERT_TRUE(w.Open(true)) << "SDL opened no window on " << server.display << ": "
                            << platform::gui::SdlWindow::LastError();
  ASSERT_TRUE(WaitFrames(w, 1));
  std::string const id = std::to_string(w.NativeWindow());
  ASSERT_NE(w.NativeWindow(), 0u);

  // A real X client types into the window: F1, "a", keypad 7 (its key without Num Lock), the up
  // arrow.
  ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", id}).status, 0);
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "20", "F1", "a", "KP_Home", "Up"}).status, 0);
  Notes const want{"KEYS: press 1",   "KEYS: release 1",   "KEYS: press 119", "KEYS: release 119",
                   "KEYS: press 116", "KEYS: release 116", "KEYS: press 62",  "KEYS: release 62"};
  Notes notes;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (notes.size() < want.size() && std::chrono::steady_clock::now() < deadline) {
    Settle();
    for (auto const& n : TakeNotes()) notes.push_back(n);
    std::this_thread::yield();
  }
  EXPECT_EQ(notes, want);

  // A state to show: both LCD lines, list lines, two status bands.
  display->Lcd()->WriteString(0, 0, "XVFB WINDOW TEST", 1);
  display->Lcd()->WriteString(0, 1, "KEYS ARRIVED  OK", 1);
  for (int i = 0; i < 30; i++) w.Debug().ShowString(("debug line " + std::to_string(i)).c_str());
  w.Status().ShowStatus(0, 0, "STATUS ONE");
  w.Status().ShowStatus(20, 0, "STATUS THREE");
  ASSERT_TRUE(WaitFrames(w, 2));

  testsupport::TempMachineRoot temp;
  ASSERT_TRUE(temp.Make("xwd"));
  std::string const shot = temp.temp + "/window.xwd";
  ASSERT_EQ(RunTool({"xwd", "-silent", "-id", id, "-out", shot}).status, 0);
  Pixmap screen, render;
  ASSERT_TRUE(ReadXwd(shot, &screen));
  w.Render(render);
  ASSERT_EQ(screen.Width(), render.Width());
  ASSERT_EQ(screen.Height(), render.Height());
  int differ = 0;
  for (int y = 0; y < render.Height(); y++)
    for (int x = 0; x < render.Width(); x++) differ += screen.At(x, y) != render.At(x, y);
  EXPECT_EQ(differ, 0);
  if (differ != 0) {
    screen.WriteBmp(temp.temp + "/screen.bmp");
    render.WriteBmp(temp.temp + "/render.bmp");
  }
  w.Quit(false);
  temp.Remove();
}

namespace {

// The real program in a private machine root, its window on the test's X
// server, its output (the debug log with MORVU_LOG=stderr) in a file.
class WindowedProgram {
 public:
  WindowedProgram(std::string const& boot, std::string const& display, std::string const& log) {
    testsupport::ChildEnvironment env(
        {"MORVU_BOOT=" + boot, "DISPLAY=" + display, "MORVU_LOG=stderr", "SDL_VIDEODRIVER=x11"});
    std::string program = std::string(MORVU_BINARY_DIR) + "/app/Morvu24";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.Get()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowedProgram() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // SIGTERM: the exit status once it ended within the bound, else -1.
  int Terminate(std::chrono::seconds bound) {
    kill(pid, SIGTERM);
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  pid_t pid = -1;
};

// The first line a command prints, "" when it fails.
std::string FirstLine(std::string const& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char line[256] = {};
  bool const got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string s = got ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// The real program's windows: the full-screen display in its own window
// takes the remote's keys; in the desktop window a track armed from the
// keyboard shows its amber lamp in the status strip, RECORD (Alt+R held)
// with PLAY turns it red, and STOP (Alt+S) takes it back to amber, read
// from screenshots; the same keys typed into the full screen's window
// record there, the take drawn as it grows.
TEST(WindowedProgramTest, TheFullScreenTakesTheKeysAndTheStatusStripShowsTheLampsOfTheKeysTyped) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  ASSERT_TRUE(OnPath("xdotool") && OnPath("xwd")) << "xdotool and xwd: scripts/install-deps";
  Xvfb server;
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("window"));
  std::string const log = machine.temp + "/program.log";
  std::string const shot = machine.temp + "/window.xwd";
  WindowedProgram program(machine.root, server.display, log);
  ASSERT_GT(program.pid, 0);
  auto const until = [](auto pred, int seconds) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= deadline) return pred();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  };
  // The window's list has the log, and its file.
  auto const logFile = [&] {
    std::string text;
    std::error_code ec;
    for (auto const& e : fs::recursive_directory_iterator(machine.root, ec))
      if (e.path().extension() == ".LOG") text += ReadAll(e.path().string());
    return text;
  };
  ASSERT_TRUE(until([&] { return logFile().find("Morvu24 started") != std::string::npos; }, 90))
      << ReadAll(log);
  std::string const on = "DISPLAY=" + server.display + " ";
  // The windows come up after the log's line, each in its own time.
  auto const window = [&](std::string const& name) {
    std::string found;
    until(
        [&] {
          found = FirstLine(on + "xdotool search --name '^" + name + "$' 2>/dev/null");
          return !found.empty();
        },
        60);
    return found;
  };
  std::string const id = window("MORVU 24");
  ASSERT_FALSE(id.empty()) << "no window \"MORVU 24\"\n" << ReadAll(log);
  ASSERT_EQ(std::system((on + "xdotool windowmap --sync " + id + " windowfocus --sync " + id +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);

  // Track 1's square: the status strip stands at (401, 20) of the window.
  platform::gui::Rect const strip{401, 20, 549, 118};
  platform::gui::Rect const lamps{strip.left, strip.top + MorvuWindow::kLampAreaTop, strip.right,
                                  strip.bottom};
  platform::gui::Rect const square = ArmLampSquare(lamps, 0);
  auto const lamp = [&] {
    Pixmap screen;
    if (std::system((on + "xwd -silent -id " + id + " -out " + shot).c_str()) != 0 ||
        !ReadXwd(shot, &screen))
      return 0u;
    return screen.At(square.left + 2, square.top + 2);
  };
  auto const key = [&](std::string const& keys) {
    return std::system((on + "xdotool " + keys + " >/dev/null 2>&1").c_str()) == 0;
  };
  // The full-screen display has a window of its own; while the mount's record-recovery notice waits
  // for a key, the display shows its LCD copy (the skin's light green bar).
  std::string const screen = window("MORVUView");
  ASSERT_FALSE(screen.empty()) << "no window \"MORVUView\"\n" << ReadAll(log);
  std::string const screenShot = machine.temp + "/screen.xwd";
  auto const lcdCopyPixels = [&](int* width, int* height) {
    Pixmap shown;
    if (std::system((on + "xwd -silent -id " + screen + " -out " + screenShot).c_str()) != 0 ||
        !ReadXwd(screenShot, &shown))
      return -1;
    *width = shown.Width();
    *height = shown.Height();
    int n = 0;
    for (int y = 0; y < shown.Height(); ++y)
      for (int x = 0; x < shown.Width(); ++x)
        n += shown.At(x, y) == platform::gui::Color{150, 240, 150, 255}.Pixel() ? 1 : 0;
    return n;
  };
  int width = 0, height = 0;
  ASSERT_TRUE(until([&] { return lcdCopyPixels(&width, &height) > 0; }, 60)) << ReadAll(log);
  EXPECT_GT(width * height, 0);
  // Keys typed into it are the remote's: the right Windows key is STOP,
  // which answers the notice; the start-up check completes and the copy
  // goes.
  ASSERT_TRUE(key("windowfocus --sync " + screen));
  ASSERT_TRUE(until(
      [&] {
        if (logFile().find("SystemCheckDialog: Startup complete!") != std::string::npos)
          return true;
        key("key --window " + screen + " Super_R");
        return false;
      },
      60))
      << ReadAll(log);
  EXPECT_TRUE(until([&] { return lcdCopyPixels(&width, &height) == 0; }, 20));
  // The desktop window over it again.
  ASSERT_TRUE(key("windowmap --sync " + id + " windowraise " + id + " windowfocus --sync " + id));
  EXPECT_TRUE(until([&] { return lamp() == kLampDark.Pixel(); }, 20));
  ASSERT_TRUE(key("key F1"));
  EXPECT_TRUE(until([&] { return lamp() == kLampArmed.Pixel(); }, 20)) << std::hex << lamp();
  ASSERT_TRUE(key("keydown alt+r key space keyup alt+r"));
  EXPECT_TRUE(until([&] { return lamp() == kLampRecording.Pixel(); }, 20)) << std::hex << lamp();
  ASSERT_TRUE(key("key alt+s"));
  EXPECT_TRUE(until([&] { return lamp() == kLampArmed.Pixel(); }, 30)) << std::hex << lamp();
  // The full screen's window takes the same keys, the second layer too:
  // Alt+R held with the space bar records, Alt+S stops. While it records,
  // the take grows on track 1's lane as a red bar with its waveform; after
  // STOP it is a region (the light cyan bar) with the waveform.
  auto const lanePixels = [&](platform::gui::Color colour) {
    Pixmap shown;
    if (std::system((on + "xwd -silent -id " + screen + " -out " + screenShot).c_str()) != 0 ||
        !ReadXwd(screenShot, &shown))
      return -1;
    int n = 0;
    // The lanes, right of the track labels and below the time scale.
    for (int y = 90; y < shown.Height(); ++y)
      for (int x = 60; x < std::min(shown.Width(), 700); ++x)
        n += shown.At(x, y) == colour.Pixel() ? 1 : 0;
    return n;
  };
  platform::gui::Color const waveform{250, 250, 210, 255}, recordingBar{240, 120, 120, 255},
      regionBar{140, 230, 240, 255};
  ASSERT_TRUE(key("windowraise " + screen + " windowfocus --sync " + screen));
  ASSERT_TRUE(key("keydown alt+r key space keyup alt+r"));
  int drawn = 0;
  EXPECT_TRUE(until(
      [&] {
        drawn = lanePixels(waveform);
        return lanePixels(recordingBar) > 0 && drawn > 0;
      },
      20))
      << drawn;
  EXPECT_TRUE(until([&] { return lanePixels(waveform) > drawn; }, 20)) << "the take grows";
  ASSERT_TRUE(key("key alt+s"));
  EXPECT_TRUE(until(
      [&] {
        return lanePixels(recordingBar) == 0 && lanePixels(regionBar) > 0 &&
               lanePixels(waveform) > drawn;
      },
      20));
  ASSERT_TRUE(key("windowraise " + id + " windowfocus --sync " + id));
  EXPECT_TRUE(until([&] { return lamp() == kLampArmed.Pixel(); }, 30)) << std::hex << lamp();
  EXPECT_EQ(program.Terminate(std::chrono::seconds(60)), 0) << ReadAll(log);
  machine.Remove();
}

}  // namespace desktop_window_test
