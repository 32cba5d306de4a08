// The copy of the remote's 2 x 16 character LCD.
#include "app/LcdCopy.h"

#include <algorithm>
#include <cstring>

#include "app/KeyboardEmulation.h"
#include "app/PanelLamps.h"
#include "platform/app/Message.h"
#include "platform/gui/Font.h"
#include "rembus/Display.h"

using platform::gui::Canvas;
using platform::gui::Color;
using platform::gui::Font;
namespace gui = platform::gui;

namespace {
constexpr int kLcdFontSize = 40;
}  // namespace

Color DeepBevelView::Darken(Color c, double tint) {
  auto f = [tint](uint8_t v) {
    return static_cast<uint8_t>(std::clamp(v * (2.0 - tint), 0.0, 255.0));
  };
  return {f(c.red), f(c.green), f(c.blue), c.alpha};
}

DeepBevelView::DeepBevelView(gui::Rect frame, char const* name)
    : frame(frame),
      name(name != nullptr ? name : ""),
      lastBounds(Bounds()),
      panel(kPanel),
      darker(Darken(kPanel, 1.147)),
      darkest(Darken(kPanel, 1.555)) {}

DeepBevelView::~DeepBevelView() = default;

void DeepBevelView::Draw(Canvas& c, gui::Rect) {
  int const l = lastBounds.left, t = lastBounds.top, r = lastBounds.right, b = lastBounds.bottom;
  c.StrokeLine(l, t, r, t, darker);
  c.StrokeLine(l, t + 1, l, b, darker);
  c.StrokeLine(r, t + 1, r, b - 1, kWhite);
  c.StrokeLine(l + 1, b, r, b, kWhite);
  c.StrokeLine(l + 1, t + 1, r - 1, t + 1, darkest);
  c.StrokeLine(l + 1, t + 2, l + 1, b - 1, darkest);
  c.StrokeLine(l + 2, b - 1, r - 1, b - 1, panel);
  c.StrokeLine(r - 1, t + 2, r - 1, b - 2, panel);
}

void DeepBevelView::FrameResized(float width, float height) {
  frame.right = frame.left + static_cast<int>(width);
  frame.bottom = frame.top + static_cast<int>(height);
  gui::Rect const now = Bounds();
  invalid = gui::Rect{};
  if (now.right != lastBounds.right) {
    invalid = {std::min(now.right, lastBounds.right) - 1, now.top,
               std::max(now.right, lastBounds.right), now.bottom};
  }
  if (now.bottom != lastBounds.bottom) {
    gui::Rect const band{now.left, std::min(now.bottom, lastBounds.bottom) - 1, now.right,
                         std::max(now.bottom, lastBounds.bottom)};
    invalid =
        invalid.IsValid()
            ? gui::Rect{std::min(invalid.left, band.left), std::min(invalid.top, band.top),
                        std::max(invalid.right, band.right), std::max(invalid.bottom, band.bottom)}
            : band;
  }
  lastBounds = now;
}

DlgMgrView::DlgMgrView(gui::Rect frame, char const* name) : DeepBevelView(frame, name) {
  // The LCD's bold monospaced face, free stand-in for the remote's own.
  font = std::make_unique<Font>(Font::Find(Font::kLcdFont), kLcdFontSize);
}

DlgMgrView::~DlgMgrView() = default;

bool DlgMgrView::HasFont() const { return font->IsValid(); }

void DlgMgrView::Draw(Canvas& c, gui::Rect update) {
  DeepBevelView::Draw(c, update);
  Display* display = DISPLAY_Shown();
  if (display == nullptr) return;
  c.FillRect(update, LcdLightGreen);
  // Line copies are this thread's own; each is used before the next call.
  c.DrawString(*font, 4, 37, display->Lcd()->Line(0), 16, Black);
  c.DrawString(*font, 4, 79, display->Lcd()->Line(1), 16, Black);
}

void DlgMgrView::MessageReceived(BMessage* msg) { M_EmulateKP4Key(msg); }
void DlgMgrView::KeyDown(BMessage* current) { M_EmulateKP4Key(current); }
void DlgMgrView::KeyUp(BMessage* current) { M_EmulateKP4Key(current); }

namespace {

// One LCD row as 16 characters a terminal can show; the cursor's block
// stays a block.
std::string TerminalRow(char const* line) {
  std::string s;
  for (int i = 0; i < 16; i++) {
    unsigned char const c = line != nullptr && std::strlen(line) > static_cast<size_t>(i)
                                ? static_cast<unsigned char>(line[i])
                                : ' ';
    if (c == 0x7F)
      s += "\u2588";  // the cursor block
    else if (c < 0x20 || c > 0x7E)
      s += '?';
    else
      s += static_cast<char>(c);
  }
  return s;
}

}  // namespace

std::string LcdTerminalCopy::Format(char const* line0, char const* line1) {
  std::string s = "+----------------+\n";
  for (char const* line : {line0, line1}) s += "|" + TerminalRow(line) + "|\n";
  s += "+----------------+\n";
  return s;
}

std::string LcdTerminalCopy::FormatLine(char const* line0, char const* line1) {
  return "|" + TerminalRow(line0) + "|" + TerminalRow(line1) + "|";
}

bool LcdTerminalCopy::Poll(Clock::time_point now) {
  Display* display = DISPLAY_Shown();
  if (display == nullptr || out == nullptr) return false;
  LCD const* lcd = display->Lcd();
  std::string const line0 = lcd->PlainLine(0), line1 = lcd->PlainLine(1);
  // A terminal redraws the box in place; a pipe or a file gets one line a
  // picture, the two rows and the lamps, so a log of it stays readable.
  std::string screen = inPlace ? Format(line0.c_str(), line1.c_str()) +
                                     PanelLampLine(MorvuDesktop_PanelView()) + "\n"
                               : FormatLine(line0.c_str(), line1.c_str()) + "  " +
                                     PanelLampLine(MorvuDesktop_PanelView()) + "\n";
  if (inPlace && lcd->CursorFlag() != 0 && lcd->CursorX() >= 0 && lcd->CursorX() < 16 &&
      lcd->CursorY() >= 0 && lcd->CursorY() < 2) {
    // The box's frame line and "|" come before the row's characters; every
    // character of a row is one byte but the cursor's.
    size_t const at =
        19 * static_cast<size_t>(1 + lcd->CursorY()) + 1 + static_cast<size_t>(lcd->CursorX());
    if (at < screen.size() && static_cast<unsigned char>(screen[at]) < 0x80)
      screen = screen.substr(0, at) + "\x1b[7m" + screen[at] + "\x1b[27m" + screen.substr(at + 1);
  }
  if (any && screen == shown) return false;
  if (any && !inPlace && now - printedAt < kPrintInterval) return false;
  std::string text;
  if (inPlace) {
    // From the top of the screen, each line cleared to its end, then
    // whatever was below.
    text = any ? "\x1b[H" : "\x1b[?25l\x1b[H\x1b[2J";
    for (size_t from = 0; from < screen.size();) {
      size_t const end = screen.find('\n', from);
      text += screen.substr(from, end - from) + "\x1b[K\n";
      from = end + 1;
    }
    text += "\x1b[J";
  } else {
    text = screen;
  }
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  shown = screen;
  any = true;
  printedAt = now;
  return true;
}

void LcdTerminalCopy::Finish() {
  if (!inPlace || out == nullptr || !any) return;
  std::fputs("\x1b[?25h", out);
  std::fflush(out);
}
