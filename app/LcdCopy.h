// The copy of the remote's 2 x 16 character LCD: drawn in the desktop
// window (a sunken frame around green glass with black text), or printed
// on the terminal whenever it changes when there is no display.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/gui/Pixmap.h"

class BMessage;
namespace platform::gui {
class Font;
}

// A view with a two-pixel sunken frame. Coordinates are the view's own
// (bounds from (0, 0)); the window puts the canvas origin at the frame.
class DeepBevelView {
 public:
  DeepBevelView(platform::gui::Rect frame, char const* name);
  virtual ~DeepBevelView();
  platform::gui::Rect Frame() const { return frame; }
  platform::gui::Rect Bounds() const { return {0, 0, frame.Width() - 1, frame.Height() - 1}; }
  std::string const& Name() const { return name; }
  virtual void Draw(platform::gui::Canvas& canvas, platform::gui::Rect update);
  // The band that a move of the right or bottom edge leaves to repaint.
  virtual void FrameResized(float width, float height);
  platform::gui::Rect Invalid() const { return invalid; }

  static constexpr platform::gui::Color kPanel{216, 216, 216, 255};
  static constexpr platform::gui::Color kWhite{255, 255, 255, 255};
  // The panel colour darkened by a tint: colour x (2 - tint).
  static platform::gui::Color Darken(platform::gui::Color c, double tint);

 protected:
  platform::gui::Rect frame;
  std::string name;
  platform::gui::Rect lastBounds;
  platform::gui::Color panel;
  platform::gui::Color darker;
  platform::gui::Color darkest;
  platform::gui::Rect invalid;
};

// The LCD copy. Its key messages are the keyboard emulation's.
class DlgMgrView : public DeepBevelView {
 public:
  static constexpr platform::gui::Color Black{0, 0, 0, 255};
  static constexpr platform::gui::Color LcdLightGreen{0, 236, 0, 255};

  DlgMgrView(platform::gui::Rect frame, char const* name);
  ~DlgMgrView() override;
  // The frame, and with a display model the green glass and both lines.
  void Draw(platform::gui::Canvas& canvas, platform::gui::Rect update) override;
  // Every window pulse repaints the glass inside the frame.
  void Pulse(platform::gui::Canvas& canvas) { Draw(canvas, Bounds().InsetBy(3, 3)); }
  void MessageReceived(BMessage* msg);
  void KeyDown(BMessage* current);
  void KeyUp(BMessage* current);
  bool HasFont() const;

 private:
  std::unique_ptr<platform::gui::Font> font;
};

// Headless: the LCD as text on the terminal with the panel's lamp line
// under it (PanelLamps.h).
//   +----------------+
//   |MORVU 24        |
//   |00:00:00:00     |
//   +----------------+
//   STOP  arm aaaa.... ........ ........  lvl ........ ........ ........
// On a terminal the picture is redrawn in place whenever it changes, the
// cursor's cell in reverse video; into a pipe or file it is printed again
// on a change, at most every kPrintInterval, as one line:
//   |MORVU 24        |00:00:00:00     |  STOP  arm aaaa.... ........ ...
// The cursor's blink alone is no change: the text shows the character
// under it.
class LcdTerminalCopy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPrintInterval{300};

  // inPlace: out is a terminal.
  explicit LcdTerminalCopy(FILE* out, bool inPlace = false) : out(out), inPlace(inPlace) {}
  // Prints the display model's LCD and the lamps when they differ from what
  // was printed last (and, into a pipe, the last print is old enough);
  // true when it printed.
  bool Poll(Clock::time_point now);
  bool Poll() { return Poll(Clock::now()); }
  // A terminal gets its cursor back, below the picture.
  void Finish();
  // The text form of two lines (each 16 characters): the box a terminal
  // shows, and the one line "|ROW 0|ROW 1|" a pipe gets before the lamps.
  static std::string Format(char const* line0, char const* line1);
  static std::string FormatLine(char const* line0, char const* line1);

 private:
  FILE* out;
  bool inPlace;
  std::string shown;
  bool any = false;
  Clock::time_point printedAt{};
};
