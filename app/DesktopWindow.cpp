#include "app/DesktopWindow.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "app/DesktopWindowConsole.h"
#include "app/DesktopWindowFrame.h"
#include "RTXDebug.h"
#include "platform/gui/DisplayServer.h"

namespace {

std::mutex desktopLock;
std::unique_ptr<MorvuWindow> window;
std::unique_ptr<HeadlessConsole> console;
// The window opens minimised unless it was asked to show first.
bool shown = false;

}  // namespace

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
  console = std::make_unique<HeadlessConsole>(STDIN_FILENO, stdout);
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
}

void MorvuDesktop_Show(bool show) {
  std::lock_guard<std::mutex> guard(desktopLock);
  shown = show;
  if (window) window->Minimize(!show);
}

bool MorvuDesktop_IsHeadless() {
  std::lock_guard<std::mutex> guard(desktopLock);
  return console != nullptr;
}
