// The lamps and meters of the front panel and its KP-4 as the user of the desktop sees them.
#include "app/PanelLamps.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gui/Font.h"
#include "rembus/Display.h"

using platform::gui::Canvas;
using platform::gui::Color;
using platform::gui::Font;
namespace gui = platform::gui;

namespace {

// Turns lamp states and meter values into a line of text for the terminal or a picture for the
// status strip. MorvuDesktop_PanelView takes a snapshot, from the installed source or else from
// the display model, and PanelLampLine and DrawPanelLamps work from that snapshot alone. Both read
// it through Arm and OtherLamps, so they agree on what is lit. The source pointer is the state
// shared between calls, atomic so that it can be changed while another thread asks for a view.
std::atomic<PanelViewSource> source{nullptr};

struct Named {
  int light;  // byte * 7 + bit
  char const* name;
};

// The transport lamps of the front panel (byte 3).
constexpr Named kTransport[] = {{21, "REW"}, {22, "FF"}, {23, "PLAY"}, {24, "STOP"}, {25, "REC"}};
// The front panel's other lamps (byte 4, and VARISPEED in byte 5).
constexpr Named kFrontPanelOthers[] = {{28, "MENU"},     {29, "UP"},         {30, "DOWN"},
                                       {31, "MARK LOC"}, {32, "AUTO INPUT"}, {33, "RECALL LOC"},
                                       {34, "EXT SYNC"}, {39, "VARISPEED"}};
// The KP-4II's and the KP-4's lamps beside tracks, transport and digits.
constexpr Named kKp4IIOthers[] = {{54, "REC SAFE"},  {55, "TRACK SOLO"},   {56, "AUTO INPUT"},
                                  {57, "VARISPEED"}, {58, "EXT SYNC"},     {59, "SHIFT"},
                                  {60, "CHASE"},     {61, "AUTO PLAY"},    {62, "AUTO PUNCH"},
                                  {63, "CYCLE"},     {64, "PRE/POSTROLL"}, {65, "JOG"},
                                  {66, "MARK REF"}};
// Valid only for the 9-byte surface. The two KP-4 tables must not be mixed: lights 54 to 62 are
// named lamps on the 17-byte one but digit segments here.
constexpr Named kKp4Others[] = {{26, "SHUTTLE"},    {27, "JOG"},         {28, "REC SAFE"},
                                {29, "TRACK SOLO"}, {30, "AUTO INPUT"},  {31, "VARISPEED"},
                                {32, "EXT SYNC"},   {33, "SHIFT"},       {34, "CHASE"},
                                {35, "ENTER TIME"}, {36, "AUTO PLAY"},   {37, "AUTO PUNCH"},
                                {38, "CYCLE"},      {39, "PRE/POSTROLL"}};
// Which segment (0-6) each bit of the two digit bytes lights.
constexpr int kDigitASegments[7] = {4, 3, 2, 1, 0, 6, 5};
// The second digit has its own bit order: segments 1 and 2 are bits 3 and 2 in the first digit's
// byte, but bits 4 and 3 in this one.
constexpr int kDigitBSegments[7] = {4, 3, 6, 2, 1, 0, 5};
// The position in the table is the digit; bit n of a pattern stands for segment n.
constexpr uint8_t kDigitPatterns[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A track's light on the front panel (tracks 1-24; 25-48 the same lights
// of the 48-track panel): 7 a byte in bytes 0-2, the eighth of each group in byte 5.
int TrackLight(int track) {
  // Tracks count from 0: track 6 is light 6, track 7 is light 35 (byte 5), track 8 is light 7, and
  // track 31 is light 35 again, on the other panel.
  int const t = track % 24;
  return t % 8 == 7 ? 35 + t / 8 : (t / 8) * 7 + t % 8;
}

std::vector<uint8_t> Surface(LED const* led, int (LED::*light)(int) const, int bytes) {
  // One entry for each light, not for each byte, so that PanelView::At can index by light number.
  std::vector<uint8_t> s(static_cast<size_t>(bytes) * 7);
  for (int n = 0; n < bytes * 7; n++)
    s[static_cast<size_t>(n)] = (led->*light)(n) != 0 ? PanelView::kOn : PanelView::kOff;
  return s;
}

bool FromDisplayModel(PanelView* view) {
  Display* display = DISPLAY_Shown();
  if (display == nullptr) return false;
  LED const* led = display->Led();
  view->frontPanel = Surface(led, &LED::FPLight, 6);
  view->panel48 = Surface(led, &LED::FP48Light, 6);
  // The size matters later: OtherLamps and Digits tell the two KP-4 layouts apart by it.
  view->kp4 = Surface(led, &LED::KP4Light, led->KP4Size());
  view->bridge = Surface(led, &LED::MBLight, LED::kMBSize);
  view->bridge48 = Surface(led, &LED::MB48Light, LED::kMBSize);
  TrackMeters const* meters = display->Meters();
  view->meters = true;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    view->level[t] = static_cast<uint8_t>(meters->Power(t));
    view->peak[t] = static_cast<uint8_t>(meters->Peak(t));
  }
  return true;
}

std::string Shown(char const* name, PanelView::Lamp lamp) {
  std::string s = name;
  if (lamp == PanelView::kBlinking)
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The names of the lit lamps other than transport and tracks, each once.
std::vector<std::string> OtherLamps(PanelView const& v) {
  // A list in table order rather than a map, so names keep their places in the output.
  std::vector<std::pair<char const*, PanelView::Lamp>> lit;
  auto add = [&](Named const* table, size_t n, std::vector<uint8_t> const& surface) {
    for (size_t i = 0; i < n; i++) {
      PanelView::Lamp const lamp = PanelView::At(surface, table[i].light);
      if (lamp == PanelView::kOff) continue;
      // Compares the text, since the same name in two tables need not be the same pointer.
      auto same = std::find_if(lit.begin(), lit.end(), [&](auto const& l) {
        return std::strcmp(l.first, table[i].name) == 0;
      });
      // A steady lamp wins over a blinking one of the same name: "AUTO INPUT" blinking on the
      // panel and lit on the KP-4 gives one entry, in capitals.
      if (same == lit.end())
        lit.emplace_back(table[i].name, lamp);
      else if (lamp == PanelView::kOn)
        same->second = lamp;
    }
  };
  add(kFrontPanelOthers, std::size(kFrontPanelOthers), v.frontPanel);
  if (v.kp4.size() >= 17 * 7)
    add(kKp4IIOthers, std::size(kKp4IIOthers), v.kp4);
  else
    add(kKp4Others, std::size(kKp4Others), v.kp4);
  std::vector<std::string> names;
  for (auto const& l : lit) names.push_back(Shown(l.first, l.second));
  return names;
}

bool AnyBeyond24(PanelView const& v) {
  for (int t = 24; t < BaseChannelMask::kTracks; t++)
    if (v.Arm(t) != PanelView::kOff || (v.meters && (v.level[t] != 0 || v.peak[t] != 0)))
      return true;
  return false;
}

char MeterChar(int level, int peak) {
  if (peak >= 22) return '!';
  if (level <= 0) return '.';
  // Rounds up, so the lowest level already shows: 1 gives '1', 11 gives '5', 20 gives '9', and the
  // minimum holds higher levels at '9'.
  return static_cast<char>('0' + std::min(9, (level * 9 + 19) / 20));
}

}  // namespace

PanelView::Lamp PanelView::Arm(int track) const {
  if (track < 0 || track >= BaseChannelMask::kTracks) return kOff;
  // The meter bridge's ARM lamps (the third group of 24, from light 56);
  // without a bridge, the track keys' lamps, which show the same.
  std::vector<uint8_t> const& b = track < 24 ? bridge : bridge48;
  // The bridge is chosen by being present, not by being lit: a dark bridge lamp is not overruled
  // by the track key. Track 30 reads light 62 of bridge48.
  if (!b.empty()) return At(b, 56 + track % 24);
  return At(track < 24 ? frontPanel : panel48, TrackLight(track));
}

int PanelView::Digits() const {
  bool const two = kp4.size() >= 17 * 7;
  // The digits are the last two bytes of either layout: 15 and 16 of 17, or 7 and 8 of 9.
  int const first = two ? 15 : 7;
  if (static_cast<int>(kp4.size()) < (first + 2) * 7) return -1;
  int value = 0;
  for (int d = 0; d < 2; d++) {
    uint8_t pattern = 0;
    // Gathers the lit bits into segment order; a blinking segment counts as lit.
    for (int bit = 0; bit < 7; bit++)
      if (At(kp4, (first + d) * 7 + bit) != kOff)
        pattern |= static_cast<uint8_t>(1u << (d == 0 ? kDigitASegments : kDigitBSegments)[bit]);
    int const digit =
        static_cast<int>(std::find(std::begin(kDigitPatterns), std::end(kDigitPatterns), pattern) -
                         std::begin(kDigitPatterns));
    // Position 10 is the table's end, meaning no match. A dark digit has pattern 0, which is not
    // in the table, so one dark digit makes the whole number -1.
    if (digit == 10) return -1;
    value = value * 10 + digit;
  }
  return value;
}

// The release pairs with the acquire in MorvuDesktop_PanelView, so what was written before
// installing the source is visible to the thread that calls it.
void MorvuDesktop_PanelSource(PanelViewSource s) { source.store(s, std::memory_order_release); }

PanelView MorvuDesktop_PanelView() {
  PanelView view;
  PanelViewSource const s = source.load(std::memory_order_acquire);
  // An installed source that returns false gives an empty view, without falling back to the
  // display model, and whatever it had filled in is dropped.
  if (s != nullptr ? !s(&view) : !FromDisplayModel(&view)) return PanelView();
  return view;
}

std::string PanelLampLine(PanelView const& v) {
  std::string line;
  for (auto const& t : kTransport) {
    PanelView::Lamp const lamp = PanelView::At(v.frontPanel, t.light);
    if (lamp == PanelView::kOff) continue;
    if (!line.empty()) line += ' ';
    line += Shown(t.name, lamp);
  }
  // Decided once for both groups, so that arm lamps and meters list the same tracks.
  int const tracks = AnyBeyond24(v) ? BaseChannelMask::kTracks : 24;
  line += line.empty() ? "arm " : "  arm ";
  for (int t = 0; t < tracks; t++) {
    if (t > 0 && t % 8 == 0) line += ' ';
    PanelView::Lamp const lamp = v.Arm(t);
    line += lamp == PanelView::kOn ? 'R' : lamp == PanelView::kBlinking ? 'a' : '.';
  }
  if (v.meters) {
    line += "  lvl ";
    for (int t = 0; t < tracks; t++) {
      if (t > 0 && t % 8 == 0) line += ' ';
      line += MeterChar(v.level[t], v.peak[t]);
    }
  }
  for (std::string const& name : OtherLamps(v)) line += "  " + name;
  int const digits = v.Digits();
  if (digits >= 0) {
    // Pads to two places: 7 reads "proj 07".
    line += digits < 10 ? "  proj 0" : "  proj ";
    line += std::to_string(digits);
  }
  return line;
}

gui::Rect ArmLampSquare(gui::Rect area, int track) {
  // Rect edges are inclusive, so a square is 5 pixels wide with one free before the next. Track 25
  // lands at left + 8, top + 25.
  int const x = area.left + 2 + 6 * (track % 24);
  int const y = area.top + 18 + 7 * (track / 24);
  return {x, y, x + 4, y + 4};
}

void DrawPanelLamps(Canvas& c, gui::Rect area, PanelView const& v, Font const& font) {
  constexpr Color kBlack{0, 0, 0, 255};
  // The lit lamps by name, as many as the strip's width holds.
  std::string names;
  for (auto const& t : kTransport)
    if (PanelView::At(v.frontPanel, t.light) != PanelView::kOff)
      names += (names.empty() ? "" : " ") + Shown(t.name, PanelView::At(v.frontPanel, t.light));
  for (std::string const& name : OtherLamps(v)) names += (names.empty() ? "" : " ") + name;
  if (font.IsValid() && !names.empty())
    c.DrawString(font, area.left + 2, area.top + 12, names.c_str(), static_cast<int>(names.size()),
                 kBlack);
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    PanelView::Lamp const lamp = v.Arm(t);
    c.FillRect(ArmLampSquare(area, t), lamp == PanelView::kOn         ? kLampRecording
                                       : lamp == PanelView::kBlinking ? kLampArmed
                                                                      : kLampDark);
  }
  if (!v.meters) return;
  // 48 bars of 2 pixels, one pixel a lamp, up from the strip's foot.
  int const foot = area.bottom - 1;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    int const x = area.left + 2 + 3 * t;
    // Stops before a bar would cross the right edge; all 48 need right to be at least left + 144.
    if (x + 1 > area.right) break;
    if (v.level[t] > 0) c.FillRect({x, foot - v.level[t] + 1, x + 1, foot}, kMeterColor);
    if (v.peak[t] > 0) {
      // The peak is one row, held at row 21 from the foot so that the clip value 22 does not rise
      // above the bar's scale.
      int const y = foot - std::min<int>(v.peak[t], 21) + 1;
      c.FillRect({x, y, x + 1, y}, v.peak[t] >= 21 ? kLampRecording : kMeterColor);
    }
  }
}
