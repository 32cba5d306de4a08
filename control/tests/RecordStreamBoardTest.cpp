// Recording on the simulated DSP board: its counter input recorded into
// clusters the audio volume reserved, the board's messages read through the
// board driver into the track's record stream, and the file read back
// cluster by cluster from what the board wrote; a take merged into the song
// as the stop after it does.
#include <memory>

#include "Drivers/Audio.h"
#include "Drivers/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "control/tests/PassHost.h"
#include "control/tests/RecordStreamFixture.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/RegionList.h"
#include "platform/kernel/Clock.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"

namespace rstest {
namespace {

class RecordStreamBoardTest : public RecordStreamTest {
 protected:
  void SetUp() override {
    RecordStreamTest::SetUp();
    self = this;
    ASSERT_TRUE(sim::t31::WriteFirmwareImages(Host("home/morvu/drivers")));
    MountBoth();
    sim::t31::BoardConfig config;
    config.samplesPerCluster = static_cast<uint32_t>(S);
    config.input = "counter";
    ASSERT_EQ(sim::t31::InstallBoards(config), B_OK);
    T31::Create();
    ASSERT_EQ(theJR37->Initialize(), 0);
    Storage::Create(0);
    ASSERT_EQ(theStorage->Initialize(), 0);
    theJR37->InstallCallbackFunctions(&Done, &MoreLists, &MoreClusters, &OnRecorded, &Error);
    store = sim::t31::InstalledBoard(0)->Store();
    ASSERT_EQ(theStorage->GroupTracks(0, Mask(), 0), 0);
    Supply(1);
  }
  void TearDown() override {
    if (theJR37 != nullptr)
      theJR37->InstallCallbackFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    delete theStorage;
    if (theJR37 != nullptr) {
      theJR37->Shutdown();
      delete theJR37;
    }
    sim::t31::UninstallBoards();
    cardCount = 0;
    self = nullptr;
    RecordStreamTest::TearDown();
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
  // The samples a region plays, from the board's clusters along its file.
  std::vector<int32_t> PlayedOnBoard(NewRegion const& r) {
    std::unique_ptr<AudioFile> f(engine.GetFile(FileID(r.file)));
    std::vector<int32_t> out;
    if (!f) return out;
    for (long long i = 0; i < r.length; ++i) {
      long long const o = r.offset + i;
      unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), o / S);
      out.push_back(store->Get(f->RawAudioCluster(unit).ID(), S)[o % S]);
    }
    return out;
  }
  std::vector<int32_t> CounterFrom(long long biased, long long n) const {
    std::vector<int32_t> out;
    for (long long i = 0; i < n; ++i)
      out.push_back(sim::t31::CounterSource::Sample(track, static_cast<uint64_t>(biased + i)));
    return out;
  }

  static void Done(unsigned char) {}
  static void MoreLists(unsigned char, unsigned char) {}
  static void MoreClusters(unsigned char) { self->Supply(0); }
  static void OnRecorded(unsigned char t, Playlist* e) {
    if (t < RecordStream::kStreams) RecordStream::Stream(t).RecClust(e);
  }
  static void Error(unsigned char code) { self->errors.push_back(code); }

  static RecordStreamBoardTest* self;
  std::shared_ptr<sim::t31::ClusterStore> store;
  std::vector<int> errors;
  int supplied = 0;
  int budget = 1 << 30;
};

RecordStreamBoardTest* RecordStreamBoardTest::self = nullptr;

// The counter recorded from a position lands in one file whose samples are
// the counter from there, bit for bit, and one region at that position.
TEST_F(RecordStreamBoardTest, RecordedCounterIsTheFilesSamples) {
  long long const at = 96000 + kBias;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(at), SampleNumber(at), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  engine.At(SampleNumber(at));
  Run(50000);
  EXPECT_TRUE(Stream().IsOpen());
  engine.At(SampleNumber(at + 2400));
  Run(50000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  EXPECT_FALSE(Stream().IsOpen());
  EXPECT_TRUE(errors.empty());

  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, at - kBias);
  EXPECT_EQ(r[0].offset, 0);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  // Everything the board recorded, a part-filled last cluster with it.
  long long const moved = static_cast<long long>(sim::t31::InstalledBoard(0)->SamplesMoved());
  EXPECT_GE(moved, 4800);
  EXPECT_NE(moved % S, 0);
  EXPECT_EQ(r[0].length, moved);
  EXPECT_EQ(PlayedOnBoard(r[0]), CounterFrom(at, r[0].length));
  // The file holds the clusters' bytes as the volume counts them.
  std::unique_ptr<AudioFile> f(engine.GetFile(FileID(r[0].file)));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size(), static_cast<unsigned long>(r[0].length * 2));
}

// The disk fills while the board records: the board reports that it has no
// cluster, the transport stops, and every cluster it announced is in the
// punch's region.
TEST_F(RecordStreamBoardTest, AFullDiskKeepsEveryAnnouncedCluster) {
  budget = supplied + 3;  // three more after the first batch
  long long const at = kBias;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(at), SampleNumber(at), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int i = 0; i < 40 && errors.empty(); ++i) Run(100000);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), 160 + track);  // no cluster for the track
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);

  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  EXPECT_EQ(r[0].length, static_cast<long long>(supplied) * S);
  EXPECT_EQ(PlayedOnBoard(r[0]), CounterFrom(at, r[0].length));
}

// A track armed and disarmed before it records a sample reports neither a
// punch-in nor a punch-out, so the stream sees no punch-out without a file;
// a track armed while stopped punches in where its first sample lands, after
// a cue that came between.
TEST_F(RecordStreamBoardTest, APunchReportsFromItsFirstRecordedSample) {
  long long const first = 48000 + kBias, cued = 144000 + kBias;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(first), SampleNumber(first), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), T31Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(50000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  EXPECT_FALSE(Stream().IsOpen());
  EXPECT_TRUE(Regions().empty());
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();

  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(cued), SampleNumber(cued), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  engine.At(SampleNumber(cued));
  Run(50000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, cued - kBias);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  EXPECT_EQ(PlayedOnBoard(r[0]), CounterFrom(cued, r[0].length));
}

// The edit grid the edit engine asks the audio device for: the board's.
class BoardGrid : public Audio {
 public:
  SampleNumber EditBoundary(SampleNumber s, int mode) const override {
    return theJR37->EditBoundary(s, mode);
  }
};

Prefs* M_Prefs = nullptr;

// A take stopped at once and merged into the song as the stop does it.
class BoardTakeTest : public RecordStreamBoardTest {
 protected:
  void SetUp() override {
    RecordStreamBoardTest::SetUp();
    savedAudio = theAudio;
    theAudio = &grid;
    M_Prefs = &prefs;
    prefs.SuperReclaimFlag(1);
    hooks.prefs = [] { return M_Prefs; };
    SetControllerHooks(&hooks);
    host.song.UndoDimension(4);
  }
  void TearDown() override {
    for (int l = 0; l < Song::kUndoLevels; l++) host.song.UndoReset(l);
    for (int t = 0; t < Song::kTracks; t++) host.song.RegionList(t)->DestroyAll();
    SetControllerHooks(nullptr);
    M_Prefs = nullptr;
    theAudio = savedAudio;
    RecordStreamBoardTest::TearDown();
  }
  // Records from `at` for the time the board takes for `samples` samples
  // (and a part of one), stops at once and merges.
  void Take(long long at, long long samples) {
    ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(at), SampleNumber(at), SampleNumber(0)), 0);
    ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
    ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
    engine.At(SampleNumber(at));
    Run(samples * 1000000 / 48000 + 10);
    ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
    Run(0);
    ASSERT_FALSE(Stream().IsOpen());
    ::PunchIn(&host, &undo).Merge();
  }

  BoardGrid grid;
  Audio* savedAudio = nullptr;
  Prefs prefs;
  ControllerHooks hooks;
  PassHost host;
  EditUndo undo{&host};
};

// However the stop falls between the board's samples, the take ends on the
// edit grid: its region and its last cluster are whole grid steps, and the
// song's list passes the cluster rules without an assertion. The stop
// falls 7 samples past a grid point, in a last cluster filled beyond the
// list's least piece.
TEST_F(BoardTakeTest, AStopBetweenGridPointsEndsTheTakeOnTheGrid) {
  long long const at = 96000 + kBias;
  long long const absMin = RegionList::AbsMinSamplesPerCluster();
  ASSERT_EQ(absMin % 16, 0);
  Take(at, 2 * S + absMin + 7);
  EXPECT_TRUE(errors.empty());

  RegionList const* list = host.song.RegionList(track);
  ASSERT_EQ(list->GetCount(), 1);
  Region const* r = list->GetHead();
  EXPECT_EQ(r->StartSample().Sample(), at);
  EXPECT_EQ(r->Length().Sample() % 16, 0) << r->Length().Sample();
  EXPECT_GE(r->Length().Sample(), 2 * S + absMin + 7);
  EXPECT_LT(r->Length().Sample(), 2 * S + absMin + 7 + 16);
  int bad = -1;
  EXPECT_EQ(list->Integrity(1, 0, 0, &bad), 1);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();
  // What the board recorded up to its stop is the take, sample for sample.
  NewRegion const merged = MergedRegion(r, track);
  EXPECT_EQ(static_cast<long long>(sim::t31::InstalledBoard(0)->SamplesMoved()), merged.length);
  EXPECT_EQ(PlayedOnBoard(merged), CounterFrom(at, merged.length));
}

}  // namespace
}  // namespace rstest
