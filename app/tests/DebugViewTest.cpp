// The desktop window's debug list and status strip, and the adaptors the
// runtime's text debug device writes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DebugView.h"
#include "app/StatusView.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Bytes.h"

namespace debug_view_test {
using platform::gui::Color;
using platform::gui::Pixmap;
using Lines = std::vector<std::string>;

namespace {

using testsupport::ReadAll;

testsupport::AtEachTestEnd const restoreViews([] {
  g_DebugView.store(nullptr);
  g_StatusView.store(nullptr);
  RTXTextDebug::SetDebugView(nullptr);
  RTXTextDebug::SetStatusView(nullptr);
});

// The list at the window's place: below the LCD copy, to the scroll bars.
constexpr platform::gui::Rect kListFrame{0, 121, 535, 435};

}  // namespace

TEST(DebugViewTest, LinesAreCutFlattenedAndCleared) {
  WindowLock lock;
  DebugView view(kListFrame, "debugView", &lock);
  view.ShowString("one\ntwo\n");
  view.ShowChar('x');
  view.ShowString(std::string(300, 'a').c_str());
  view.ShowString(nullptr);
  Lines lines = view.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one two ");
  EXPECT_EQ(lines[1], "x");
  EXPECT_EQ(lines[2], std::string(255, 'a'));
  EXPECT_EQ(lines[3], "");

  view.ShowString("five");
  view.ClearLines(0);
  EXPECT_EQ(view.Lines(), Lines{"one two "});
  view.ClearLines(1);
  EXPECT_EQ(view.CountItems(), 0);
}

TEST(DebugViewTest, TheNewestLineStaysInSightOnceMoreThanTwentyAreHeld) {
  WindowLock lock;
  DebugView view(kListFrame, "debugView", &lock);
  int const h = view.ItemHeight();
  for (int i = 0; i < 20; i++) view.ShowString(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(view.ScrollTop(), 0);
  for (int i = 20; i < 200; i++) {
    view.ShowString(("line " + std::to_string(i)).c_str());
    int const newestTop = i * h - view.ScrollTop();
    ASSERT_GE(newestTop, 0) << i;
    ASSERT_LE(newestTop + h, kListFrame.Height() + 10) << i;
  }
  EXPECT_EQ(view.ScrollTop(), 200 * h - kListFrame.Height());
}

class SaveDebugLinesTest : public voltest::VolumeTest {
 protected:
  class Engine : public QD6 {
   public:
    FileVolume* OpSysVolume() const override { return volume; }
    FileVolume* volume = nullptr;
  };
  void SetUp() override {
    VolumeTest::SetUp();
    saved = theQD6;
    engine.volume = fs->Volume(FileSystem::kBootID);
    theQD6 = &engine;
  }
  void TearDown() override {
    theQD6 = saved;
    VolumeTest::TearDown();
  }
  Engine engine;
  QD6* saved = nullptr;
};

TEST_F(SaveDebugLinesTest, WritesOneLinePerItemOnTheSystemOrFloppyVolume) {
  ASSERT_NE(engine.volume, nullptr);
  WindowLock lock;
  DebugView view(kListFrame, "debugView", &lock);
  view.ShowString("first line");
  view.ShowString("with\nbreak");
  view.ShowString("");
  EXPECT_EQ(view.SaveDebugLines(nullptr, nullptr), 0);
  EXPECT_EQ(ReadAll(Host("DEBUGOUT.TXT")), "first line\nwith break\n\n");

  // The floppy's files lie under its mount point.
  FileVolume* floppy = fs->Volume(FileSystem::kFloppyID);
  ASSERT_NE(floppy, nullptr);
  std::filesystem::create_directories(Host("floppy"));
  EXPECT_EQ(view.SaveDebugLines(floppy, "SERVICE.TXT"), 0);
  EXPECT_EQ(ReadAll(Host("floppy/SERVICE.TXT")), "first line\nwith break\n\n");

  // A file that cannot be made is not written, and still 0.
  EXPECT_EQ(view.SaveDebugLines(nullptr, "NOFOLDER/X.TXT"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("NOFOLDER/X.TXT")));
}

TEST(DebugAdaptorTest, ForwardWhileTheViewsExistAndDropAfterwards) {
  RTXRealDebugView debugAdaptor;
  RTXRealStatusView statusAdaptor;
  // No window yet: every call returns at once.
  EXPECT_FALSE(debugAdaptor.IsActive());
  EXPECT_EQ(debugAdaptor.SaveDebugLines(nullptr, nullptr), 0);
  debugAdaptor.ShowString("dropped");
  statusAdaptor.ShowStatus(0, 0, "dropped");

  WindowLock lock;
  DebugView view(kListFrame, "debugView", &lock);
  StatusView status({401, 20, 549, 118}, "statusView", &lock);
  g_DebugView.store(&view);
  g_StatusView.store(&status);
  RTXTextDebug::SetDebugView(&debugAdaptor);
  RTXTextDebug::SetStatusView(&statusAdaptor);
  RTXTextDebug device;
  // The text device shows its lines in the list while the window holds it,
  // with or without the keyboard (a minimised window has none).
  EXPECT_TRUE(debugAdaptor.IsActive());
  lock.Active(true);
  device.PutString("shown\nhere");
  lock.Active(false);
  device.PutString("without the keyboard");
  EXPECT_EQ(view.Lines(), (Lines{"shown here", "without the keyboard"}));
  Pixmap const before = status.Image();
  statusAdaptor.ShowStatus(0, 0, "STATUS");
  EXPECT_FALSE(status.Image() == before);
  device.Reset(1);  // clears the list
  EXPECT_EQ(view.CountItems(), 0);

  // The window closes: pointer cleared first, then the adaptor leaves.
  g_DebugView.store(nullptr);
  g_StatusView.store(nullptr);
  debugAdaptor.ShowString("after");
  EXPECT_EQ(view.CountItems(), 0);
  RTXTextDebug::SetDebugView(nullptr);
  RTXTextDebug::SetStatusView(nullptr);
}

TEST(StatusViewTest, ASlotDrawsItsOwnBandOnly) {
  WindowLock lock;
  StatusView status({401, 20, 549, 118}, "statusView", &lock);
  uint32_t const grey = StatusView::kViewColor.Pixel();
  uint32_t const black = Color{0, 0, 0, 255}.Pixel();
  status.ShowStatus(25, 99, "STATUS 25");
  Pixmap const image = status.Image();
  ASSERT_EQ(image.Width(), 149);
  ASSERT_EQ(image.Height(), 99);
  std::set<int> inkRows;
  for (int y = 0; y < image.Height(); y++)
    for (int x = 0; x < image.Width(); x++) {
      uint32_t const p = image.At(x, y);
      ASSERT_TRUE(p == grey || p == black) << x << "," << y;
      if (p == black) {
        inkRows.insert(y);
        EXPECT_GE(x, 6);
      }
    }
  ASSERT_FALSE(inkRows.empty());
  EXPECT_GE(*inkRows.begin(), 30);
  EXPECT_LE(*inkRows.rbegin(), 43);  // the baseline is the band's last row but one
  // The band is filled anew: an empty text clears it.
  status.ShowStatus(29, 0, "");
  Pixmap const cleared = status.Image();
  for (uint32_t p : cleared.Pixels()) ASSERT_EQ(p, grey);
}

}  // namespace debug_view_test
