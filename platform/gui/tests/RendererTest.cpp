// The software renderer: clipping, bevel lines, monochrome text and BMP
// files read back by an independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/gui/Font.h"
#include "platform/gui/Pixmap.h"

namespace renderer_test {
using namespace platform::gui;

namespace {
constexpr Color kGreen{0, 236, 0, 255};
constexpr Color kBlack{0, 0, 0, 255};
}  // namespace

TEST(CanvasTest, FillsAndLinesStayInsideTheClip) {
  Pixmap p(10, 8, {255, 255, 255, 255});
  Canvas c(p);
  c.SetClip({2, 2, 7, 5});
  c.FillRect({0, 0, 9, 7}, kGreen);
  c.StrokeLine(0, 3, 9, 3, kBlack);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 10; x++) {
      bool const inside = x >= 2 && x <= 7 && y >= 2 && y <= 5;
      uint32_t const want = !inside  ? Color{255, 255, 255, 255}.Pixel()
                            : y == 3 ? kBlack.Pixel()
                                     : kGreen.Pixel();
      ASSERT_EQ(p.At(x, y), want) << x << "," << y;
    }
  // A rectangle wholly outside, and a blit partly outside, do no harm.
  c.FillRect({20, 20, 30, 30}, kBlack);
  c.SetClip(p.Bounds());
  Pixmap small(4, 4, kBlack);
  c.Blit(small, 8, -2);
  EXPECT_EQ(p.At(9, 1), kBlack.Pixel());
  EXPECT_EQ(p.At(7, 1), (Color{255, 255, 255, 255}.Pixel()));
}

TEST(FontTest, MonochromeTextHoldsOnlyItsColours) {
  std::string const path = Font::Find(Font::kLcdFont);
  ASSERT_FALSE(path.empty()) << "fonts-dejavu-core is missing (scripts/install-deps)";
  Font font(path, 40);
  ASSERT_TRUE(font.IsValid());
  Pixmap p(400, 98, kGreen);
  Canvas c(p);
  int const advance = c.DrawString(font, 4, 37, "ABC 12", 6, kBlack);
  // A monospaced font: six equal advances.
  EXPECT_GT(advance, 6 * 15);
  EXPECT_EQ(advance % 6, 0);
  std::set<uint32_t> colours(p.Pixels().begin(), p.Pixels().end());
  EXPECT_EQ(colours, (std::set<uint32_t>{kGreen.Pixel(), kBlack.Pixel()}));
  // Ink lies above the baseline and within the text's advance.
  int inkBelow = 0, inkRight = 0;
  for (int y = 0; y < 98; y++)
    for (int x = 0; x < 400; x++)
      if (p.At(x, y) == kBlack.Pixel()) {
        if (y > 37 + font.Descent()) inkBelow++;
        if (x >= 4 + advance) inkRight++;
      }
  EXPECT_EQ(inkBelow, 0);
  EXPECT_EQ(inkRight, 0);
  // The same text renders the same pixels again.
  Pixmap q(400, 98, kGreen);
  Canvas d(q);
  d.DrawString(font, 4, 37, "ABC 12", 6, kBlack);
  EXPECT_TRUE(p == q);
  EXPECT_FALSE(Font("/nonexistent.ttf", 12).IsValid());
}

TEST(BmpTest, WrittenFileReadsBackHereAndWithFile) {
  Pixmap p(5, 3, kGreen);
  p.Row(1)[2] = Color{10, 20, 30, 255}.Pixel();
  std::string const path =
      (std::filesystem::temp_directory_path() / ("morvu-bmp-" + std::to_string(getpid()) + ".bmp"))
          .string();
  ASSERT_TRUE(p.WriteBmp(path));
  Pixmap q;
  ASSERT_TRUE(q.ReadBmp(path));
  EXPECT_TRUE(p == q);
  // An independent reader: the file tool knows it as a 32-bit BMP of 5 x 3.
  std::string const cmd = "file -b " + path + " > " + path + ".txt 2>/dev/null";
  if (std::system(cmd.c_str()) == 0) {
    FILE* f = std::fopen((path + ".txt").c_str(), "r");
    char line[256] = {};
    if (f != nullptr) {
      if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
      std::fclose(f);
    }
    std::string const s = line;
    EXPECT_NE(s.find("5 x -3"), std::string::npos) << s;
    EXPECT_NE(s.find("x 32"), std::string::npos) << s;
  }
  std::remove((path + ".txt").c_str());
  std::remove(path.c_str());
  EXPECT_FALSE(q.ReadBmp(path));
}

}  // namespace renderer_test
