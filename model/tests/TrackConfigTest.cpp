// The track configuration of a backup: its default grouping, the mapping of
// its groups onto the disk groups of the machine as it is now (complete,
// split and missing groups), and its text and binary forms on real files.
#include "engine/QD6.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "model/TrackConfig.h"
#include "tests/support/ModelFixture.h"

namespace track_config_test {
using namespace modeltest;

namespace {

// Configurations take their groups from the machine through the global theQD6, so it must point to
// an engine before a TrackConfig is made. Tests with another disk size set TracksPerDisk first for
// the same reason.
class TrackConfigTest : public ModelTest {
 protected:
  void SetUp() override {
    // The base class goes first because root is used right after it. The directory must exist
    // before files are put there, and it is the place the streams reach as \PROJECTS.
    ModelTest::SetUp();
    std::filesystem::create_directories(root + "/PROJECTS");
    theQD6 = &engine;
  }
  void TearDown() override {
    // The engine is a member of the fixture and goes away with it, so the global must not keep its
    // address past the test.
    theQD6 = nullptr;
    ModelTest::TearDown();
  }

  // A configuration read from a text record with the given lines.
  int ImportLines(TrackConfig* config, std::vector<std::string> lines) {
    lines.insert(lines.begin(), {"", "BEGIN=TrackConfig"});
    lines.push_back("END=TrackConfig");
    PutHostFile("PROJECTS/TC.TXT", TextFile(258, lines));
    return Load<TextFileStream>("\\PROJECTS\\TC.TXT", 258,
                                [&](FileStream* s) { return config->Import(s); });
  }

  // Counts how often a text occurs in the whole log. Has can tell only whether it is there, not
  // that a message came once or twice.
  int Count(std::string const& what) {
    std::string const all = log->Text();
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) n++;
    return n;
  }

  QD6 engine;
};

}  // namespace

TEST_F(TrackConfigTest, RecordWithoutGroupsMapsEightTracksPerGroup) {
  TrackConfig config;
  ASSERT_EQ(ImportLines(&config, {}), 0);
  // Without keys, track t falls into group t / 8, so track 47 is in group 5. Groups 3 to 5 have
  // tracks and yet, as checked below, an empty mask and no new group, because their tracks start
  // at 24.
  for (int t = 0; t < 48; t++) EXPECT_EQ(config.TrackGroup(t), t / 8) << t;
  EXPECT_EQ(config.GroupMask(0).Mask(0), 0x0000FFu);
  EXPECT_EQ(config.GroupMask(1).Mask(0), 0x00FF00u);
  EXPECT_EQ(config.GroupMask(2).Mask(0), 0xFF0000u);
  EXPECT_TRUE(config.GroupMask(3).IsZero());  // only tracks 0 to 23 are mapped
  EXPECT_EQ(config.NewGroup(0), 0);
  EXPECT_EQ(config.NewGroup(1), 1);
  EXPECT_EQ(config.NewGroup(2), 2);
  for (int g = 3; g < 8; g++) EXPECT_EQ(config.NewGroup(g), -1);
  EXPECT_EQ(config.LinearMapFlag(), 1);
  EXPECT_EQ(config.ClusterSize(), 0u);
  // The answer is the first track of the group, 2 * 8 = 16. Group 6 has no track, as 47 / 8 is 5,
  // and gives -1.
  EXPECT_EQ(config.Group2Track(2), 16);
  EXPECT_EQ(config.Group2Track(6), -1);
  EXPECT_FALSE(log->Has("TrackConfig:"));
}

TEST_F(TrackConfigTest, GroupsSplitAcrossTodaysDisksAreReported) {
  // With 12 tracks to a disk, disk 0 has tracks 0 to 11 and disk 1 has 12 to 23. A group need not
  // fill a disk but must lie within one: group 0 fits on disk 0 and group 2, tracks 16 to 23, on
  // disk 1.
  engine.TracksPerDisk(12);
  TrackConfig config;
  // Dropping what was logged so far makes the counts below cover the import alone.
  log->Clear();
  ASSERT_EQ(ImportLines(&config, {}), 0);
  EXPECT_EQ(config.NewGroup(0), 0);
  EXPECT_EQ(config.NewGroup(1), -1);  // tracks 8 to 15 lie on disks 0 and 1
  EXPECT_EQ(config.NewGroup(2), 1);
  EXPECT_EQ(config.LinearMapFlag(), 0);
  // The split group is reported once for each disk that holds part of it, and then once more as
  // having no tracks. The masks in the text are the group's and the disk's, as two words of 24
  // tracks.
  EXPECT_EQ(Count("TrackConfig: INCOMPLETE:"), 2) << log->Text();
  EXPECT_TRUE(log->Has("TrackConfig: INCOMPLETE: old[1:00ff00 000000] new[0:000fff 000000]"));
  EXPECT_TRUE(log->Has("TrackConfig: INCOMPLETE: old[1:00ff00 000000] new[1:fff000 000000]"));
  EXPECT_EQ(Count("TrackConfig: NO TRACKS: old[1:00ff00 000000]"), 1);
}

TEST_F(TrackConfigTest, ResetTakesTodaysGroupsAndMapsTheGivenRange) {
  engine.TracksPerDisk(4);
  TrackConfig config;
  ASSERT_EQ(ImportLines(&config, {}), 0);  // tracks 8 to 15 in group 1
  // The range is tracks 8 to 15. Tracks outside it take the engine's group t / 4, so track 4 moves
  // to group 1. Track 8 keeps its 1, where the engine would give 2.
  config.Reset(8, 8);
  EXPECT_EQ(config.TrackGroup(3), 0);
  EXPECT_EQ(config.TrackGroup(4), 1);  // from the engine
  EXPECT_EQ(config.TrackGroup(8), 1);  // kept
  EXPECT_TRUE(config.GroupMask(0).IsZero());
  // Tracks 4 to 7 are in group 1 as well by now, but the mask shows only those inside the given
  // range.
  EXPECT_EQ(config.GroupMask(1).Mask(0), 0x00FF00u);
  EXPECT_EQ(config.NewGroup(1), -1);  // split over disks 2 and 3
  EXPECT_EQ(config.LinearMapFlag(), 0);

  // A new configuration takes the engine's groups for tracks 0 to 23.
  TrackConfig fresh;
  // With four tracks to a disk, track 23 is in group 23 / 4 = 5. That group is tracks 20 to 23,
  // exactly disk 5, so it maps to its own number.
  EXPECT_EQ(fresh.TrackGroup(23), 5);
  EXPECT_EQ(fresh.NewGroup(5), 5);
  EXPECT_EQ(fresh.LinearMapFlag(), 1);
}

TEST_F(TrackConfigTest, TextFormRoundTripsInItsKeyOrder) {
  TrackConfig config;
  std::vector<std::string> lines = {"ClusterSize=00010000", "Unused3=0000abcd"};
  for (int t = 0; t < 48; t++) {
    char line[32];
    // The groups run backwards with six tracks each: track 0 gets 47 / 6 = 7 and track 47 gets 0.
    // Unused3 stands before these lines although Export writes it after them, so Import is also
    // shown to accept another key order.
    std::snprintf(line, sizeof line, "Track%02dGroup=%08x", t, (47 - t) / 6);
    lines.push_back(line);
  }
  ASSERT_EQ(ImportLines(&config, lines), 0);
  EXPECT_EQ(config.ClusterSize(), 0x10000u);
  // The keys count from 1 and the accessor from 0, so Unused3 is Unused(2).
  EXPECT_EQ(config.Unused(2), 0xabcdu);
  EXPECT_EQ(config.TrackGroup(0), 7);

  ASSERT_EQ(Save<TextFileStream>("\\PROJECTS\\OUT.TXT", 258,
                                 [&](FileStream* s) { return config.Export(s); }),
            0);
  auto const written = TextLines(HostFile("PROJECTS/OUT.TXT"));
  std::vector<std::string> keys;
  for (auto const& kv : written) keys.push_back(kv.first);
  // The version record's three lines, then this record.
  ASSERT_EQ(keys.size(), 3u + 1 + 1 + 48 + 4 + 1);
  EXPECT_EQ(written[3], std::make_pair(std::string("BEGIN"), std::string("TrackConfig")));
  EXPECT_EQ(keys[4], "ClusterSize");
  EXPECT_EQ(written[5], std::make_pair(std::string("Track00Group"), std::string("00000007")));
  EXPECT_EQ(keys[52], "Track47Group");
  // Three version lines, BEGIN, ClusterSize and 48 track lines fill indexes 0 to 52. Unused1 is
  // then at 53 and Unused3 at 55.
  EXPECT_EQ(written[55], std::make_pair(std::string("Unused3"), std::string("0000abcd")));
  EXPECT_EQ(keys[57], "END");

  TrackConfig back;
  ASSERT_EQ(Load<TextFileStream>("\\PROJECTS\\OUT.TXT", 258,
                                 [&](FileStream* s) { return back.Import(s); }),
            0);
  for (int t = 0; t < 48; t++) EXPECT_EQ(back.TrackGroup(t), config.TrackGroup(t)) << t;
  for (int n = 0; n < 4; n++) EXPECT_EQ(back.Unused(n), config.Unused(n));
  EXPECT_EQ(back.ClusterSize(), 0x10000u);
  // The text holds no masks, so equal masks here mean that Import worked them out again from the
  // track groups.
  for (int g = 0; g < 8; g++) EXPECT_EQ(back.GroupMask(g), config.GroupMask(g)) << g;
}

TEST_F(TrackConfigTest, BinaryFormIsTheFixedImage) {
  TrackConfig config;
  ASSERT_EQ(ImportLines(&config, {"ClusterSize=00008000", "Unused1=11111111", "Unused4=44444444",
                                  "Track05Group=00000002"}),
            0);
  ASSERT_EQ(Save<BinaryFileStream>("\\PROJECTS\\TC.BIN", 258,
                                   [&](FileStream* s) { return config.Write(s); }),
            0);
  std::string const file = HostFile("PROJECTS/TC.BIN");
  ASSERT_EQ(file.size(), 4u + TrackConfig::kImageSize);
  size_t const at = 4;  // after the version word
  EXPECT_EQ(WordAt(file, 0), 258u);
  // The image starts with 48 group words, 192 bytes. Four unused words follow, then the linear
  // flag at 208, eight masks of two words from 212, eight new group numbers from 276 and the
  // cluster size at 308.
  EXPECT_EQ(WordAt(file, at + 5 * 4), 2u);
  EXPECT_EQ(WordAt(file, at + 47 * 4), 5u);
  EXPECT_EQ(WordAt(file, at + 192), 0x11111111u);
  EXPECT_EQ(WordAt(file, at + 204), 0x44444444u);
  EXPECT_EQ(WordAt(file, at + 208), 0u);                 // group 0 lost track 5: not linear
  // Track 5 is bit 0x20: taking it from 0xFF leaves 0xDF, and group 2 gets it on top of 0xFF0000.
  EXPECT_EQ(WordAt(file, at + 212), 0x0000DFu);          // group 0: tracks 0-4, 6, 7
  EXPECT_EQ(WordAt(file, at + 212 + 2 * 8), 0xFF0020u);  // group 2 gained track 5
  // Group 0 still maps to disk 0, since its seven remaining tracks all lie there. Group 2 now has
  // tracks on disks 0 and 2, so its -1 is stored as FFFFFFFF.
  EXPECT_EQ(WordAt(file, at + 276), 0u);
  EXPECT_EQ(WordAt(file, at + 276 + 2 * 4), 0xFFFFFFFFu);  // group 2 spans two disks
  EXPECT_EQ(WordAt(file, at + 308), 0x8000u);

  TrackConfig back;
  ASSERT_EQ(Load<BinaryFileStream>("\\PROJECTS\\TC.BIN", 258,
                                   [&](FileStream* s) { return back.Read(s); }),
            0);
  EXPECT_EQ(back.TrackGroup(5), 2);
  EXPECT_EQ(back.ClusterSize(), 0x8000u);
  EXPECT_EQ(back.Unused(3), 0x44444444u);
  EXPECT_EQ(back.GroupMask(2), config.GroupMask(2));
  EXPECT_EQ(back.LinearMapFlag(), 0);
}

TEST_F(TrackConfigTest, AShortBinaryFileChangesNothingButTheMaps) {
  TrackConfig config;
  config.ClusterSize(4096);
  std::string file;
  PutWord(&file, 258);
  // Forty words are 160 bytes, which ends inside the group table. Had they been taken over, track
  // 0 would be in group 3, so the 0 expected below shows that a partial image is not kept.
  for (int i = 0; i < 40; i++) PutWord(&file, 3);  // a cut image
  PutHostFile("PROJECTS/CUT.BIN", file);
  EXPECT_EQ(Load<BinaryFileStream>("\\PROJECTS\\CUT.BIN", 258,
                                   [&](FileStream* s) { return config.Read(s); }),
            27);
  EXPECT_EQ(config.ClusterSize(), 4096u);
  EXPECT_EQ(config.TrackGroup(0), 0);
  EXPECT_EQ(config.GroupMask(0).Mask(0), 0x0000FFu);
  EXPECT_EQ(config.LinearMapFlag(), 1);
}

}  // namespace track_config_test
