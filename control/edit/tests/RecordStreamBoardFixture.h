// Recording on the simulated DSP board through the track's record stream:
// the board installed with its counter input, the board and storage
// drivers started over it, the board's messages read into the record
// stream, and the volume's reserved clusters sent to the board as the
// cluster stream sends them. A test that keeps the board's clusters on a
// disk attaches it in AttachDisks; one that watches what the board
// announces overrides Recorded.
#pragma once

#include <memory>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "control/tests/BoardDrivers.h"
#include "control/edit/tests/RecordStreamFixture.h"
#include "platform/kernel/Clock.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"

namespace rstest {

class BoardRecordTest : public RecordStreamTest {
 protected:
  void SetUp() override {
    RecordStreamTest::SetUp();
    if (HasFatalFailure()) return;
    self = this;
    ASSERT_TRUE(sim::t31::WriteFirmwareImages(Host("home/morvu/drivers")));
    MountBoth();
    if (HasFatalFailure()) return;
    sim::t31::BoardConfig config;
    config.samplesPerCluster = static_cast<uint32_t>(S);
    config.input = "counter";
    ASSERT_EQ(sim::t31::InstallBoards(config), B_OK);
    store = sim::t31::InstalledBoard(0)->Store();
    AttachDisks();
    if (HasFatalFailure()) return;
    controltest::StartBoardDrivers();
    if (HasFatalFailure()) return;
    theJR37->InstallCallbackFunctions(&Done, &MoreLists, &MoreClusters, &OnRecorded, &Error);
    ASSERT_EQ(theStorage->GroupTracks(0, Mask(), 0), 0);
    Supply(1);
  }
  void TearDown() override {
    if (theJR37 != nullptr)
      theJR37->InstallCallbackFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    controltest::StopBoardDrivers();
    self = nullptr;
    RecordStreamTest::TearDown();
  }

  // Where the board keeps its clusters, before the drivers start; the
  // board's memory unless a test gives it disks.
  virtual void AttachDisks() {}
  // One entry the board announced for track `t`.
  virtual void Recorded(unsigned char t, Playlist* e) {
    if (t < RecordStream::kStreams) RecordStream::Stream(t).RecClust(e);
  }

  T31Mask Mask() const {
    T31Mask m;
    m.SetTrack(track);
    return m;
  }
  // A batch of clusters the volume reserved, as the cluster stream sends
  // them; the rest of the batch is empty once the volume has no more.
  void Supply(int first) {
    ClusterID ids[ClusterID::NumFreeClusters()] = {};
    for (ClusterID& id : ids) {
      if (supplied >= budget) break;
      id = this->first->ReservedAudioCluster();
      if (id.ID() != 0) ++supplied;
    }
    EXPECT_EQ(theStorage->MoreClusters(0, ids, first), 0);
  }
  // Lets the board run for a while and reads what it reported.
  void Run(long long micros) {
    platform::Clock::Get().AdvanceTo(platform::Clock::Get().Now() + micros);
    while (theJR37->ReadCommandBuffer() == 0 && sim::t31::InstalledBoard(0)->QueuedMessages() > 0) {
    }
  }
  // The samples a region plays, from the clusters of `from` along its file.
  std::vector<int32_t> Samples(sim::t31::ClusterStore const& from, NewRegion const& r) {
    std::unique_ptr<AudioFile> f(engine.GetFile(FileID(r.file)));
    std::vector<int32_t> out;
    if (!f) return out;
    for (long long i = 0; i < r.length; ++i) {
      long long const o = r.offset + i;
      unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), o / S);
      out.push_back(from.Get(f->RawAudioCluster(unit).ID(), S)[o % S]);
    }
    return out;
  }
  std::vector<int32_t> CounterFrom(long long biased, long long n) const {
    std::vector<int32_t> out;
    for (long long i = 0; i < n; ++i)
      out.push_back(sim::t31::CounterSource::Sample(track, static_cast<uint64_t>(biased + i)));
    return out;
  }

  std::shared_ptr<sim::t31::ClusterStore> store;
  std::vector<int> errors;
  int supplied = 0;
  int budget = 1 << 30;

 private:
  static void Done(unsigned char) {}
  static void MoreLists(unsigned char, unsigned char) {}
  static void MoreClusters(unsigned char) { self->Supply(0); }
  static void OnRecorded(unsigned char t, Playlist* e) { self->Recorded(t, e); }
  static void Error(unsigned char code) { self->errors.push_back(code); }

  static inline BoardRecordTest* self = nullptr;
};

}  // namespace rstest
