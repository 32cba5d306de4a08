// Recording on the simulated board when the disk fails: the board's
// clusters go to a disk image behind a simulated SCSI disk whose medium
// refuses a write, and the track's record stream turns what the board
// announces into regions. The audio before and after the refused cluster
// stays where it was recorded, read back from the image.
#include <memory>

#include "control/edit/tests/RecordStreamBoardFixture.h"
#include "sim/machine/Machine.h"
#include "sim/scsi/ScsiTarget.h"

namespace rstest {
namespace {

class RecordStreamDiskErrorTest : public BoardRecordTest {
 protected:
  // The board's disk at the audio volume's id: its clusters at 256
  // sectors each, as the board keeps them on a disk without geometry.
  void AttachDisks() override {
    std::string const image = temp + "/board.img";
    ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 4LL << 30));
    disk = std::make_shared<sim::DiskTarget>(sim::ScsiTarget::Identity(), image);
    bus = sim::Machine::TargetBus({{static_cast<unsigned>(kId), disk}});
    store->UseDisks(bus);
  }
  void Recorded(unsigned char t, Playlist* e) override {
    if (t >= RecordStream::kStreams) return;
    if (e->Cluster().ID() != 0) announced.push_back(static_cast<uint32_t>(e->Cluster().ID()));
    RecordStream::Stream(t).RecClust(e);
    // After the third cluster the medium refuses the next write.
    if (announced.size() == 3 && !faulted) {
      faulted = true;
      sim::ScsiFault fault;
      fault.kind = sim::ScsiFault::kMediumError;
      fault.count = 1;
      disk->AddFault(fault);
    }
  }

  // A region's samples read from the image through a store of its own.
  std::vector<int32_t> OnImage(NewRegion const& r) {
    sim::t31::ClusterStore fresh;
    fresh.UseDisks(bus);
    return Samples(fresh, r);
  }

  std::shared_ptr<sim::DiskTarget> disk;
  sim::t31::ScsiDevice bus;
  std::vector<uint32_t> announced;
  bool faulted = false;
};

TEST_F(RecordStreamDiskErrorTest, ARefusedClusterLeavesTheAudioAroundItInPlace) {
  long long const at = 96000 + kBias;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(at), SampleNumber(at), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 40 && announced.size() < 6; ++i) {
    engine.At(SampleNumber(at + i * 1000));
    Run(20000);
  }
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  EXPECT_FALSE(Stream().IsOpen());

  // One check condition, the drive's sense behind it.
  ASSERT_EQ(errors, std::vector<int>{14});
  unsigned char sense[32] = {};
  theStorage->GetSense(sense);
  EXPECT_EQ(sense[1], kId);
  EXPECT_EQ(sense[2] & 0x0F, 3);  // medium error
  EXPECT_EQ(sense[12], 0x0C);     // write error
  // The board ended the punch at the refused cluster and began the next
  // after it: the stream saw nothing out of order.
  EXPECT_EQ(engine.ErrorHostRecord(), 0);

  // The audio before the refused cluster ends one region; the audio after
  // it starts the next one cluster later; each is the counter at its place.
  // The take's first cluster lies on the song's time grid, partly before it.
  long long const resumed = at - (at - kBias) % S + 4 * S;
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].start, at - kBias);
  EXPECT_EQ(r[0].offset + r[0].length, 3 * S);
  EXPECT_EQ(r[1].start, resumed - kBias);
  EXPECT_EQ(r[1].offset, 0);
  EXPECT_EQ(r[1].fade & RecordStream::kLast, unsigned(RecordStream::kLast));
  // Each is a whole punch (its first and its last region): the punch-in
  // merge lays both on the track, none is left over.
  unsigned const whole = RecordStream::kFirst | RecordStream::kLast;
  EXPECT_EQ(r[0].fade & whole, whole);
  EXPECT_EQ(r[1].fade & whole, whole);
  long long const moved = static_cast<long long>(sim::t31::InstalledBoard(0)->SamplesMoved());
  EXPECT_EQ(r[1].length, at + moved - resumed);
  EXPECT_EQ(OnImage(r[0]), CounterFrom(at, r[0].length));
  EXPECT_EQ(OnImage(r[1]), CounterFrom(resumed, r[1].length));

  // Every cluster announced is in one of the two files.
  std::vector<uint32_t> kept;
  for (NewRegion const& n : r) {
    std::unique_ptr<AudioFile> f(engine.GetFile(FileID(n.file)));
    ASSERT_TRUE(f);
    for (long long u = 0; u * S < n.offset + n.length; ++u)
      kept.push_back(static_cast<uint32_t>(
          f->RawAudioCluster(f->NextCluster(f->FirstAudioCluster(), u)).ID()));
  }
  EXPECT_EQ(kept, announced);
}

// The volume runs out while the board records: the board reports that it
// has no cluster for the track, and every cluster it announced is in the
// region, in place on the image, with the volume reporting no room left.
TEST_F(RecordStreamDiskErrorTest, AFullVolumeKeepsEveryAnnouncedCluster) {
  faulted = true;  // no medium error here
  // Leave the volume 40 clusters beyond the batch it sent the board.
  std::vector<ClusterID> taken;
  while (first->FreeKBytes(1) > 40 * S * 2 / 1024) taken.push_back(first->ReservedAudioCluster());
  ASSERT_GT(taken.size(), 1000u);
  long long const at = 96000 + kBias;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(at), SampleNumber(at), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 300 && errors.empty(); ++i) {
    engine.At(SampleNumber(at + i * 1000));
    Run(20000);
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), 160 + track);  // no cluster for the track
  EXPECT_EQ(first->FreeKBytes(1), 0);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  EXPECT_FALSE(Stream().IsOpen());

  EXPECT_EQ(announced.size(), 64u + 40u);
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  EXPECT_EQ(r[0].offset + r[0].length, static_cast<long long>(announced.size()) * S);
  EXPECT_EQ(OnImage(r[0]), CounterFrom(at, r[0].length));
}

}  // namespace
}  // namespace rstest
