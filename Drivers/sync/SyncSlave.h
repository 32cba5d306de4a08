// The chase synchroniser's view of the transport that follows the master:
// cue, go, slip and stop, direction and running state, the position latched
// at the trigger, and the engine's shared hardware trigger. Every operation
// has a trivial body, so the synchroniser runs without an engine; the
// engine's chase slave derives from it and the synchroniser owns it.
#pragma once

#include "SampleNumber.h"

class SyncSlave {
 public:
  SyncSlave() = default;
  virtual ~SyncSlave() = default;
  SyncSlave(SyncSlave const&) = delete;
  SyncSlave& operator=(SyncSlave const&) = delete;

  virtual void Cue(SampleNumber) {}
  // The chase passes 0 as the last argument.
  virtual void CueAndGo(SampleNumber, int /*forward*/, unsigned long) {}
  virtual void AbortCueAndGo() {}
  virtual int SlipAndGo(SampleNumber, int, unsigned long) { return 0; }
  virtual void StopPlaying() {}
  virtual int IsGoing() { return 1; }
  virtual int IsForward() { return 1; }
  // The cue deadline is twice the fixed cue time after its start; the cue
  // fails from the deadline on.
  virtual int DidCueFail(long long now, long long start) {
    return now >= start + 2 * GetFixedCueMicroSecs() ? 1 : 0;
  }
  virtual long long GetFixedCueMicroSecs() { return 0; }
  virtual long GetFixedCueSamples() { return 0; }
  virtual long long GetSaveStateMicroSecs() { return 0; }
  virtual SampleNumber GetLatchedTime() { return SampleNumber(0); }
  virtual SampleNumber GetCurrentTime() { return SampleNumber(0); }
  virtual void ResyncLatchedTime() {}
  // Look-ahead masters only: take the position and direction as current.
  virtual void FakeCue(SampleNumber, int /*direction*/) {}
  // May clear *locked.
  virtual void PLLCheck(int* /*locked*/, int /*watchdog*/, int /*notPlaying*/) {}
  virtual void SyncJog(int, int) {}
  virtual void AbortSyncJog() {}
  virtual long MaxSlip() { return 0; }
  virtual void SlipDelta(int) {}
  // 1 granted, 0 when another user holds the engine's trigger.
  virtual int ClaimTrigger() { return 1; }
  virtual void ReleaseTrigger() {}
  virtual void LocalLockedFlag(int) {}
  virtual void RecordableStatus(int) {}
  virtual int SmpteOutStartedFlag() { return 1; }
};
