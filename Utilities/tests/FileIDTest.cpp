#include <gtest/gtest.h>

#include <string>

#include "ClusterID.h"
#include "FileID.h"
#include "file/filelib/audio/AudioFileName.h"

namespace {

TEST(FileID, Fields) {
  FileID f(0x1234567);
  EXPECT_EQ(f.FileNum(), 0x234567u);
  EXPECT_EQ(f.LibBit(), 0u);
  EXPECT_FALSE(f.IsLib());
  EXPECT_EQ(f.GroupID(), 1u);
  EXPECT_EQ(f.DiskID(), 0u);

  f.DiskID(0x1F);  // only the field's low bits are stored
  EXPECT_EQ(f.DiskID(), 15u);
  EXPECT_EQ(f.ID(), 0xF1234567u);

  EXPECT_EQ(FileID().ID(), 0u);
  FileID all(0xFFFFFFFF);
  EXPECT_EQ(all.FileNum(), 0x7FFFFFu);
  EXPECT_TRUE(all.IsLib());
  EXPECT_EQ(all.GroupID(), 15u);
  EXPECT_EQ(all.DiskID(), 15u);
}

TEST(FileID, SettersKeepTheOtherFields) {
  struct Case {
    void (FileID::*set)(unsigned long);
    unsigned long value;
    unsigned long word;
  } const cases[] = {
      {&FileID::FileNum, 0xFFFFFFFF, 0xA5FFFFFF},
      {&FileID::FileNum, 0, 0xA5800000},
      {&FileID::LibBit, 0, 0xA5000001},
      {&FileID::LibBit, 2, 0xA5000001},  // only the low bit of the argument
      {&FileID::LibBit, 3, 0xA5800001},
      {&FileID::GroupID, 0x13, 0xA3800001},
      {&FileID::DiskID, 0, 0x05800001},
      {&FileID::ID, 0x1FFFFFFFF, 0xFFFFFFFF},  // a word is 32 bits
  };
  for (auto const& c : cases) {
    FileID f(0xA5800001);
    (f.*c.set)(c.value);
    EXPECT_EQ(f.ID(), c.word) << std::hex << c.value;
  }
}

TEST(FileID, AudioFileNameIsTheWordInHex) {
  char name[kAudioFileNameSize];
  EXPECT_STREQ(MakeAudioFileName(name, FileID(0x1234567)), "01234567.SND");
  EXPECT_STREQ(MakeAudioFileName(name, FileID(0xFEDCBA98)), "fedcba98.SND");
  EXPECT_STREQ(MakeAudioFileName(name, FileID()), "00000000.SND");
  // The first digit names the disk, the second the group.
  FileID f;
  f.DiskID(3);
  f.GroupID(2);
  f.FileNum(0x10);
  EXPECT_STREQ(MakeAudioFileName(name, f), "32000010.SND");
}

TEST(ClusterID, Fields) {
  EXPECT_EQ(ClusterID(3, 0x1234).ID(), 0x30001234u);
  EXPECT_EQ(ClusterID(0x13, 0xF1234567).ID(), 0x31234567u);  // each part masked to its field
  EXPECT_EQ(ClusterID().ID(), 0u);
  ClusterID c(0xABCDEF01);
  EXPECT_EQ(c.DiskID(), 0xAu);
  EXPECT_EQ(c.RawCluster(), 0xBCDEF01u);
  c.DiskID(0x12);
  EXPECT_EQ(c.ID(), 0x2BCDEF01u);
  c.RawClusterID(0xFFFFFFFF);
  EXPECT_EQ(c.ID(), 0x2FFFFFFFu);
  c = 0x1000000005;  // a word is 32 bits
  EXPECT_EQ(static_cast<unsigned long>(c), 5u);
  EXPECT_EQ(ClusterID::NumFreeClusters(), 64);
}

}  // namespace
