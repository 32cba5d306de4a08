// The panel's lamps as text and as the status strip's picture, from views
// built by hand: which lamp is which, how blinking, recording, meters and
// the KP-4's digits read.
#include <gtest/gtest.h>

#include "app/PanelLamps.h"
#include "platform/gui/Font.h"

namespace {

// A view of every surface dark, a KP-4II, the meters silent.
PanelView Dark() {
  PanelView v;
  v.frontPanel.assign(6 * 7, PanelView::kOff);
  v.panel48.assign(6 * 7, PanelView::kOff);
  v.kp4.assign(17 * 7, PanelView::kOff);
  v.bridge.assign(16 * 7, PanelView::kOff);
  v.bridge48.assign(16 * 7, PanelView::kOff);
  v.meters = true;
  return v;
}

// Lights the seven-segment digit (bit order of the KP-4II's byte 15 or 16).
void Digit(PanelView& v, int byte, int const* segments, uint8_t pattern) {
  for (int bit = 0; bit < 7; bit++)
    if (pattern & (1u << segments[bit]))
      v.kp4[static_cast<size_t>(byte * 7 + bit)] = PanelView::kOn;
}

}  // namespace

TEST(PanelLampsTest, TheLineNamesTheLampsAndShowsEachTracksArmLampAndMeter) {
  std::string const silent24 = "........ ........ ........";
  EXPECT_EQ(PanelLampLine(Dark()), "arm " + silent24 + "  lvl " + silent24);
  EXPECT_EQ(PanelLampLine(PanelView()), "arm " + silent24);  // no panel at all

  PanelView v = Dark();
  v.frontPanel[23] = PanelView::kOn;         // PLAY
  v.frontPanel[25] = PanelView::kBlinking;   // REC
  v.bridge[56] = PanelView::kOn;             // ARM 1: recording
  v.bridge[57] = PanelView::kBlinking;       // ARM 2: armed
  v.bridge[56 + 23] = PanelView::kBlinking;  // ARM 24
  v.level[0] = 20;
  v.level[1] = 1;
  v.peak[2] = 22;                     // the clip mark alone
  v.frontPanel[32] = PanelView::kOn;  // AUTO INPUT on the front panel
  v.kp4[56] = PanelView::kBlinking;   // and on the KP-4II: shown once, lit
  v.kp4[63] = PanelView::kBlinking;   // CYCLE
  v.kp4[54] = PanelView::kOn;         // REC SAFE
  EXPECT_EQ(PanelLampLine(v),
            "PLAY rec  arm Ra...... ........ .......a  lvl 91!..... ........ ........"
            "  AUTO INPUT  REC SAFE  cycle");

  // Tracks 25 to 48 once one of them shows something; the front panel's
  // track lamps stand in without a meter bridge.
  PanelView w = Dark();
  w.bridge.clear();
  w.frontPanel[35] = PanelView::kBlinking;  // track 8, in byte 5
  w.level[47] = 10;
  EXPECT_EQ(PanelLampLine(w),
            "arm .......a ........ ........ ........ ........ ........"
            "  lvl ........ ........ ........ ........ ........ .......5");

  // The project number on the KP-4II's digits.
  PanelView d = Dark();
  int const a[7] = {4, 3, 2, 1, 0, 6, 5}, b[7] = {4, 3, 6, 2, 1, 0, 5};
  Digit(d, 15, a, 0x3F);  // 0
  Digit(d, 16, b, 0x07);  // 7
  EXPECT_EQ(d.Digits(), 7);
  EXPECT_NE(PanelLampLine(d).find("  proj 07"), std::string::npos);
  EXPECT_EQ(Dark().Digits(), -1);
}

TEST(PanelLampsTest, TheStripDrawsASquareForEachTracksArmLamp) {
  PanelView v = Dark();
  v.bridge[56] = PanelView::kOn;
  v.bridge[57] = PanelView::kBlinking;
  v.bridge48[56] = PanelView::kBlinking;  // track 25, on the second row
  platform::gui::Pixmap p(149, 99, {216, 216, 216, 255});
  platform::gui::Canvas c(p);
  platform::gui::Font const font(platform::gui::Font::Find(platform::gui::Font::kPlainFont), 10);
  platform::gui::Rect const area{0, 45, 148, 98};
  DrawPanelLamps(c, area, v, font);
  auto at = [&](int track) {
    platform::gui::Rect const r = ArmLampSquare(area, track);
    return p.At(r.left + 2, r.top + 2);
  };
  EXPECT_EQ(at(0), kLampRecording.Pixel());
  EXPECT_EQ(at(1), kLampArmed.Pixel());
  EXPECT_EQ(at(2), kLampDark.Pixel());
  EXPECT_EQ(at(24), kLampArmed.Pixel());
  EXPECT_EQ(at(47), kLampDark.Pixel());
  // The squares do not run into each other or out of the strip.
  EXPECT_LT(ArmLampSquare(area, 0).right, ArmLampSquare(area, 1).left);
  EXPECT_LE(ArmLampSquare(area, 47).right, area.right);
  EXPECT_LT(ArmLampSquare(area, 23).bottom, ArmLampSquare(area, 24).top);
}
