// The lamps and meters of the front panel and its KP-4 as the user of the
// desktop sees them: drawn in the window's status strip, and as one line of
// text under the LCD box on the terminal. They come from what the panel at
// the far end of the remote bus shows (the start-up installs that source
// for the simulated panel); without it, from the recorder's own display
// model, whose lamp images are laid out as the bus sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChannelMask.h"
#include "platform/gui/Pixmap.h"

namespace platform::gui {
class Font;
}

struct PanelView {
  enum Lamp : uint8_t { kOff, kOn, kBlinking };
  // Per surface, light n being bit n % 7 of byte n / 7 of its lamp packet;
  // empty when the surface shows nothing.
  std::vector<uint8_t> frontPanel;  // tracks 1-24, transport, panel keys
  std::vector<uint8_t> panel48;     // tracks 25-48
  std::vector<uint8_t> kp4;         // 9 bytes a KP-4, 17 a KP-4II
  std::vector<uint8_t> bridge;      // SOLO, INPUT, ARM, EDIT of tracks 1-24
  std::vector<uint8_t> bridge48;    // the same of tracks 25-48
  // The meters: lamps of the bar 0-20 and the peak lamp (22 the clip mark).
  bool meters = false;
  uint8_t level[BaseChannelMask::kTracks] = {};
  uint8_t peak[BaseChannelMask::kTracks] = {};

  static Lamp At(std::vector<uint8_t> const& surface, int light) {
    return light >= 0 && light < static_cast<int>(surface.size()) ? Lamp(surface[light]) : kOff;
  }
  // The arm and record lamp of a track (0-47): blinking while armed,
  // lit while it records.
  Lamp Arm(int track) const;
  // The two digits of the KP-4 (the project number), -1 while dark.
  int Digits() const;
};

// Fills the view; false when there is no panel to show.
using PanelViewSource = bool (*)(PanelView* view);
// Null: the display model's lamps (without blinking).
void MorvuDesktop_PanelSource(PanelViewSource source);
PanelView MorvuDesktop_PanelView();

// The terminal's line, e.g.
//   "PLAY REC  arm RRRR.... ........ ........  lvl 5555.... ........ ........  AUTO INPUT  proj 01"
// Lit lamps by name (blinking ones in small letters); each track's arm lamp
// ('.' dark, 'a' blinking: armed, 'R' lit: recording) and meter ('.' silent,
// 1 to 9 the height of the bar, '!' the clip mark), in groups of eight;
// tracks 25 to 48 only when one of them shows something.
std::string PanelLampLine(PanelView const& view);

// The window's picture of the same: the lit lamps' names, a square for
// each track's arm lamp (amber blinking, red recording) and a bar for each
// meter.
void DrawPanelLamps(platform::gui::Canvas& canvas, platform::gui::Rect area, PanelView const& view,
                    platform::gui::Font const& font);

// The squares' colours, for those who read the picture back.
constexpr platform::gui::Color kLampDark{96, 96, 96, 255};
constexpr platform::gui::Color kLampArmed{255, 176, 0, 255};
constexpr platform::gui::Color kLampRecording{224, 0, 0, 255};
constexpr platform::gui::Color kMeterColor{0, 160, 0, 255};
// Where the window draws a track's square inside the lamp area (0-47).
platform::gui::Rect ArmLampSquare(platform::gui::Rect area, int track);
