// The timecode output: started on a frame edge a few frames ahead of the
// play position so the generator runs steadily when the audio gets there,
// and stopped, or left showing a still time.
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "engine/QD6.h"
#include "engine/EngineShared.h"

QD6IOHooks QD6::ioHooks;

namespace {

int TimecodeCode() {
  return QD6::ioHooks.syncTimecodeRate != nullptr ? QD6::ioHooks.syncTimecodeRate() : 5;
}

SampleNumber Edit(SampleNumber at, int edge) {
  return theAudio != nullptr ? theAudio->EditBoundary(at, edge) : at;
}

SampleNumber CueAt(SampleNumber at, int edge) {
  return theAudio != nullptr ? theAudio->CueBoundary(at, edge) : at;
}

SampleNumber Plus(SampleNumber at, long long n) { return SampleNumber(at.Sample() + n); }

}  // namespace

void QD6::StartSMPTEOut() {
  bool const forward = GetDirection() == 1;
  long long const step = forward ? 1 : -1;
  unsigned long const rate = SongRate();
  int const code = TimecodeCode();
  SMPTE t(code, rate, CurSample().Unbias(), 1);
  SMPTE const offset(code, rate, SyncOffset(), 1);
  if (GetSynchronizer() == 3 && offset.GetSubFrames() == 0) {
    // Locked to video: the generator starts just after a sixtieth of a
    // second before the frame, two frames ahead.
    t.AddFrame(2 * step);
    t.SetSubFrames(0);
    SampleNumber const frame = t.GetSample(rate).Bias();
    SampleNumber const start = Edit(Plus(frame, -static_cast<long long>(rate / 60) * step), 0);
    SetSMPTEOut(Plus(start, 1));
    startSmpteOutSample = CueAt(Plus(frame, 80 * step), 0);
  } else {
    SampleNumber const q = Edit(Plus(CurSample().Unbias(), step), forward ? 1 : 0);
    t = SMPTE(code, rate, q, 1);
    t.AddFrame(3 * step);
    t.SetSubFrames(forward ? 0 : 99);
    SampleNumber const start =
        Edit(Plus(t.GetSample(rate).Bias(), -(forward ? 80 : 400) * step), 0);
    SetSMPTEOut(start);
    startSmpteOutSample = CueAt(Plus(start, 1600 * step), 0);
  }
  if (theSynchronizer != nullptr) {
    theSynchronizer->EnableSMPTEOutInt();
    theSynchronizer->SetSMPTEOutForward(forward ? 1 : 0);
    theSynchronizer->SetSMPTEOutStep(1);
    theSynchronizer->SetSMPTEOutTime(SMPTE(t), forward ? 1 : 0, 1);
  }
}

void QD6::StopSMPTEOut(SampleNumber at) {
  SampleNumber const position = at.IsInvalid() ? CurSample() : at;
  SMPTE const still(TimecodeCode(), SongRate(), position.Unbias(), 1);
  bool const keepShowing = ioHooks.staticSmpteOut != nullptr ? ioHooks.staticSmpteOut() != 0 : true;
  if (keepShowing) {
    if (theSynchronizer != nullptr) {
      theSynchronizer->SetSMPTEOutForward(1);
      theSynchronizer->SetSMPTEOutStep(0);
      theSynchronizer->SetSMPTEOutTime(SMPTE(still), GetDirection() == 1 ? 1 : 0, 0);
      theSynchronizer->EnableSMPTEOutInt();
    }
    SetSMPTEOut(SampleNumber::Immediate());
  } else {
    SetSMPTEOut(SampleNumber(SampleNumber::Immediate().Sample() - 1));
    if (theSynchronizer != nullptr) theSynchronizer->DisableSMPTEOutInt();
  }
}
