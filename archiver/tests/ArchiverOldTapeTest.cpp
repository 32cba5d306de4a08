// A tape in the older format, written here from its layout (a 512-byte
// header, then directories of 32-byte entries in groups of 64 blocks, each
// followed by its files in whole 32768-byte clusters), listed as one set
// and restored onto the audio disk.
#include "archiver/OldTape.h"
#include "tests/support/ArchiverProjectFixture.h"
#include "control/inc/ProjectFiles.h"

namespace archivertest {
namespace archiver_old_tape_test {
namespace {

using Task = ArchiverTask;

constexpr unsigned long kCluster = OldTapeDirectory::kGroupBytes;

DirEntry Entry(char const* name, char const* ext, unsigned long size, unsigned char attributes) {
  DirEntry e;
  // Unset fields must be zero, because all 32 bytes are later copied raw into the directory.
  std::memset(e.Bytes(), 0, 32);
  e.Name(name);
  e.Ext(ext);
  e.Size(size);
  e.Attributes(attributes);
  return e;
}

class OldTapeTest : public ProjectArchiveTest {
 protected:
  void Write(void const* data, size_t bytes) {
    // The tape is written in 512-byte blocks, so a remainder would be lost in the division below.
    // A failed assertion leaves only this helper; the caller carries on.
    ASSERT_EQ(bytes % 512, 0u);
    if (bytes == 0) return;
    ASSERT_EQ(SCSI::WriteTapeBlocks(kTape, data, bytes / 512), 0);
  }
  // The tape: header, one directory, its files.
  void WriteOldTape(unsigned long version, std::vector<std::pair<DirEntry, std::string>> files) {
    ASSERT_EQ(SCSI::LockTape(kTape, 0), 0);
    ASSERT_EQ(SCSI::RewindTape(kTape, 0), 0);
    OldTapeHeader header;
    header.Version(version);
    header.Name("OLD SESSION");
    // One cluster for the directory and one per file. The restore test's 40000-byte take needs two
    // and its empty file none, so with a playlist of one cluster the sum is still 1 + 4 = 5.
    header.ClusterCount(1 + files.size());
    // Comes after the last field is set, since any later change to the header would break the sum.
    header.ComputeChecksum();
    ASSERT_TRUE(header.IsValid());
    ASSERT_EQ(header.Backup(kTape), 0);
    // Slots without an entry stay zero. Slot 0 is the directory's own entry, so file i goes to
    // slot i + 1.
    std::string dir(kCluster, '\0');
    DirEntry self = Entry("MORVU", "", kCluster, DirEntry::kSubdir);
    std::memcpy(dir.data(), self.Bytes(), 32);
    for (size_t i = 0; i < files.size(); i++)
      std::memcpy(dir.data() + 32 * (i + 1), files[i].first.Bytes(), 32);
    Write(dir.data(), dir.size());
    for (auto const& f : files) {
      std::string data = f.second;
      // Rounds up to whole clusters: 3000 bytes become 32768, 40000 become 65536, and 0 stays 0.
      data.resize((data.size() + kCluster - 1) / kCluster * kCluster, '\0');
      Write(data.data(), data.size());
    }
  }
};

TEST_F(OldTapeTest, HeaderChecksumAndDirectoryLayout) {
  OldTapeHeader header;
  EXPECT_EQ(header.Version(), 0x100u);
  EXPECT_TRUE(header.IsBareBones());
  header.Name("A NAME LONGER THAN SIXTEEN");
  EXPECT_STREQ(header.Name(), "A NAME LONGER TH");
  header.ComputeChecksum();
  EXPECT_TRUE(header.IsValid());
  // Words that add up to 1 are no header.
  header.Buffer()[508] = static_cast<unsigned char>(header.Buffer()[508] + 1);
  EXPECT_FALSE(header.IsValid());

  DirEntry small = Entry("00000101", "SND", 40000, 0);
  // 40000 bytes need two clusters, 2 * 64 = 128 blocks.
  EXPECT_EQ(OldTapeDirectory::BlockCount(&small), 128u);
}

TEST_F(OldTapeTest, AnOldTapeIsListedAsOneSetAndRestored) {
  // The project of the old tape: two tracks of takes 0x101 and 0x102.
  takes[0x101] = std::string(3000, 'a');
  takes[0x102] = std::string(40000, 'b');
  // The take runs past its first cluster, and neighbouring bytes differ, so data restored a few
  // bytes out of place changes the digest.
  for (size_t i = 0; i < takes[0x102].size(); i++) takes[0x102][i] = static_cast<char>(i * 7);
  Song song(SampleNumber(0), 0, "");
  song.Reset(1);
  song.Name("OLD SESSION");
  for (int t = 0; t < 2; t++) {
    if (song.RegionList(t) == nullptr) song.RegionList(t, new RegionList(10));
    song.RegionList(t)->AddTail(new Region(SampleNumber(projecttest::kBias + 100 * t),
                                           FileID(0x101 + t), SampleNumber(0), SampleNumber(spc)),
                                1);
  }
  ASSERT_EQ(M_SaveSong(&song, Volume(), "\\BACKUP\\PLAYLIST.TXT", 24, 0, 1, 99), 0);
  std::string const playlist = Extract("/BACKUP/PLAYLIST.TXT");
  ASSERT_NE(playlist, "<none>");

  LoadTape();
  // The empty file has a directory entry but no cluster, so take 0x102 directly follows the
  // cluster of take 0x101.
  WriteOldTape(1, {{Entry("PLAYLIST", "TXT", playlist.size(), 0), playlist},
                   {Entry("00000101", "SND", takes[0x101].size(), 0), takes[0x101]},
                   {Entry("EMPTY", "BIN", 0, 0), ""},
                   {Entry("00000102", "SND", takes[0x102].size(), 0), takes[0x102]}});
  FreshDisk();
  StartArchiver(static_cast<int>(kTape));
  ASSERT_EQ(archiver->Restore(1, 0xFFFFFFFFUL), 0);
  // The archiver works on its own thread; the format and catalogue are looked at only once it has
  // stopped to ask.
  ASSERT_TRUE(WaitForState(Task::kConfirming)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->MediaFormat(), Task::kOldTape);
  EXPECT_TRUE(log->Has("OLD FORMAT TAPE v001H [ClusterCount 00000005H]")) << log->Text();
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  ::DataSet* set = archiver->Catalog()->DataSet(0);
  // The name comes back padded with spaces to 16 characters.
  EXPECT_STREQ(set->Name(), "OLD SESSION     ");
  // Five clusters of 64 blocks, 320 in all; the header block is not counted.
  EXPECT_EQ(set->BlockCount(), 5u * 64u);
  ASSERT_EQ(archiver->Confirm(1), 0);
  ASSERT_EQ(archiver->Ready(), 0);
  ASSERT_TRUE(WaitForState(Task::kSet)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_EQ(Names("RESTORE").count("PROJ01.TMP"), 1u) << log->Text();
  // Every take is back whole, under a new identifier.
  for (auto const& [id, bytesOf] : takes) {
    unsigned long now = 0;
    ASSERT_NE(restoreMap.Lookup(id, &now), 0) << std::hex << id << log->Text();
    // Only the original length is compared, so extra bytes after it are ignored, while a take that
    // came back short still fails.
    EXPECT_EQ(Digest(TakeBytes(now).substr(0, bytesOf.size())), Digest(bytesOf)) << std::hex << id;
  }
}

}  // namespace
}  // namespace archiver_old_tape_test
}  // namespace archivertest
