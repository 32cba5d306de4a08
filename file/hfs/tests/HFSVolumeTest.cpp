// The HFS engine as the volume manager sees it once registered, and its file
// buffer without an engine volume.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/tests/VolumeFixture.h"
#include "file/hfs/HFSVolume.h"

namespace {

using voltest::MemoryDisk;
using voltest::VolumeTest;

TEST_F(VolumeTest, AnHFSDiskIsRecognisedOnlyWithTheEngineRegistered) {
  // An HFS disk: no boot signature, the volume header at byte 1024.
  MemoryDisk* disk = Disk(3);
  disk->Block(2)[0] = 'H';
  disk->Block(2)[1] = '+';
  fs->ResetVolume(3);
  EXPECT_NE(FileSystem::VolFileSysType(3), FileSystem::kHFS);
  EXPECT_EQ(dynamic_cast<HFSVolume*>(fs->Volume(3)), nullptr);

  HFSVolume::Register();  // the program registers it at start-up
  fs->ResetVolume(3);
  EXPECT_EQ(FileSystem::VolFileSysType(3), FileSystem::kHFS);
  EXPECT_NE(dynamic_cast<HFSVolume*>(fs->Volume(3)), nullptr);
  EXPECT_TRUE(log->Has("Drive 3 is a HFS_VOLUME"));
  FileSystem::RegisterHFS(nullptr);
}

TEST(HFSFileBuffer, WithoutAnOpenFileEveryOperationFails) {
  HFSFileBuffer noVolume(nullptr, ":file", 1);
  EXPECT_EQ(noVolume.Open(true), ERR_FILE_OPEN);
  EXPECT_EQ(noVolume.Close(), ERR_FILE_NOT_FOUND);
  char c;
  int n = -1;
  EXPECT_EQ(noVolume.Read(&c, 1, &n), ERR_FILE_READ);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(noVolume.Write(&c, 1, &n), ERR_FILE_WRITE);
  EXPECT_EQ(noVolume.Seek(10), ERR_FILE_READ);
  EXPECT_EQ(noVolume.SeekToBeginning(), ERR_FILE_READ);
  EXPECT_EQ(noVolume.Truncate(), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(noVolume.WriteLine("x"), ERR_FILE_WRITE);
  EXPECT_EQ(noVolume.FileSize(), 0);
  EXPECT_EQ(noVolume.CurPos(), 0u);
}

}  // namespace
