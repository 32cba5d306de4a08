// The hardware engine as the chase synchroniser's slave: the synchroniser's
// cue, go, slip and stop requests become the engine's counter and sample
// arithmetic and the controller's transport commands. The synchroniser
// owns it.
#pragma once

#include "Drivers/sync/SyncSlave.h"
#include "SampleNumber.h"

class RealQD6B;

class SyncSlaveJR37 : public SyncSlave {
 public:
  // The controller's transport as the slave drives it; the controller
  // installs these. Each runs on the controller task, as the slave does.
  struct ControllerHooks {
    int (*cue)(SampleNumber* at) = nullptr;                   // DoCueQD6
    int (*start)(int direction, unsigned long go) = nullptr;  // DoStartQD6
    int (*pause)(SampleNumber* at, int now) = nullptr;        // DoPauseQD6
    void (*fakeCue)(SampleNumber at, int value) = nullptr;
    int (*syncJog)(int a, int b) = nullptr;
    int (*abortSyncJog)() = nullptr;
    int (*play)(int direction) = nullptr;
    int (*state)() = nullptr;  // 2 recording, 3 winding
    void (*stop)() = nullptr;  // the state back to stopped, no arm sent
    int (*sampleRate)() = nullptr;
    SampleNumber (*curSample)() = nullptr;
    int (*direction)() = nullptr;
    long (*maxSlip)() = nullptr;
    int (*taskId)() = nullptr;
    // This unit leads the machine link and is not soloed.
    int (*linkMaster)() = nullptr;
  };
  static ControllerHooks hooks;

  explicit SyncSlaveJR37(RealQD6B* engine);

  void Cue(SampleNumber masterTime) override;
  void CueAndGo(SampleNumber masterTime, int direction, unsigned long goDelay) override;
  void AbortCueAndGo() override;
  int SlipAndGo(SampleNumber masterTime, int direction, unsigned long unused) override;
  void StopPlaying() override;
  int IsGoing() override;
  int IsForward() override;
  long long GetFixedCueMicroSecs() override;
  long GetFixedCueSamples() override;
  long long GetSaveStateMicroSecs() override;
  SampleNumber GetLatchedTime() override;
  SampleNumber GetCurrentTime() override;
  void ResyncLatchedTime() override;
  void FakeCue(SampleNumber masterTime, int value) override;
  void PLLCheck(int* locked, int watchdog, int notPlaying) override;
  void SyncJog(int a, int b) override;
  void AbortSyncJog() override;
  long MaxSlip() override;
  void SlipDelta(int delta) override;
  int ClaimTrigger() override;
  void ReleaseTrigger() override;
  void LocalLockedFlag(int locked) override;
  void RecordableStatus(int locked) override;
  int SmpteOutStartedFlag() override;

  // The last cue-and-go's and Cue's results, for whoever asks.
  int LastStatus() const { return lastStatus; }
  unsigned long LatchCount() const { return latchCount; }
  SampleNumber Position() const { return position; }  // unbiased

 private:
  void Stop(char const* text);

  RealQD6B* engine;
  unsigned long latchCount = 0;
  SampleNumber position{0};
  int lockMemory = 1;
  int lastStatus = 0;
};
