// Arming, monitoring and punching as the engine keeps them: the current arm
// and monitor masks, the pending automatic punch-in and punch-out, and
// muting the monitoring while the hardware is reconfigured.
#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "engine/QD6.h"

namespace {

// Keeps the record and monitor masks and turns each arming request into either an immediate change
// or a pending punch. Arm is the centre: PunchIn, PunchOut, MonitorMute and MonitorRestore all go
// through it, and an immediate call files the pending punches again. MonitorMute saves both masks
// before clearing them, so it must run before MonitorRestore, which arms from those saved masks.
QD6::ArmingSource M_arming;
// The boards settle this long after disarming.
constexpr int kSettleTicks = 29;

}  // namespace

void QD6::Arming(ArmingSource const& source) { M_arming = source; }
QD6::ArmingSource const& QD6::Arming() { return M_arming; }

int QD6::Arm(PhysMask record, PhysMask monitor, SampleNumber at) {
  PhysMask const armed = record & InstalledStorageTracksMask();
  Printf("Arm: ARM=%06lx %06lx MON=%06lx %06lx START=%09llx", armed.Mask(0), armed.Mask(1),
         monitor.Mask(0), monitor.Mask(1),
         static_cast<unsigned long long>(static_cast<long long>(at)));
  int result = 0;
  if (at.IsImmediate()) {
    armMask.store(armed, std::memory_order_relaxed);
    monitorMask.store(monitor, std::memory_order_relaxed);
    // The pending punches are scheduled anew over the new state.
    if (!autoPunchInSample.IsImmediate()) {
      // The nested calls carry a real sample time, so they take the filing branches below and the
      // recursion ends after one level.
      PhysMask const controller =
          M_arming.controllerArmMask != nullptr ? M_arming.controllerArmMask() : PhysMask();
      result = Arm(controller, controller, autoPunchInSample);
      if (result == 0 && !autoPunchOutSample.IsImmediate())
        result = Arm(PhysMask(), MonitorMask(), autoPunchOutSample);
    } else if (!autoPunchOutSample.IsImmediate()) {
      // With auto input on, the punch-out is filed with an empty monitor mask; otherwise
      // monitoring carries on as it is now.
      bool const autoInput = M_arming.autoInput != nullptr && M_arming.autoInput() != 0;
      result = Arm(PhysMask(), autoInput ? PhysMask() : MonitorMask(), autoPunchOutSample);
    }
  } else if (!record.IsZero()) {
    autoPunchInSample = at;
    autoPunchInArmMask = armed;
  } else {
    autoPunchOutSample = at;
    autoPunchOutMonitorMask = monitor;
  }
  return result;
}

int QD6::PunchIn(PhysMask record, SampleNumber at) { return Arm(record, record, at); }

// The empty record mask is what makes Arm file a timed request as a punch-out.
int QD6::PunchOut(PhysMask monitor, SampleNumber at) { return Arm(PhysMask(), monitor, at); }

int QD6::CancelAutoPunch() {
  // Immediate doubles as the mark for no punch pending, which is what Arm tests before filing
  // again.
  autoPunchInSample = SampleNumber::Immediate();
  autoPunchOutSample = SampleNumber::Immediate();
  autoPunchInArmMask.ClearAllTracks();
  autoPunchOutMonitorMask.ClearAllTracks();
  return 0;
}

int QD6::MonitorMute(int analog) {
  int result = 0;
  if (ArmMask().IsZero() && MonitorMask().IsZero()) {
    // Empty saved masks tell MonitorRestore that there is nothing to arm again.
    savedArmMask.ClearAllTracks();
    savedMonitorMask.ClearAllTracks();
  } else {
    // The masks must be saved before the next Arm, which overwrites them.
    savedArmMask = ArmMask();
    savedMonitorMask = MonitorMask();
    result = Arm(PhysMask(), PhysMask(), SampleNumber::Immediate());
    RTXTask::Sleep(kSettleTicks);
  }
  if (analog != 0 && analogIOUsable != 0 && M_arming.analogMutable != nullptr &&
      M_arming.analogMutable() != 0) {
    if (theAudio != nullptr) theAudio->MuteAnalogIO(1);
    AnalogIOMuted(1);
    // Remembers that the board was muted here, so that MonitorRestore unmutes it just in that
    // case.
    monitorMuted = 1;
  } else {
    monitorMuted = 0;
  }
  return result;
}

int QD6::MonitorRestore() {
  if (monitorMuted != 0) {
    if (theAudio != nullptr) theAudio->MuteAnalogIO(0);
    AnalogIOMuted(0);
  }
  if (savedArmMask.IsZero() && savedMonitorMask.IsZero()) return 0;
  RTXTask::Sleep(kSettleTicks);
  return Arm(savedArmMask, savedMonitorMask, SampleNumber::Immediate());
}

int QD6::SetTrackSolo(PhysMask mask) {
  soloMask = mask & InstalledAudioTracksMask();
  Printf("SetTrackSolo = %06lx %06lx", soloMask.Mask(0), soloMask.Mask(1));
  return 0;
}
