// The punch and edit marks (reserved locate points of the song), the
// automatic marks of a recording pass, pre-roll, post-roll and snap.
#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/SongLock.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {

SampleNumber EditBoundary(SampleNumber at, int mode = 0) {
  return theAudio != nullptr ? theAudio->EditBoundary(at, mode) : at;
}

SampleNumber CueBoundary(SampleNumber at) {
  return theAudio != nullptr ? theAudio->CueBoundary(at, 0) : at;
}

// A full list refuses the point and leaves it with us.
void AddNewPoint(Song* song, SampleNumber at, int id, char const* name) {
  auto* point = new LocatePoint(at, id, name);
  song->AddPoint(point);
  // Looking the ID up again shows whether the list took the point. This works because the callers
  // come here only after finding no point with that ID.
  if (song->Point(id) != point) delete point;
}

}  // namespace

// A missing song or point gives an invalid sample, which callers test before any comparison.
SampleNumber Controller::MarkPoint(int id) const {
  LocatePoint* point = theSong != nullptr ? theSong->Point(id) : nullptr;
  return point != nullptr ? point->SongOffset() : SampleNumber::Invalid();
}

// Negative IDs are the song's reserved marks: -1 in, -2 out, -3 reference, -8 and -9 the recording
// pair. An invalid position removes the mark and returns before the link is reached, so this path
// sends the slaves nothing.
void Controller::SetReservedPoint(int id, SampleNumber at, bool tellLink) {
  if (theSong == nullptr) return;
  if (at.IsInvalid()) {
    theSong->RemovePoint(id);
    return;
  }
  // Rounding comes before the link call, so the slaves receive the same sample that is stored
  // here.
  at = EditBoundary(at);
  if (tellLink) {
    ControllerLink& link = ControllerLink::Get();
    // MARK IN and MARK OUT made while a stop, play or record is in hand
    // reach the slaves at its end; the reference mark goes at once.
    if (id != -3 && link.AutoMarkInOutBlockFlag() != 0) {
      link.AutoMarkInOutPendingFlag(1);
      link.AutoMarkInOutSampleCount(at);
      link.AutoMarkInOutLocatePointID(id);
      if (id == -1) Printf("SDB: Controller::MarkIn(): MARK_IN pending on slave");
    } else {
      link.SetParameterSampleNumber(22, at, static_cast<unsigned long>(id), "");
    }
  }
  // The song lock is taken only after the link call, so it is not held while the slaves are being
  // told. It is released on return.
  RTXSemaphoreBlock const song(SongSem());
  if (LocatePoint* point = theSong->Point(id)) {
    point->SongOffset(at);
    // A moved point can end up out of order, and DoNextLocPoint walks the list by index, so it
    // must be sorted again.
    theSong->SortPoints();
  } else {
    AddNewPoint(theSong, at, id, "");
  }
}

// The newest mark wins. With the mark out at 5000, a mark in at 6000 removes the mark out. The
// stored mark is compared rather than the argument, because the edit boundary may have moved it:
// 4990 rounded to 5000 also counts as a clash.
void Controller::MarkIn(SampleNumber at) {
  SetReservedPoint(-1, at, true);
  SampleNumber const out = MarkOut();
  if (!at.IsInvalid() && !out.IsInvalid() && MarkIn() >= out) theSong->RemovePoint(-2);
}

// The mirror of MarkIn: a mark out at or before the mark in removes the mark in.
void Controller::MarkOut(SampleNumber at) {
  SetReservedPoint(-2, at, true);
  SampleNumber const in = MarkIn();
  if (!at.IsInvalid() && !in.IsInvalid() && MarkOut() <= in) theSong->RemovePoint(-1);
}

void Controller::MarkRef(SampleNumber at) { SetReservedPoint(-3, at, true); }
// The recording marks stay local; the slaves are not told of them.
void Controller::MarkRecIn(SampleNumber at) { SetReservedPoint(-8, at, false); }
void Controller::MarkRecOut(SampleNumber at) { SetReservedPoint(-9, at, false); }

void Controller::MarkPoint(SampleNumber at, int id, char const* name) {
  if (theSong == nullptr) return;
  at = EditBoundary(at);
  // The slaves mark the same point (a master in broadcast mode sends it).
  ControllerLink::Get().SetParameterSampleNumber(22, at, static_cast<unsigned long>(id), name);
  // As in SetReservedPoint, the lock starts after the link call. A null name is stored as an empty
  // one.
  RTXSemaphoreBlock const song(SongSem());
  if (LocatePoint* point = theSong->Point(id)) {
    point->SongOffset(at);
    point->Name(name != nullptr ? name : "");
    theSong->SortPoints();
  } else {
    AddNewPoint(theSong, at, id, name != nullptr ? name : "");
  }
}

int Controller::DoRemovePoint(int id) {
  if (theSong != nullptr) theSong->RemovePoint(id);
  return 0;
}

int Controller::DoDefineLocatePoints() { return 0; }

void Controller::AutoMarkIn(SampleNumber at) {
  int const autoPunch = thePrefs != nullptr ? thePrefs->AutoPunchFlag() : 0;
  int const autoMarks = thePrefs != nullptr ? thePrefs->AutoMarkInOutFlag() : 0;
  // The mark is made only when a recording begins, not when one goes on from recording, and auto
  // punch must be off.
  if (autoPunch == 0 && prevState != kRecording && autoMarks != 0) {
    MarkIn(at);
    return;
  }
  // With the automatic marks off there is nothing to report.
  if (autoMarks == 0) return;
  Printf("prevState=%d, state=%d", static_cast<int>(prevState), static_cast<int>(state));
  Printf("autoMarkInOutFlag=%d", autoMarks);
  Printf("IsSlave=%d, IsSoloed=%d", 0, 0);
}

void Controller::AutoMarkOut(SampleNumber at) {
  int const autoPunch = thePrefs != nullptr ? thePrefs->AutoPunchFlag() : 0;
  int const autoMarks = thePrefs != nullptr ? thePrefs->AutoMarkInOutFlag() : 0;
  // Either sign is enough: this controller's own previous state, or the one the link kept.
  bool const wasRecording =
      prevState == kRecording || ControllerLink::Get().AutoMarkInOutPrevState() == kRecording;
  if (autoPunch == 0 && wasRecording && autoMarks != 0) {
    MarkOut(at);
    return;
  }
  // Every stop passes here: only a pass the automatic marks should have
  // closed and did not (auto punch keeps its own) is worth a line.
  if (autoMarks == 0 || !wasRecording) return;
  Printf("Controller::AutoMarkOut(): Failed to MarkOut()");
  Printf("prevState=%d, state=%d", static_cast<int>(prevState), static_cast<int>(state));
  Printf("autoMarkInOutFlag=%d", autoMarks);
  Printf("IsSlave=%d, IsSoloed=%d", 0, 0);
}

// The pre-roll is in seconds. Two seconds at 48000 Hz take off 96000 samples; a point only 50000
// samples into the song would fall before its start, so the result is held at ZeroBias, the song's
// zero. The cue boundary is applied last, even with pre-roll off.
SampleNumber Controller::ApplyPreRoll(SampleNumber at) const {
  SampleNumber result = at;
  if (theSong != nullptr && theSong->PreRollFlag() != 0) {
    long long const length = static_cast<long long>(theSong->PreRoll()) * theSong->SampleRate();
    long long const zero = static_cast<long long>(SampleNumber::ZeroBias());
    result = zero + length > static_cast<long long>(at)
                 ? SampleNumber::ZeroBias()
                 : SampleNumber(static_cast<long long>(at) - length);
  }
  return CueBoundary(result);
}

// The pre-roll flag switches the post-roll too. Three seconds at 44100 Hz add 132300 samples, with
// no upper limit applied here.
SampleNumber Controller::ApplyPostRoll(SampleNumber at) const {
  SampleNumber result = at;
  if (theSong != nullptr && theSong->PreRollFlag() != 0)
    result = SampleNumber(static_cast<long long>(at) +
                          static_cast<long long>(theSong->PostRoll()) * theSong->SampleRate());
  return CueBoundary(result);
}

// The mode uses the mark IDs: -1 snaps backward, -2 and -3 snap relative to the mark in, or
// forward if there is none, and other values go to the nearest step. The counter works on
// positions without the song's bias, so it is taken off first and put back after. The edit
// boundary applies even with snap off.
SampleNumber Controller::ApplySnap(SampleNumber at, int mode) const {
  SampleNumber result = at;
  SampleCounter* counter = Counter();
  if (thePrefs != nullptr && thePrefs->SnapMode() != 0 && counter != nullptr) {
    SampleNumber const in = MarkIn();
    if (mode == -3 || mode == -2)
      result = in.IsInvalid() ? counter->SnapForward(at.Unbias()).Bias()
                              : counter->SnapFrom(at.Unbias(), in.Unbias()).Bias();
    else if (mode == -1)
      result = counter->SnapBackward(at.Unbias()).Bias();
    else
      result = counter->SnapNearest(at.Unbias()).Bias();
  }
  return EditBoundary(result, 1);
}

int Controller::DoPreRollFlag(int on) {
  if (theSong != nullptr) theSong->PreRollFlag(on);
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(85, on);
  return 0;
}

void Controller::AutoPunchFlag(int on) {
  // Switching auto punch off in the middle of a punch must also cancel what the boards still have
  // pending. Outside the window only the preference changes.
  if (state == kRecording && on == 0 && InsideWindow() && theQD6 != nullptr)
    theQD6->CancelAutoPunch();
  if (thePrefs != nullptr) thePrefs->AutoPunchFlag(on);
  if (theDisplay != nullptr)
    theDisplay->Led()->ButtonLight(69, thePrefs != nullptr ? thePrefs->AutoPunchFlag() : on);
}

void Controller::SnapMode(int mode) {
  if (thePrefs != nullptr) thePrefs->SnapMode(mode);
  // The lamp shows the value read back from the preferences, and the requested mode only when
  // there are none.
  if (theDisplay != nullptr)
    theDisplay->Led()->ButtonLight(380, thePrefs != nullptr ? thePrefs->SnapMode() : mode);
}
