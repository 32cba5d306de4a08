// Recording on the simulated DSP board: its counter input recorded into
// clusters the audio volume reserved, the board's messages read through the
// board driver into the track's record stream, and the file read back
// cluster by cluster from what the board wrote; a take merged into the song
// as the stop after it does.
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "control/edit/tests/PassHost.h"
#include "control/edit/tests/RecordStreamBoardFixture.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/RegionList.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"

namespace rstest {
namespace record_stream_board_test {
namespace {

class RecordStreamBoardTest : public BoardRecordTest {
 protected:
  // The samples a region plays, from the board's clusters along its file.
  std::vector<int32_t> PlayedOnBoard(NewRegion const& r) { return Samples(*store, r); }
};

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
  // The board's clusters lie on the song's time grid: the take begins at
  // its place in the first.
  EXPECT_EQ(r[0].offset, (at - kBias) % S);
  EXPECT_EQ(r[0].fade, unsigned(RecordStream::kFirst | RecordStream::kLast));
  // Everything the board recorded, a part-filled last cluster with it.
  long long const moved = static_cast<long long>(sim::t31::InstalledBoard(0)->SamplesMoved());
  EXPECT_GE(moved, 4800);
  EXPECT_NE(moved % S, 0);
  EXPECT_EQ(r[0].length, moved);
  EXPECT_EQ(PlayedOnBoard(r[0]), CounterFrom(at, r[0].length));
  // The file holds the clusters' bytes as the volume counts them, the first
  // one's silence before the take included.
  std::unique_ptr<AudioFile> f(engine.GetFile(FileID(r[0].file)));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size(), static_cast<unsigned long>((r[0].offset + r[0].length) * 2));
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
  int PreFadeNonSeamlessPunch() const override { return theJR37->PreFadeNonSeamlessPunch(); }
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

// Takes into silence, seamless at both ends, on one track: starting on a
// cluster of the song's time grid or inside one, stopped with a last piece
// longer or shorter than the least the region list allows (a stop between
// the board's samples ends on the 16-sample grid). Each lies on the track
// in whole clusters of the grid, the take sample for sample at its place and
// silence around it, and the list passes the cluster rules with no
// assertion.
TEST_F(BoardTakeTest, ATakeLiesOnItsTrackInWholeClustersOfTheGrid) {
  long long const absMin = RegionList::AbsMinSamplesPerCluster();
  ASSERT_LT(absMin, S);
  struct Case {
    long long into;     // where the take starts in its cluster
    long long samples;  // how long the board records before the stop
  } const cases[] = {
      {0, 2 * S + absMin + 7},  // a long last piece
      {0, 2 * S + 96 + 7},      // a short one
      {768, S + 50},            // from inside a cluster, short at both ends
      {S - 32, 3 * S - 100},    // a first piece of 32 samples
      {512, 200},               // inside one cluster
  };
  long long at = 96000 - 96000 % S + kBias;
  std::vector<std::pair<long long, long long>> takes;  // where each began, its samples
  for (Case const& c : cases) {
    at += 8 * S;
    uint64_t const before = sim::t31::InstalledBoard(0)->SamplesMoved();
    Take(at + c.into, c.samples);
    if (HasFatalFailure()) return;
    long long const recorded =
        static_cast<long long>(sim::t31::InstalledBoard(0)->SamplesMoved() - before);
    // Give or take the part of a 16-sample block the last stop ran ahead.
    EXPECT_NEAR(static_cast<double>(recorded), static_cast<double>(c.samples), 16);
    takes.emplace_back(at + c.into, recorded);
  }
  EXPECT_TRUE(errors.empty());
  RegionList const* list = host.song.RegionList(track);
  int bad = -1;
  EXPECT_EQ(list->Integrity(1, 0, 0, &bad), 1);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();
  ASSERT_EQ(list->GetCount(), static_cast<int>(takes.size()));
  RegionList::Position pos = list->GetHeadPosition();
  for (auto const& [start, recorded] : takes) {
    SCOPED_TRACE(start - kBias);
    Region const* r = list->GetNext(pos);
    long long const from = start - (start - kBias) % S;
    EXPECT_EQ(r->StartSample().Sample(), from);
    EXPECT_EQ(r->Length().Sample() % S, 0) << r->Length().Sample();
    EXPECT_GE(r->StartSample().Sample() + r->Length().Sample(), start + recorded);
    std::vector<int32_t> want(static_cast<size_t>(r->Length().Sample()), 0);
    std::vector<int32_t> const take = CounterFrom(start, recorded);
    std::copy(take.begin(), take.end(), want.begin() + (start - from));
    EXPECT_EQ(PlayedOnBoard(MergedRegion(r, track)), want);
  }
}

// One value on every channel: the punch's new material.
class ConstantSource : public sim::t31::AudioSource {
 public:
  explicit ConstantSource(int32_t v) : value(v) {}
  void Fill(int, uint64_t, int32_t* out, size_t n) override { std::fill(out, out + n, value); }
  int32_t value;
};

// A punch into a take on a track that plays: the board crossfades it with
// the engine's 5 ms at 48 kHz (240 samples) at both ends, fading its own
// input (the standard board); the merge renders the take's side. Stopped
// by STOP or punched out on its own before the STOP.
class CrossfadedPunchTest : public BoardTakeTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr long long kFade = 240;
  static constexpr int32_t kNew = -0x200000;

  // The take's gain over the punch-out crossfade (from its first sample,
  // gain(0), over kFade and one more): from silence back up to unity.
  static void ExpectFadesBackIn(std::function<double(long long)> const& gain) {
    double previous = 0.0;
    for (long long k = 0; k <= kFade; ++k) {
      double const g = gain(k);
      EXPECT_GE(g, previous - 0.01) << "punch-out, " << k;
      EXPECT_LE(g, 1.01) << "punch-out, " << k;
      previous = g;
      if (k == 0) {
        EXPECT_LT(g, 0.05);
      }
    }
    EXPECT_GT(previous, 0.95);
  }

  // The song's samples of the track, by biased position.
  std::map<long long, int32_t> SongSamples() {
    std::map<long long, int32_t> out;
    RegionList const* list = host.song.RegionList(track);
    for (RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
      Region const* r = list->GetNext(p);
      NewRegion const n{0, r->File().ID(), r->FileOffset().Sample(), r->Length().Sample(), track,
                        0};
      std::vector<int32_t> const v = PlayedOnBoard(n);
      EXPECT_EQ(static_cast<long long>(v.size()), n.length);
      for (size_t i = 0; i < v.size(); ++i)
        out[r->StartSample().Sample() + static_cast<long long>(i)] = v[i];
    }
    return out;
  }
  // Plays the take's clusters from the one holding `from` on (silence
  // before the take), as the engine does while the track records over them.
  void PlayTake(long long from) {
    Region const* r = host.song.RegionList(track)->GetHead();
    ASSERT_NE(r, nullptr);
    std::unique_ptr<AudioFile> f(engine.GetFile(r->File()));
    ASSERT_TRUE(f);
    long long const first = (from - r->StartSample().Sample() + r->FileOffset().Sample()) / S;
    int const n = Playlist::NumPlaylists();
    for (int batch = 0; batch < 2; ++batch) {  // as much as the board keeps queued
      Playlist lists[Playlist::NumPlaylists()];
      for (int i = 0; i < n; ++i) {
        long long const u = first + batch * n + i;
        if (u < 0) {  // before the take: silence
          lists[i].MakeSilent(static_cast<unsigned long>(S));
          continue;
        }
        unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), u);
        lists[i] = Playlist(f->RawAudioCluster(unit), 0, static_cast<unsigned long>(S));
      }
      ASSERT_EQ(theStorage->MorePlaylists(static_cast<unsigned char>(track), lists, batch == 0), 0);
    }
    ASSERT_EQ(theStorage->AssignChannels(Mask(), T31Mask(), 0), 0);
  }
};

TEST_P(CrossfadedPunchTest, TheTakeFadesOutAndBackInAroundThePunch) {
  bool const automatic = GetParam();
  long long const at = 96000 + kBias, length = 10 * S;
  Take(at, length);
  ASSERT_EQ(host.song.RegionList(track)->GetCount(), 1);
  std::map<long long, int32_t> const old = SongSamples();
  ASSERT_GE(static_cast<long long>(old.size()), length);
  // The take lies in whole clusters of the grid: silence before it too.
  long long const end = old.rbegin()->first + 1;

  engine.real = 1;
  ASSERT_EQ(theJR37->XfadeTime(kFade, kFade, kFade, kFade, kFade, kFade), 0);
  sim::t31::InstalledBoard(0)->SetInput(std::make_shared<ConstantSource>(kNew));
  long long const in = at + 2 * S + 64;
  PlayTake(in);
  long long out = in + 3 * S + 32;
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(in), SampleNumber(in), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  if (automatic) {
    ASSERT_EQ(theJR37->Arm(SampleNumber(out), T31Mask(), T31Mask(), T31Mask()), 0);
  }
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  engine.At(SampleNumber(in));
  Run((automatic ? out - in + kFade + S : out - in) * 1000000 / 48000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  if (!automatic) {
    SampleNumber stopped;
    unsigned long a = 0;
    long long time = 0;
    ASSERT_EQ(theJR37->GetStatus(&stopped, &a, &time, 0), 0);
    out = stopped.Sample();
  }
  ASSERT_EQ(out % 16, 0);
  ASSERT_LT(out + kFade, end);
  ASSERT_FALSE(Stream().IsOpen());
  ::PunchIn(&host, &undo).Merge();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();

  std::map<long long, int32_t> const now = SongSamples();
  ASSERT_EQ(now.size(), old.size());
  // Outside the two crossfades: the take, then the punch, then the take.
  // The render's ramp back in reaches unity one sample after its length
  // (its gain step is rounded down), so that crossfade spans one more.
  for (long long i = at; i < end; ++i) {
    if ((i >= in && i < in + kFade) || (i >= out && i <= out + kFade)) continue;
    int32_t const want = i >= in + kFade && i < out ? kNew : old.at(i);
    ASSERT_EQ(now.at(i), want) << "at " << i - at;
  }
  // Over each crossfade the sample is the board's faded input plus the
  // take at the render's gain: that gain falls from unity to silence over
  // the punch-in and rises back over the punch-out.
  long long const step = 0x7FFFFF / kFade + 1;
  auto takeGain = [&](long long i, long long boardGain) {
    double const added = static_cast<double>(kNew) * static_cast<double>(boardGain) / 0x800000;
    return (now.at(i) - added) / static_cast<double>(old.at(i));
  };
  double previous = 1.0;
  for (long long k = 0; k < kFade; ++k) {
    double const g = takeGain(in + k, std::min<long long>(0x7FFFFF, k * step));
    EXPECT_LE(g, previous + 0.01) << "punch-in, " << k;
    EXPECT_GE(g, -0.01) << "punch-in, " << k;
    previous = g;
    if (k == 0) {
      EXPECT_GT(g, 0.95);
    }
  }
  EXPECT_LT(previous, 0.05);
  ExpectFadesBackIn(
      [&](long long k) { return takeGain(out + k, std::max<long long>(0, 0x7FFFFF - k * step)); });
}

// A punch that begins in the silence before the take and ends inside it is
// seamless at both ends as the board records it (nothing past the
// punch-out). Where it ends, the rest of the take's cluster is too short to
// stand alone: the merge crossfades that end in the silence the board left
// after the punch's last sample, so the punch plays whole (the board did
// not fade it) and the take comes back in from silence over the
// crossfade, then sample for sample.
TEST_F(CrossfadedPunchTest, APunchFromSilenceIsSeamlessAtBothEnds) {
  long long const at = 96000 + kBias, length = 6 * S;
  Take(at, length);
  std::map<long long, int32_t> const old = SongSamples();
  // The take lies in whole clusters of the grid: silence before it too.
  long long const end = old.rbegin()->first + 1;
  engine.real = 1;
  ASSERT_EQ(theJR37->XfadeTime(kFade, kFade, kFade, kFade, kFade, kFade), 0);
  sim::t31::InstalledBoard(0)->SetInput(std::make_shared<ConstantSource>(kNew));
  long long const in = at - 2 * S, out = at + 2 * S + 32;
  PlayTake(in);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(in), SampleNumber(in), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(out), T31Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  engine.At(SampleNumber(in));
  Run((out - in + kFade + S) * 1000000 / 48000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  ::PunchIn(&host, &undo).Merge();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(log->Text().find("NON-SEAMLESS"), std::string::npos) << log->Text();

  EXPECT_EQ(host.song.RegionList(track)->Integrity(1, 0, 0, nullptr), 1);
  std::map<long long, int32_t> const now = SongSamples();
  for (long long i = in; i < end; ++i) {
    if (i >= out && i <= out + kFade) continue;  // the punch-out crossfade
    ASSERT_EQ(now.at(i), i < out ? kNew : old.at(i)) << "at " << i - in;
  }
  ExpectFadesBackIn(
      [&](long long k) { return now.at(out + k) / static_cast<double>(old.at(out + k)); });
}

// The images of the partial regions the record stream hands the
// crash-recovery task, as the task would write them.
std::vector<std::vector<unsigned char>>& PartialImages() {
  static std::vector<std::vector<unsigned char>> images;
  return images;
}

// A crossfaded punch-in on a cluster boundary of the take, then a crash
// two clusters in: put back from the image its first file's partial region
// left, the take is crossfaded in over the track as the stop of the same
// pass crossfades it, sample for sample, up to where the crash ended it;
// the track plays on after that.
TEST_F(CrossfadedPunchTest, ATakePutBackAfterACrashIsCrossfadedInAsAStopDoes) {
  long long const at = 96000 + kBias, length = 10 * S;
  Take(at, length);
  std::map<long long, int32_t> const old = SongSamples();
  engine.real = 1;
  ASSERT_EQ(theJR37->XfadeTime(kFade, kFade, kFade, kFade, kFade, kFade), 0);
  sim::t31::InstalledBoard(0)->SetInput(std::make_shared<ConstantSource>(kNew));
  long long const in = at + 3 * S - (at - kBias) % S;  // on the take's cluster grid

  QD6::RegionHooks regions = RegionHooks();
  regions.image = [](Region const* r, int t, unsigned char* out) {
    RecordStream::RegionImage(r, t, out);
    PartialImages().emplace_back(out, out + RecordStream::kRegionImageBytes);
  };
  QD6::NewRegionHooks(regions);
  PartialImages().clear();
  // Record recovery on for the pass only.
  struct Recovery {
    Recovery() { MORVU_useCFTFlag = 1; }
    ~Recovery() { MORVU_useCFTFlag = 0; }
  };
  auto recovery = std::make_unique<Recovery>();
  PlayTake(in);
  ASSERT_EQ(theJR37->SetSampleCount(SampleNumber(in), SampleNumber(in), SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), Mask(), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  engine.At(SampleNumber(in));
  Run(4 * S * 1000000 / 48000);
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  Run(0);
  recovery.reset();
  ASSERT_EQ(PartialImages().size(), 1u);
  std::vector<unsigned char> const image = PartialImages().front();
  ASSERT_FALSE(Stream().IsOpen());

  // The stop: the pass merged as recorded, then undone (its file kept).
  prefs.SuperReclaimFlag(0);
  ::PunchIn(&host, &undo).Merge();
  EXPECT_NE(log->Text().find("NON-SEAMLESS"), std::string::npos) << log->Text();
  std::map<long long, int32_t> const stopped = SongSamples();
  ASSERT_EQ(undo.DoUndoEdit(), 0);
  ASSERT_EQ(SongSamples(), old);

  // The crash: the first two clusters of the pass's file, put back as the
  // restore puts them, from what the image kept.
  SampleNumber start;
  FileID file;
  int t = -1, stored = 0;
  RecordStream::ReadRegionImage(image.data(), &start, &file, &t, &stored);
  ASSERT_EQ(t, track);
  ASSERT_EQ(start.Sample(), in);
  Region recovered(start, file, SampleNumber(0), SampleNumber(2 * S));
  engine.AddNewRegion(&recovered, t,
                      static_cast<unsigned>(RecordStream::RecoveredFade(stored, true, true)));
  ::PunchIn(&host, &undo).Merge();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(log->Text().find("ASSERT!"), std::string::npos) << log->Text();
  EXPECT_EQ(host.song.RegionList(track)->Integrity(1, 0, 0, nullptr), 1);
  std::map<long long, int32_t> const now = SongSamples();
  long long const crash = in + 2 * S;
  for (long long i = at; i < crash; ++i)
    ASSERT_EQ(now.at(i), stopped.at(i)) << "at " << i - in << " from the punch-in";
  for (long long i = crash; i < at + length; ++i)
    ASSERT_EQ(now.at(i), old.at(i)) << "at " << i - in;
}

INSTANTIATE_TEST_SUITE_P(StopOrAutomatic, CrossfadedPunchTest, ::testing::Bool());

}  // namespace
}  // namespace record_stream_board_test
}  // namespace rstest
