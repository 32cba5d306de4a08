// The display's second half on the headless frame buffer: the counter and
// the time scale follow the play position, the lanes scroll, the panels
// follow the controller and the display model, view commands are clamped,
// screen shots are real 8-bit BMP files, the saver runs on the pass clock,
// and keys and the mouse reach the remote emulation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "Drivers/sync/Synchronize.h"
#include "control/inc/Controller.h"
#include "graphics/GrafStat.h"
#include "graphics/tests/RendererFixture.h"
#include "iface/Archiver.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "platform/app/Message.h"
#include "platform/gui/DisplayServer.h"
#include "platform/gui/GuiDefs.h"
#include "platform/gui/SkinGlyphs.h"
#include "platform/kernel/CpuInfo.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "tests/support/Xvfb.h"
#include "tests/support/XvfbServer.h"

namespace graf_display_test {
namespace {

using graftest::At;
namespace gg = grafglyphs;

class DisplayTest : public graftest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    display = std::make_unique<Display>(nullptr);
    display->BitmaskFlag(0);
    controller = new Controller;
    controller->Prefs()->ScreenSaverDelay(60);
  }
  void TearDown() override {
    Stop();
    delete controller;
    controller = nullptr;
    display.reset();
    RendererTest::TearDown();
  }

  // Each character of the counter's main part shows its cell of the
  // timecode strip (page 1), pixel for pixel.
  void ExpectCounterShows(char const* text) {
    int const H = view->ScreenHeight();
    bool const large = view->ScreenWidth() > 800;
    int x = large ? 297 : 142;
    int const y = 114 + 4;
    for (char const* c = text; *c != '\0' && *c != '.'; ++c) {
      int const k = *c == ' ' ? 1 : *c - '.';
      ASSERT_TRUE(k >= 0 && k < 14) << *c;
      int const w = gg::kSmpteBig[k];
      for (int j = 0; j < 31; ++j)
        for (int i = 0; i < w; ++i)
          ASSERT_EQ(Pixel(x + 1 + i, y + j), Pixel(gg::kSmpteX[k] + i, H + 399 + j))
              << "character '" << *c << "' of " << text << " at column " << i << " row " << j;
      x += w;
    }
  }
  std::string Expected(SampleNumber biased, int style) {
    char text[SampleCounter::kTextSize] = {};
    controller->Counter()->Format(text, biased.Unbias(), style, 0);
    return text;
  }
  // Columns of the visible scale strip where a major tick stands.
  std::set<int> MajorTicks() const {
    Rect const& S = view->ScaleStrip();
    std::set<int> found;
    for (int x = S.x0; x < S.x0 + S.Width() - 2; ++x)
      if (Pixel(x, S.y0 + 13) != 255) found.insert(x);
    return found;
  }
  std::set<int> ExpectedMajorTicks(long long every) const {
    Rect const& S = view->ScaleStrip();
    int const l = view->XOrigin() - (view->ScreenWidth() > 800 ? 1 : 0);
    int const s = view->HorzZoom() + 9;
    std::set<int> want;
    long long const first = view->FirstSample().Sample();
    for (long long t = 0; t < 3600LL * 48000; t += every) {
      long long const at = At(t).Sample();
      long long const x = S.x0 + l + ((at - first) >> s);
      if (x >= S.x0 + S.Width() - 2) break;
      if (x >= S.x0 && at >= first - (1LL << s)) want.insert(static_cast<int>(x));
    }
    return want;
  }

  std::unique_ptr<Display> display;
  Controller* controller = nullptr;
};

TEST_F(DisplayTest, CounterScaleAndLanesFollowThePlayPosition) {
  // A take on track 1 whose columns differ, so a wrong scroll shows.
  Region(0, 0, 6000 * 512);
  for (unsigned i = 0; i < 6000; ++i)
    waveFormCache.SetWaveAmp(static_cast<int>((i * 977) % 30000), i, 0);
  Start();
  theGrafix->HorzZoom(0);
  Show();
  int const z = view->VertZoom();
  // Positions as the engine's status poll moves them while the take plays:
  // forward by whole seconds, by a few columns, and back.
  for (long long p : {48000LL * 10, 48000LL * 10 + 20 * 512, 48000LL * 10 + 27 * 512 + 100,
                      48000LL * 12 + 3 * 512, 48000LL * 11}) {
    SCOPED_TRACE(p);
    controller->CurSample(At(p));
    Show();
    std::string const text = Expected(At(p), 7);
    EXPECT_EQ(std::string(view->CounterText()), text);
    ExpectCounterShows(text.c_str());
    // One major tick a second (zoom step 0) at its column.
    EXPECT_EQ(MajorTicks(), ExpectedMajorTicks(48000));
    // Every column of the lane shows the cache's level of its own index.
    long long const first = view->FirstSample().Unbias().Sample();
    int const lh = view->LaneHeight(z);
    int const W = view->BlockPortRect()->Width();
    for (int x = 2; x < W - 2; x += 3) {
      if (x == view->CursorRect().x0 || x == view->CursorRect().x0 + 1) continue;
      long long const index = (first >> 9) + (x - view->XOrigin());
      if (index < 0 || index >= 5990) continue;
      int const level = *waveFormCache.TrackWaveData(0, static_cast<int>(index));
      int const h = WaveFormCache::Height(z, level);
      ASSERT_EQ(WaveRows(ScreenX(x), LaneTop(0), lh), h == 0 ? 0 : 2 * h - 1)
          << "column " << x << " index " << index;
    }
  }
}

TEST_F(DisplayTest, MetersLightsNamesAndLampsFollowTheDisplayModel) {
  Start();
  TrackMeters* meters = display->Meters();
  // A level of 3 under a peak of 15: LEDs 1 to 3 and 15 only.
  meters->Power(1, 3);
  meters->Peak(1, 15);
  // A level at the top with an over: LED 21 red.
  meters->Power(4, 20);
  meters->Peak(4, 22);
  Show();
  for (int led = 1; led <= 21; ++led) {
    Point const p = view->LedPoint(1, led);
    bool const lit = led <= 3 || led == 15;
    EXPECT_EQ(Pixel(p.x, p.y), lit ? (led <= 10 ? 105 : 4) : 255) << "LED " << led;
  }
  Point const over = view->LedPoint(4, 21);
  EXPECT_EQ(Pixel(over.x, over.y), 175);
  // The track key's lamp: the lamp above the meter and the lane light.
  display->LedLocal()->ButtonLight(3, 1);
  Show();
  Point const lamp = view->LedPoint(2, 0);
  EXPECT_EQ(Pixel(lamp.x, lamp.y), 175);
  Rect const* port = view->BlockPortRect();
  int const laneLight = port->y0 + 2 * view->LaneHeight(view->VertZoom()) + 3;
  EXPECT_EQ(Pixel(port->x0 - 5, laneLight), 175);
  display->LedLocal()->ButtonLight(3, 0);
  Show();
  EXPECT_EQ(Pixel(lamp.x, lamp.y), 255);
  EXPECT_NE(Pixel(port->x0 - 5, laneLight), 175);

  // A track name shows in its row's name box after the notification.
  int const lh = view->LaneHeight(view->VertZoom());
  auto inked = [&](int row) {
    int n = 0;
    for (int y = row * lh + 192; y < row * lh + 192 + lh && y < 768; ++y)
      for (int x = 3; x < 77; ++x) n += Pixel(x, y) == 4 ? 1 : 0;
    return n;
  };
  int const before = inked(0);
  controller->Song()->TrackName(0, "Kick In");
  theGrafix->ChangeNames();
  Show();
  EXPECT_GT(inked(0), before + 20);

  // EXT SYNC lamp of the status panel.
  display->Led()->ButtonLight(98, 1);
  Show();
  EXPECT_EQ(view->Fields().extSync->OnFlag(), 1);
  Rect box;
  view->Fields().extSync->GetRect(&box);
  EXPECT_EQ(Pixel(view->Fields().extSync->X() + 14 + 2, view->Fields().extSync->Y() + 2), 105);
}

TEST_F(DisplayTest, SoloedAndOfflineTracksAreRedrawnInTheirColoursAndTheCounterModeLimitsTheZoom) {
  ShowSteadyRegion(0, 400, 200);
  int const x = ScreenX(view->XOrigin() + 10);
  EXPECT_EQ(Pixel(x, LaneTop(0) + 3), 67) << "light cyan: on line";
  // Soloing redraws the lane in the solo colour; the end of solo puts it back.
  ASSERT_EQ(controller->DoSetTrackSolo(0, 1), 0);
  ASSERT_EQ(controller->DoTrackSolo(1, 0), 0);
  Show();
  EXPECT_EQ(Pixel(x, LaneTop(0) + 3), 39) << "soloed";
  ASSERT_EQ(controller->DoTrackSolo(0, 0), 0);
  Show();
  EXPECT_EQ(Pixel(x, LaneTop(0) + 3), 67) << "solo off";
  Controller::PhysMask off;
  off.SetTrack(0);
  controller->OfflineMask(off);
  Show();
  EXPECT_EQ(Pixel(x, LaneTop(0) + 3), 250) << "light grey: offline";

  // Bars and beats allow 8 steps: a view at step 12 is brought back.
  theGrafix->HorzZoom(12);
  Show();
  ASSERT_EQ(view->HorzZoom(), 12);
  controller->DisplayMode(1);
  Show();
  EXPECT_EQ(view->HorzZoom(), 8);
  EXPECT_STREQ(view->Fields().counterMode->Text(), "Bars / Beats");
}

// What the commands post, read from the render queue before a pass takes it.
struct Posted {
  uint32_t type, a, b;
};
std::vector<Posted> Drain() {
  std::vector<Posted> out;
  RTXMessage m;
  while (theGrafix->SyncQueue()->ReceiveMessage(m, -1) == 0)
    out.push_back({m.word[1], m.word[2], m.word[3]});
  return out;
}

TEST_F(DisplayTest, ViewCommandsClampTheirArgumentsAndPostOnlyChanges) {
  MORVU_48Flag = 0;
  Start();  // 1024 x 768: 48 rows, level 6 shows 24
  struct Case {
    char const* what;
    void (*command)();
    std::vector<Posted> want;
  };
  Case const cases[] = {
      {"HorzZoom(100)", [] { theGrafix->HorzZoom(100); }, {{0x2, 14, 0}}},
      {"HorzZoom(-3)", [] { theGrafix->HorzZoom(-3); }, {{0x2, 0, 0}}},
      {"HorzZoom(5) at 5", [] { theGrafix->HorzZoom(5); }, {}},
      {"VertZoom(9, 0)", [] { theGrafix->VertZoom(9, 0); }, {}},
      {"VertZoom(-4, 0)", [] { theGrafix->VertZoom(-4, 0); }, {{0x400, 0, 0}}},
      {"VertZoom(6, 1)", [] { theGrafix->VertZoom(6, 1); }, {{0x400, 6, 0}}},
      {"VertScroll(40)", [] { theGrafix->VertScroll(40); }, {{0x800, 24, 0}}},
      {"VertScroll(-7) at 0", [] { theGrafix->VertScroll(-7); }, {}},
      {"ChangeTracks(1, 48)",
       [] {
         LogicalMask m;
         m.SetTrack(0);
         m.SetTrack(47);
         theGrafix->ChangeTracks(m);
       },
       {{0x4, 0x1, 0x800000}}},
  };
  for (Case const& c : cases) {
    c.command();
    std::vector<Posted> const got = Drain();
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.want[i].type) << c.what;
      EXPECT_EQ(got[i].a, c.want[i].a) << c.what;
      EXPECT_EQ(got[i].b, c.want[i].b) << c.what;
    }
  }
  // The solo view with three solo tracks holds them in four rows.
  theGrafix->AddSoloTrack(3);
  theGrafix->AddSoloTrack(5);
  theGrafix->AddSoloTrack(9);
  theGrafix->ZoomSolo(1);
  theGrafix->VertZoom(7, 0);
  std::vector<Posted> const solo = Drain();
  ASSERT_EQ(solo.size(), 1u);
  EXPECT_EQ(solo[0].a, 2u);
  theGrafix->ZoomSolo(0);
  Show();
}

TEST_F(DisplayTest, RecordsOutOfEveryRangeNeverDrawOutsideTheFrameBuffer) {
  Region(0, 0, 400 * 512);
  Start();
  // Straight onto the queue, past the commands' clamps.
  uint32_t const bad[][3] = {{0x2, 0xFFFFFFFF, 0},
                             {0x2, 1000, 0},
                             {0x400, 0x80000000, 0},
                             {0x400, 99, 0},
                             {0x1000, 0xFFFFFFF0, 0},
                             {0x800, 99999, 0},
                             {0x800, 0xFFFFFF00, 0},
                             {0x4000, 0xFFFFFFFF, 0xFF},
                             {0x4000, 200, 0x7F},
                             {0x4, 0xFFFFFFFF, 0xFFFFFFFF},
                             {0x20, 1, 0},
                             {0x40, 1, 0},
                             {0x40, 0, 0},
                             {0x20, 0, 0},
                             {0x2000, 5, 5},
                             {0x1, 1, 1}};
  for (auto const& r : bad) {
    RTXMessage m{{0, r[0], r[1], r[2]}};
    ASSERT_EQ(theGrafix->SyncQueue()->SendMessage(m, -1), 0);
    Show();
  }
  // Commands with tracks out of range: refused or kept inside the rows.
  theGrafix->AddSoloTrack(1000);
  theGrafix->InsertSoloTrack(-5);
  theGrafix->AddSoloTrack(2);
  EXPECT_EQ(theGrafix->NumSoloTracks(), 1);
  theGrafix->ZoomSolo(1);
  theGrafix->VertZoomSolo(1);
  theGrafix->VertScroll(1 << 30);
  theGrafix->SetFirstTrack(-30, 200);
  theGrafix->NumViewableTracks(-1);
  Show();
  theGrafix->ZoomSolo(0);
  theGrafix->VertZoomSolo(0);
  theGrafix->NumViewableTracks(6);
  Show();
  EXPECT_EQ(theGrafix->NumViewableTracks(), 6);
  EXPECT_EQ(view->VertZoom(), 3) << "six rows at level 3";
  EXPECT_GE(view->HorzZoom(), 0);
  EXPECT_LE(view->HorzZoom(), 16);
  EXPECT_GE(view->VertZoom(), 0);
  EXPECT_LE(view->VertZoom(), 7);
  EXPECT_GE(view->CurTopTrack(), 0);
  EXPECT_LE(view->CurTopTrack(), 47);
  // Still drawing: a position change still moves the counter.
  controller->CurSample(At(48000 * 3));
  Show();
  EXPECT_EQ(std::string(view->CounterText()), Expected(At(48000 * 3), 7));
}

TEST_F(DisplayTest, AScreenShotIsAn8BitBmpThatPilReadsAsTheFrameBuffer) {
  Region(0, 0, 300 * 512);
  for (unsigned i = 0; i < 300; ++i) waveFormCache.SetWaveAmp(static_cast<int>(i * 90), i, 0);
  Start(0);
  theGrafix->HorzZoom(0);
  Show();
  theGrafix->SaveScreen();
  std::string const path = view->ScreenShotPath();
  if (getenv("GFX_KEEP") != nullptr)
    std::filesystem::copy_file(path, "/tmp/gfx2-shot.bmp",
                               std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_NE(path.find("ScreenShot.BMP"), std::string::npos);
  std::string const raw = root.temp + "/pixels.raw", pal = root.temp + "/palette.raw";
  std::string const script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.format, im.mode, im.size[0], im.size[1])\n"
      "open(sys.argv[2], 'wb').write(im.tobytes())\n"
      "open(sys.argv[3], 'wb').write(bytes(im.getpalette()[:768]))\n";
  std::string const py = root.temp + "/read.py";
  std::ofstream(py) << script;
  std::string const out = root.temp + "/pil.txt";
  ASSERT_EQ(
      std::system(
          ("/usr/bin/python3 " + py + " '" + path + "' " + raw + " " + pal + " > " + out).c_str()),
      0)
      << "python3-pil: scripts/install-deps";
  std::ifstream info(out);
  std::string format, mode;
  int w = 0, h = 0;
  info >> format >> mode >> w >> h;
  EXPECT_EQ(format, "BMP");
  EXPECT_EQ(mode, "P") << "8-bit with a palette";
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 13 * 600);
  std::ifstream pixels(raw, std::ios::binary);
  std::vector<uint8_t> seen((std::istreambuf_iterator<char>(pixels)), {});
  ASSERT_EQ(seen.size(), size_t(800) * 7800);
  EXPECT_EQ(std::memcmp(seen.data(), view->Screen().FrameBuffer(), seen.size()), 0);
  std::ifstream palette(pal, std::ios::binary);
  std::vector<uint8_t> colours((std::istreambuf_iterator<char>(palette)), {});
  ASSERT_EQ(colours.size(), 768u);
  for (int i : {0, 4, 47, 105, 175, 254, 255}) {
    platform::gui::Color const c = view->Screen().PaletteEntry(i);
    EXPECT_EQ(colours[3 * i], c.red) << i;
    EXPECT_EQ(colours[3 * i + 1], c.green) << i;
    EXPECT_EQ(colours[3 * i + 2], c.blue) << i;
  }
}

TEST_F(DisplayTest, TheSaverStartsAfterItsDelayInPassesAndAnyActivityEndsIt) {
  controller->Prefs()->ScreenSaverDelay(1);  // 60 passes
  Start();
  int const H = view->ScreenHeight();
  EXPECT_EQ(view->SaverCountdown() <= 60, true);
  int const first = ViVarovi::SaverType();
  EXPECT_EQ(first, 6) << "the first saver after start-up";
  int passes = 0;
  while (view->IsSaver() == 0 && passes < 80) {
    Pass();
    ++passes;
  }
  ASSERT_EQ(view->IsSaver(), 1);
  EXPECT_GE(passes, 55);
  EXPECT_EQ(view->Screen().DisplayRow(), 4 * H) << "the splash page is shown";
  // The lens moves over the splash.
  int const x0 = view->LensX();
  Pass();
  Pass();
  EXPECT_NE(view->LensX(), x0);
  // A transport change moves the counter: activity ends the saver.
  controller->CurSample(At(48000));
  Show();
  EXPECT_EQ(view->IsSaver(), 0);
  EXPECT_EQ(view->Screen().DisplayRow(), 0);
  EXPECT_GT(view->SaverCountdown(), 50);

  // Started at once; the next effect after the first.
  theGrafix->SetSaver();
  Show();
  ASSERT_EQ(view->IsSaver(), 1);
  EXPECT_EQ(ViVarovi::SaverType(), 0);
  // With the screen-saver lock on, a showing saver stays.
  controller->ScreenSaverLock(1);
  theGrafix->ResetSaver();
  Show();
  EXPECT_EQ(view->IsSaver(), 1);
  controller->ScreenSaverLock(0);
  theGrafix->ResetSaver();
  Show();
  EXPECT_EQ(view->IsSaver(), 0);
}

// A screen no window shows is drawn every sixth frame; its saver still
// starts after the delay's time, not after six times as many frames.
TEST_F(DisplayTest, AnUnseenScreenDrawnLessOftenKeepsTheSaverDelay) {
  controller->Prefs()->ScreenSaverDelay(1);  // 60 frame periods
  Start();
  view->Screen().SetFramesPerRetrace(6);
  int passes = 0;
  while (view->IsSaver() == 0 && passes < 80) {
    Pass(6);
    ++passes;
  }
  ASSERT_EQ(view->IsSaver(), 1);
  EXPECT_GE(passes, 9);
  EXPECT_LE(passes, 12);
  // Activity restarts the countdown in frame periods, as on a seen screen.
  controller->CurSample(At(48000));
  Pass(6);
  Pass(6);
  EXPECT_EQ(view->IsSaver(), 0);
  EXPECT_GT(view->SaverCountdown(), 40);
  EXPECT_LE(view->SaverCountdown(), 60);
}

TEST_F(DisplayTest, PointsListFollowsThePositionAndRoutesShowTheSong) {
  ::Song* song = controller->Song();
  for (int i = 0; i < 60; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "P%d", i);
    song->AddPoint(new LocatePoint(At(48000LL * (i + 1)), i + 1, name));
  }
  song->SortPoints();
  Start();
  int const rows = view->PointList().Height() / 13;
  ASSERT_GT(rows, 5);
  controller->CurSample(At(48000 * 3 + 10));
  Show();
  EXPECT_EQ(view->CurrentPoint(), 2);
  Rect const& L = view->PointList();
  EXPECT_EQ(Pixel(L.x0 + 2, L.y0 + 13 * 2 + 1), 0) << "the current row is inverted";
  EXPECT_EQ(Pixel(L.x0 + 2, L.y0 + 13 * 1 + 1), 255);
  // One past the last shown row: the list scrolls to keep it last.
  controller->CurSample(At(48000LL * (rows + 1)));
  Show();
  EXPECT_EQ(view->CurrentPoint(), rows);
  EXPECT_EQ(view->FirstShownPoint(), 1);
  // Back above the first shown row: it becomes the first.
  controller->CurSample(At(48000 / 2));
  Show();
  EXPECT_LT(view->CurrentPoint(), 0);
  controller->CurSample(At(48000 + 5));
  Show();
  EXPECT_EQ(view->CurrentPoint(), 0);
  EXPECT_EQ(view->FirstShownPoint(), 0);

  // Routing: ADAT, a track on outputs 3 and 7, another on the right
  // digital output.
  controller->Prefs()->DigitalFormat(4);
  for (int j = 0; j < 24; ++j) song->OutputRouting(j, 20);
  song->OutputRouting(2, 0);
  song->OutputRouting(6, 0);
  song->DigitalOutLeft(-1);
  song->DigitalOutRight(1);
  theGrafix->ChangeStatus();
  Show();
  EXPECT_STREQ(view->Fields().digitalIn->Text(), " ADAT");
  EXPECT_EQ(view->Fields().digitalIn->Fgd(), 39);
  EXPECT_STREQ(view->OutRoute(0)->Text(), "3>");
  EXPECT_STREQ(view->OutRoute(1)->Text(), "R");
  controller->Prefs()->DigitalFormat(0);
  theGrafix->ChangeStatus();
  Show();
  EXPECT_STREQ(view->Fields().digitalIn->Text(), "  None");
  EXPECT_EQ(view->Fields().digitalIn->Fgd(), 4);
}

// ---- keys and mouse ----

std::vector<int32_t> keysSeen;
bool RecordKey(BMessage* m) {
  int32 key = 0;
  m->FindInt32("key", &key);
  keysSeen.push_back(m->what == B_KEY_DOWN ? key : -key);
  return true;
}
struct Wheel {
  unsigned type, p3, p4;
};
std::vector<Wheel> wheels;
int RecordWheel(unsigned type, unsigned, unsigned p3, unsigned p4, int) {
  wheels.push_back({type, p3, p4});
  return 1;
}

class InputTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    keysSeen.clear();
    wheels.clear();
    ViVarovi::keyEmulation = &RecordKey;
    REMBUS_EventHook(&RecordWheel);
    savedJog = REMBUS_mouseJogFlag;
    savedWheel = REMBUS_curWheel;
  }
  void TearDown() override {
    ViVarovi::keyEmulation = nullptr;
    REMBUS_EventHook(nullptr);
    REMBUS_mouseJogFlag = savedJog;
    REMBUS_curWheel = savedWheel;
    DisplayTest::TearDown();
  }
  static void Key(uint32 what, int32 key) {
    BMessage m(what);
    m.AddInt32("key", key);
    theViVarovi->DispatchMessage(&m);
  }
  int32_t savedJog = 0;
  int32_t savedWheel = 0;
};

TEST_F(InputTest, KeysAreHeldPairedAndRenamedAndTheMouseTurnsTheWheel) {
  Start();
  Key(B_KEY_DOWN, 14);
  EXPECT_EQ(keysSeen, (std::vector<int32_t>{105}));
  keysSeen.clear();
  // 92 then 34 within two pulses: one key 16, nothing for 92.
  Key(B_KEY_DOWN, 92);
  view->Pulse();
  Key(B_KEY_DOWN, 34);
  view->Pulse();
  view->Pulse();
  EXPECT_EQ(keysSeen, (std::vector<int32_t>{16}));
  keysSeen.clear();
  // 92 alone arrives two pulses late.
  Key(B_KEY_DOWN, 92);
  EXPECT_TRUE(keysSeen.empty());
  view->Pulse();
  EXPECT_TRUE(keysSeen.empty());
  view->Pulse();
  EXPECT_EQ(keysSeen, (std::vector<int32_t>{92}));
  keysSeen.clear();
  // Two 92s: the first comes when the second arrives.
  Key(B_KEY_DOWN, 92);
  Key(B_KEY_UP, 92);
  EXPECT_EQ(keysSeen, (std::vector<int32_t>{92}));
  view->Pulse();
  view->Pulse();
  EXPECT_EQ(keysSeen, (std::vector<int32_t>{92, -92}));

  // The mouse: no movement queues nothing, -7 one wheel event.
  REMBUS_curWheel = 100;
  BMessage still(B_MOUSE_MOVED);
  float const here[2] = {static_cast<float>(view->LastMouseX()), 300};
  still.AddData("where", B_POINT_TYPE, here, sizeof here);
  theGrafix->HandleMouseMessage(&still);
  EXPECT_TRUE(wheels.empty());
  BMessage moved(B_MOUSE_MOVED);
  float const left[2] = {static_cast<float>(view->LastMouseX() - 7), 300};
  moved.AddData("where", B_POINT_TYPE, left, sizeof left);
  theGrafix->HandleMouseMessage(&moved);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].type, 3u);
  EXPECT_EQ(static_cast<int>(wheels[0].p4), -7);
  EXPECT_EQ(REMBUS_curWheel, 93);
  EXPECT_EQ(view->LastMouseX(), 512);
}

TEST_F(InputTest, XdotoolInTheXvfbWindowReachesTheSameHandlers) {
  if (!testsupport::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  ASSERT_TRUE(testsupport::OnPath("xdotool")) << "xdotool: scripts/install-deps";
  Start();
  testsupport::XvfbServer server("1280x1024x24");
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  platform::gui::Pixmap const render = view->Screen().Render();
  auto window = platform::gui::SdlWindow::Open("MORVUView", render.Width(), render.Height());
  ASSERT_NE(window, nullptr) << platform::gui::SdlWindow::LastError();
  std::string const id = std::to_string(window->NativeId());
  // The window's events delivered until done() holds; false after 10 s
  // (a loaded machine's X server can take far longer than a frame).
  auto pumpUntil = [&](auto done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      window->Present(render);
      platform::gui::InputEvent const e = window->NextEvent(10);
      if (e.type != platform::gui::InputEvent::kNone) view->DeliverInput(e);
    }
    return true;
  };
  auto pump = [&](int ms) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
  };
  // Focus is refused until the window is mapped: asked again between pumps,
  // each ask given 5 s.
  testsupport::ToolOptions ask;
  ask.deadlineMicros = 5'000'000;
  ASSERT_TRUE(pumpUntil([&] {
    return testsupport::RunTool({"xdotool", "windowfocus", "--sync", id}, ask).status == 0;
  })) << "the window never took the focus";
  ASSERT_EQ(testsupport::RunTool({"xdotool", "key", "--window", id, "a", "space"}).status, 0);
  EXPECT_TRUE(pumpUntil([&] { return keysSeen.size() >= 4; }));
  pump(100);  // a fifth event, were one to come, fails the count below
  // The same keys as synthetic messages give the same calls.
  std::vector<int32_t> const typed = keysSeen;
  ASSERT_EQ(typed.size(), 4u) << "press and release of two keys";
  keysSeen.clear();
  for (int32_t k : typed) Key(k > 0 ? B_KEY_DOWN : B_KEY_UP, k > 0 ? k : -k);
  EXPECT_EQ(keysSeen, typed);

  // The mouse moved left in the window turns the wheel backwards.
  REMBUS_mouseJogFlag = 1;
  // The pointer put where the view's last x already is turns nothing (and
  // a late report of it, whenever it comes, turns nothing either).
  ASSERT_EQ(testsupport::RunTool({"xdotool", "mousemove", "--window", id, "400", "300"}).status, 0);
  wheels.clear();
  ASSERT_EQ(testsupport::RunTool({"xdotool", "mousemove", "--window", id, "380", "300"}).status, 0);
  ASSERT_TRUE(pumpUntil([&] { return !wheels.empty(); }));
  EXPECT_LT(static_cast<int>(wheels.back().p4), 0);
  window.reset();
}

// ---- the debug list ----

TEST_F(DisplayTest, TheDebugListHoldsFollowsAndScrollsAcross) {
  Start();
  {
    std::lock_guard<std::mutex> lock(RTXTextDebug::StoreLock());
    RTXTextDebug::debugOnScreenVisibleLines = 32;
  }
  RTXTextDebug::DebugOnScreenSize(1000);
  for (int i = 0; i < 100; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "line %d\n", i);
    RTXTextDebug::AddDebugLine(line);
  }
  theGrafix->DebugFlag(1);
  Show();
  ASSERT_EQ(view->DebugFlag(), 1);
  int lines = 0;
  {
    std::lock_guard<std::mutex> lock(RTXTextDebug::StoreLock());
    lines = RTXTextDebug::debugOnScreenLines;
    RTXTextDebug::debugOnScreenTopLine = lines - 32;
    RTXTextDebug::debugOnScreenState = 1;
  }
  theGrafix->ScrollBack(-1);
  EXPECT_EQ(view->ScrollBack(), lines - 33);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 2) << "held";
  theGrafix->ScrollBack(999);
  EXPECT_EQ(view->ScrollBack(), lines - 32);
  EXPECT_EQ(RTXTextDebug::debugOnScreenState, 1) << "following again";
  theGrafix->ScrollAcross(10);
  EXPECT_EQ(view->ScrollAcross(), 342);
  theGrafix->ScrollAcross(-10);
  EXPECT_EQ(view->ScrollAcross(), 0);
  Show();
  // The list stands in the track area: text pixels where the lanes were.
  Rect const* port = view->BlockPortRect();
  int ink = 0;
  for (int y = port->y0; y < port->y0 + 100; ++y)
    for (int x = port->x0 + 6; x < port->x0 + 80; ++x) ink += Pixel(x, y) == 4 ? 1 : 0;
  EXPECT_GT(ink, 100);
  theGrafix->DebugFlag(0);
  Show();
  EXPECT_EQ(view->DebugFlag(), 0);
  theGrafix->DebugFlag(0);
  Show();
  EXPECT_EQ(view->DebugFlag(), 0);
}

// ---- status items on their own ----

class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen.SetSpace(800, 600, 13));
    target = &screen;
    d_blit = [](int sx, int sy, int dx, int dy, int w, int h) {
      target->Blit(sx, sy, dx, dy, w, h);
    };
    d_drawRect = [](int l, int t, int r, int b, uint8_t c) { target->FillRect(l, t, r, b, c); };
    d_sync = [] {};
    direct = std::make_unique<DirectScreen>(0, 255);
    direct->width = 800;
    direct->height = 600;
    direct->bytesPerRow = 800;
    direct->frameBuffer = screen.FrameBuffer();
    direct->ResetClipRect();
    screen.FillRect(0, 0, 799, 7799, 255);
  }
  void TearDown() override {
    direct.reset();
    d_blit = nullptr;
    d_drawRect = nullptr;
    d_sync = nullptr;
  }
  static platform::gui::IndexedScreen* target;
  platform::gui::IndexedScreen screen;
  std::unique_ptr<DirectScreen> direct;
  Rect region{100, 50, 200, 80};
};
platform::gui::IndexedScreen* ItemTest::target = nullptr;

TEST_F(ItemTest, NumbersTracksAndTimecodesFormatAsShown) {
  StatusNumber n(&region, 1, 0, 40, 0, nullptr, nullptr);
  n.Decimal(2);
  struct {
    int value;
    char const* text;
  } const numbers[] = {{-1234, "-12.34"}, {5, "0.05"}, {1200, "12.00"}, {-7, "-0.07"}};
  for (auto const& c : numbers) {
    n.Value(c.value);
    EXPECT_STREQ(n.Text(), c.text) << c.value;
  }
  StatusTrack t(&region, 0, 0, 0, nullptr, nullptr);
  t.Value(-1);
  EXPECT_STREQ(t.Text(), "  ");
  t.Value(0);
  EXPECT_STREQ(t.Text(), "1");
  StatusSMPTE s(&region, 0, 0, 88, 0, nullptr, nullptr, 0);
  s.CurSample(SampleNumber(0), 1);
  EXPECT_STREQ(s.Text(), "- - : - : - : - ");
  s.Text("twenty-two characters");  // 21: shown as it is
  EXPECT_STREQ(s.Text(), "twenty-two characters");
  s.Text("twenty-two characters!");
  EXPECT_STREQ(s.Text(), "--------------------");
  // A negative grid column counts from the region's right.
  StatusNumber right(&region, -1, 0, 10, 0, nullptr, nullptr);
  EXPECT_EQ(right.X(), (-1 + 200 / 8 + 1) * 8 + 100 + 10);
  EXPECT_EQ(right.Y(), 50 + 5);
}

TEST_F(ItemTest, BarsFillTheirZonesAndTextDrawsOnlyOnAChange) {
  StatusTach bar(&region, 0, 0, 0, nullptr, nullptr);
  bar.Percent(60);
  int const x0 = bar.X() + 1, y = bar.Y() + 2;
  auto at = [&](int i) { return screen.At(x0 + i, y); };
  EXPECT_EQ(at(0), 105);
  EXPECT_EQ(at(39), 105);
  EXPECT_EQ(at(41), 4);
  EXPECT_EQ(at(47), 4);
  EXPECT_EQ(at(50), 255);
  bar.Percent(150);
  EXPECT_EQ(bar.Percent(), 100);
  EXPECT_EQ(at(62), 219);
  EXPECT_EQ(at(58), 4);

  StatusField f(&region, 2, 1, 50, 0, nullptr, nullptr, 1);
  f.Text("ADAT", 1, true);
  int const fx = f.X() + 1, fy = f.Y() + 2;
  // Paint over the field: the same text again is not drawn.
  screen.FillRect(fx - 2, fy - 2, fx + 30, fy + 8, 7);
  f.Text("ADAT", 1, true);
  EXPECT_EQ(screen.At(fx, fy), 7);
  f.Text("MADI", 1, true);
  EXPECT_NE(screen.At(fx, fy), 7);

  StatusProgress p(10, 500, 100, 5);
  p.Percent(30);
  EXPECT_EQ(screen.At(10 + 29, 502), 188);
  EXPECT_NE(screen.At(10 + 40, 502), 188);
}

}  // namespace

namespace perf {
// Even processors always busier than the time between two calls, odd ones
// going backwards: the loads clamp to 1 and 0 whatever the span.
std::atomic<int> calls{0};
status_t FakeCpuInfo(uint32 first, uint32 count, cpu_info* info) {
  int const k = ++calls;
  for (uint32 i = 0; i < count; ++i)
    info[i].active_time =
        (first + i) % 2 == 0 ? bigtime_t(k) * 1'000'000'000'000LL : 1'000'000'000LL - k;
  return B_OK;
}
}  // namespace perf

TEST_F(DisplayTest, PanelsShowTheNudgedRateTheArchiverAtWorkAndTheProcessorLoad) {
  int32_t const savedPerf = MORVU_grafixPerfFlag;
  auto const savedSource = ViVarovi::cpuInfo;
  MORVU_grafixPerfFlag = 1;
  ViVarovi::cpuInfo = &perf::FakeCpuInfo;
  Start();

  // Varispeed: the song's factor, but the nudged clock while the VARISPEED
  // lamp is lit, the chase is nudging (lock bits 8) and re-chase is 2.
  controller->Song()->VariSpeedFactor(25);
  Synchronize sync;  // not nudging yet: its clock reads 0
  Show();
  EXPECT_EQ(view->Fields().varispeed->Value(), 25) << "not chasing";
  // Chasing with re-chase 2: the controller lights VARISPEED itself.
  controller->Prefs()->RechaseFlag(2);
  controller->AsyncLockFlag(8);
  ASSERT_EQ(display->Led()->ButtonLight(68), 1);
  Show();
  int const nudged = controller->FreqToFactor(static_cast<unsigned long>(sync.NudgeFreq()));
  ASSERT_NE(nudged, 25);
  EXPECT_EQ(view->Fields().varispeed->Value(), nudged);
  display->Led()->ButtonLight(68, 0);
  Show();
  EXPECT_EQ(view->Fields().varispeed->Value(), 25) << "lamp dark";
  display->Led()->ButtonLight(68, 1);
  controller->Prefs()->RechaseFlag(1);
  Show();
  EXPECT_EQ(view->Fields().varispeed->Value(), 25) << "re-chase 1";

  // The archiver at work wants the LCD copy.
  struct BusyArchiver : Archiver {
    int state = 0;
    int State() const override { return state; }
  } archiver;
  ASSERT_EQ(theArchiver, &archiver);
  EXPECT_FALSE(view->LcdWanted());
  archiver.state = Archiver::kRewindingTape;
  EXPECT_TRUE(view->LcdWanted());
  archiver.state = 0;

  // The CPU bar: the mean of the clamped per-processor loads.
  for (int i = 0; i < 12; ++i) Pass();
  std::vector<double> const loads = view->CPULoads();
  ASSERT_FALSE(loads.empty());
  for (size_t i = 0; i < loads.size(); ++i) EXPECT_EQ(loads[i], i % 2 == 0 ? 1.0 : 0.0) << i;
  size_t const busy = (loads.size() + 1) / 2;
  EXPECT_EQ(view->Fields().cpu->Percent(),
            static_cast<int>(static_cast<double>(busy) / static_cast<double>(loads.size()) * 100));

  Stop();
  ViVarovi::cpuInfo = savedSource;
  MORVU_grafixPerfFlag = savedPerf;
}

}  // namespace graf_display_test
