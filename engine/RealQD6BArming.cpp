// The hardware engine's arming: the record and monitor sets reach the
// boards (now or at a position), with the storage layer's channels kept in
// step with what the boards record.
#include "Drivers/Audio.h"
#include "Drivers/Storage.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "engine/RealQD6B.h"

namespace {

int Logged(int status, char const* text) {
  PrintError(status, text);
  return status;
}

}  // namespace

int RealQD6B::SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop) {
  minArmSysTime = 2LL * static_cast<long long>(play) * 1000 + 1;
  return QD6::SetXfadeTime(play, recStart, recStop);
}

int RealQD6B::Arm(PhysMask record, PhysMask monitor, SampleNumber at) {
  CheckSampleHeadroom(&at, "ARM");
  PhysMask const r = record & InstalledAudioTracksMask();
  PhysMask const boardRecord = theAudio != nullptr ? theAudio->RecordTracks() : PhysMask();
  PhysMask newRecord = boardRecord | r;
  if (!r.IsZero() && !at.IsImmediate()) newRecord &= ~(AutoPunchInArmMask() & ~r);
  if (LiveRecordFlag() != 0 && at.IsImmediate() && !(r & boardRecord & ~ArmMask()).IsZero()) {
    Printf("Arm: Can't repunch so quickly in live record mode!");
    return 0;
  }
  if (newRecord != boardRecord && theStorage != nullptr && theAudio != nullptr)
    Logged(theStorage->AssignChannels(theAudio->PlayTracks(), newRecord,
                                      AutoPunchInSample().IsImmediate() ? 0 : 1),
           "Storage AssignChannels for Arm");
  punchedOutMask &= ~r;
  long long const since = RTXSystem::Time() - lastArmSysTime;
  if (since >= 0 && since < minArmSysTime) {
    long long const wait = minArmSysTime - since;
    Printf("ArmSleep for %lxH ms", static_cast<long>(wait / 1000));
    RTXTask::Sleepus(wait);
  }
  PhysMask audible = SoloMask();
  if (MuteAudio() != 0) audible &= monitor;
  PhysMask sent = monitor;
  ArmingSource const& source = Arming();
  int const controllerState = source.controllerState != nullptr ? source.controllerState() : 0;
  if (source.muteIOOnStop != nullptr && source.muteIOOnStop() != 0 &&
      (controllerState == 0 || controllerState == 3)) {
    sent.ClearAllTracks();
    Printf("***tempMonitorMask=%06lx %06lx", sent.Mask(0), sent.Mask(1));
  }
  if (theAudio != nullptr) Logged(theAudio->Arm(at, r, sent, audible), "Audio Arm");
  lastArmSysTime = RTXSystem::Time();
  return QD6::Arm(record, monitor, at);
}

int RealQD6B::CancelAutoPunch() {
  int status = 0;
  if ((!AutoPunchInSample().IsImmediate() || !AutoPunchOutSample().IsImmediate()) &&
      theAudio != nullptr)
    status = Logged(theAudio->CancelAutoPunch(), "Audio CancelAutoPunch");
  if (!AutoPunchInArmMask().IsZero() && theStorage != nullptr && theAudio != nullptr)
    status = Logged(theStorage->AssignChannels(theAudio->PlayTracks(),
                                               theAudio->RecordTracks() & ~AutoPunchInArmMask(), 0),
                    "Storage AssignChannels for CancelAutoPunch");
  QD6::CancelAutoPunch();
  return status;
}
