// Play streams end to end: the hardware engine over the simulated DSP board
// plays a track's region list from audio files on a FAT image (made by
// mkfs.vfat), and what the board outputs is compared sample by sample with
// what the list holds; a slip and a reload change what plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/tests/BoardDrivers.h"
#include "Drivers/audio/AudioVelmoretta.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "PlayStream.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "tests/support/FatFixture.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"

namespace play_stream_board_test {

namespace {

constexpr long long S = 1024;  // samples per cluster
constexpr long long P = SampleNumber::kBias;
constexpr int kTrack = 2;

// The hardware engine, its audio files opened from the image's \AUDIO.
class BoardEngine : public RealQD6B {
 public:
  AudioFile* GetFile(FileID id) override {
    DirMatch m;
    if (volume->InitFindFirst(&m, Name(id).c_str(), 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    return e != nullptr ? new AudioFile(volume, m.Dir(), e) : nullptr;
  }
  static std::string Name(FileID id) {
    char name[40];
    std::snprintf(name, sizeof name, "\\AUDIO\\%08lX.SND", id.ID());
    return name;
  }
  Fat32Volume* volume = nullptr;
};

class PlayStreamBoardTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    FatTest::SetUp();
    ASSERT_TRUE(sim::t31::WriteFirmwareImages(Host("home/morvu/drivers")));
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(S * FileSystem::ByteRatio()));
    savedRatio = RegionList::ClusterFillRatio();
    RegionList::ClusterFillRatio(25);
    std::string const image = temp + "/audio.img";
    ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "4", "-S",
                                                       "512", "-C", image, "16384"})
                    .Succeeded());
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"}).Succeeded());
    volume = MountImage(image, FileSystem::kAudioFAT32);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->SamplesPerCluster(), static_cast<unsigned long>(S));
    sim::t31::BoardConfig config;
    config.output = "capture";
    ASSERT_EQ(sim::t31::InstallBoards(config), B_OK);
    controltest::StartBoardDrivers();
    if (HasFatalFailure()) return;
    new AudioVelmoretta();  // theAudio
    theStorage->InstallCallbackFunctions(RealQD6B::RouteDone, RealQD6B::RouteMoreLists,
                                         RealQD6B::RouteMoreClusts, RealQD6B::RouteRecClust,
                                         RealQD6B::RouteError);
    theAudio->InstallCallbackFunctions(RealQD6B::RouteDone, RealQD6B::RouteMoreLists,
                                       RealQD6B::RouteMoreClusts, RealQD6B::RouteRecClust,
                                       RealQD6B::RouteError);
    theAudio->SetPlaybackTracks(24, 0, QD6::PhysMask::AllTracks());
    board = sim::t31::InstalledBoard(0);
    store = board->Store();
    oldEngine = theQD6;
    engine = new BoardEngine;
    engine->volume = volume;
    theQD6 = engine;
    engine->Initialize();
    PlayStream::InstallEngineHooks(true);  // as the controller does

    a = Recorded(8, 1);
    b = Recorded(10, 2);
    c = Recorded(10, 3);
    // R1 5.5 clusters from A; a gap of 2.5; R2 eight clusters of B from the
    // middle of its first.
    list.AddTail(new Region(SampleNumber(P + 4096), a, SampleNumber(0), SampleNumber(5632)), 1);
    list.AddTail(new Region(SampleNumber(P + 12288), b, SampleNumber(512), SampleNumber(8192)), 1);
    engine->SetRegionList(kTrack, &list);
  }
  void TearDown() override {
    engine->SetRegionList(kTrack, nullptr);
    list.DestroyAll();
    PlayStream::InstallEngineHooks(false);
    theQD6 = oldEngine;
    delete engine;
    delete theAudio;
    controltest::StopBoardDrivers();
    RegionList::ClusterFillRatio(savedRatio);
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    FatTest::TearDown();
  }

  static int32_t Pattern(int seed, long long offset) {
    return static_cast<int32_t>((offset * 7919 + seed * 104729) % 0x200000) - 0x100000;
  }
  // A file of n clusters whose samples come from seed.
  FileID Recorded(int clusters, int seed) {
    FileID const id(next++);
    EXPECT_EQ(volume->CreateFile(BoardEngine::Name(id).c_str(), 0), 0);
    std::unique_ptr<AudioFile> f(engine->GetFile(id));
    EXPECT_NE(f, nullptr);
    unsigned long u = 0;
    for (int k = 0; k < clusters; ++k) {
      u = f->GrowFile(u);
      EXPECT_NE(u, 0u);
      std::vector<int32_t> v(S);
      for (long long i = 0; i < S; ++i) v[i] = Pattern(seed, k * S + i);
      store->Write(f->RawAudioCluster(u).ID(), 0, v.data(), S);
    }
    EXPECT_EQ(volume->Update(1), 0);
    return id;
  }
  // What the list holds over n samples from first: each region's samples
  // from its file's pattern.
  std::vector<int32_t> Expected(long long first, long long n) const {
    std::vector<int32_t> out(static_cast<size_t>(n), 0);
    for (RegionList::Position p = list.GetHeadPosition(); p != nullptr;) {
      Region const* r = list.GetNext(p);
      int const seed = r->File().ID() == a.ID() ? 1 : r->File().ID() == b.ID() ? 2 : 3;
      for (long long s = r->StartSample().Sample(); s <= r->EndSample().Sample(); ++s)
        if (s >= first && s < first + n)
          out[s - first] = Pattern(seed, r->Sample2Offset(SampleNumber(s)).Sample());
    }
    return out;
  }
  std::vector<int32_t> Output() const {
    return static_cast<sim::t31::CaptureSink&>(*board->Output()).Channel(kTrack);
  }
  // Plays on in steps of 5 ms, the engine answering the board's requests,
  // until the track has played n samples; each step may act first.
  template <typename F>
  void PlayUntil(size_t n, F each) {
    for (int i = 0; i < 2000 && Output().size() < n; ++i) {
      each();
      platform::Clock::Get().Step(5000);
      ASSERT_EQ(theAudio->ReadCommandBuffer(), 0);
    }
    ASSERT_GE(Output().size(), n);
  }
  void PlayUntil(size_t n) {
    PlayUntil(n, [] {});
  }

  Fat32Volume* volume = nullptr;
  BoardEngine* engine = nullptr;
  QD6* oldEngine = nullptr;
  std::shared_ptr<sim::t31::Board> board;
  std::shared_ptr<sim::t31::ClusterStore> store;
  RegionList list{10};
  FileID a, b, c;
  unsigned long next = 0x100;
  unsigned long savedBytes = 0;
  int savedRatio = 85;
};

TEST_F(PlayStreamBoardTest, TheBoardPlaysTheRegionListFromEveryKindOfCuePoint) {
  // Inside R1, in the gap, at R2's start, before the first region, after
  // the last (all on the board's cue grid of 16).
  for (long long t : {P + 5008, P + 10752, P + 12288, P + 1024, P + 20480}) {
    SCOPED_TRACE(testing::Message() << "cue at P+" << t - P);
    static_cast<sim::t31::CaptureSink&>(*board->Output()).Clear();
    ASSERT_EQ(engine->Cue(SampleNumber(t)), 0);
    EXPECT_TRUE(engine->CueingMask().IsZero());
    ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
    size_t const n = 12000;
    PlayUntil(n);
    std::vector<int32_t> got = Output();
    got.resize(n);
    ASSERT_EQ(got, Expected(t, static_cast<long long>(n)));
    // Stop the board (no status poll runs here to complete an engine stop).
    ASSERT_EQ(theAudio->Pause(SampleNumber::Immediate()), 0);
    ASSERT_EQ(theAudio->ReadCommandBuffer(), 0);
  }
  EXPECT_EQ(board->Underruns(), 0u);
  EXPECT_FALSE(log->Has("AWFUL CUE"));
}

TEST_F(PlayStreamBoardTest, ASlipAtRestReCuesSoThatTheTrackPlaysWhatLayThatFarAhead) {
  long long const t = P + 4608;
  ASSERT_EQ(engine->Cue(SampleNumber(t)), 0);
  std::vector<int32_t> const ahead = Expected(t + 1024, 8000);
  // No real-time room: the track is re-cued where the transport stands.
  ASSERT_EQ(engine->Slip(QD6::PhysMask(1u << kTrack, 0), 1024), 0);
  EXPECT_TRUE(log->Has("Audio::SlipPausedRecue("));
  EXPECT_EQ(list.GetHead()->StartSample().Sample(), P + 4096 - 1024);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  PlayUntil(8000);
  std::vector<int32_t> got = Output();
  got.resize(8000);
  EXPECT_EQ(got, ahead);
}

long OneCluster() { return S; }

TEST_F(PlayStreamBoardTest, ASlipOfTheTimelinePlaysWhatLiesAtItsNewPosition) {
  RealQD6B::MaxSlipSamplesSource(&OneCluster);  // real-time room: half a cluster
  struct Case {
    long long at, slip;
  };
  // At rest, forward and back inside R1, back across R2's start into the
  // gap, forward out of the gap into R2.
  for (Case const c :
       {Case{P + 5008, 480}, Case{P + 5008, -480}, Case{P + 12560, -496}, Case{P + 12000, 496}}) {
    SCOPED_TRACE(testing::Message() << "cue at P+" << c.at - P << ", slip " << c.slip);
    static_cast<sim::t31::CaptureSink&>(*board->Output()).Clear();
    ASSERT_EQ(engine->Cue(SampleNumber(c.at)), 0);
    unsigned short word = 0;
    ASSERT_EQ(engine->SlipDelta(static_cast<int>(c.slip), c.slip >= 0 ? 1 : 0, &word), 0);
    EXPECT_EQ(engine->CurSample().Sample(), c.at + c.slip);
    EXPECT_EQ(board->Position(), c.at + c.slip);
    ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
    size_t const n = 6000;
    PlayUntil(n);
    std::vector<int32_t> got = Output();
    got.resize(n);
    ASSERT_EQ(got, Expected(c.at + c.slip, static_cast<long long>(n)));
    ASSERT_EQ(theAudio->Pause(SampleNumber::Immediate()), 0);
    ASSERT_EQ(theAudio->ReadCommandBuffer(), 0);
  }

  // While playing: back, and later forward again; the track plays on from
  // where each slip put the position.
  static_cast<sim::t31::CaptureSink&>(*board->Output()).Clear();
  long long const t = P + 4608;
  ASSERT_EQ(engine->Cue(SampleNumber(t)), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  std::vector<int32_t> want;
  long long from = t;
  for (long long const slip : {-480LL, 304LL, 0LL}) {
    size_t const k = Output().size() + 2500;
    PlayUntil(k);
    size_t const played = Output().size();
    std::vector<int32_t> const part = Expected(from, static_cast<long long>(played - want.size()));
    want.insert(want.end(), part.begin(), part.end());
    from += static_cast<long long>(part.size()) + slip;
    if (slip == 0) break;
    unsigned short word = 0;
    ASSERT_EQ(engine->SlipDelta(static_cast<int>(slip), slip >= 0 ? 1 : 0, &word), 0);
    EXPECT_EQ(board->Position(), from);
  }
  std::vector<int32_t> got = Output();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
  RealQD6B::MaxSlipSamplesSource(nullptr);
  EXPECT_EQ(board->Underruns(), 0u);
}

TEST_F(PlayStreamBoardTest, AReloadWhilePlayingChangesWhatPlaysFromThePreparedBatchOn) {
  long long const t = P + 4608;
  size_t const n = 16000;
  std::vector<int32_t> const before = Expected(t, static_cast<long long>(n));
  ASSERT_EQ(engine->Cue(SampleNumber(t)), 0);
  ASSERT_EQ(engine->Go(1, 0xFFFFFFFF), 0);
  // Once the prepared batch lies inside R2, R2 becomes C's audio from an
  // offset off the cluster grid, and the stream reloads.
  long long switchAt = 0;
  PlayUntil(n, [&] {
    SampleNumber const s0 = PlayStream::OfTrack(kTrack).LastState(0);
    if (switchAt != 0 || s0.Sample() <= P + 12288 + 600) return;
    switchAt = s0.Sample();
    Region* r2 = list.GetTail();
    r2->File(c);
    r2->FileOffset(SampleNumber(300));
    ASSERT_EQ(engine->Reload(QD6::PhysMask(1u << kTrack, 0)), 0);
  });
  ASSERT_GT(switchAt, P + 12288);
  ASSERT_LT(switchAt, P + 12288 + 8192);
  std::vector<int32_t> const after = Expected(t, static_cast<long long>(n));
  std::vector<int32_t> got = Output();
  got.resize(n);
  for (size_t i = 0; i < n; ++i) {
    long long const at = t + static_cast<long long>(i);
    ASSERT_EQ(got[i], at < switchAt ? before[i] : after[i]) << "at P+" << at - P;
  }
  EXPECT_NE(before, after);
}

TEST_F(PlayStreamBoardTest, PlayingInReverseAfterACueTurnsEveryStreamAtTheCuedPosition) {
  // Cued forward (as every cue is), then played in reverse: the streams
  // restart from the batch the board stands in, and the board plays the
  // list backward from the sample below the cue, across R2's start, the
  // gap and R1.
  for (long long t : {P + 14352, P + 11264, P + 6160}) {
    SCOPED_TRACE(testing::Message() << "cue at P+" << t - P);
    static_cast<sim::t31::CaptureSink&>(*board->Output()).Clear();
    ASSERT_EQ(engine->Cue(SampleNumber(t)), 0);
    ASSERT_EQ(engine->Go(0, 0xFFFFFFFF), 0);
    EXPECT_EQ(engine->GetDirection(), 0);
    EXPECT_EQ(PlayStream::OfTrack(kTrack).Direction(), 0);
    size_t const n = 9000;
    PlayUntil(n);
    std::vector<int32_t> got = Output();
    got.resize(n);
    std::vector<int32_t> want = Expected(t - static_cast<long long>(n), static_cast<long long>(n));
    std::reverse(want.begin(), want.end());
    ASSERT_EQ(got, want);
    ASSERT_EQ(theAudio->Pause(SampleNumber::Immediate()), 0);
    ASSERT_EQ(theAudio->ReadCommandBuffer(), 0);
  }
  EXPECT_EQ(board->Underruns(), 0u);
}

}  // namespace

}  // namespace play_stream_board_test
