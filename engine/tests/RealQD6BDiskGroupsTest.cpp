// The hardware engine's disk groups: their tracks, their volumes and the
// recording time left on them.
#include <gtest/gtest.h>

#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "engine/tests/PoolVolume.h"
#include "file/filelib/records/FileSystem.h"

namespace {

using Mask = QD6::PhysMask;

class RealQD6BDiskGroups : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    byteRatio = FileSystem::ByteRatio();
    FileSystem::ByteRatio(2);  // two bytes a sample
    engine = new RealQD6B;
    engine->TracksPerDisk(8);
    engine->ConfigDisks(0);
  }
  void TearDown() override {
    delete engine;
    FileSystem::ByteRatio(byteRatio);
    RuntimeTest::TearDown();
  }
  // Kilobytes that hold this many seconds of one track at 48 kHz.
  static long long KBytesFor(int seconds) { return 48000LL * 2 * seconds / 1024; }

  RealQD6B* engine = nullptr;
  int byteRatio = 2;
};

}  // namespace

TEST_F(RealQD6BDiskGroups, GroupsSplitTheTracksAndOnlyInstalledOnesCount) {
  EXPECT_TRUE(log->Has("ConfigDisks = INT"));
  EXPECT_EQ(engine->GroupMask(0), Mask(0xFF, 0));
  EXPECT_EQ(engine->GroupMask(5), Mask(0, 0xFF0000));
  engine->ConfigDisks(7);
  EXPECT_TRUE(log->Has("ConfigDisks = UNKNOWN"));
  EXPECT_TRUE(log->Has("QD6::ConfigDisks: Group5Mask=000000 ff0000"));
  EXPECT_TRUE(engine->StorageTracksMask().IsZero());  // nothing installed yet

  PoolVolume a(1, KBytesFor(60)), b(2, KBytesFor(120));
  ASSERT_EQ(engine->SetGroupVolume(0, 3, &a), 0);
  ASSERT_EQ(engine->SetGroupVolume(1, 4, &b), 0);
  EXPECT_EQ(engine->SetGroupVolume(10, 5, &b), -1);
  EXPECT_EQ(engine->StorageTracksMask(), Mask(0xFFFF, 0));
  EXPECT_EQ(engine->Group2Volume(1), 4);
  EXPECT_EQ(engine->InstalledFlag(2), 0);
  EXPECT_EQ(engine->ClusterStreamOf(1).Volume(), &b);  // new audio goes to it
  ASSERT_EQ(engine->SetGroupVolume(0, 3, nullptr), 0);
  EXPECT_EQ(engine->StorageTracksMask(), Mask(0xFF00, 0));
  EXPECT_EQ(engine->ClusterStreamOf(0).Volume(), nullptr);
}

TEST_F(RealQD6BDiskGroups, RecordingTimeOfEachGroupComesFromItsVolume) {
  PoolVolume a(1, KBytesFor(60)), b(2, KBytesFor(120));
  EXPECT_EQ(engine->LeastRecSeconds(Mask(0xFFFFFF, 0)), static_cast<int>(0xFFFFFFFF));
  engine->SetGroupVolume(0, 0, &a);
  engine->SetGroupVolume(1, 1, &b);
  EXPECT_EQ(engine->TrackSeconds(0), 60u);
  EXPECT_EQ(engine->TrackSeconds(1), 120u);
  EXPECT_EQ(engine->LeastTrackSeconds(), 60u);
  Mask armed;
  armed.SetTrack(0);
  armed.SetTrack(1);  // two tracks share group 0's volume
  armed.SetTrack(8);
  EXPECT_EQ(engine->RecSeconds(0, armed), 30u);
  EXPECT_EQ(engine->RecSeconds(1, armed), 120u);
  EXPECT_EQ(engine->RecSeconds(2, armed), 0xFFFFFFFFu);  // none of its tracks armed
  EXPECT_EQ(engine->RecKsamples(2, armed), -1);
  EXPECT_EQ(engine->LeastRecSeconds(armed), 30);
  EXPECT_EQ(engine->LeastRecKsamples(armed), engine->TrackKsamples(0) / 2);

  // Recording uses the space up; the figures follow the volume.
  a.free = KBytesFor(20);
  engine->UpdateGroupSpace();
  EXPECT_EQ(engine->LeastRecSeconds(armed), 10);
}

TEST_F(RealQD6BDiskGroups, LargeVolumesCountInKiloSamples) {
  // Up to 0x3FFFF KB the byte count fits 32 bits; above, kilo-samples over
  // the rate in kilo-samples (46 at 48 kHz).
  EXPECT_EQ(engine->Kbytes2Seconds(0x3FFFF), 0x3FFFFL * 512 / 48000);
  EXPECT_EQ(engine->Kbytes2Seconds(0x40000), 0x40000L / 2 / 46);
  EXPECT_EQ(engine->Kbytes2Seconds(0), 0);
}
