// The desktop window "MORVU 24": the LCD copy, the status strip and the scrolling debug list.
#include "app/DesktopWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "app/DesktopWindowConsole.h"
#include "app/DesktopWindowFrame.h"
#include "RTXDebug.h"
#include "platform/gui/DisplayServer.h"
#include "platform/kernel/Files.h"

namespace {

std::mutex desktopLock;

// Standard output is the terminal's picture: the debug log keeps off it
// (it has its file), on standard error when asked for.
class TerminalLogView : public RTXDebugView {
 public:
  TerminalLogView() {
    char const* log = std::getenv("MORVU_LOG");
    toStderr = log != nullptr && std::strcmp(log, "stderr") == 0;
  }
  bool IsActive() override { return toStderr; }
  void ClearLines(int) override {}
  void ShowChar(char c) override {
    if (toStderr) std::fputc(c, stderr);
  }
  void ShowString(char const* text) override {
    if (!toStderr || text == nullptr) return;
    // One write a line, so lines and the picture on a shared pipe never
    // cut each other.
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  int SaveDebugLines(FileVolume*, char const*) override { return -1; }

 private:
  bool toStderr = false;
};
// Never destroyed: the runtime may log until the program's very end.
TerminalLogView* TerminalLog() {
  static TerminalLogView* const view = new TerminalLogView;
  return view;
}
std::unique_ptr<MorvuWindow> window;
std::unique_ptr<HeadlessConsole> console;
// The window opens minimised unless it was asked to show first.
bool shown = false;

}  // namespace

void MorvuDesktop_KeepLogOffTheTerminal() { RTXTextDebug::SetDebugView(TerminalLog()); }

bool MorvuDesktop_Start() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (window || console) return true;
  if (!platform::gui::HeadlessDisplay()) {
    window = std::make_unique<MorvuWindow>(MorvuWindow::kWindowRect);
    if (window->Open(shown)) {
      Printf("Desktop: window \"%s\" open", MorvuWindow::kTitle);
      return true;
    }
    // A display that will not take a window: the terminal instead.
    window.reset();
    Printf("Desktop: no window on this display (%s); headless",
           platform::gui::SdlWindow::LastError().c_str());
  }
  console = std::make_unique<HeadlessConsole>(platform::files::StandardInput(), stdout);
  if (console->Start()) {
    Printf("Desktop: headless; the LCD copy and the keys on the terminal");
    return true;
  }
  console.reset();
  Printf("Desktop: the headless console did not start");
  return false;
}

void MorvuDesktop_Stop() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (window) window->Quit(false);
  window.reset();
  if (console) console->Stop();
  console.reset();
  // What the shut-down logs after the window's list has gone.
  if (RTXTextDebug::DebugView() == nullptr) RTXTextDebug::SetDebugView(TerminalLog());
}

void MorvuDesktop_Show(bool show) {
  std::lock_guard<std::mutex> guard(desktopLock);
  shown = show;
  if (window) window->Minimize(!show);
}

bool MorvuDesktop_ShowScreen(ScreenSource* source) {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (!window) return false;
  window->ShowScreen(source);
  return true;
}

bool MorvuDesktop_IsHeadless() {
  std::lock_guard<std::mutex> guard(desktopLock);
  return console != nullptr;
}
