// The controller's undo, redo and crossfade-time commands sent through its
// queue, and the track-space hooks it gives the data model.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "XfadeTimes.h"
#include "tests/support/ControllerFixture.h"
#include "model/ControllerHooks.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"
#include "iface/SonyTransport.h"

namespace controltest {
namespace {

using regiontest::Describe;
using regiontest::Fill;

class EditEngine : public CountingEngine {
 public:
  int Pause(SampleNumber, int) override {
    pausedFromMachCtrl.push_back(SONY_CalledFromMachCtrl.load());
    return 0;
  }
  int SetXfadeTime(unsigned long play, unsigned long in, unsigned long out) override {
    xfade = {static_cast<int>(play), static_cast<int>(in), static_cast<int>(out)};
    return 0;
  }
  int SetRegionList(int track, ::RegionList*) override {
    loaded.push_back(track);
    return 0;
  }
  // The board's reversal as the edit sees it: each region, over a new file,
  // at its mirrored place in the clipboard.
  int ReverseAudio(int, ::RegionList* source, ::RegionList* result) override {
    for (RegionList::Position p = source->GetHeadPosition(); p != nullptr;) {
      Region const* r = source->GetNext(p);
      long long const start = r->StartSample().Unbias().Sample();
      SampleNumber const mirrored(clipLength - start - r->Length().Sample());
      result->AddHead(new Region(mirrored.Bias(), FileID(r->File().ID() + 0x1000), SampleNumber(0),
                                 r->Length()),
                      1);
    }
    return 0;
  }
  long long clipLength = 0;
  // One disk group with room (or none), for the edit commands.
  FileVolume* Volume(int) const override { return &volume; }
  unsigned long DiskFree(int group) const override { return group == 0 ? freeKb : 0; }
  std::vector<int> pausedFromMachCtrl;
  std::vector<int> xfade;
  std::vector<int> loaded;
  mutable Fat32Volume volume{0, 0};
  unsigned long freeKb = 1u << 30;
};

class ControllerUndoTest : public ControllerTest {
 protected:
  CountingEngine* MakeEngine() override { return edit = new EditEngine; }
  ::Song* Song() { return controller->Song(); }
  RegionList* Track(int t) { return Song()->RegionList(t); }
  std::string Tracks() { return Describe(*Track(0)) + " | " + Describe(*Track(1)); }

  EditEngine* edit = nullptr;
};

TEST_F(ControllerUndoTest, UndoAndRedoCommandsRestoreWholeLists) {
  Fill(Track(0), {{0, 1000, 1, 0}});
  Fill(Track(1), {{500, 1000, 2, 0}});
  std::string const before = Tracks();
  // An edit as the edit commands make it, on both tracks, while playing.
  ASSERT_EQ(controller->InitUndo(5), 0);
  controller->SaveUndo(0);
  controller->SaveUndo(1);
  Track(0)->RemoveRegions(SampleNumber(200).Bias(), SampleNumber(299).Bias(), nullptr);
  Fill(Track(1), {{250, 100, 7, 0}});
  std::string const after = Tracks();
  ASSERT_NE(before, after);
  controller->State(Controller::kPlaying, 0);
  Start();

  EXPECT_EQ(controller->UndoEdit(), 0);
  EXPECT_EQ(Tracks(), before);
  EXPECT_EQ(Song()->UndoFlag(Song()->UndoLevel() + 1), 1);
  // The stop did not take the transport from a 9-pin controller.
  EXPECT_EQ(edit->pausedFromMachCtrl, (std::vector<int>{1}));
  EXPECT_EQ(SONY_CalledFromMachCtrl.load(), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(edit->loaded, (std::vector<int>{0, 1}));

  EXPECT_EQ(controller->RedoEdit(), 0);
  EXPECT_EQ(Tracks(), after);

  // Reset clears every level: nothing left to undo.
  EXPECT_EQ(controller->ResetUndo(0), 0);
  for (int l = 0; l < Song()->UndoDimension(); l++) EXPECT_EQ(Song()->UndoOperation(l), 0) << l;
  EXPECT_EQ(Lines("ResetUndo not available in this build"), 0);
}

TEST_F(ControllerUndoTest, CrossfadeTimesReachTheRecordAndTheEngine) {
  struct Case {
    long rate;
    int edit;
  } const cases[] = {{48000, 10}, {96000, 10}, {44100, 1}, {48000, 0}};
  Start();
  for (Case const& c : cases) {
    Song()->SampleRate(c.rate);
    EXPECT_EQ(controller->XfadeTime(c.edit, 5, 20, 30), 0);
    NPEData const* npe = controller->System()->NPE();
    EXPECT_EQ(npe->EditXfadeTime(), c.edit);
    EXPECT_EQ(npe->PlayXfadeTime(), 5);
    EXPECT_EQ(npe->PunchXfadeTime(), 20);
    EXPECT_EQ(npe->DonePunchXfadeTime(), 30);
    EXPECT_EQ(npe->EditXfadeCount(), M_XfadeTime2Count(c.edit, controller->SampleRate())) << c.rate;
    EXPECT_EQ(edit->xfade, (std::vector<int>{5, 20, 30}));
  }
  // At 96 kHz a track takes two channels: the count follows the per-channel
  // rate, not the song's.
  Song()->SampleRate(96000);
  controller->XfadeTime(10, 5, 20, 30);
  EXPECT_EQ(controller->System()->NPE()->EditXfadeCount(), M_XfadeTime2Count(10, 48000));
}

TEST_F(ControllerUndoTest, UndoNPEPutsBackTheTimesOfTheLevel) {
  controller->NPEXfadeTime(10, 5, 20, 30);
  ASSERT_EQ(controller->InitUndo(5), 0);  // the level keeps these times
  Start();
  controller->XfadeTime(40, 5, 50, 60);
  EXPECT_EQ(controller->UndoNPE(), 0);
  NPEData const* npe = controller->System()->NPE();
  EXPECT_EQ(npe->EditXfadeTime(), 10);
  EXPECT_EQ(npe->EditXfadeCount(), M_XfadeTime2Count(10, controller->SampleRate()));
  EXPECT_EQ(edit->xfade, (std::vector<int>{5, 20, 30}));
}

TEST_F(ControllerUndoTest, HooksAnswerTheControllersTrackSpaces) {
  using Phys = Controller::PhysMask;
  using Log = Controller::LogMask;
  struct Case {
    long rate;
    Phys physical;  // of logical tracks 0 and 2
  } const cases[] = {{48000, Phys(0x5, 0)}, {96000, Phys(0x33, 0)}, {192000, Phys(0xF0F, 0)}};
  engine->InstalledTracksMask(Phys(0xFF, 0));
  for (Case const& c : cases) {
    Song()->SampleRate(c.rate);
    EXPECT_EQ(ControllerLogical2Physical(Log(0x5, 0)), c.physical) << c.rate;
    EXPECT_EQ(ControllerPhysical2Logical(c.physical), Log(0x5, 0)) << c.rate;
    // Installed channels 0-7 are whole tracks at every factor.
    EXPECT_EQ(ControllerValidTracks(), Phys(0xFF, 0)) << c.rate;
  }
  // A channel pair only half installed is not a valid track.
  Song()->SampleRate(96000);
  engine->InstalledTracksMask(Phys(0x7, 0));
  EXPECT_EQ(ControllerValidTracks(), Phys(0x3, 0));
}

// The edit commands through the queue: the caller sees 0, 1 for a paste
// from an empty clipboard and the low 15 bits of -1 for no disk space.
TEST_F(ControllerUndoTest, EditCommandsAnswerThroughTheQueue) {
  Fill(Track(0), {{0, 10000, 1, 0}});
  Start();
  NPEData* npe = controller->System()->NPE();
  npe->FromTracks(ChannelMaskTemplate<PhysicalChannelMaskType>(1, 0));
  npe->ToTracks(ChannelMaskTemplate<PhysicalChannelMaskType>(2, 0));
  npe->FromStart(SampleNumber(1000).Bias());
  npe->FromEnd(SampleNumber(3000).Bias());
  npe->AddPoint(SampleNumber(500).Bias(), 0);
  std::string const before = Tracks();
  int const level = Song()->UndoLevel();

  edit->freeKb = 0;
  EXPECT_EQ(controller->NPECut(nullptr), 0x7FFF);
  EXPECT_EQ(Tracks(), before);
  EXPECT_EQ(Song()->UndoLevel(), level);
  EXPECT_EQ(controller->NPEPaste(nullptr), 1);  // the clipboard is empty
  EXPECT_EQ(Song()->UndoLevel(), level);

  edit->freeKb = 1u << 30;
  EXPECT_EQ(controller->NPECut(nullptr), 0);
  EXPECT_EQ(Describe(*Track(0)), "0+1000:1@0 1000+7000:1@3000");
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 2);
  ASSERT_NE(controller->System()->Clip()->List(0), nullptr);
  EXPECT_EQ(controller->System()->Clip()->Length().Sample(), 2000);
  EXPECT_EQ(controller->NPEPaste(nullptr), 0);
  EXPECT_EQ(Describe(*Track(1)), "500+2000:1@1000");
  EXPECT_EQ(controller->UndoEdit(), 0);
  EXPECT_EQ(controller->UndoEdit(), 0);
  EXPECT_EQ(Tracks(), before);

  // A group needs strictly more room than its estimate: four renders of
  // sixteen 128 KB clusters for a copy of one track.
  edit->freeKb = 4 * 16 * 128;
  EXPECT_EQ(controller->NPECopy(nullptr), 0x7FFF);
  edit->freeKb = 4 * 16 * 128 + 1;
  EXPECT_EQ(controller->NPECopy(nullptr), 0);
  // A long erase with reclaim on renders nothing extra and goes ahead on a
  // full group.
  edit->freeKb = 0;
  npe->FromEnd(SampleNumber(1000 + 6 * 65536).Bias());
  EXPECT_EQ(controller->NPEErase(nullptr), 0);
  EXPECT_EQ(Describe(*Track(0)), "0+1000:1@0");
}

// On the link master in broadcast mode an edit goes to the slaves before it
// is done here, a refused one is no longer pending, and a done one waits
// for the slaves; what the edit does locally is not sent again.
std::vector<int> M_Sent;
std::vector<int> M_Waits;

TEST_F(ControllerUndoTest, EditsGoToTheSlavesFirst) {
  static MorvuLink::Sender const sender{nullptr, [](int, int) { M_Sent.push_back(-1); },
                                        [](int code, NPEData const*) { M_Sent.push_back(code); },
                                        [](int timeout, int force) {
                                          M_Waits.push_back(timeout * 10 + force);
                                          return 0;
                                        }};
  MorvuLink link;
  link.IsBroadcastMode(true);
  link.InstallSender(&sender);
  MorvuLink* const old = theMorvuLink;
  theMorvuLink = &link;
  M_Sent.clear();
  M_Waits.clear();
  Fill(Track(0), {{0, 10000, 1, 0}});
  Start();
  NPEData* npe = controller->System()->NPE();
  npe->FromTracks(ChannelMaskTemplate<PhysicalChannelMaskType>(1, 0));
  npe->FromStart(SampleNumber(1000).Bias());
  npe->FromEnd(SampleNumber(3000).Bias());

  edit->freeKb = 0;
  EXPECT_EQ(controller->NPEErase(nullptr), 0x7FFF);
  EXPECT_EQ(M_Sent, (std::vector<int>{6}));
  EXPECT_EQ(link.EditState(), 0);
  EXPECT_TRUE(M_Waits.empty());
  edit->freeKb = 1u << 30;
  EXPECT_EQ(controller->NPEErase(nullptr), 0);
  EXPECT_EQ(M_Sent, (std::vector<int>{6, 6}));
  EXPECT_EQ(link.EditState(), 2);
  EXPECT_EQ(M_Waits, (std::vector<int>{601}));
  theMorvuLink = old;
}

// A reversed clipboard holds its pieces mirrored over the copied range;
// reversing it again gives the first order back (over new files).
TEST_F(ControllerUndoTest, ReverseMirrorsTheClipboardAndTwiceGivesItsOrderBack) {
  Fill(Track(0), {{0, 1000, 1, 0}, {1000, 2000, 2, 0}, {3000, 1000, 3, 0}});
  Start();
  NPEData* npe = controller->System()->NPE();
  npe->FromTracks(ChannelMaskTemplate<PhysicalChannelMaskType>(1, 0));
  npe->FromStart(SampleNumber(0).Bias());
  npe->FromEnd(SampleNumber(4000).Bias());
  ASSERT_EQ(controller->NPECopy(nullptr), 0);
  Clipboard* clip = controller->System()->Clip();
  long long const c = M_XfadeTime2Count(9999, controller->SampleRate());
  edit->clipLength = clip->Length().Sample();
  auto order = [&] {
    std::string out;
    for (RegionList::Position p = clip->List(0)->GetHeadPosition(); p != nullptr;) {
      Region const* r = clip->List(0)->GetNext(p);
      out += std::to_string(r->StartSample().Unbias().Sample() - c) + "+" +
             std::to_string(r->Length().Sample()) + ":" + std::to_string(r->File().ID() & 0xFF) +
             " ";
    }
    return out;
  };
  std::string const copied = order();
  EXPECT_EQ(copied, "0+1000:1 1000+2000:2 3000+1000:3 ");
  EXPECT_EQ(controller->NPEReverse(nullptr), 0);
  EXPECT_EQ(order(), "0+1000:3 1000+2000:2 3000+1000:1 ");
  EXPECT_EQ(Song()->UndoOperation(Song()->UndoLevel()), 9);
  EXPECT_EQ(controller->NPEReverse(nullptr), 0);
  EXPECT_EQ(order(), copied);
  EXPECT_EQ(clip->List(0)->GetHead()->File().ID(), 0x2001u) << "new files";
}

// Pastes of a two-track clipboard onto five tracks reuse the sources in
// turn; in insert mode each paste moves the points after it.
TEST_F(ControllerUndoTest, PasteCyclesSourcesAndSkewsItsPoints) {
  using Mask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  Fill(Track(0), {{0, 4000, 1, 0}});
  Fill(Track(1), {{0, 4000, 2, 0}});
  Start();
  NPEData* npe = controller->System()->NPE();
  npe->FromTracks(Mask(3, 0));
  npe->FromStart(SampleNumber(1000).Bias());
  npe->FromEnd(SampleNumber(2000).Bias());
  ASSERT_EQ(controller->NPECopy(nullptr), 0);
  npe->ToTracks(Mask(0x7C, 0));  // tracks 2 to 6
  npe->AddPoint(SampleNumber(10000).Bias(), 0);
  ASSERT_EQ(controller->NPEPaste(nullptr), 0);
  for (int t = 2; t <= 6; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Describe(*Track(t)), "10000+1000:" + std::to_string(t % 2 == 0 ? 1 : 2) + "@1000");
  }

  struct Case {
    char const* what;
    std::vector<std::pair<long long, int>> points;  // position, type
    std::vector<long long> starts;                  // where the pieces end up
  } const cases[] = {
      {"two IN points", {{10000, 0}, {20000, 0}}, {10000, 21000}},
      // Pasted at 10000, ending at 5000, then at 2000, whose insert pushes
      // the first two on by the length.
      {"IN, OUT, IN", {{10000, 0}, {5000, 1}, {3000, 0}}, {11000, 5000, 2000}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Track(7)->DestroyAll();
    npe->ToTracks(Mask(0x80, 0));
    npe->PointCount(0);
    for (auto const& [at, type] : c.points) npe->AddPoint(SampleNumber(at).Bias(), type);
    ASSERT_EQ(controller->NPEPaste(nullptr), 0);
    EXPECT_EQ(npe->ToStart().Sample(), SampleNumber(c.points[0].first).Bias().Sample());
    std::vector<long long> got;
    for (RegionList::Position p = Track(7)->GetHeadPosition(); p != nullptr;) {
      Region const* r = Track(7)->GetNext(p);
      got.push_back(r->StartSample().Unbias().Sample());
    }
    std::sort(got.begin(), got.end());
    std::vector<long long> want = c.starts;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << Describe(*Track(7));
  }
}

}  // namespace
}  // namespace controltest
