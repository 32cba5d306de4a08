#include "app/DesktopWindow.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "app/DesktopWindowConsole.h"
#include "app/DesktopWindowFrame.h"
#include "platform/gui/DisplayServer.h"

namespace {

std::mutex desktopLock;
std::unique_ptr<MorvuWindow> window;
std::unique_ptr<HeadlessConsole> console;

}  // namespace

bool MorvuDesktop_Start() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (window || console) return true;
  if (!platform::gui::HeadlessDisplay()) {
    window = std::make_unique<MorvuWindow>(MorvuWindow::kWindowRect);
    if (window->Open(false)) return true;
    // A display that will not take a window: the terminal instead.
    window.reset();
    std::fprintf(stderr, "MORVU 24: no window on this display; running headless\n");
  }
  console = std::make_unique<HeadlessConsole>(STDIN_FILENO, stdout);
  if (!console->Start()) {
    console.reset();
    return false;
  }
  return true;
}

void MorvuDesktop_Stop() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (window) window->Quit(false);
  window.reset();
  if (console) console->Stop();
  console.reset();
}

void MorvuDesktop_Show(bool show) {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (window) window->Minimize(!show);
}

bool MorvuDesktop_IsHeadless() {
  std::lock_guard<std::mutex> guard(desktopLock);
  return console != nullptr;
}
