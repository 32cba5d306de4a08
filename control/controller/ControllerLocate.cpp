// Locate, cycle, snippet play and the next and previous locate point.
#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {

// In samples. A running transport is stopped this far short of the target, on the side it comes
// from.
constexpr long long kLocateMargin = 224;
constexpr unsigned kCycleLamp = 70;
constexpr unsigned kAutoPlayLamp = 72;

}  // namespace

// The target is moved to a cue boundary in the caller's own variable, and callers such as
// DoPlaySnippet go on to use the moved value.
int Controller::DoGotoSample(SampleNumber* target, int autoPlay) {
  if (target == nullptr) return 0;
  if (theAudio != nullptr) *target = theAudio->CueBoundary(*target, 1);
  long long const to = static_cast<long long>(*target);
  long long const position = curSample.load().Sample();
  // Immediate serves as the mark for "no stop point chosen" and is tested below.
  SampleNumber stopAt = SampleNumber::Immediate();
  if ((state == kPlaying || state == kRecording) && theQD6 != nullptr) {
    long const rate =
        theSong != nullptr && theSong->SampleRate() > 0 ? theSong->SampleRate() : 48000;
    // Cue time in samples: 500000 microseconds at 48000 Hz make 24000.
    long long const cueTime = theQD6->FixedCueMicroSecs() * rate / 1000000;
    long long const headroom = theQD6->CounterHeadroom();
    if (theQD6->GetDirection() == 1) {
      // A target just ahead is reached sooner by running on to it than by a fresh cue. From 100000
      // to 110000 with a cue time of 24000, the distance less the margin is 9776; if that exceeds
      // the headroom, the stop is set at 109776. The reverse direction mirrors this.
      if ((to - kLocateMargin) - position > headroom && to - position < cueTime)
        stopAt = SampleNumber(to - kLocateMargin);
    } else if ((position - to) + kLocateMargin > headroom && position - to < cueTime) {
      stopAt = SampleNumber(to + kLocateMargin);
    }
  }
  if (!stopAt.IsImmediate()) {
    DoStopAt(&stopAt);
  } else if (state == kWinding) {
    DoStopAt(target);
  } else {
    DoStop();
    // The slaves are told to cue before this unit's own boards start theirs.
    ControllerLink::Get().Cue(*target);
    if (theQD6 != nullptr) theQD6->Cue(*target);
  }
  // All paths wait here, so that play does not start ahead of the slaves.
  ControllerLink::Get().WaitForSlaves(6, 0);
  if (autoPlay != 0 && thePrefs != nullptr && thePrefs->AutoPlayFlag() != 0) DoPlay(1, kNow);
  return 0;
}

// A short move made by slipping keeps the boards going without a re-cue;
// otherwise a locate, with quick chase off so that the chase does not undo it.
int Controller::DoGotoSampleWithSlip(SampleNumber* target) {
  if (target == nullptr) return 0;
  // Zero from SlipToSample means the slip was accepted and no locate is needed.
  if (theQD6 != nullptr && SlipToSample(*target) == 0) return 0;
  bool const chasing = slaveChaseFlag != 0;
  if (chasing) DoQuickSlaveChaseFlag(0);
  int const result = DoGotoSample(target, 0);
  if (chasing) DoQuickSlaveChaseFlag(1);
  return result;
}

void Controller::CycleFlag(int on) {
  cycleFlag = on;
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kCycleLamp, on);
}

void Controller::AutoPlayFlag(int on) {
  if (thePrefs != nullptr) thePrefs->AutoPlayFlag(on);
  if (theDisplay != nullptr)
    theDisplay->Led()->ButtonLight(kAutoPlayLamp,
                                   thePrefs != nullptr ? thePrefs->AutoPlayFlag() : on);
}

int Controller::DoCycle(SampleNumber* in, SampleNumber* out) {
  // The transport stops even if the cycle is then refused or its points turn out unusable.
  DoStop();
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T CYCLE at this sample rate");
    return 1;
  }
  // The points are stored before they are checked. A missing or reversed pair therefore replaces
  // the old one, and the call returns 0 without starting.
  cycleIn = in != nullptr ? *in : SampleNumber::Invalid();
  cycleOut = out != nullptr ? *out : SampleNumber::Invalid();
  if (cycleIn.IsInvalid() || cycleOut.IsInvalid() || cycleOut <= cycleIn) return 0;
  SampleNumber start = ApplyPreRoll(cycleIn);
  DoGotoSample(&start, 0);
  SampleNumber end = ApplyPostRoll(cycleOut);
  // The end point and its pause have to be in place before DoPlay, or a short cycle could run past
  // its end.
  pausePoint = end;
  DoPauseQD6(&end, 0);
  DoPlay(1, kNow);
  CycleFlag(1);
  return 0;
}

int Controller::DoPlaySnippet(int type) {
  DoStop();
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T PLAY SNIPPET at this sample rate");
    return 1;
  }
  SampleNumber in = MarkIn(), out = MarkOut();
  // Types 1 and 2 need only one mark. The other is made up one sample away, just so that the order
  // test below passes.
  if (type == 1 && !in.IsInvalid()) out = SampleNumber(static_cast<long long>(in) + 1);
  if (type == 2 && !out.IsInvalid()) in = SampleNumber(static_cast<long long>(out) - 1);
  if (in.IsInvalid() || out.IsInvalid() || out <= in) return 0;
  SampleNumber start = in, end = out;
  switch (type) {
    // Type 1 plays the pre-roll up to the mark in, type 2 from the mark out through the post-roll,
    // and types 3 to 5 the whole range with both. Any other type plays from mark to mark.
    case 1:
      start = ApplyPreRoll(in);
      end = MarkIn();
      break;
    case 2:
      start = MarkOut();
      end = ApplyPostRoll(out);
      break;
    case 3:
    case 4:
    case 5:
      start = ApplyPreRoll(in);
      end = ApplyPostRoll(out);
      // With pre-roll off the start can equal the mark in; 100 samples earlier lets play begin
      // ahead of it, where types 4 and 5 arm.
      if (start == MarkIn()) start = SampleNumber(static_cast<long long>(start) - 100);
      break;
    default: break;
  }
  DoGotoSample(&start, 0);
  // This happens for type 1 without pre-roll: the locate is done, but there is nothing to play.
  if (start == end) return 0;
  pausePoint = end;
  DoPauseQD6(&end, 0);
  if (type == 4 && theQD6 != nullptr) {
    // Both changes are handed over before play starts, the one at the mark in first and the one at
    // the mark out second.
    theQD6->Arm(PhysMask(), ArmMask(), MarkIn());
    theQD6->Arm(PhysMask(), PhysMask(), MarkOut());
  } else if (type == 5 && theQD6 != nullptr) {
    theQD6->Arm(ArmMask(), ArmMask(), MarkIn());
    theQD6->Arm(PhysMask(), PhysMask(), MarkOut());
  }
  DoPlay(1, kNow);
  if (type == 5 && !ArmMask().IsZero()) {
    blinkRecordFlag = 1;
    State(kRecording, 0);
  }
  return 0;
}

// The return value is 0 in every case, so the caller must test the output, which stays invalid
// when no point is found. Marks with negative IDs are passed over, and a remembered ID is what
// DoFootLastLoc returns to.
int Controller::DoNextLocPoint(SampleNumber* out, int forward, int remember) {
  if (out == nullptr) return 0;
  *out = SampleNumber::Invalid();
  if (theSong == nullptr) return 0;
  int const count = theSong->NumPoints();
  SampleNumber const at = curSample;
  int index = theSong->NearestIndex(at);
  LocatePoint* found = nullptr;
  if (forward != 0) {
    for (int i = index + 1; i < count && found == nullptr; i++) {
      LocatePoint* p = theSong->Index2Point(i);
      if (p != nullptr && p->ID() > 0) found = p;
    }
  } else {
    LocatePoint* here = index >= 0 ? theSong->Index2Point(index) : nullptr;
    // Standing exactly on a point, a backward step must skip it or it would find itself again.
    // With points at 1000, 2000 and 3000 and the position at 2000, index 1 becomes 0 and the
    // answer is 1000.
    if (here != nullptr && here->SongOffset() == at) index--;
    for (int i = index; i >= 0 && found == nullptr; i--) {
      LocatePoint* p = theSong->Index2Point(i);
      if (p != nullptr && p->ID() > 0) found = p;
    }
  }
  if (found != nullptr) {
    *out = found->SongOffset();
    if (remember != 0) lastLocateID = found->ID();
  }
  return 0;
}
