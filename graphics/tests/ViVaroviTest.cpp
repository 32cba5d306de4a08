// The full-screen renderer on the headless frame buffer: its rendering
// thread draws the track lanes from the region lists and the waveform
// cache, never waits for the song lock (the redraw is owed instead), and
// its callers never wait for a full render queue.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "engine/QD6.h"
#include "platform/kernel/OS.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafBmp.h"
#include "graphics/GrafSkin.h"
#include "graphics/ViVarovi.h"
#include "iface/Grafix.h"
#include "engine/WaveFormCache.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "platform/gui/DisplayServer.h"
#include "sim/skin/Skin.h"
#include "tests/support/TempMachineRoot.h"
#include "graphics/tests/RendererFixture.h"
#include "tests/support/Xvfb.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/Bytes.h"

extern int32_t MORVU_majorVer, MORVU_minorVer, MORVU_buildVer, MORVU_buildType, MORVU_devNum;
extern int64_t MORVU_bootDateTime;

namespace vi_varovi_test {
namespace {

using testsupport::ReadBytes;

using graftest::At;

using graftest::RendererTest;

// At shut-down the rendering thread ends before the tasks whose state it
// reads go; the facade stays and answers as a machine without graphics.
TEST_F(RendererTest, StoppingTheRendererEndsItsThreadAndKeepsTheFacade) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GE(find_thread("rendering thread"), 0);
  Grafix::StopRenderer();
  view = nullptr;
  EXPECT_LT(find_thread("rendering thread"), 0) << "the thread still runs";
  EXPECT_EQ(aViVarovi, nullptr);
  ASSERT_NE(theGrafix, nullptr);
  EXPECT_EQ(theGrafix->SyncQueue(), nullptr);
  // What is gone from here on is not read any more.
  theQD6 = nullptr;
  Grafix::Quit();
  EXPECT_EQ(theGrafix, nullptr);
}

TEST_F(RendererTest, LanesShowEachColumnsLevelFromTheCache) {
  // A take on tracks 1 to 4, its live peaks stored as the status poll does.
  for (int t = 0; t < 4; ++t) {
    Region(t, 0, 400 * 512);
    for (unsigned i = 0; i < 400; ++i)
      waveFormCache.SetWaveAmp(static_cast<int>((i * 97 + t * 1000) % 32000), i, t);
  }
  Start();
  theGrafix->HorzZoom(0);  // one column a cache byte
  LogicalMask all;
  all.SetAllTracks();
  theGrafix->ChangeTracks(all);
  Show();

  int const z = view->VertZoom();
  ASSERT_EQ(z, 6);
  int const origin = view->XOrigin();
  ASSERT_EQ(origin, view->CursorRect().x0) << "time zero stands at the cursor column";
  int const lh = view->LaneHeight(z);
  int checked = 0;
  for (int t = 0; t < 4; ++t) {
    int const top = LaneTop(t);
    for (int i = 0; i < 400; ++i) {
      int const x = origin + i;
      if (x == view->CursorRect().x0 || x + 1 >= view->BlockPortRect()->Width()) continue;
      int const level = *waveFormCache.TrackWaveData(t, i);
      int const height = WaveFormCache::Height(z, level);
      // A level's column is 2 x height - 1 rows about the bar's centre.
      int const want = height == 0 ? 0 : 2 * height - 1;
      ASSERT_EQ(WaveRows(ScreenX(x), top, lh), want)
          << "track " << t + 1 << " index " << i << " level " << level;
      ++checked;
    }
    // Left of time zero the lane is background.
    EXPECT_EQ(Pixel(ScreenX(origin - 3), top + view->BarCentre(z)), 255);
    // The bar's last columns hold no audio: painted whole; past it nothing.
    EXPECT_EQ(WaveRows(ScreenX(origin + 401), top, lh), lh - 2);
    EXPECT_EQ(WaveRows(ScreenX(origin + 405), top, lh), 0);
  }
  EXPECT_GT(checked, 1000);
  // The lane's bar colour (light cyan, outside any edit range) frames it.
  EXPECT_EQ(Pixel(ScreenX(origin + 10), LaneTop(0) + 3), 67);
}

TEST_F(RendererTest, EditsOfTheCacheReachTheScreenOnTheNextChange) {
  Region(0, 0, 400 * 512);
  for (unsigned i = 0; i < 400; ++i) waveFormCache.SetWaveAmp(30000, i, 0);
  waveFormCache.ResetLastAudibleIndex(0, At(399 * 512));
  Start();
  theGrafix->HorzZoom(0);
  Show();
  int const z = view->VertZoom();
  int const x = view->XOrigin() + 20;
  int const full = 2 * WaveFormCache::Height(z, waveFormCache.GetWaveAmp(30000)) - 1;
  ASSERT_EQ(WaveRows(ScreenX(x), LaneTop(0), view->LaneHeight(z)), full);

  // A cut takes 100 bytes out; the tail moves up and the end is cleared.
  waveFormCache.CutWaveData(0, 0, 100);
  Region(0, 0, 300 * 512);
  LogicalMask one;
  one.SetTrack(0);
  theGrafix->ChangeTracks(one);
  Show();
  EXPECT_EQ(WaveRows(ScreenX(view->XOrigin() + 250), LaneTop(0), view->LaneHeight(z)), full);
  EXPECT_EQ(WaveRows(ScreenX(view->XOrigin() + 350), LaneTop(0), view->LaneHeight(z)), 0)
      << "past the shortened region nothing is drawn";
}

TEST_F(RendererTest, ABusySongLockOwesTheLaneAndTheNextPassDrawsIt) {
  ShowSteadyRegion(2, 100, 20000);
  int const z = view->VertZoom();
  int const x = ScreenX(view->XOrigin() + 50);
  int const full = WaveRows(x, LaneTop(2), view->LaneHeight(z));
  ASSERT_GT(full, 0);

  // The song lock held by another task (an edit): the change is owed.
  theGrafix->SongSem()->Wait(0);
  for (unsigned i = 0; i < 100; ++i) *waveFormCache.TrackWaveData(2, static_cast<int>(i)) = 0;
  LogicalMask track;
  track.SetTrack(2);
  theGrafix->ChangeTracks(track);
  Show();
  EXPECT_NE(view->BlockedUpdateMask() & kOweTracks, 0u);
  EXPECT_EQ(view->OwedTracks().Track(2), 1);
  EXPECT_EQ(WaveRows(x, LaneTop(2), view->LaneHeight(z)), full) << "nothing drawn yet";
  theGrafix->SongSem()->Signal();
  // No new notification: the owed lane is drawn by the next passes.
  Show();
  EXPECT_EQ(view->BlockedUpdateMask() & kOweTracks, 0u);
  EXPECT_EQ(WaveRows(x, LaneTop(2), view->LaneHeight(z)), 0);
}

TEST_F(RendererTest, AFullQueueDropsTheRecordWithoutWaiting) {
  Start();
  // The rendering thread waits at the retrace: nothing drains the queue.
  LogicalMask track;
  track.SetTrack(1);
  auto const begin = std::chrono::steady_clock::now();
  for (int i = 0; i < ViVarovi::kQueueSize + 10; ++i) theGrafix->ChangeTracks(track);
  auto const spent = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(view->DroppedRecords(), 10u);
  EXPECT_LT(spent, std::chrono::seconds(5)) << "a poster never waits";
  Show();
  EXPECT_EQ(RTXQueue::MessageCount(theGrafix->SyncQueue()), 0) << "the next pass drains it";
}

TEST_F(RendererTest, MissingPicturesLeaveBackgroundAndTheLanesStillDraw) {
  std::filesystem::remove_all(root.Path("home/morvu/resources/tandril/bars48"));
  std::filesystem::remove(root.Path("home/morvu/resources/tandril/MorvuTandril1024.bmp"));
  ShowSteadyRegion(0, 50, 30000);
  int const z = view->VertZoom();
  int const x = ScreenX(view->XOrigin() + 20);
  EXPECT_EQ(WaveRows(x, LaneTop(0), view->LaneHeight(z)),
            2 * WaveFormCache::Height(z, waveFormCache.GetWaveAmp(30000)) - 1);
  EXPECT_EQ(Pixel(x, LaneTop(0) + 3), 255) << "the bar's place stays in colour 255";
  EXPECT_EQ(Pixel(900, 700), 255) << "so does the skin's";
}

// The screen taken away keeps its pages in the save area (made on first
// use) and shows colour 255; given back, it shows every page as it was.
TEST_F(RendererTest, AScreenTakenAwayAndGivenBackShowsItsPagesAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Show();
  platform::gui::IndexedScreen const& screen = view->Screen();
  auto frame = [&] {
    std::vector<uint8_t> all;
    for (int y = 0; y < screen.Rows(); ++y)
      for (int x = 0; x < view->ScreenWidth(); ++x) all.push_back(screen.At(x, y));
    return all;
  };
  std::vector<uint8_t> const before = frame();
  ASSERT_NE(std::count(before.begin(), before.end(), 255), static_cast<long>(before.size()))
      << "the pages hold pictures";
  view->ScreenConnected(false);
  std::vector<uint8_t> const away = frame();
  EXPECT_EQ(std::count(away.begin(), away.end(), 255), static_cast<long>(away.size()));
  view->ScreenConnected(true);
  EXPECT_TRUE(frame() == before) << "a page differs from what it showed";
  Pass();  // the rendering thread goes on
}

TEST_F(RendererTest, TheSmallLayoutHas24RowsAndItsOwnBars) {
  Start(0);
  EXPECT_EQ(view->NumViewableTracks(), 24);
  EXPECT_EQ(view->BlockPortRect()->Width(), 456);
  EXPECT_EQ(view->CursorRect().x0, 162);
  EXPECT_EQ(view->LaneHeight(6), 15);
  // Each bar's image sits where the table puts it, in its colour.
  for (int k = 0; k < 8; ++k) {
    Point const p = view->BarPosition(k, 6);
    static int const body[8] = {67, 58, 39, 105, 175, 219, 250, 251};
    EXPECT_EQ(Pixel(p.x + 5, p.y + 3), body[k]) << "colour " << k;
  }
}

TEST_F(RendererTest, TheWindowUnderXvfbShowsTheHeadlessRender) {
  if (!testsupport::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  ASSERT_TRUE(testsupport::OnPath("xwd")) << "xwd: scripts/install-deps";
  for (int t = 0; t < 4; ++t) {
    Region(t, 1000, 300 * 512);
    for (unsigned i = 0; i < 310; ++i) waveFormCache.SetWaveAmp(static_cast<int>(i * 100), i, t);
  }
  Start();
  theGrafix->HorzZoom(0);
  Show();
  platform::gui::Pixmap const render = view->Screen().Render();

  testsupport::XvfbServer server("1280x1024x24");
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display.c_str(), 1);  // the environment is put back after the test
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto window = platform::gui::SdlWindow::Open("MORVUView", render.Width(), render.Height());
  ASSERT_NE(window, nullptr) << platform::gui::SdlWindow::LastError();
  for (int i = 0; i < 5; ++i) {
    window->Present(render);
    window->NextEvent(20);
  }
  std::string const shot = root.temp + "/screen.xwd";
  ASSERT_EQ(testsupport::RunTool(
                {"xwd", "-silent", "-id", std::to_string(window->NativeId()), "-out", shot})
                .status,
            0);
  platform::gui::Pixmap seen;
  ASSERT_TRUE(testsupport::ReadXwd(shot, &seen));
  ASSERT_EQ(seen.Width(), render.Width());
  ASSERT_EQ(seen.Height(), render.Height());
  int differ = 0;
  for (int y = 0; y < render.Height(); ++y)
    for (int x = 0; x < render.Width(); ++x) differ += seen.At(x, y) != render.At(x, y) ? 1 : 0;
  EXPECT_EQ(differ, 0);
  window.reset();
}

TEST(GrafixFacadeTest, WithoutARendererQueriesAnswerTheirDefaults) {
  Grafix grafix;
  ASSERT_EQ(aViVarovi, nullptr);
  EXPECT_EQ(grafix.VertZoom(), 6);
  EXPECT_EQ(grafix.DefaultVertZoom(), 6);
  EXPECT_EQ(grafix.HorzZoom(), 0);
  EXPECT_EQ(grafix.NumViewableTracks(), 0);
  EXPECT_EQ(grafix.BlockPortRect(), nullptr);
  EXPECT_EQ(grafix.ScreenImage(), nullptr);
  EXPECT_EQ(grafix.SyncQueue(), nullptr);
  LogicalMask all;
  all.SetAllTracks();
  grafix.ChangeTracks(all);  // dropped
  // The draw lock nests for its holder and frees only when every hold is given back.
  ASSERT_EQ(grafix.GetDrawSem(), 1);
  ASSERT_EQ(grafix.GetDrawSem(), 1);
  grafix.PutDrawSem();
  EXPECT_NE(grafix.DrawSem()->TaskID(), 0);
  grafix.PutDrawSem();
  EXPECT_EQ(grafix.DrawSem()->TaskID(), 0);
}

TEST(GrafixFacadeTest, BackgroundTaskLinesAreKeptInPairs) {
  MORVU_grafixResolution = 1;
  ViVarovi renderer;
  EXPECT_STREQ(renderer.BackgroundTaskLine(0), "Background Task Manager Ready");
  renderer.BackgroundTaskMsg(1, "Copying file 1 of 2");
  renderer.BackgroundTaskMsg(2, "two");
  EXPECT_STREQ(renderer.BackgroundTaskLine(0), "Background Task Manager Ready");
  renderer.ClearBackgroundTaskMsg(0);
  EXPECT_STREQ(renderer.BackgroundTaskLine(0), "");
  EXPECT_STREQ(renderer.BackgroundTaskLine(1), "");
  EXPECT_STREQ(renderer.BackgroundTaskLine(2), "two");
}

// Each model finds its own skin and splash (the other model's files are
// gone), and the skin page carries the version text for the build types
// that show one.
TEST_F(RendererTest, EachModelTakesItsOwnSkinAndTheSkinPageCarriesTheVersion) {
  int32_t const saved[7] = {MORVU_VFlag,
                            MORVU_majorVer,
                            MORVU_minorVer,
                            MORVU_buildVer,
                            MORVU_buildType,
                            MORVU_devNum,
                            0};
  int64_t const savedDate = MORVU_bootDateTime;
  std::string const folder = root.Path("home/morvu/resources/tandril/");
  struct Case {
    int vModel, type;
    char const* line0;
  } const cases[] = {
      {1, 0, "v3.02.07 Development/12"}, {0, 4, "v3.02.07 Golden master"}, {1, 5, ""}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.line0);
    ASSERT_TRUE(sim::skin::WriteSkin(folder, true));
    std::filesystem::remove(folder + GrafSkin::SkinName(true, c.vModel == 0));
    std::filesystem::remove(folder + GrafSkin::SplashName(c.vModel == 0));
    MORVU_VFlag = c.vModel;
    MORVU_majorVer = 3, MORVU_minorVer = 2, MORVU_buildVer = 7, MORVU_devNum = 12;
    MORVU_buildType = c.type;
    MORVU_bootDateTime = 1718452800;  // 2024-06-15 12:00 UTC
    // The stand-in skin has a box in colour 255 where the text goes; the
    // shipped one the background colour 47 the text is drawn on.
    std::string const skinFile = folder + GrafSkin::SkinName(true, c.vModel != 0);
    {
      std::string why;
      auto plain = ParseBitmap(ReadBytes(skinFile), &why);
      ASSERT_NE(plain, nullptr) << why;
      for (int y = 768 - 32; y < 768; ++y)
        for (int x = 0; x < 400; ++x) plain->pixels[size_t(y) * 1024 + x] = 47;
      ASSERT_TRUE(SaveBitmap(skinFile.c_str(), *plain));
    }
    EXPECT_EQ(ViVarovi::VersionText(0), c.line0);
    EXPECT_EQ(ViVarovi::VersionText(1).rfind("2024-Jun-1", 0) == 0, c.type == 0)
        << ViVarovi::VersionText(1);
    Start();
    int const H = view->ScreenHeight();
    auto skin = LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(true, c.vModel != 0)).c_str());
    auto splash = LoadBitmap((GrafSkin::Folder() + GrafSkin::SplashName(c.vModel != 0)).c_str());
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(splash, nullptr);
    // The model's pictures are in their pages.
    int same = 0, varied = 0;
    for (int x = 0; x < 200; ++x) {
      same += Pixel(900 + x % 100, 3 * H + 700 + x / 100) == skin->At(900 + x % 100, 700 + x / 100);
      same += Pixel(110 + 50 + x, 4 * H + 61 + 300) == splash->At(50 + x, 300);
      varied += splash->At(50 + x, 300) != splash->At(50, 300);
    }
    EXPECT_EQ(same, 400);
    EXPECT_GT(varied, 0) << "the splash row compared is not one colour";
    // Text in colour 255 over the skin at the bottom left of its page,
    // one line or two, nothing else changed.
    int ink[2] = {0, 0}, other = 0;
    for (int line = 0; line < 2; ++line)
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 300; ++x) {
          int const row = H - 30 + 15 * line + y;
          int const got = Pixel(20 + x, 3 * H + row), was = skin->At(20 + x, row);
          if (got == was) continue;
          (got == 255 ? ink[line] : other)++;
        }
    EXPECT_EQ(ink[0] > 0, c.type <= 4);
    EXPECT_EQ(ink[1] > 0, c.type == 0);
    EXPECT_EQ(other, 0);
    Stop();
  }
  MORVU_VFlag = saved[0], MORVU_majorVer = saved[1], MORVU_minorVer = saved[2];
  MORVU_buildVer = saved[3], MORVU_buildType = saved[4], MORVU_devNum = saved[5];
  MORVU_bootDateTime = savedDate;
}

// The stand-in skin labels the right column's fields (the shipped skin
// carries them in its picture); the values drawn over it, in both layouts,
// cover none of the labels' ink, nor do the meters of the tracks beyond
// the meter area's 24.
TEST_F(RendererTest, TheStatusPanelsValuesLeaveTheSkinsLabelsWhole) {
  for (int resolution : {1, 0}) {
    bool const large = resolution == 1;
    SCOPED_TRACE(large ? "1024 x 768" : "800 x 600");
    for (bool vModel : {false, true}) {
      auto other = LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(large, vModel)).c_str());
      ASSERT_NE(other, nullptr);
      int ink = 0;
      for (int y = 0; y < 320; ++y)
        for (int x = other->width - 194; x < other->width; ++x) ink += other->At(x, y) == 250;
      EXPECT_GT(ink, 1500) << "no labels in " << GrafSkin::SkinName(large, vModel);
    }
    Start(resolution);
    Show();
    // Every track's meter and lamp, as the meter refresh draws them for
    // all the layout's tracks (between passes: the thread waits).
    for (int t = 0; t < 48; ++t) {
      view->DrawMeter(t);
      view->DrawLight(t);
    }
    auto skin = LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(large, false)).c_str());
    ASSERT_NE(skin, nullptr);
    int const W = view->ScreenWidth();
    ASSERT_EQ(skin->width, W);
    int label = 0, covered = 0, drawn = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = W - 194; x < W; ++x) {
        int const was = skin->At(x, y), got = Pixel(x, y);
        if (was == 250) {
          ++label;
          covered += got != was;
        } else {
          drawn += got != was;
        }
      }
    EXPECT_GT(label, 1500);
    EXPECT_EQ(covered, 0) << "values drawn over the labels";
    EXPECT_GT(drawn, 300) << "the values are drawn";
    Stop();
  }
}

}  // namespace

}  // namespace vi_varovi_test
