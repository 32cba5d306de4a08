// The Mac file-system wrapper over disk images on the SCSI bus: formatted
// by the HFS+ engine's formatter, written through the wrapper, checked by
// hpfsck and read back by hpcopy; and damaged or foreign images, which it
// refuses without writing a byte. (Debian's hfsplus tools cannot write on
// this 64-bit host: after a read-write hpmount even hpls fails, so files
// go onto the images through the wrapper only.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/volumes/MacWrap.h"

namespace {

class MacWrapTest : public hplustest::HPlusTest {
 protected:
  void SetUp() override {
    hplustest::HPlusTest::SetUp();
    wrap = MacWrap::GlobalPointer();
  }
  void TearDown() override {
    // A fresh wrapper (and engine) for the next test: bindings are per disk.
    delete MacWrap::ExistingPointer();
    hplustest::HPlusTest::TearDown();
  }

  // A new file in a folder, written whole and closed; the engine's status.
  int Write(uchar id, unsigned long folder, const char* name, const std::string& bytes) {
    if (int s = wrap->MacCreateFile(0, id, 1, folder, name); s != 0) return s;
    int error = -1;
    void* h = wrap->MacOpen(0, id, 1, kModeRead | kModeWrite, folder, name, 0, &error);
    if (!h) return error;
    unsigned long done = 0;
    int const w = wrap->MacWrite(h, static_cast<unsigned long>(bytes.size()),
                                 const_cast<char*>(bytes.data()), &done);
    int const c = wrap->MacClose(h);
    return w != 0 ? w : done != bytes.size() ? -1 : c;
  }

  std::string Read(uchar id, const char* path, int* status) {
    void* h = wrap->MacOpen(0, id, 1, kModeRead, path, 0, status);
    if (!h) return {};
    unsigned long low = 0, high = 0;
    wrap->GetFileSize(h, low, high);
    std::string out(low, '\0');
    unsigned long done = 0;
    *status = wrap->MacRead(h, low, out.data(), &done);
    out.resize(done);
    wrap->MacClose(h);
    return out;
  }

  std::set<std::string> Find(uchar id, const char* pattern) {
    int error = -1;
    std::unique_ptr<MacFileList> list(wrap->MacFind(0, id, 1, pattern, &error));
    EXPECT_EQ(error, 0);
    std::set<std::string> out;
    if (!list) return out;
    for (MacFileEntry* e = list->Head(); e; e = list->GetNext(e))
      out.insert(std::to_string(e->GetParentId()) + ":" + e->GetFileName() + "/" +
                 e->GetFileType());
    return out;
  }

  MacWrap* wrap = nullptr;
};

TEST(MacTimeTest, UnixAndMacSecondsBothWays) {
  EXPECT_EQ(unix_to_mac_time(0), 0u);
  EXPECT_EQ(mac_to_unix_time(0), 0u);
  EXPECT_EQ(unix_to_mac_time(1), 2082816000u);
  for (unsigned long t : {1UL, 1000000000UL, 1700000000UL})
    EXPECT_EQ(mac_to_unix_time(unix_to_mac_time(t)), t);
  // 32-bit wrap-around past 2040.
  EXPECT_EQ(unix_to_mac_time(2212151297UL), 0u + (2212151297UL + 2082815999UL - 4294967296UL));
}

TEST_F(MacWrapTest, WritesOnAWrappedVolumeAreCleanForHpfsckAndCopiedOutByteForByte) {
  std::string const image = Formatted(3, true, 16 << 20, "Import");
  EXPECT_TRUE(MacWrap::IsExtendedFormat(0, 3));
  int error = -1;
  ASSERT_EQ(wrap->GetPartitions(0, 3, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(wrap->MountPartition(0, 3, 1));
  EXPECT_EQ(wrap->GetBlockSize(0, 3, 1), 8u * 4096u);
  unsigned long low = 0, high = 0, freeLow = 0, freeHigh = 0;
  wrap->GetVolumeSize(0, 3, 1, low, high);
  wrap->GetVolumeFreeSpace(0, 3, 1, freeLow, freeHigh);
  EXPECT_EQ(high, 0u);
  EXPECT_GT(low, 15u << 20);
  EXPECT_LT(freeLow, low);
  std::unique_ptr<char[]> name(wrap->GetVolumeName(0, 3, 1));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name.get(), "Import");
  EXPECT_NE(wrap->GetVolumeCreationDate(0, 3, 1), 0u);

  unsigned long const audio = wrap->MacCreateFolder(0, 3, 1, 2, "Audio Files", &error);
  ASSERT_EQ(error, 0);
  ASSERT_GT(audio, 15u);
  unsigned long found = 0;
  EXPECT_EQ(wrap->GetFolderId(0, 3, 1, 2, "Audio Files", &found), 0);
  EXPECT_EQ(found, audio);
  // A Broadcast-WAV take made by sox.
  std::string const wav = temp + "/take.wav";
  ASSERT_TRUE(Run({"/usr/bin/sox", "-n", "-r", "48000", "-c", "2", "-b", "24", wav, "synth", "0.8",
                   "sine", "440"})
                  .ok);
  std::string const take = Slurp(wav);
  ASSERT_GT(take.size(), 200000u);
  ASSERT_EQ(Write(3, audio, "Take 1", take), 0);
  ASSERT_EQ(Write(3, 2, "Song.tl", "TL project"), 0);
  EXPECT_EQ(Find(3, "*"),
            (std::set<std::string>{std::to_string(audio) + ":Take 1/TEXT", "2:Song.tl/TEXT"}));

  // Finder info, a seek past the end and a truncation through the handle.
  void* h = wrap->MacOpen(0, 3, 1, kModeRead | kModeWrite, ":Song.tl", 0, &error);
  ASSERT_NE(h, nullptr);
  unsigned char info[8];
  std::memcpy(info, "Sd2fSd2a", 8);
  EXPECT_EQ(wrap->MacSetFinderInfo(h, info), 0);
  EXPECT_EQ(wrap->MacTruncateFile(h, 2, 0), 0);
  wrap->GetFileSize(h, low, high);
  EXPECT_EQ(low, 2u);
  EXPECT_EQ(wrap->MacClose(h), 0);
  EXPECT_EQ(Find(3, "song*"), (std::set<std::string>{"2:Song.tl/Sd2f"}));

  int status = -1;
  EXPECT_EQ(Read(3, ":Audio Files:Take 1", &status), take);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(wrap->UnMountPartition(0, 3, 1));

  std::string const volume = PartitionFile(image);
  hplustest::Tool const fsck = Fsck(volume);
  EXPECT_NE(fsck.output.find("Checking Volume Header:"), std::string::npos) << fsck.output;
  EXPECT_EQ(fsck.output.find("Invalid"), std::string::npos) << fsck.output;
  EXPECT_EQ(fsck.output.find("Unexpected"), std::string::npos) << fsck.output;
  ASSERT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
  ASSERT_TRUE(Run({"/usr/bin/hpcd", "Audio Files"}).ok);
  std::string const out = temp + "/take.out";
  ASSERT_TRUE(Run({"/usr/bin/hpcopy", "-r", "Take 1", out}).ok);
  EXPECT_EQ(Slurp(out), take);

  // Mounted again without a new detection: the binding stays.
  MacFSBase* bound = wrap->BoundEngine(0, 3, 1);
  ASSERT_NE(bound, nullptr);
  ASSERT_TRUE(wrap->MountPartition(0, 3, 1));
  EXPECT_EQ(wrap->BoundEngine(0, 3, 1), bound);
  EXPECT_EQ(Read(3, ":Song.tl", &status), "TL");
  EXPECT_TRUE(wrap->UnMountPartition(0, 3, 1));
}

TEST_F(MacWrapTest, AnUnwrappedVolumeInAPartitionMapIsServedToo) {
  Formatted(2, false, 8 << 20);
  EXPECT_TRUE(MacWrap::IsExtendedFormat(0, 2));
  ASSERT_EQ(wrap->GetPartitions(0, 2, nullptr), 1);
  ASSERT_TRUE(wrap->MountPartition(0, 2, 1));
  ASSERT_EQ(Write(2, 2, "Kick.L", "kick"), 0);
  int status = -1;
  EXPECT_EQ(Read(2, ":Kick.L", &status), "kick");
  EXPECT_TRUE(wrap->UnMountPartition(0, 2, 1));
}

TEST_F(MacWrapTest, RefusedNamesAndMissingFilesWriteNothing) {
  std::string const image = Formatted(4, true);
  ASSERT_EQ(wrap->GetPartitions(0, 4, nullptr), 1);
  ASSERT_TRUE(wrap->MountPartition(0, 4, 1));
  std::string const before = Slurp(image);
  int error = 0;
  std::string const tooLong(256, 'a');
  // 0x8E is the Mac OS Roman e acute, stored as two units (e and the
  // combining accent): 128 of them are 256 units, one too many, which the
  // engine would cut to the name of another file.
  std::string const accents(128, '\x8E');
  std::string const base(127, '\x8E');
  for (std::string const& bad :
       {std::string("a:b"), std::string(), tooLong, accents, base + "AB"}) {
    SCOPED_TRACE(bad.size());
    EXPECT_EQ(wrap->MacCreateFile(0, 4, 1, 2, bad.c_str()), MacWrap::kBadMacName);
    EXPECT_EQ(wrap->MacCreateFolder(0, 4, 1, 2, bad.c_str(), &error), 0u);
    EXPECT_EQ(error, MacWrap::kBadMacName);
  }
  // The same by path: a last part too long, a folder part too long, none.
  for (std::string const& bad :
       {":" + accents, ":" + accents + ":x", std::string(":"), std::string(":Audio:")}) {
    SCOPED_TRACE(bad.size());
    EXPECT_EQ(wrap->MacCreateFile(0, 4, 1, bad.c_str()), MacWrap::kBadMacName);
    EXPECT_EQ(wrap->MacCreateFolder(0, 4, 1, bad.c_str(), &error), 0u);
    EXPECT_EQ(error, MacWrap::kBadMacName);
  }
  // Opened to be made (truncating write): refused, not made under a cut name.
  EXPECT_EQ(
      wrap->MacOpen(0, 4, 1, kModeRead | kModeWrite | kModeTruncate, 2, accents.c_str(), 0, &error),
      nullptr);
  EXPECT_EQ(error, MacWrap::kBadMacName);
  EXPECT_EQ(wrap->MacOpen(0, 4, 1, kModeRead, (":" + accents).c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, MacWrap::kBadMacName);
  EXPECT_EQ(wrap->MacOpen(0, 4, 1, kModeRead, ":missing", 0, &error), nullptr);
  EXPECT_NE(error, 0);
  EXPECT_EQ(wrap->MacOpen(0, 4, 1, kModeRead, 2, "missing", 0, &error), nullptr);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(Find(4, "*").empty());
  EXPECT_EQ(Slurp(image), before);

  // One unit shorter fits: made, found under its own name, read back.
  std::string const longest = base + "A";
  ASSERT_EQ(Write(4, 2, longest.c_str(), "take"), 0);
  EXPECT_EQ(Find(4, "*"), (std::set<std::string>{"2:" + longest + "/TEXT"}));
  int status = -1;
  EXPECT_EQ(Read(4, (":" + longest).c_str(), &status), "take");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(wrap->UnMountPartition(0, 4, 1));
}

TEST_F(MacWrapTest, ForeignAndDamagedDisksAreNeitherBoundNorWritten) {
  struct Case {
    const char* what;
    void (*damage)(std::string& disk);
  } const cases[] = {
      {"no Mac disk", [](std::string& d) { d.replace(0, 2, "\0\0", 2); }},
      // The second map entry without its "PM" signature.
      {"damaged map", [](std::string& d) { d.replace(2 * 512, 2, "XX"); }},
      // An HFS+ signature replaced by plain HFS inside the wrapper.
      {"plain HFS", [](std::string& d) { d.replace(192 * 512 + 1024 + 124, 2, "\0\0", 2); }},
      // A map claiming 2^32 - 1 entries: those past the real ones are no entries.
      {"map count", [](std::string& d) { d.replace(512 + 4, 4, "\xFF\xFF\xFF\xFF", 4); }},
      // The driver descriptor's block size is not the disk's.
      {"block size", [](std::string& d) { d.replace(2, 2, "\x04\x00", 2); }},
      // The HFS partition starting past the end of the disk.
      {"partition past the end",
       [](std::string& d) { d.replace(3 * 512 + 8, 4, "\x7F\0\0\0", 4); }},
  };
  for (const Case& c : cases) {
    std::string const image = Formatted(6, true);
    {
      std::string disk = Slurp(image);
      c.damage(disk);
      std::ofstream(image, std::ios::binary | std::ios::trunc) << disk;
    }
    std::string const before = Slurp(image);
    EXPECT_FALSE(MacWrap::IsExtendedFormat(0, 6)) << c.what;
    int error = 0;
    EXPECT_EQ(wrap->GetPartitions(0, 6, &error), 0) << c.what;
    EXPECT_FALSE(wrap->MountPartition(0, 6, 1)) << c.what;
    EXPECT_EQ(wrap->BoundEngine(0, 6, 1), nullptr) << c.what;
    EXPECT_EQ(wrap->MacCreateFile(0, 6, 1, 2, "x"), MacWrap::kNoEngine) << c.what;
    EXPECT_EQ(wrap->MacFind(0, 6, 1, "*", &error), nullptr) << c.what;
    EXPECT_FALSE(wrap->MacFormat(0, 6, &error, MacFSBase::kHFS)) << c.what;
    EXPECT_EQ(Slurp(image), before) << c.what;
  }
}

TEST_F(MacWrapTest, AVolumeClaimingMoreBlocksThanTheDiskHoldsIsNotMounted) {
  std::string const image = Formatted(1, true, 8 << 20);
  {
    // The wrapper's embedded volume made twice its size.
    std::string disk = Slurp(image);
    unsigned char* mdb = reinterpret_cast<unsigned char*>(disk.data()) + 192 * 512 + 1024;
    unsigned short const count = static_cast<unsigned short>((mdb[128] << 8) | mdb[129]);
    Put16BitWord(static_cast<unsigned short>(count * 2), mdb + 128);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << disk;
  }
  std::string const before = Slurp(image);
  ASSERT_EQ(wrap->GetPartitions(0, 1, nullptr), 1);
  EXPECT_FALSE(wrap->MountPartition(0, 1, 1));
  EXPECT_NE(wrap->MacCreateFile(0, 1, 1, 2, "x"), 0);
  EXPECT_FALSE(wrap->UnMountPartition(0, 1, 1));
  EXPECT_EQ(Slurp(image), before);

  // A partition map entry shorter than the volume inside it: the volume's
  // blocks would run past the partition, into whatever follows.
  for (bool wrapped : {true, false}) {
    SCOPED_TRACE(wrapped);
    delete MacWrap::ExistingPointer();
    wrap = MacWrap::GlobalPointer();
    std::string const disk = Formatted(2, wrapped, 8 << 20);
    {
      std::string bytes = Slurp(disk);
      unsigned char* entry = reinterpret_cast<unsigned char*>(bytes.data()) + 3 * 512;
      Put32BitWord(Get32BitWord(entry + 12) / 2, entry + 12);
      std::ofstream(disk, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string const kept = Slurp(disk);
    wrap->GetPartitions(0, 2, nullptr);
    EXPECT_FALSE(wrap->MountPartition(0, 2, 1));
    EXPECT_NE(wrap->MacCreateFile(0, 2, 1, 2, "x"), 0);
    EXPECT_EQ(Slurp(disk), kept);
  }
}

TEST_F(MacWrapTest, FormattingMakesANewLayoutThatIsDetectedAgain) {
  std::string const image = Formatted(2, false, 8 << 20, "Old");
  ASSERT_EQ(wrap->GetPartitions(0, 2, nullptr), 1);
  std::string const before = Slurp(image);
  int error = 0;
  EXPECT_FALSE(wrap->MacFormat(0, 2, &error, MacFSBase::kHFS));
  EXPECT_EQ(Slurp(image), before);
  ASSERT_TRUE(wrap->MacFormat(0, 2, &error, MacFSBase::kHFSPlus));
  EXPECT_EQ(wrap->BoundEngine(0, 2, 1), nullptr);
  ASSERT_EQ(wrap->GetPartitions(0, 2, nullptr), 1);
  EXPECT_EQ(HPlus::GetVolType(0, 2, &error), kVolHPlusWrapped);  // the wrapper is on
  ASSERT_TRUE(wrap->MountPartition(0, 2, 1));
  EXPECT_TRUE(Find(2, "*").empty());
  EXPECT_TRUE(wrap->UnMountPartition(0, 2, 1));
}

TEST_F(MacWrapTest, HandlesAreFreedAndNullHandlesFail) {
  Formatted(3, true);
  ASSERT_EQ(wrap->GetPartitions(0, 3, nullptr), 1);
  ASSERT_TRUE(wrap->MountPartition(0, 3, 1));
  ASSERT_EQ(Write(3, 2, "f", "abc"), 0);
  int error = 0;
  void* h = wrap->MacOpen(0, 3, 1, kModeRead, ":f", 0, &error);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(wrap->GetCreationDate(h), 0u);
  EXPECT_EQ(wrap->MacClose(h), 0);
  unsigned long done = 9, low = 9, high = 9;
  EXPECT_NE(wrap->MacRead(nullptr, 3, nullptr, &done), 0);
  EXPECT_EQ(done, 0u);
  wrap->GetFileSize(nullptr, low, high);
  EXPECT_EQ(low + high, 0u);
  EXPECT_NE(wrap->MacClose(nullptr), 0);
  // Device ids past the table and adapters other than 0 are refused.
  EXPECT_EQ(wrap->GetPartitions(0, 7, &error), 0);
  EXPECT_EQ(wrap->GetPartitions(1, 3, &error), 0);
  EXPECT_TRUE(wrap->UnMountPartition(0, 3, 1));
}

}  // namespace
