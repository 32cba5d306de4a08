// Where the program's window goes: an SDL window when a display is there,
// otherwise headless (the terminal shows the LCD copy and standard input
// is the keyboard). SDL is reached only from the thread that opened the
// window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Pixmap.h"

namespace platform::gui {

// Headless when MORVU_DISPLAY is "headless" or neither DISPLAY nor
// WAYLAND_DISPLAY is set.
bool HeadlessDisplay();

struct InputEvent {
  enum Type {
    kNone,
    kKeyDown,
    kKeyUp,
    kMouseDown,
    kMouseMoved,
    kQuit,
    kExposed,
    kFocusGained,
    kFocusLost
  };
  Type type = kNone;
  int32_t key = 0;      // platform key code (Keys.h) of a key event
  int32_t buttons = 0;  // mouse buttons (held, or pressed): 1 primary, 2 secondary, 4 tertiary
  int x = 0, y = 0;     // of a mouse event, in the window's pixels
  bool repeat = false;  // a key event made by auto-repeat
  bool alt = false;     // an Alt key is held (the menu shortcuts)
  uint32_t window = 0;  // the window it came to (SdlWindow::WindowId), 0 for none
};

// A window that shows a pixmap and hands out key and mouse events.
class SdlWindow {
 public:
  // Null when SDL cannot open a window (no display, no video driver).
  static std::unique_ptr<SdlWindow> Open(char const* title, int width, int height);
  // Why the last Open failed.
  static std::string LastError();
  ~SdlWindow();
  SdlWindow(SdlWindow const&) = delete;
  SdlWindow& operator=(SdlWindow const&) = delete;

  // Shows the frame (scaled to the window when their sizes differ).
  void Present(Pixmap const& frame);
  // The next event, waiting at most timeoutMs (0: do not wait); kNone when
  // nothing came.
  InputEvent NextEvent(int timeoutMs);
  void Minimize();
  void Restore();
  // The X11 window id, 0 on another video driver.
  unsigned long NativeId() const;
  // What the events of this window carry in InputEvent::window: the events
  // of every window of the process come out of any one's NextEvent.
  uint32_t WindowId() const;

 private:
  SdlWindow() = default;
  struct Impl;
  Impl* impl = nullptr;
};

}  // namespace platform::gui
