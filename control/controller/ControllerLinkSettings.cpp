// The machine link and the network link switched on and off, the link's
// solo mode and unit ID, alignment data, the foot switch and the sync-mark
// trigger.
#include <cmath>
#include <cstdint>

#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "iface/NetworkLink.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {

constexpr unsigned kLinkLamp = 432;
constexpr unsigned kLinkSoloLamp = 433;
// "MvLink command failed".
constexpr int kLinkCommandFailed = 43;

}  // namespace

// The unit ID decides the path: a non-zero ID is a slave, which only changes its own sync and
// mode, while ID 0 is the unit that configures the others. The transport is stopped first in
// either case. The result is 0 except when ConfigureSlaves fails, and then it is that status.
int Controller::DoMorvuLinkFlag(int on, int master) {
  ControllerLink& link = ControllerLink::Get();
  DoStop();
  // The link and TDIF rephasing are not kept on together. For formats 8 and 9 slave sync is
  // dropped while the rephase flags still stand; a unit with a non-zero ID gets it back further
  // down.
  if (on != 0 && (thePrefs->TdifRephaseFlag() != 0 || thePrefs->TdifRephaseFlag48() != 0)) {
    int const format = thePrefs->DigitalFormat();
    if ((format == 8 || format == 9) && slaveSyncFlag != 0) DoSlaveSyncFlag(0);
    thePrefs->TdifRephaseFlag(0);
    thePrefs->TdifRephaseFlag48(0);
  }
  if (master != 0) link.SelectMasterMode();
  morvuLinkFlag = on;
  int result = 0;
  if (link.UnitID() != 0) {
    if (on != 0) {
      DoSlaveSyncFlag(1);
      DoResetUndo(0);
    } else if (link.IsSoloed()) {
      // A soloed slave only leaves solo mode.
      morvuLinkFlag = 1;
      // The flag was already set to 0 above, so it is put back to 1 and the lamp stays lit. Once
      // solo mode is left, a second switch-off takes the branch below and goes idle.
      link.DisableMorvuLink();
    } else {
      // The busy block lasts to the closing brace and so covers both the sync change and the
      // switch to idle.
      ControllerBusyBlock busy(nullptr);
      DoSlaveSyncFlag(0);
      link.SelectIdleMode();
    }
  } else if (on != 0) {
    // A failure here undoes the switch-on: flag cleared, link disabled and idle, and the undo data
    // left alone.
    int const status = link.ConfigureSlaves();
    if (status != 0) {
      morvuLinkFlag = 0;
      link.DisableMorvuLink();
      link.SelectIdleMode();
      result = status;
    } else {
      link.ConfigureBroadcastMode();
      DoResetUndo(0);
    }
  } else {
    link.DisableMorvuLink();
    link.SelectIdleMode();
    Tracks49_96Light(0);
  }
  // The lamp follows the flag, not the request, because the two can differ: a soloed slave asked
  // to go off stays at 1, and a failed configuration asked to go on ends at 0.
  Light(kLinkLamp, morvuLinkFlag);
  return result;
}

// A slave on the machine link may not switch the network link on unless the network control
// preference allows it; the refusal also forces the link idle. Switching off still selects master
// or slave mode by the second argument.
int Controller::DoNetworkLinkFlag(int on, int master) {
  NetworkLink& network = NetworkLink::Get();
  if (morvuLinkFlag != 0 && ControllerLink::Get().IsSlave() && on != 0 &&
      thePrefs->NetworkControlFlag() == 0) {
    networkLinkFlag = 0;
    network.SelectIdleMode();
    return kLinkCommandFailed;
  }
  networkLinkFlag = on;
  if (master != 0)
    network.SelectMasterMode();
  else
    network.SelectSlaveMode();
  return 0;
}

int Controller::DoTCPNetworkLinkFlag(int on) {
  tcpNetworkLinkFlag = on;
  return 0;
}

int Controller::DoMorvuLinkSolo(int unit) {
  DoStop();
  ControllerLink& link = ControllerLink::Get();
  int const answer = link.ConfigureSoloMode(unit);
  // The lamp shows what the link reports after the attempt, not what was asked for.
  Light(kLinkSoloLamp, link.IsSoloed() ? 1 : 0);
  return answer;
}

int Controller::MorvuLinkSolo() const { return ControllerLink::Get().SoloID(); }

int Controller::DoMorvuLinkID(int id) {
  thePrefs->MorvuLinkID(id);
  return 0;
}

int Controller::DoResetPrefs() {
  thePrefs->Reset();
  DoDirtyState(4);
  // The state is marked dirty before the save. A failed save does not stop the recall and the sync
  // switch-off, and its status is what the caller gets.
  int const status = DoSaveState(0);
  RecallPrefs();
  DoSlaveSyncFlag(0);
  return status;
}

int Controller::DoAlignmentCheck() {
  if (theSynchronizer != nullptr) theSynchronizer->EnableMorvuLinkMeasure();
  return 0;
}

// This unit's own counter and sample are read first, then stored in the link with the bias between
// the master's counter and ours. The master's sample is used only in the log line, so a null
// pointer is accepted.
int Controller::DoAlignmentData(SampleNumber* masterSample, unsigned long masterCounter) {
  unsigned long counter = 0;
  SampleNumber sample(0);
  theQD6->ReadSyncTime(&counter, &sample);
  ControllerLink& link = ControllerLink::Get();
  link.RealignFlag(0);
  link.RealignCounter(counter);
  // Only the low 32 bits are kept: sample 0x100000010 is stored as 0x10.
  link.RealignSample(static_cast<int>(static_cast<uint32_t>(sample.Sample())));
  theQD6->ReleaseTrigger(link.TaskID());
  int32_t const bias = QD6::SubtractCounters(masterCounter, counter);
  link.RealignBias(bias);
  Printf("AlignmentData: M=%06lx[%09llx] S=%06lx[%09llx] Bias=%08xH", masterCounter,
         static_cast<unsigned long long>(masterSample != nullptr ? masterSample->Sample() : 0),
         counter, static_cast<unsigned long long>(sample.Sample()), static_cast<unsigned>(bias));
  return 0;
}

int Controller::DoFootLastLoc() {
  LocatePoint* point = theSong->Point(lastLocateID);
  // The remembered point may have been removed since, and a locate would disturb a running chase,
  // so both cases do nothing.
  if (point == nullptr || slaveChaseFlag != 0) return 0;
  SampleNumber at = ApplyPreRoll(point->SongOffset());
  return DoGotoSample(&at, 1);
}

int Controller::DoFootTogglePunch() {
  // Punching in needs a playing transport and at least one armed track; in any other state but
  // recording the pedal does nothing.
  if (state == kPlaying && !ArmMask().IsZero()) {
    DoRecord(kNow);
    ResetTransport();
  } else if (state == kRecording) {
    DoPlay(1, kNow);
    ResetTransport();
  }
  return 0;
}

int Controller::DoFootTogglePlay() {
  // Only playing counts as running. During recording the pedal calls DoPlay, the same way
  // DoFootTogglePunch leaves record.
  if (state == kPlaying) return DoStop();
  return DoPlay(1, kNow);
}

// The argument is ignored and each call toggles the wait. The threshold is loaded before the flag
// goes up, so the wait starts with the current preference.
void Controller::SyncMarkTriggerWaitingFlag(int unused) {
  (void)unused;
  if (syncMarkTriggerWaitingFlag != 0) {
    syncMarkTriggerWaitingFlag = 0;
  } else {
    SetThresholdLevel(thePrefs->SyncMarkTriggerLevel());
    syncMarkTriggerWaitingFlag = 1;
  }
  Light(kMarkRefLamp, syncMarkTriggerWaitingFlag);
}

// The level is in decibels against 16-bit full scale, less 0.1 dB. Level 0 gives about 32391, -20
// gives 3239, and 1 would give over 36000 and is held at 32767. The sample found with the earlier
// threshold is discarded.
int Controller::SetThresholdLevel(long level) {
  double const amplitude = std::pow(10.0, (static_cast<double>(level) - 0.1) / 20.0) * 32767.0;
  uint32_t value = static_cast<uint32_t>(static_cast<int64_t>(amplitude));
  if (value > 0x7FFF) value = 0x7FFF;
  thresholdSample = SampleNumber::Invalid();
  return theQD6->SetThresholdLevel(value);
}

int Controller::SetSyncMarkTriggerMode(int mode) {
  theQD6->SetSyncMarkTriggerMode(mode);
  return 0;
}
