// The display's BMP loader: the skin's own files load with their size and
// colour table; damaged or foreign files are refused with a reason, never
// read past their end or allowed to ask for a huge picture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/GrafBmp.h"
#include "graphics/GrafSkin.h"
#include "sim/skin/Skin.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace graf_bmp_test {

namespace {

using testsupport::ReadBytes;

// Writes four bytes little-endian over what is already there; the vector is not grown, so at + 4
// must lie within it. Put32(b, 18, 4) leaves 4, 0, 0, 0 from byte 18.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each test gets a temporary root with a freshly written skin, so a test may delete or overwrite
// the skin's files without touching its neighbours.
class GrafBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a half-made
    // root; TearDown still runs.
    ASSERT_TRUE(root.Make("bmp"));
    ASSERT_TRUE(sim::skin::WriteSkin(root.Path("home/morvu/resources/tandril")));
  }
  void TearDown() override { root.Remove(); }
  testsupport::TempMachineRoot root;
};

TEST_F(GrafBmpTest, EveryPictureTheDisplayAsksForLoadsWithItsSize) {
  for (bool large : {false, true}) {
    auto skin = LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(large, false)).c_str());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->width, large ? 1024 : 800);
    EXPECT_EQ(skin->height, large ? 768 : 600);
    EXPECT_EQ(skin->colours[67].blue, 240) << "the colour table comes with the picture";
    for (int k = 0; k < 8; ++k)
      for (int z = 0; z < 8; ++z) {
        auto bar = LoadBitmap(GrafSkin::BarPath(large, k, z).c_str());
        ASSERT_NE(bar, nullptr) << GrafSkin::BarPath(large, k, z);
        // The expected height depends on the size and z alone, so all eight k pictures of one z
        // must be equally high.
        EXPECT_EQ(bar->height, GrafSkin::BarHeight(large, z));
        EXPECT_GE(bar->width, 256) << "bars are laid in pieces of 255 columns";
      }
  }
  EXPECT_NE(LoadBitmap((GrafSkin::Folder() + GrafSkin::SplashName(false)).c_str()), nullptr);
}

TEST_F(GrafBmpTest, DamagedOrForeignFilesAreRefused) {
  std::vector<uint8_t> const good =
      ReadBytes(root.Path("home/morvu/resources/tandril/Morvu Tandril 05.bmp"));
  // The undamaged file must parse first, otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_NE(ParseBitmap(good, nullptr), nullptr);
  struct Case {
    char const* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  cases.push_back({"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1000)});
  // Starts from a new copy of the good file each time, so every case carries one fault only. With
  // bytes == 2 just the low half of v is stored, which leaves the fields behind it alone.
  auto patched = [&](size_t at, uint32_t v, int bytes) {
    std::vector<uint8_t> b = good;
    if (bytes == 2) {
      b[at] = static_cast<uint8_t>(v);
      b[at + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      Put32(b, at, v);
    }
    return b;
  };
  cases.push_back({"unknown compression", patched(30, 3, 4)});
  // Byte 14 holds the info header's own length; 20 is neither the 12 of the OS/2 form nor the 40
  // of the Windows form.
  cases.push_back({"unknown header", patched(14, 20, 4)});
  cases.push_back({"huge width", patched(18, 0x7FFFFFFF, 4)});
  // As a signed number this is -2147483647, so the height is negative and still huge once its sign
  // is dropped: a size check made only on positive heights would miss it.
  cases.push_back({"huge height", patched(22, 0x80000001u, 4)});
  // The pixel offset lies 16 below 2^32, so adding a picture size to it in 32 bits wraps to a
  // small number that looks as if it were inside the file.
  cases.push_back({"pixels past the end", patched(10, 0xFFFFFFF0u, 4)});
  cases.push_back({"not a BMP", patched(0, 0x4D4D, 2)});
  for (Case const& c : cases) {
    // The reason string is new for each case, so text left by an earlier refusal cannot satisfy
    // the check.
    std::string why;
    EXPECT_EQ(ParseBitmap(c.bytes, &why), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // A top-down file (negative height) is read the right way up.
  std::vector<uint8_t> flipped = good;
  // Only the sign of the height changes and the rows stay where they are. The first stored row,
  // which was the bottom row 599, therefore becomes row 0.
  Put32(flipped, 22, static_cast<uint32_t>(-600));
  auto down = ParseBitmap(flipped, nullptr);
  auto up = ParseBitmap(good, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->At(0, 0), up->At(0, 599));
}

TEST_F(GrafBmpTest, AMissingOrTruncatedFileIsNull) {
  std::filesystem::remove(root.Path("home/morvu/resources/tandril/Morvu Tandril 05.bmp"));
  EXPECT_EQ(LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(false, false)).c_str()), nullptr);
  // The temporary stream is closed at the end of this statement, so the loader sees the finished
  // two-byte file: a right signature with no header behind it.
  std::ofstream(root.Path("home/morvu/resources/tandril/Morvu Tandril 05.bmp")) << "BM";
  EXPECT_EQ(LoadBitmap((GrafSkin::Folder() + GrafSkin::SkinName(false, false)).c_str()), nullptr);
}

}  // namespace

namespace {

TEST(GrafBmpFormsTest, TheWriterAndBothHeaderFormsGiveTheSamePicture) {
  // 4 x 2 pixels, each its own index, and a table of distinct colours.
  IndexedBitmap pic;
  pic.width = 4;
  pic.height = 2;
  // Rows run from the top: 1 to 4 above, 5 to 8 below. Four one-byte pixels fill a row to the
  // 4-byte boundary BMP needs, so no padding enters the sizes below.
  pic.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 256; ++i)
    pic.colours[i] = platform::gui::Color{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                          static_cast<uint8_t>(i / 2), 255};
  testsupport::TempMachineRoot root;
  ASSERT_TRUE(root.Make("bmpw"));
  std::string const path = root.temp + "/pic.bmp";
  ASSERT_TRUE(SaveBitmap(path.c_str(), pic));
  std::vector<uint8_t> const windows = ReadBytes(path);
  // 14 bytes of file header, 40 of info header and 256 colours of 4 bytes make 1078; the pixels
  // follow.
  ASSERT_EQ(windows.size(), 1078u + 2 * 4);
  EXPECT_EQ(windows[1078], 5) << "the bottom row comes first in the file";
  // The same picture with the OS/2 header: 12 bytes, three-byte entries.
  std::vector<uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,   12,  0, 0, 0, 4, 0, 2, 0, 1, 0, 8, 0};
  for (int i = 0; i < 256; ++i) {
    os2.push_back(pic.colours[i].blue);
    os2.push_back(pic.colours[i].green);
    os2.push_back(pic.colours[i].red);
  }
  // Taken after the table and before the pixels, since it must point at the first pixel byte: 26 +
  // 768 = 794, patched into bytes 10 to 13.
  uint32_t const offset = static_cast<uint32_t>(os2.size());
  for (int i = 0; i < 4; ++i) os2[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  os2.insert(os2.end(), {5, 6, 7, 8, 1, 2, 3, 4});
  for (auto const& bytes : {windows, os2}) {
    std::string why;
    auto const got = ParseBitmap(bytes, &why);
    ASSERT_NE(got, nullptr) << why;
    EXPECT_EQ(got->width, 4);
    EXPECT_EQ(got->height, 2);
    EXPECT_EQ(got->pixels, pic.pixels);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(got->colours[i].red, pic.colours[i].red) << i;
      EXPECT_EQ(got->colours[i].green, pic.colours[i].green) << i;
      EXPECT_EQ(got->colours[i].blue, pic.colours[i].blue) << i;
    }
  }
}

// Pictures made at run time by an independent writer (python3-pil); the
// run-length coded one is coded by the script and decoded by PIL too.
TEST(GrafBmpFormsTest, FilesOfAnotherWriterReadAsThatWriterReadsThem) {
  testsupport::TempMachineRoot root;
  ASSERT_TRUE(root.Make("bmpp"));
  std::string const dir = root.temp;
  // Rows of 7 pixels need a padding byte in the plain file, and the five-byte literals need one in
  // the coded file. The second coded row (y = 3) holds 33 three times and 144 four times, which is
  // not what idx has there, so the expected indexes are taken from PIL's decoding and not from
  // idx.
  std::string const script = R"(import sys, struct
from PIL import Image
d = sys.argv[1]
w, h = 7, 5
idx = bytes((x * 37 + y * 11) % 256 if y != 2 else 9 for y in range(h) for x in range(w))
pal = [(i * 7) % 256 for i in range(768)]
p = Image.frombytes('P', (w, h), idx)
p.putpalette(pal)
p.save(d + '/p8.bmp')
rgb = Image.frombytes('RGB', (w, h), bytes((i * 13) % 256 for i in range(w * h * 3)))
rgb.save(d + '/rgb.bmp')
open(d + '/rgb.raw', 'wb').write(Image.open(d + '/rgb.bmp').convert('RGB').tobytes())
Image.new('1', (w, h), 1).save(d + '/one.bmp')
# Run-length coding, bottom row first: runs, a literal of odd length,
# ends of rows and of the picture.
rows = [idx[r * w:(r + 1) * w] for r in range(h)][::-1]
code = b''
for n, r in enumerate(rows):
    if n == 1:
        code += bytes([3, r[0], 4, r[3], 0, 0])  # two runs
        continue
    if r == bytes([9]) * w:
        code += bytes([w, 9, 0, 0])
        continue
    code += bytes([2, r[0], 0, 5]) + r[2:7] + b'\0' + bytes([0, 0])
code += bytes([0, 1])
table = b''.join(bytes([pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0]) for i in range(256))
off = 14 + 40 + len(table)
head = struct.pack('<2sIHHI', b'BM', off + len(code), 0, 0, off)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(code), 0, 0, 256, 0)
open(d + '/rle.bmp', 'wb').write(head + info + table + code)
for name in ('p8', 'rle'):
    im = Image.open(d + '/' + name + '.bmp')
    assert im.mode == 'P', im.mode
    open(d + '/' + name + '.idx', 'wb').write(im.tobytes())
    open(d + '/' + name + '.pal', 'wb').write(bytes(im.getpalette()[:768]))
)";
  std::ofstream(dir + "/make.py") << script;
  // The script's own asserts also end it with a non-zero status, so a file PIL opens in another
  // mode stops the test here.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/make.py " + dir).c_str()), 0)
      << "python3-pil: scripts/install-deps";

  for (char const* name : {"p8", "rle"}) {
    std::string why;
    auto const got = ParseBitmap(ReadBytes(dir + "/" + name + ".bmp"), &why);
    ASSERT_NE(got, nullptr) << name << ": " << why;
    EXPECT_EQ(got->bitsPerPixel, 8);
    EXPECT_TRUE(got->pixelsRead) << name;
    EXPECT_EQ(std::make_pair(got->width, got->height), std::make_pair(7, 5)) << name;
    // The indexes are packed without row padding: 35 bytes, although each row of p8.bmp takes 8.
    EXPECT_EQ(got->pixels, ReadBytes(dir + "/" + name + ".idx")) << name;
    std::vector<uint8_t> const pal = ReadBytes(dir + "/" + name + ".pal");
    ASSERT_EQ(pal.size(), 768u);
    for (int i : {0, 1, 100, 255})
      EXPECT_EQ(std::make_tuple(got->colours[i].red, got->colours[i].green, got->colours[i].blue),
                std::make_tuple(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]))
          << name << " colour " << i;
  }

  // A jump (3 right, 1 up) and a run past the row's end, on 4 x 3 pixels;
  // PIL of this age misreads jumps, so the picture is spelt out here.
  std::vector<uint8_t> jump = ReadBytes(dir + "/rle.bmp");
  // Keeps the headers and colour table, 1078 bytes, and drops the old code. The pixel offset stays
  // right, while the header's image size still says 48 for the 12 bytes added below.
  jump.resize(14 + 40 + 1024);
  Put32(jump, 18, 4);
  Put32(jump, 22, 3);
  // From the bottom left, 0 2 1 1 moves one right and one up, 2 7 fills columns 1 and 2 of the
  // middle row, and 0 0 goes to the top row. There 9 5 asks for nine pixels but only four fit; the
  // rest are dropped. Pixels never reached stay 0.
  jump.insert(jump.end(), {0, 2, 1, 1, 2, 7, 0, 0, 9, 5, 0, 1});
  std::string why;
  auto const jumped = ParseBitmap(jump, &why);
  ASSERT_NE(jumped, nullptr) << why;
  EXPECT_EQ(jumped->pixels, (std::vector<uint8_t>{5, 5, 5, 5, 0, 7, 7, 0, 0, 0, 0, 0}));

  auto const rgb = ParseBitmap(ReadBytes(dir + "/rgb.bmp"), &why);
  ASSERT_NE(rgb, nullptr) << why;
  EXPECT_EQ(rgb->bitsPerPixel, 32);
  std::vector<uint8_t> const want = ReadBytes(dir + "/rgb.raw");
  // The 35 pixels grow from 3 bytes to 4, 105 to 140 in all; checked first because the loop
  // indexes by it. The bytes lie blue, green, red, while the raw file has red first.
  ASSERT_EQ(rgb->pixels.size(), want.size() / 3 * 4);
  for (size_t i = 0; i < want.size() / 3; ++i) {
    ASSERT_EQ(rgb->pixels[4 * i + 2], want[3 * i]) << "red of pixel " << i;
    ASSERT_EQ(rgb->pixels[4 * i + 1], want[3 * i + 1]) << i;
    ASSERT_EQ(rgb->pixels[4 * i], want[3 * i + 2]) << i;
  }
  // The display's loader makes a true-colour picture a 32-bit one of its
  // size, all zero and without colours: its 8-bit pages have no indexes
  // for it.
  std::string const host = root.Path("home/morvu/rgb.bmp");
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(dir + "/rgb.bmp", host);
  // The path starts at /boot, yet the file was put under the temporary root, so the loader has to
  // map one to the other.
  auto const loaded = LoadBitmap("/boot/home/morvu/rgb.bmp");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->bitsPerPixel, 32);
  EXPECT_EQ(loaded->width, rgb->width);
  EXPECT_EQ(loaded->height, rgb->height);
  EXPECT_EQ(loaded->colourCount, 0);
  EXPECT_FALSE(loaded->pixelsRead);
  EXPECT_EQ(loaded->pixels, std::vector<uint8_t>(rgb->pixels.size(), 0));

  auto const one = ParseBitmap(ReadBytes(dir + "/one.bmp"), &why);
  ASSERT_NE(one, nullptr) << why;
  // An unread depth is not a refusal: the result is non-null with its size and zeroed pixels, so
  // callers must look at pixelsRead to tell it from a black picture.
  EXPECT_FALSE(one->pixelsRead) << "1-bit pixels are not read";
  EXPECT_EQ(one->pixels, std::vector<uint8_t>(7 * 5, 0));
}

}  // namespace

}  // namespace graf_bmp_test
