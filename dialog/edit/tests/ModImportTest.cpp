// Tracker modules built here byte by byte from the format's published
// layout (title, 15 or 31 sample headers, song length, order table, tag,
// patterns of 64 rows, sample data last), put on the boot drive (or with
// mtools on the simulated floppy disk) and rendered from the gain step: the
// channel and sample counts each tag gives, the track files with the
// samples, volumes, speed and pattern break the rows ask for, and modules
// that do not fit the layout refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "dialog/edit/ModImportDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/tests/FloppyFixture.h"

namespace mod_import_test {
namespace {

using namespace disktest;

struct SampleSpec {
  std::vector<signed char> data;
  int volume = 64;
  int repeatOffset = 0, repeatLength = 0;  // bytes
};

// A module as the layout lays it out.
struct Module {
  std::string tag = "M.K.";
  int channels = 4;
  int headers = 31;
  std::vector<SampleSpec> samples;
  std::vector<int> order = {0};
  int patterns = 1;
  std::map<std::tuple<int, int, int>, std::tuple<int, int, int>> notes;  // p,r,c -> s,period,fx

  void Put(int p, int r, int c, int sample, int period, int effect) {
    notes[{p, r, c}] = {sample, period, effect};
  }
  std::string Bytes() const {
    std::string b(1084, '\0');
    b.replace(0, 9, "TEST SONG");
    for (size_t i = 0; i < samples.size(); i++) {
      size_t const at = 20 + 30 * i;
      auto word = [&](size_t off, int v) {
        b[at + off] = static_cast<char>(v >> 8);
        b[at + off + 1] = static_cast<char>(v & 0xFF);
      };
      word(22, static_cast<int>(samples[i].data.size() / 2));
      b[at + 25] = static_cast<char>(samples[i].volume);
      word(26, samples[i].repeatOffset / 2);
      word(28, samples[i].repeatLength / 2);
    }
    b[950] = static_cast<char>(order.size());
    for (size_t j = 0; j < order.size(); j++) b[952 + j] = static_cast<char>(order[j]);
    b.replace(1080, 4, tag);
    std::string pat(static_cast<size_t>(patterns * channels * 256), '\0');
    for (auto const& [key, note] : notes) {
      auto const [p, r, c] = key;
      auto const [s, period, fx] = note;
      size_t const at = static_cast<size_t>(p * channels * 256 + (r * channels + c) * 4);
      pat[at] = static_cast<char>((s & 0xF0) | ((period >> 8) & 0x0F));
      pat[at + 1] = static_cast<char>(period & 0xFF);
      pat[at + 2] = static_cast<char>(((s & 0x0F) << 4) | ((fx >> 8) & 0x0F));
      pat[at + 3] = static_cast<char>(fx & 0xFF);
    }
    b += pat;
    for (SampleSpec const& s : samples) b.append(s.data.begin(), s.data.end());
    return b;
  }
};

SampleSpec Constant(int value, size_t bytes, int volume = 64) {
  SampleSpec s;
  s.data.assign(bytes, static_cast<signed char>(value));
  s.volume = volume;
  return s;
}

class ModImportTest : public AudioDiskTest {
 protected:
  void Write(std::string const& name, std::string const& bytes) {
    std::ofstream(machine.root + "/" + name, std::ios::binary) << bytes;
  }
  // The samples of a new audio file, read along its chain on the disk
  // (its entry's size in bytes).
  std::vector<int16_t> Track(unsigned long id) {
    std::unique_ptr<AudioFile> f(disk->GetFile(FileID(id)));
    EXPECT_NE(f, nullptr) << id;
    if (f == nullptr) return {};
    std::string b;
    std::string cluster(bytes, '\0');
    for (unsigned long c = f->FirstAudioCluster(); c != 0 && b.size() < f->Size();
         c = f->NextCluster(c, 1)) {
      EXPECT_EQ(Volume()->ReadCluster(cluster.data(), c), 0);
      b += cluster;
    }
    b.resize(std::min<size_t>(b.size(), f->Size()));
    std::vector<int16_t> out(b.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
      out[i] = static_cast<int16_t>(static_cast<unsigned char>(b[2 * i]) |
                                    static_cast<unsigned char>(b[2 * i + 1]) << 8);
    return out;
  }
  // The gain step over a module of the boot drive.
  void Choose(std::string const& name) {
    Show(new ModConvertDialog(name.c_str(), 0, FileSystem::kBootID));
  }
};

TEST_F(ModImportTest, EachTagGivesItsChannelsAndSamples) {
  struct Case {
    char const* tag;
    int channels, samples;
  } const cases[] = {{"M.K.", 4, 31}, {"M!K!", 4, 31}, {"FLT4", 4, 31}, {"4CHN", 4, 31},
                     {"6CHN", 6, 31}, {"8CHN", 8, 31}, {"OCTA", 8, 31}, {"ABCD", 4, 15}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.tag);
    Module m;
    m.tag = c.tag;
    m.channels = c.channels;
    m.samples = {Constant(1, 64)};
    Write("SONG.MOD", m.Bytes());
    ModFile mod("SONG.MOD");
    ASSERT_EQ(mod.Load(theFileSystem->Volume(FileSystem::kBootID)), 0) << log->Text();
    EXPECT_EQ(mod.NumChannels(), c.channels);
    EXPECT_EQ(mod.NumSamples(), c.samples);
    EXPECT_EQ(mod.NumPatterns(), 1);
  }
  Choose("SONG.MOD");
  Screen("4 CHAN 15 SAMPLS", "   75% GAIN");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(disk->newFiles.empty());
}

TEST_F(ModImportTest, ChannelsRenderOntoTheirTracksAsTheRowsSay) {
  Module m;
  m.samples = {Constant(127, 1000), Constant(100, 60000, 6)};
  // Row 0: speed 3 (rows of 3 x 960 samples), sample 1 on channel 1,
  // sample 2 at volume 6 sliding down 4 a tick on channel 3.
  m.Put(0, 0, 0, 1, 428, 0xF03);
  m.Put(0, 0, 2, 2, 428, 0xA04);
  // Row 10 breaks the pattern: eleven rows are played.
  m.Put(0, 10, 1, 0, 0, 0xD00);
  Write("SONG.MOD", m.Bytes());
  Choose("SONG.MOD");
  Screen("4 CHAN 31 SAMPLS", "   75% GAIN");
  Type("100");
  Screen("4 CHAN 31 SAMPLS", "  100% GAIN");
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(disk->newFiles, (std::vector<int>{0, 1, 2, 3}));

  size_t const length = 11 * 3 * 960;
  std::vector<int16_t> const one = Track(0x100), two = Track(0x101), three = Track(0x102),
                             four = Track(0x103);
  for (auto const* t : {&one, &two, &three, &four}) ASSERT_EQ(t->size(), length);
  // Full scale 127 at volume 64 and gain 100 is 32512, until the sample
  // (no repeat) ends; silence after.
  EXPECT_EQ(one[0], 32512);
  size_t end = 0;
  while (end < length && one[end] == 32512) end++;
  EXPECT_GT(end, 5000u);
  EXPECT_LT(end, length);
  for (size_t i = end; i < length; i++) ASSERT_EQ(one[i], 0) << i;
  EXPECT_EQ(two, std::vector<int16_t>(length, 0));
  EXPECT_EQ(four, std::vector<int16_t>(length, 0));
  // Volume 6, then 2 after one tick, then 0 for good.
  for (size_t i = 0; i < length; i++) {
    int16_t const want = i < 960    ? 100 * ModFile::VolumeToScalar[6] / 32768 * 256
                         : i < 1920 ? 100 * ModFile::VolumeToScalar[2] / 32768 * 256
                                    : 0;
    ASSERT_EQ(three[i], want) << i;
  }
  EXPECT_EQ(three[0], 2304);
  EXPECT_EQ(three[960], 768);
  EXPECT_EQ(ModFile::VolumeToScalar[64], 32768);
  EXPECT_EQ(ModFile::VolumeToScalar[1], 513);
}

// The import's own road: the module chosen among the floppy's files, read
// from the floppy and rendered; the floppy is given back unchanged.
TEST_F(ModImportTest, AModuleOnTheFloppyIsChosenThereAndRendered) {
  floppytest::Floppy floppy(machine.root);
  ASSERT_NO_FATAL_FAILURE(floppy.Insert());
  floppy.Eject();
  Module m;
  m.samples = {Constant(127, 1000)};
  m.Put(0, 0, 0, 1, 428, 0);
  floppy.Put({{"NOTES.TXT", "no module"}, {"SONG.MOD", m.Bytes()}});
  std::ifstream in(floppy.Image(), std::ios::binary);
  std::string const before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NO_FATAL_FAILURE(floppy.Insert());

  // Pushed from a task of its own: the chooser mounts the floppy, which
  // waits for the drive on the clock.
  OnTask([this] { manager->PushDialog(new ImportModDialog(0)); });
  Shown("SELECT MOD FILE", "SONG.MOD");
  Key(Buttons::ENTER);
  Shown("4 CHAN 31 SAMPLS", "   75% GAIN");
  Key(Buttons::ENTER);
  for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_EQ(disk->newFiles, (std::vector<int>{0, 1, 2, 3}));
  std::vector<int16_t> const one = Track(0x100);
  ASSERT_EQ(one.size(), 64u * 6 * 960);
  EXPECT_EQ(one[0], 32512 * 75 / 100);
  EXPECT_FALSE(theFileSystem->Volume(FileSystem::kFloppyID)->IsMounted());
  floppy.Eject();
  std::ifstream again(floppy.Image(), std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)),
                          std::istreambuf_iterator<char>()) == before);
}

TEST_F(ModImportTest, ModulesThatDoNotFitTheLayoutAreRefused) {
  Module good;
  good.samples = {Constant(50, 200)};
  good.Put(0, 0, 0, 1, 428, 0);
  std::string const whole = good.Bytes();
  Module past = good;
  past.samples[0].data.resize(4000);
  std::string pastEnd = past.Bytes();
  pastEnd.resize(pastEnd.size() - 3000);  // the sample data cut short
  Module beyond = good;
  beyond.order = {0, 3};
  struct Case {
    char const* what;
    std::string bytes;
  } const cases[] = {{"shorter than the header", whole.substr(0, 1000)},
                     {"sample data past the end", pastEnd},
                     {"an order past the patterns", beyond.Bytes()}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Write("BAD.MOD", c.bytes);
    Choose("BAD.MOD");
    Screen("CAN'T OPEN FILE", "PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    std::ifstream in(machine.root + "/BAD.MOD", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              c.bytes);
  }
  EXPECT_TRUE(disk->newFiles.empty());
}

}  // namespace

}  // namespace mod_import_test
