// Keys of the preferences record picked across the whole table, each written
// down on its own (key text, place in the image, default, text default), so
// that a slip in the record's one key list shows here rather than being
// copied into the check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/Prefs.h"
#include "tests/support/ModelFixture.h"

namespace prefs_key_sample_test {
namespace {

using modeltest::ModelTest;
using modeltest::TextFile;
using modeltest::TextLines;

constexpr unsigned long kVersion = 293;
// 2^32 lies outside the range of a 32-bit field, so this marker cannot be mistaken for a real
// default.
constexpr int64_t kHeld = 0x100000000;  // text default: what the field held before

// The type sets how a field is read: Int is 4 bytes, Short 2, Mask two 4-byte words in a row, and
// Text a terminated string in place.
enum class T { Int, Short, Mask, Text };

struct Sample {
  // Elements of one array share a row, such as AdatIn00 and AdatIn17, so their order among
  // themselves is not checked.
  int row;  // the key's place in the record's order
  char const* key;
  int offset;
  T type;
  // The value in a new record and the value after an import that lacks the key can differ:
  // AdatIn17 is 17 in the first case and -1 in the second.
  int64_t def;  // Reset's value; masks: 1 for track 1 only, -1 for the invalid mask
  int64_t textDef;
  char const* defText = nullptr;
};

// Rows must stay in ascending order, because the export test compares each key with the one before
// it. Array elements follow from their size: AdatIn17 lies at 696 + 17 * 4 = 764.
Sample const kSample[] = {
    {1, "CurProject", 0, T::Int, 1, 1},
    {3, "DigitalInRight", 924, T::Int, -1, -1},
    {8, "SlideUnits", 556, T::Int, 1, 1},
    {18, "ClipHoldTime", 532, T::Int, -1, -1},
    {19, "WindRate", 472, T::Int, 8, 8},
    {23, "DiskLowMinutes", 536, T::Int, 5, 5},
    {25, "ShowSize", 1224, T::Int, 1, 1},
    {26, "DefaultSampleRate", 164, T::Int, 48000, 48000},
    {32, "ScreenSaverDelay", 568, T::Int, 60, 60},
    {35, "AdatIn00", 696, T::Int, 0, -1},
    {35, "AdatIn17", 764, T::Int, 17, -1},
    {36, "AdatOut23", 884, T::Int, 23, 23},
    {38, "ParallelMode", 1200, T::Int, 2, 0},
    {40, "AudioLevel", 892, T::Int, 40, 0},
    {42, "ZeroMode", 2064, T::Int, 1, 1},
    {44, "DiskConfig", 4, T::Int, 4, 4},
    {54, "MidiID", 1192, T::Int, 127, 127},
    {56, "CustomTracksPerDisk", 52, T::Int, 24, 24},
    {57, "CustomGroupMask00", 56, T::Int, 63, 63},
    {57, "CustomGroupMask05", 76, T::Int, 0, 0},
    {62, "TdifTrackGroup48", 964, T::Int, 1, 0},
    {66, "DefaultFFOAOffset", 2072, T::Int, 0xC0000, 0xC0000},
    {68, "LastVolumeID07", 116, T::Int, 0, 0},
    {70, "UndoDimension", 552, T::Int, 10, 10},
    {82, "DigitalInTracksPref", 912, T::Mask, -1, -1},
    {83, "DigitalInAllTracksFlag", 908, T::Int, 1, 0},
    {84, "DefaultWaveNoiseFloor", 184, T::Short, 2, 2},
    {87, "SyncMarkTriggerLevel", 2096, T::Int, -10, -10},
    {92, "BeOSdevice", 1216, T::Int, -1, -1},
    {99, "ExportRange", 1508, T::Int, 4, 4},
    {109, "NetworkMachineName", 1552, T::Text, 0, 0, "Morvu24"},
    {110, "NetworkServer0IP", 1569, T::Text, 0, 0, "0.0.0.0"},
    {113, "NetworkServer0ClientWorkgroup", 1714, T::Text, 0, 0, ""},
    {114, "NetworkPingIP", 1778, T::Text, 0, 0, "0.0.0.0"},
    {116, "TCPClientServerFlag", 1800, T::Int, 0, 0},
    {121, "VideoRef", 652, T::Int, 3, 3},
    {123, "FreewheelFrames", 660, T::Int, 10, 10},
    {129, "AdatRefplsSource", 1020, T::Int, 3, kHeld},
    {130, "AdatOutExtendDelayC48", 1124, T::Int, 0, kHeld},
    {132, "LimitWaveMemMode", 156, T::Int, 1, 1},
    {147, "LiveRecord192Mode", 128, T::Int, 1, 1},
    {155, "DefaultClusterFillRatio", 192, T::Int, 85, 85},
    {156, "ClockMode", 2108, T::Int, 1, 1},
    {167, "EnableDiskID3", 28, T::Int, 1, 1},
    {170, "FootSwitchAssign1", 600, T::Int, -2, -2},
    {171, "MMCLocateAssign7", 636, T::Int, 0, 0},
    {172, "ShowRecoveryWarning", 2116, T::Int, 1, 1},
};

// The record is read as raw bytes, so the checks depend on the offsets in the table and not on the
// field names.
unsigned char const* Image(Prefs const& p) { return reinterpret_cast<unsigned char const*>(&p); }
uint32_t Word(Prefs const& p, int offset) {
  uint32_t v;
  // Copying the bytes out avoids reading the record through a pointer of another type.
  std::memcpy(&v, Image(p) + offset, 4);
  return v;
}
uint16_t Half(Prefs const& p, int offset) {
  uint16_t v;
  std::memcpy(&v, Image(p) + offset, 2);
  return v;
}
// The digit count is a minimum and cuts nothing: 10 with 8 digits gives "0000000a", but a larger
// value given 4 digits would come out longer.
std::string Hex(uint32_t v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "%0*x", digits, v);
  return s;
}
// A value of the sample's own for the n-th key: no two keys share one.
uint32_t Own(size_t n) { return 0x00A10000u + static_cast<uint32_t>(n) * 0x111u; }

class PrefsKeySampleTest : public ModelTest {
 protected:
  // Each key is a complete "Name=value" line. The import goes into a new record, so a field that
  // the reader does not touch keeps its Reset value.
  Prefs Import(std::vector<std::string> const& keys) {
    std::vector<std::string> lines = {"", "BEGIN=Prefs"};
    lines.insert(lines.end(), keys.begin(), keys.end());
    lines.push_back("END=Prefs");
    PutHostFile("PREFS.TXT", TextFile(kVersion, lines));
    Prefs p;
    // An EXPECT is needed here because the fatal ASSERT forms work only in functions that return
    // void.
    EXPECT_EQ(
        (Load<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Import(s); })),
        0);
    return p;
  }
};

TEST_F(PrefsKeySampleTest, ANewRecordHoldsEachDefaultAtItsOffset) {
  Prefs const p;
  for (Sample const& s : kSample) {
    SCOPED_TRACE(s.key);
    switch (s.type) {
      // The word is made signed first, since a default of -1 is stored as 0xFFFFFFFF and would
      // otherwise compare as 4294967295.
      case T::Int: EXPECT_EQ(static_cast<int32_t>(Word(p, s.offset)), s.def); break;
      case T::Short: EXPECT_EQ(Half(p, s.offset), s.def); break;
      case T::Mask:
        EXPECT_EQ(Word(p, s.offset), s.def == 1 ? 1u : 0xFFFFFFFFu);
        EXPECT_EQ(Word(p, s.offset + 4), s.def == 1 ? 0u : 0xFFFFFFFFu);
        break;
      case T::Text: EXPECT_STREQ(reinterpret_cast<char const*>(Image(p) + s.offset), s.defText);
    }
  }
}

TEST_F(PrefsKeySampleTest, ExportWritesEachKeyInTableOrderWithItsFieldsValue) {
  Prefs const p;
  ASSERT_EQ(
      (Save<TextFileStream>("PREFS.TXT", kVersion, [&](FileStream* s) { return p.Export(s); })), 0);
  auto const lines = TextLines(HostFile("PREFS.TXT"));
  // Finds the first line with the key, or -1 if there is none.
  auto find = [&](std::string const& key) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].first == key) return static_cast<long>(i);
    return -1L;
  };
  long last = -1;
  int lastRow = 0;
  for (Sample const& s : kSample) {
    SCOPED_TRACE(s.key);
    long const at = find(s.key);
    // Stops the test on a missing key, since the index is used on the lines below.
    ASSERT_GE(at, 0);
    if (s.row > lastRow) {
      EXPECT_GT(at, last);
    }
    last = at;
    lastRow = s.row;
    std::string const& value = lines[static_cast<size_t>(at)].second;
    switch (s.type) {
      // Negative defaults appear in two's complement, so -10 is written as fffffff6.
      case T::Int: EXPECT_EQ(value, Hex(static_cast<uint32_t>(s.def), 8)); break;
      case T::Short: EXPECT_EQ(value, Hex(static_cast<uint32_t>(s.def), 4)); break;
      case T::Mask:  // 24 tracks a key: the invalid mask is written as all tracks
        EXPECT_EQ(value, "00ffffff");
        // The second half of the mask must be the very next line, so that line has to exist before
        // it is read.
        ASSERT_LT(static_cast<size_t>(at) + 1, lines.size());
        EXPECT_EQ(lines[static_cast<size_t>(at) + 1].first, std::string(s.key) + "High");
        EXPECT_EQ(lines[static_cast<size_t>(at) + 1].second, "00ffffff");
        break;
      case T::Text: EXPECT_EQ(value, s.defText);
    }
  }
}

TEST_F(PrefsKeySampleTest, EachKeyImportsIntoItsOwnFieldAndAMissingOneTakesItsTextDefault) {
  std::vector<std::string> keys;
  for (size_t n = 0; n < std::size(kSample); ++n) {
    Sample const& s = kSample[n];
    switch (s.type) {
      // Each key gets a number of its own, 0x00A10000 for the first and 0x00A10111 for the second,
      // so a value that lands in the wrong field is noticed.
      case T::Int: keys.push_back(std::string(s.key) + "=" + Hex(Own(n), 8)); break;
      // Masked to 16 bits because Hex does not shorten: DefaultWaveNoiseFloor is entry 26, its
      // number is 0x00A11BBA, and "1bba" is written.
      case T::Short: keys.push_back(std::string(s.key) + "=" + Hex(Own(n) & 0xFFFF, 4)); break;
      case T::Mask:
        keys.push_back(std::string(s.key) + "=" + Hex(Own(n), 8));
        // The upper half differs by one, so swapped halves would show. Both values stay below 2^24
        // and so fit the 24 tracks of a key.
        keys.push_back(std::string(s.key) + "High=" + Hex(Own(n) + 1, 8));
        break;
      case T::Text: keys.push_back(std::string(s.key) + "=T" + std::to_string(n)); break;
    }
  }
  // All keys are imported together, so one that overwrites another's field fails at that other
  // key.
  Prefs const given = Import(keys);
  for (size_t n = 0; n < std::size(kSample); ++n) {
    Sample const& s = kSample[n];
    SCOPED_TRACE(s.key);
    switch (s.type) {
      case T::Int: EXPECT_EQ(Word(given, s.offset), Own(n)); break;
      case T::Short: EXPECT_EQ(Half(given, s.offset), Own(n) & 0xFFFF); break;
      case T::Mask:
        EXPECT_EQ(Word(given, s.offset), Own(n));
        EXPECT_EQ(Word(given, s.offset + 4), Own(n) + 1);
        break;
      case T::Text:
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(Image(given) + s.offset)),
                  "T" + std::to_string(n));
    }
  }

  // A record without any keys, so what each field holds afterwards is its text default.
  Prefs const empty = Import({});
  Prefs const before;
  for (Sample const& s : kSample) {
    SCOPED_TRACE(s.key);
    // For the kHeld entries the expected value comes from a new record, since that is what the
    // field held before the import: AdatRefplsSource stays 3, while AdatIn17 changes from 17 to
    // -1.
    int64_t const expect =
        s.textDef == kHeld ? static_cast<int32_t>(Word(before, s.offset)) : s.textDef;
    switch (s.type) {
      case T::Int: EXPECT_EQ(static_cast<int32_t>(Word(empty, s.offset)), expect); break;
      case T::Short: EXPECT_EQ(Half(empty, s.offset), expect); break;
      case T::Mask: EXPECT_EQ(Word(empty, s.offset), 0xFFFFFFFFu); break;
      case T::Text: EXPECT_STREQ(reinterpret_cast<char const*>(Image(empty) + s.offset), s.defText);
    }
  }
}

}  // namespace

}  // namespace prefs_key_sample_test
