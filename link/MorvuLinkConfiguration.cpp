// The machine link's configuration: master, slave and idle modes, the slaves' scan and
// their unit numbers, broadcast and solo modes, and turning the link off.
#include "link/MorvuLinkTask.h"

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTransmitter.h"
#include "link/LinkShared.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace {

using namespace link_task;

// How often the master asks for the slaves' track counts before it maps them.
constexpr int kCountRequests = 3;
// The scan ends this long after the last request.
constexpr int kScanWait = 3500000;

}  // namespace

// ---- configuration ------------------------------------------------------------------------

void MorvuLinkTask::SelectMasterMode() {
  Printf("MVLNK: Select Master Mode");
  if (theSynchronizer != nullptr) theSynchronizer->SelectMorvuLinkMasterMode();
  // A slaveFlag of 0 marks the master. Slave mode and idle mode both store 1, so DisableMorvuLink,
  // which reads only this flag, handles an idle unit like a slave; the two differ in what IsSlave
  // reports.
  slaveFlag.store(0);
  state->IsSlave(false);
  state->IsMaster(true);
}

void MorvuLinkTask::SelectSlaveMode() {
  Printf("MVLNK: Select Slave Mode");
  if (theSynchronizer != nullptr) theSynchronizer->SelectMorvuLinkSlaveMode();
  slaveFlag.store(1);
  state->IsSlave(true);
  state->IsMaster(false);
}

void MorvuLinkTask::SelectIdleMode() {
  Printf("MVLNK: Select Idle Mode");
  if (theSynchronizer != nullptr) theSynchronizer->DisableMorvuLink();
  slaveFlag.store(1);
  state->IsSlave(false);
  state->IsMaster(false);
}

int MorvuLinkTask::ConfigureSlaves() {
  // Held until the function returns, so the other configuration calls that take syncSem wait
  // through the whole scan.
  RTXSemaphoreBlock hold(syncSem);
  ResetSlaveStatus();
  masterFixedCue = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
  // The limit starts at what this unit can run itself, or 192000 without a controller, and is read
  // again once the scan is over.
  slaveMaxSampleRate.store(theController != nullptr ? theController->MaxProjectSampleRate()
                                                    : 192000);
  auto* scan = new MorvuLinkPacket(0, mvlink::kScanAllSlaves);
  // Only the low eight bits of the counter fit the field. The packet is not touched again after
  // Send, here or in the other senders.
  scan->SetData8(scanCounter++);
  scan->SetData16(static_cast<unsigned>(CurrentVersion()));
  // A signal left from an earlier scan must not extend this one.
  while (slaveConfig->Wait(-1) == 0) {
  }
  Send(scan);
  // Each return of 0 starts a fresh full wait, so the length of a scan depends on how many signals
  // arrive and how far apart they are.
  while (slaveConfig->Wait(kScanWait) == 0) {
  }
  Printf("%d slaves configured", slaveCount.load());
  // A slave that cannot run the default rate lowers it for the next songs,
  // and the preferences are saved with it.
  Prefs* prefs = LinkPrefs();
  int const most = slaveMaxSampleRate.load();
  // The default is only ever lowered: with a preference of 96000 and a limit of 48000 both
  // defaults become 48000, while a limit of 192000 changes nothing.
  if (prefs != nullptr && most < prefs->DefaultSampleRate()) {
    prefs->DefaultSampleRate(most);
    Song::DefaultSampleRate(most);
    if (theController != nullptr) theController->DoDirtyState(4);
  }
  // The one value carries two meanings: -1 and -2 are refusals, a positive value is a number of
  // duplicate IDs. These tests come before the slave count, so a refused scan that found no slaves
  // still returns the specific reason instead of kErrNoSlaves.
  int const d = duplicates.load();
  if (d == -1) return kErrVersions;
  if (d == -2) return kErrCommandFailed;
  if (d > 0) return kErrDuplicate;
  if (slaveCount.load() == 0) return kErrNoSlaves;
  return 0;
}

void MorvuLinkTask::ConfigureBroadcastMode() {
  // On a master, SyncReset below reaches SyncAllUnits, which takes syncSem again while it is held
  // here, so the semaphore has to admit its holder a second time.
  RTXSemaphoreBlock hold(syncSem);
  Printf("MVLNK: Broadcast Mode");
  {
    std::lock_guard<std::mutex> solo(soloLock);
    soloCount = 0;
  }
  // Has to be read before undoState becomes 2 further down. The answer goes out in the mode packet
  // and later to SendSharedSettings.
  bool const resetUndo = undoState == 0;
  // A master already in broadcast mode only repeats the configuration. A slave, or a master coming
  // out of solo mode, sends the longer mode packet instead.
  if (IsMaster() && IsBroadcastMode()) {
    auto* mode = new MorvuLinkPacket(0, mvlink::kConfigureMode);
    mode->SetData8(kBroadcastMode);
    mode->SetData32(slaveActive.load());
    Send(mode);
    polling.store(1);
  } else {
    auto* mode = new MorvuLinkPacket(0, mvlink::kModePacket);
    SampleNumber const at =
        IsSlave() && theController != nullptr ? theController->CurSample() : SampleNumber(0);
    // The position travels as 40 bits in two pieces: 0x123456789 goes out as 0x23456789 here and
    // 0x01 in the last byte. ConfigureSoloMode fills the same fields in the same order, so a
    // change of layout has to be made in both.
    uint64_t const position = static_cast<uint64_t>(at.Sample());
    mode->SetData8(kBroadcastMode);
    mode->SetData32(static_cast<unsigned long>(position & 0xFFFFFFFF));
    mode->SetData8(resetUndo ? 1 : 0);
    mode->SetData32(slaveActive.load());
    mode->SetData8(static_cast<unsigned>((position >> 32) & 0xFF));
    Send(mode);
    bool const wasSoloMaster = IsMaster();
    undoState = 2;
    if (wasSoloMaster) {
      // The solo state is left and polling resumes only after this pause, which follows the mode
      // packet.
      RTXTask::Sleep(145);
      soloMode.store(0);
      state->IsBroadcastMode(true);
      polling.store(1);
    }
  }
  undoState = 2;
  // A slave is finished once its packet is sent; the synchronisation and track setup below are
  // driven by the master.
  if (!IsMaster()) return;
  SyncReset();
  // SyncAllUnits clears the same state, but it returns before doing so when it cannot claim the
  // trigger, and SyncReset does not report that.
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  StopRealign();
  SendSharedSettings(resetUndo);
  // The slaves' track counts, then where each slave's tracks begin. A
  // slave's tracks are never mapped on a count it has not given: a wait
  // released by a late completion of an earlier command gets up to 2 s
  // more, and a count lost on the line (an answer garbled on a shared
  // line, a slave too busy to answer in time) is asked for again.
  for (int ask = 0; ask < kCountRequests; ++ask) {
    GetLogicalTrackCount();
    WaitSlaves(2, 1);
    int unknown = 0;
    // The first check comes before any sleep, so nothing is lost when the counts are already in.
    // The outer loop ends after its last request whether or not a count is still unknown.
    for (int waited = 0; waited < 2 * kTicksPerSecond; waited += 29) {
      unknown = SlaveWithoutCount();
      if (unknown == 0) break;
      RTXTask::Sleep(29);
    }
    if (unknown == 0) break;
    Printf("MVLINK: No track count from slave %d, asking again", unknown);
  }
  // The order matters: first tracks are derived from the counts, and the names are requested only
  // after waiting for the slaves to deal with the mapping.
  SetSlavesFirstTrack();
  WaitSlaves(2, 1);
  GetSlaveTrackNames();
  WaitSlaves(2, 1);
  // Every unit then routes its digital inputs and stands where the master does.
  if (theController != nullptr) {
    auto* routing = new MorvuLinkPacket(0, mvlink::kDigitalRouting);
    routing->SetData8(1);
    Send(routing);
    SampleNumber const at = theController->CurSample();
    auto* cue = new MorvuLinkPacket(0, mvlink::kCueSlaves);
    // Without the audio object the raw position is sent. The value is split into 32 and 8 bits as
    // in the mode packet.
    SampleNumber const position = theAudio != nullptr ? theAudio->CueBoundary(at, 0) : at;
    uint64_t const sample = static_cast<uint64_t>(position.Sample());
    cue->SetData32(static_cast<unsigned long>(sample & 0xFFFFFFFF));
    cue->SetData8(static_cast<unsigned>((sample >> 32) & 0xFF));
    Send(cue);
    WaitSlaves(6, 1);
  }
}

int MorvuLinkTask::ConfigureSoloMode(int unit) {
  RTXSemaphoreBlock hold(syncSem);
  Printf("MVLNK: Solo Mode = %d", unit);
  StopRealign();
  // Unit 0 is accepted without the active check. Realignment has already been stopped when an
  // inactive unit is refused.
  if (unit != 0 && !SlaveActive(unit)) return kErrNotActive;
  if (IsMaster() && IsBroadcastMode()) {
    if (theController != nullptr) theController->Tracks49_96Light(0);
    // Polling goes off 29 ticks ahead of the mode packet, and ConfigureBroadcastMode turns it on
    // again. The solo state is stored only after the packet has been handed to Send.
    polling.store(0);
    RTXTask::Sleep(29);
    auto* mode = new MorvuLinkPacket(0, mvlink::kConfigureMode);
    mode->SetData8(static_cast<unsigned>(unit));
    mode->SetData32(slaveActive.load());
    Send(mode);
    soloID.store(unit);
    soloMode.store(1);
    state->IsBroadcastMode(false);
    RTXTask::Sleep(145);
    return 0;
  }
  // Taken by a slave, or by a master that is not in broadcast mode. The zeros stand where
  // ConfigureBroadcastMode puts the position and the undo flag; only a master records the new
  // unit.
  auto* mode = new MorvuLinkPacket(0, mvlink::kModePacket);
  mode->SetData8(static_cast<unsigned>(unit));
  mode->SetData32(0);
  mode->SetData8(0);
  mode->SetData32(slaveActive.load());
  mode->SetData8(0);
  Send(mode);
  if (IsMaster()) {
    soloID.store(unit);
    RTXTask::Sleep(145);
  }
  return 0;
}

void MorvuLinkTask::DisableMorvuLink() {
  RTXSemaphoreBlock hold(syncSem);
  polling.store(0);
  if (theMorvuLinkTransmitter != nullptr) theMorvuLinkTransmitter->WaitingForAckFlag(0);
  // Read once, so both branches below work from the same answer. A master in broadcast mode sends
  // kDisableLink; a slave, an idle unit or a master in solo mode sends kDisablePacket.
  bool const master = slaveFlag.load() == 0;
  if (!master || IsSoloMode()) {
    Command(0, mvlink::kDisablePacket);
    soloMode.store(0);
    state->IsBroadcastMode(true);
  } else {
    Command(0, mvlink::kDisableLink);
    Printf("MVLINK: Master disabled link");
  }
  if (master) {
    soloMode.store(0);
    state->IsBroadcastMode(true);
    RTXTask::Sleep(145);
  }
  // Drops the limit found by the last scan, so that it does not outlive the link.
  slaveMaxSampleRate.store(192000);
}

// A delay of zero or less becomes one tick.
void MorvuLinkTask::StartTransmitTimer(int ticks) { transmitIDTimer->Start(ticks > 0 ? ticks : 1); }

void MorvuLinkTask::TransmitIDTick() {
  // The task is reached through the global pointer, and a tick that comes while it is null is
  // dropped.
  if (theMorvuLinkTask != nullptr) theMorvuLinkTask->TransmitIDTimeout();
}

void MorvuLinkTask::ConfirmIDTick() {
  if (theMorvuLinkTask != nullptr) theMorvuLinkTask->ConfirmIDTimeout();
}

void MorvuLinkTask::TransmitIDTimeout() {
  // Zero means that no tag has been drawn, so a draw whose low 16 bits are zero is repeated:
  // 0x30000 masks to 0 and is thrown away. A tag that is already set is kept.
  while (uniqueTag.load() == 0)
    uniqueTag.store(static_cast<unsigned>(RTXSystem::Time() + Random(0, 65535)) & 0xFFFF);
  int const wanted = WantedID();
  int64_t const cue = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
  int const rate = theController != nullptr ? theController->MaxProjectSampleRate() : 48000;
  int const tracks = theController != nullptr ? theController->NumPhysicalTracks() : 24;
  int flags = InterleaveOneAt192k() ? 1 : 0;
  // A refusal does not stop the request; it is sent along in the flags. With duplicates at -1 and
  // the interleave bit set, the byte is 0x81.
  int const refusal = duplicates.load();
  if (refusal == -1)
    flags |= 0x80;
  else if (refusal == -2)
    flags |= 0x40;
  auto* p = new MorvuLinkPacket(0, mvlink::kRequestSlaveID);
  p->SetData8(static_cast<unsigned>(wanted));
  p->SetData16(uniqueTag.load());
  p->SetData32(static_cast<unsigned long>(cue));
  p->SetData32(static_cast<unsigned long>(rate));
  p->SetData8(static_cast<unsigned>(tracks));
  p->SetData8(static_cast<unsigned>(flags));
  Send(p);
  Printf(
      "Requesting Slave ID=%02d Tag=%04xH CueTime=%ld ms NumPhysicalTracks=%02d "
      "MaxProjectSampleRate()=%ld %s%s",
      wanted, uniqueTag.load(), static_cast<long>(cue / 1000), tracks, static_cast<long>(rate),
      (flags & 1) != 0 ? "(Velmoretta Plus)" : "",
      (flags & 0x80) != 0   ? " ERROR: Incompatible software on master"
      : (flags & 0x40) != 0 ? " ERROR: Incompatible hardware on master"
                            : "");
  // If this timer runs out, ConfirmIDTimeout chooses between another request and giving up.
  confirmIDTimer->Start(97);
}

void MorvuLinkTask::ConfirmIDTimeout() {
  // fetch_add returns the old value, hence the + 1. Counting from 0, the first five timeouts each
  // lead to a new request and the sixth gives up.
  int const retries = idRetries.fetch_add(1) + 1;
  if (duplicates.load() < 0) {
    state->ConfigureSlavesFlag(0);
    return;
  }
  if (retries <= 5) {
    Printf("MVLNK: No ID confirmation!");
    // Clearing the tag makes the next request draw a new one, and the random delay spreads out
    // units whose requests ran out together.
    uniqueTag.store(0);
    StartTransmitTimer(Random(1, 97));
    return;
  }
  Printf("Too many Transmit ID retries! I GIVE UP!");
  state->ConfigureSlavesFlag(0);
}

void MorvuLinkTask::ReportDuplicateID() {
  Printf("MVLNK: Local ID %02xH is a DUPLICATE!", WantedID());
  // ConfigureSlaves reads a value above 0 as kErrDuplicate.
  duplicates.fetch_add(1);
  state->ConfigureSlavesFlag(0);
}

void MorvuLinkTask::GetLogicalTrackCount() {
  // Inside a MorvuLinkBlock nothing is sent, and the caller is not told.
  if (IsMaster() && IsBroadcastMode() && MorvuLinkBlock::Depth() == 0)
    Command(0, mvlink::kLogicalTrackCount);
}

void MorvuLinkTask::Nothing() { Command(0, mvlink::kNothing); }
