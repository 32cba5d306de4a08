#include "app/DesktopWindow.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "app/DesktopWindowConsole.h"
#include "platform/gui/DisplayServer.h"

namespace {

std::mutex desktopLock;
std::unique_ptr<HeadlessConsole> console;

}  // namespace

bool MorvuDesktop_Start() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (console) return true;
  console = std::make_unique<HeadlessConsole>(STDIN_FILENO, stdout);
  if (!console->Start()) {
    console.reset();
    return false;
  }
  return true;
}

void MorvuDesktop_Stop() {
  std::lock_guard<std::mutex> guard(desktopLock);
  if (console) console->Stop();
  console.reset();
}

void MorvuDesktop_Show(bool) {}

bool MorvuDesktop_IsHeadless() {
  std::lock_guard<std::mutex> guard(desktopLock);
  return console != nullptr;
}
