// The tools' full-screen window: black, the logo, and the two lines on
// show in purple, redrawn at every pulse; keys typed into it go to
// "KeyQueue" (so ENTER on a keyboard confirms like the remote's ENTER).
// It exists only where there is a display; headless, the console and the
// remote carry the lines alone. MorvuCheck shows it when the check fails;
// MorvuReset builds it as ResetWindow and never shows it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/gui/Pixmap.h"

class CheckView {
 public:
  static constexpr int kLogoX = 412, kLogoY = 284;  // LV_LOGO_X, _Y
  static constexpr int kMsgX = 320, kMsgY = 559, kMsgWidth = 384, kMsgHeight = 95;
  static constexpr int kMsgCharSize = 40, kMsgCharGap = 5;
  static constexpr platform::gui::Color kBlack{0, 0, 0, 255};
  static constexpr platform::gui::Color kQePurple{132, 66, 255, 255};

  CheckView();
  // Draws the view into the frame (1024 x 768): the logo the first time,
  // the lines whenever they differ from those drawn last.
  void Draw(platform::gui::Pixmap& frame);

 private:
  platform::gui::Pixmap logo;
  bool logoRead = false;
  bool logoDrawn = false;
  std::string drawn1, drawn2;
  bool everDrawn = false;
};

class CheckWindow {
 public:
  static constexpr int kWidth = 1024, kHeight = 768;
  CheckWindow() = default;
  ~CheckWindow();
  // Shows the window on a thread of its own; false when there is no display.
  bool ShowMe();
  // The X11 window id while shown, else 0.
  unsigned long NativeId() const { return nativeId.load(); }

 private:
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<unsigned long> nativeId{0};
};

using ResetWindow = CheckWindow;
using ResetView = CheckView;
