// A take on a machine whose disk group has room for the crossfade files:
// tracks 1 and 2 recorded for ten seconds from time zero, edits allowed, the
// controller's trace on. The edit screens are walked from the main screen
// and the tracks and the clipboard read back as pieces of files.
#pragma once

#include <algorithm>
#include <string>

#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/KeyScript.h"
#include "MorvuSwitches.h"
#include "XfadeTimes.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"

namespace edittest {

using namespace dialogtest;
using controltest::At;

constexpr long long kSamplesASecond = 48000;  // samples a second
constexpr unsigned kModify = 74, kErase = 75, kCut = 78, kCopy = 79, kUndo = 73, kRedo = 428;
constexpr unsigned kRecallLoc = 66;
using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

// The engine of a machine with a 24-track board whose disk groups have
// room for the crossfade files.
class TakeEngine : public controltest::RecordingEngine {
 public:
  FileVolume* Volume(int) const override { return &volume; }
  unsigned long DiskFree(int) const override { return freeKb; }
  mutable Fat32Volume volume{0, 0};
  unsigned long freeKb = 1u << 30;
};

// Pieces of a track in seconds: start, length, file, offset in the file.
struct Sec {
  double start, length;
  unsigned long file;
  double offset;
};

inline std::string Pieces(std::initializer_list<Sec> pieces) {
  RegionList list(10);
  for (Sec const& p : pieces)
    list.AddTail(regiontest::Make({static_cast<long long>(p.start * kSamplesASecond),
                                   static_cast<long long>(p.length * kSamplesASecond), p.file,
                                   static_cast<long long>(p.offset * kSamplesASecond)}),
                 1);
  std::string const text = regiontest::Describe(list);
  list.DestroyAll();
  return text;
}

class TakeTest : public KeyScript<DialogTest> {
 protected:
  controltest::CountingEngine* MakeEngine() override { return recorder = take = new TakeEngine; }
  void SetUp() override {
    DialogTest::SetUp();
    allowEdits = MORVU_allowEditsFlag;
    MORVU_allowEditsFlag = 1;
    MAINDIAL_EnableEdits();
    take->InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType>(0xFFFFFF, 0));
    controller->TraceFlag(1);
    Song()->UndoDimension(10);
    // The take: tracks 1 and 2 recorded for ten seconds from time zero.
    regiontest::Fill(Track(0), {{0, 10 * kSamplesASecond, 1, 0}});
    regiontest::Fill(Track(1), {{0, 10 * kSamplesASecond, 2, 0}});
    EXPECT_EQ(controller->XfadeTime(0, 5, 5, 5), 0);
  }
  void TearDown() override {
    controller->System()->Clip()->Reset(SampleNumber(0));
    DialogTest::TearDown();
    MORVU_allowEditsFlag = allowEdits;
    MAINDIAL_EnableEdits();
    MORVU_lowMemLimit = 0;
  }

  ::Song* Song() const { return controller->Song(); }
  RegionList* Track(int t) const { return Song()->RegionList(t); }
  std::string Take(int t) const { return regiontest::Describe(*Track(t)); }
  NPEData* SystemNPE() const { return controller->System()->NPE(); }
  // A track of the clipboard as pieces of its length: the lists hold the
  // longest crossfade's worth of audio on either side as well.
  std::string Clip(int track = 0) const {
    ::Clipboard const* clip = controller->System()->Clip();
    RegionList const* list = clip->List(track);
    long long const margin = M_XfadeTime2Count(9999, controller->SampleRate());
    long long const length = clip->Length().Sample();
    RegionList window(10);
    for (RegionList::Position p = list != nullptr ? list->GetHeadPosition() : nullptr;
         p != nullptr;) {
      Region const* r = list->GetNext(p);
      long long const s = r->StartSample().Unbias().Sample() - margin;
      long long const from = std::max(s, 0LL);
      long long const to = std::min(s + r->Length().Sample(), length);
      if (to > from)
        window.AddTail(regiontest::Make({from, to - from, r->File().ID(),
                                         r->FileOffset().Sample() + (from - s)}),
                       1);
    }
    std::string const text = std::to_string(length) + " " + regiontest::Describe(window);
    window.DestroyAll();
    return text;
  }
  void Type(std::string const& digits) {
    for (char d : digits) Key(Buttons::DIGIT0 + static_cast<unsigned>(d - '0'));
  }
  void Marks(double in, double out) {
    controller->MarkIn(in < 0 ? SampleNumber::Invalid() : At(in));
    controller->MarkOut(out < 0 ? SampleNumber::Invalid() : At(out));
  }
  // From the main screen into the EDIT menu and onto an entry.
  void EditMenu(std::string const& entry) {
    ASSERT_TRUE(OnMain());
    Key(Buttons::MENUPREV);
    WalkTo("EDIT MENU");
    Key(Buttons::ENTER);
    WalkTo(entry);
    Key(Buttons::ENTER);
  }
  // A cut of track 1 from 2 to 5 seconds, made from the key.
  void CutTrack1() {
    Marks(2, 5);
    Key(kCut);
    Key(1);
    Key(Buttons::ENTER);
    ASSERT_TRUE(OnMain()) << Row0() << "|" << Row1();
    ASSERT_EQ(Take(0), Pieces({{0, 2, 1, 0}, {2, 5, 1, 5}}));
  }

  TakeEngine* take = nullptr;
  int allowEdits = 1;
};

}  // namespace edittest
