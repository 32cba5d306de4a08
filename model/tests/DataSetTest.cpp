// Archive data sets: the values of a new record and of a record read without
// its keys, the block counts, the project list read or kept, and the text and
// binary forms on real files, whole and cut short.
#include "file/filelib/records/BinaryFileStream.h"
#include "model/DataSet.h"
#include "tests/support/ModelFixture.h"

namespace data_set_test {
using namespace modeltest;

namespace {

// The tests need a PROJECTS directory under the root. The streams call a file there
// \PROJECTS\DS.TXT, the host helpers PROJECTS/DS.TXT.
class DataSetTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    std::filesystem::create_directories(root + "/PROJECTS");
  }

  // Every field set to something other than its default.
  static void Fill(DataSet* d) {
    d->Name("Backup of the week");
    d->StartTape(-3);
    d->StartBlock(0x1234);
    d->BackupTime(0x5AC31234);
    d->BackupFormat(2);
    d->TapeNumber(17);
    d->TapeStatus(5);
    d->FirstTrack(25);
    d->LastTrack(48);
    // The groups get 100, 200 and so on up to 800. AddGroupCount also adds to the block count,
    // which is why ExpectFilled looks for 3600.
    for (int g = 0; g < 8; g++) d->AddGroupCount(g, 100 * (g + 1));
    d->Config()->ClusterSize(65536);
    // The two entries are far apart so that a shifted index shows; ExpectFilled also checks that
    // entry 8 is still undefined.
    Project* p = d->Projects()->GetProject(7);
    p->Name("SESSION");
    p->Time(0x5AC30000);
    p = d->Projects()->GetProject(999);
    p->Name("LAST");
    p->Time(0x5AC30001);
  }
  // A filled data set written as PROJECTS/DS.BIN; the file, empty on failure.
  std::string SaveFilledBinary() {
    DataSet d;
    Fill(&d);
    int const status = Save<BinaryFileStream>("\\PROJECTS\\DS.BIN", 258,
                                              [&](FileStream* s) { return d.Write(s); });
    // A fatal gtest assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and the empty string lets the caller stop.
    EXPECT_EQ(status, 0);
    return status == 0 ? HostFile("PROJECTS/DS.BIN") : std::string();
  }
  static void ExpectFilled(DataSet const& d) {
    EXPECT_STREQ(d.Name(), "Backup of the week");
    EXPECT_EQ(d.StartTape(), -3);
    EXPECT_EQ(d.StartBlock(), 0x1234u);
    EXPECT_EQ(d.BlockCount(), 3600u);
    EXPECT_EQ(d.BackupTime(), 0x5AC31234u);
    EXPECT_EQ(d.BackupFormat(), 2);
    EXPECT_EQ(d.TapeNumber(), 17);
    EXPECT_EQ(d.TapeStatus(), 5);
    EXPECT_EQ(d.FirstTrack(), 25);
    EXPECT_EQ(d.LastTrack(), 48);
    for (int g = 0; g < 8; g++) EXPECT_EQ(d.GroupCount(g), 100u * (g + 1)) << g;
    EXPECT_EQ(d.Config()->ClusterSize(), 65536u);
    EXPECT_STREQ(d.Projects()->GetProject(7)->Name(), "SESSION");
    EXPECT_EQ(d.Projects()->GetProject(7)->Time(), 0x5AC30000u);
    EXPECT_STREQ(d.Projects()->GetProject(999)->Name(), "LAST");
    EXPECT_FALSE(d.Projects()->GetProject(8)->IsDefined());
  }
};

}  // namespace

TEST_F(DataSetTest, NewRecordAndRecordWithoutKeysDiffer) {
  DataSet fresh;
  EXPECT_STREQ(fresh.Name(), "");
  EXPECT_EQ(fresh.BackupFormat(), 3);
  EXPECT_EQ(fresh.TapeNumber(), -1);
  EXPECT_EQ(fresh.TapeStatus(), 0);
  EXPECT_EQ(fresh.FirstTrack(), 1);
  EXPECT_EQ(fresh.LastTrack(), 24);
  EXPECT_EQ(fresh.BlockCount(), 0u);
  EXPECT_EQ(fresh.Config()->LinearMapFlag(), 1);

  PutHostFile("PROJECTS/DS.TXT", TextFile(258, {"", "BEGIN=DataSet", "END=DataSet"}));
  DataSet d;
  // The record is filled first so that the values checked after the read come from the reader and
  // not from the constructor.
  Fill(&d);
  d.SelectedFlag(1);
  int const status = Load<TextFileStream>("\\PROJECTS\\DS.TXT", 258,
                                          [&](FileStream* s) { return d.Import(s, false); });
  EXPECT_EQ(status, 27);  // the file ends before the track configuration
  EXPECT_STREQ(d.Name(), "");
  EXPECT_EQ(d.StartTape(), 0);
  EXPECT_EQ(d.BlockCount(), 0u);
  EXPECT_EQ(d.BackupFormat(), 3);
  EXPECT_EQ(d.TapeNumber(), -1);
  // The reader's defaults differ from a new record's: tape status -1 against 0, first and last
  // track 0 against 1 and 24.
  EXPECT_EQ(d.TapeStatus(), -1);
  EXPECT_EQ(d.FirstTrack(), 0);
  EXPECT_EQ(d.LastTrack(), 0);
  EXPECT_EQ(d.SelectedFlag(), 0);
  for (int g = 0; g < 8; g++) EXPECT_EQ(d.GroupCount(g), 0u);
  EXPECT_STREQ(d.Projects()->GetProject(7)->Name(), "SESSION");  // list not asked for
}

TEST_F(DataSetTest, TextFormRoundTripsWithItsKeysInOrder) {
  DataSet d;
  Fill(&d);
  d.SelectedFlag(1);
  ASSERT_EQ(Save<TextFileStream>("\\PROJECTS\\DS.TXT", DataSet::kFileVersion,
                                 [&](FileStream* s) { return d.Export(s); }),
            0);
  auto const lines = TextLines(HostFile("PROJECTS/DS.TXT"));
  std::vector<std::string> const expected = {
      "BEGIN",        "Name",        "StartTape",   "StartBlock",  "BlockCount",  "BackupTime",
      "BackupFormat", "TapeNumber",  "TapeStatus",  "FirstTrack",  "LastTrack",   "GroupCount0",
      "GroupCount1",  "GroupCount2", "GroupCount3", "GroupCount4", "GroupCount5", "GroupCount6",
      "GroupCount7",  "END",         "BEGIN"};
  // Three lines stand before the record and expected has 21 keys, so the last index used is 23;
  // this check stops the test before a short file is read past its end.
  ASSERT_GT(lines.size(), 3 + expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(lines[3 + i].first, expected[i]) << i;
  EXPECT_EQ(lines[4].second, "Backup of the week");
  // The start tape of -3 is filed as a 32-bit two's complement word in hexadecimal.
  EXPECT_EQ(lines[5].second, "fffffffd");
  EXPECT_EQ(lines[3 + expected.size() - 1].second, "TrackConfig");

  DataSet back;
  back.SelectedFlag(1);
  ASSERT_EQ(Load<TextFileStream>("\\PROJECTS\\DS.TXT", DataSet::kFileVersion,
                                 [&](FileStream* s) { return back.Import(s, true); }),
            0);
  ExpectFilled(back);
  // The flag has no key in the record and was 1 on both sides, so the 0 comes from Import clearing
  // it.
  EXPECT_EQ(back.SelectedFlag(), 0);
}

TEST_F(DataSetTest, ImportKeepsOrReplacesTheProjectList) {
  DataSet d;
  Fill(&d);
  ASSERT_EQ(
      Save<TextFileStream>("\\PROJECTS\\DS.TXT", 258, [&](FileStream* s) { return d.Export(s); }),
      0);
  // The false argument keeps the reader's own project list, while the other fields are still taken
  // from the file, as the block count shows. The second read of the same file, with true, drops
  // project 8 and brings in project 7.
  DataSet keep;
  keep.Projects()->GetProject(8)->Name("MINE");
  keep.Projects()->GetProject(8)->Time(1);
  ASSERT_EQ(Load<TextFileStream>("\\PROJECTS\\DS.TXT", 258,
                                 [&](FileStream* s) { return keep.Import(s, false); }),
            0);
  EXPECT_STREQ(keep.Projects()->GetProject(8)->Name(), "MINE");
  EXPECT_FALSE(keep.Projects()->GetProject(7)->IsDefined());
  EXPECT_EQ(keep.BlockCount(), 3600u);

  ASSERT_EQ(Load<TextFileStream>("\\PROJECTS\\DS.TXT", 258,
                                 [&](FileStream* s) { return keep.Import(s, true); }),
            0);
  EXPECT_FALSE(keep.Projects()->GetProject(8)->IsDefined());
  EXPECT_STREQ(keep.Projects()->GetProject(7)->Name(), "SESSION");
}

TEST_F(DataSetTest, BinaryFormRoundTrips) {
  std::string const file = SaveFilledBinary();
  ASSERT_FALSE(file.empty());
  // Version, then the name as length, characters and terminator.
  EXPECT_EQ(WordAt(file, 0), 258u);
  EXPECT_EQ(WordAt(file, 4), 18u);
  // The length of 19 is passed to the constructor because the literal alone would end at the null,
  // and the terminator is part of what is compared.
  EXPECT_EQ(file.substr(8, 19), std::string("Backup of the week\0", 19));
  // The name takes 4 + 18 + 1 = 23 bytes after the version, so the start tape begins at 4 + 23 =
  // 27: the fields are packed without alignment.
  EXPECT_EQ(WordAt(file, 27), static_cast<uint32_t>(-3));

  DataSet back;
  ASSERT_EQ(Load<BinaryFileStream>("\\PROJECTS\\DS.BIN", 258,
                                   [&](FileStream* s) { return back.Read(s); }),
            0);
  ExpectFilled(back);
}

// A file cut inside the fields: the values before the cut are taken, those
// after it and the project list keep what they held.
TEST_F(DataSetTest, ACutFileKeepsWhatItDidNotReach) {
  std::string const file = SaveFilledBinary();
  ASSERT_FALSE(file.empty());
  // Version, name (4 + 19), start tape, start block, block count: cut in
  // the backup time.
  PutHostFile("PROJECTS/CUT.BIN", file.substr(0, 4 + 23 + 12 + 2));

  DataSet target;
  // The file stops after 41 bytes, two bytes into this word, which begins at 39. Half a value is
  // not stored, so 77 must remain, as must the format and the project, which come later in the
  // file.
  target.BackupTime(77);
  target.BackupFormat(1);
  target.Projects()->GetProject(3)->Name("KEPT");
  target.Projects()->GetProject(3)->Time(9);
  EXPECT_EQ(Load<BinaryFileStream>("\\PROJECTS\\CUT.BIN", 258,
                                   [&](FileStream* s) { return target.Read(s); }),
            27);
  EXPECT_STREQ(target.Name(), "Backup of the week");
  EXPECT_EQ(target.StartTape(), -3);
  EXPECT_EQ(target.BlockCount(), 3600u);
  EXPECT_EQ(target.BackupTime(), 77u);
  EXPECT_EQ(target.BackupFormat(), 1);
  EXPECT_STREQ(target.Projects()->GetProject(3)->Name(), "KEPT");
}

TEST_F(DataSetTest, CountsNamesAndIndexes) {
  DataSet d;
  d.AddGroupCount(2, 100);
  d.AddGroupCount(2, 100);
  EXPECT_EQ(d.GroupCount(2), 200u);
  EXPECT_EQ(d.BlockCount(), 200u);
  d.AddGroupCount(8, 5);  // no such group
  EXPECT_EQ(d.BlockCount(), 200u);
  EXPECT_FALSE(d.IsOldFormat());

  struct Case {
    unsigned long blocks;
    int group;
    bool old;
  };
  // A record counts as old when it has blocks but no group accounts for them. A group of -1 here
  // means that no group count is added; in the last case one block in group 7 is enough to make it
  // new.
  Case const cases[] = {{500, -1, true}, {0, -1, false}, {500, 7, false}};
  for (Case const& c : cases) {
    DataSet e;
    e.BlockCount(c.blocks);
    if (c.group >= 0) e.AddGroupCount(c.group, 1);
    EXPECT_EQ(e.IsOldFormat(), c.old) << c.blocks << " " << c.group;
  }

  d.Name("A name far longer than the thirty-one characters it keeps");
  EXPECT_EQ(std::string(d.Name()), std::string("A name far longer than the thir"));
  d.Config()->ClusterSize(512);
  d.Reset();
  EXPECT_STREQ(d.Name(), "");
  EXPECT_EQ(d.BlockCount(), 0u);
  EXPECT_EQ(d.GroupCount(2), 0u);
  EXPECT_EQ(d.TapeNumber(), -1);
  EXPECT_EQ(d.Config()->ClusterSize(), 512u);  // the configuration stays

  // ResetIndex comes first so that no earlier old index is left to match. Both 12 and 30 then
  // claim 40 and the lower one is returned; an old index that no project has gives 0.
  d.Projects()->ResetIndex();
  d.Projects()->GetProject(12)->OldIndex(40);
  d.Projects()->GetProject(30)->OldIndex(40);
  EXPECT_EQ(d.NewIndex(40), 12);
  EXPECT_EQ(d.NewIndex(41), 0);
}

}  // namespace data_set_test
