// The machine link's counter synchronisation: the trigger, the reset line that holds
// every unit's counter, and the slaves' realignment.
#include "link/MorvuLinkTask.h"

#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTransmitter.h"
#include "link/LinkShared.h"

namespace {

using namespace link_task;

}  // namespace

// ---- counter synchronisation --------------------------------------------------------------

int MorvuLinkTask::ClaimTrigger() {
  // Returns 1 when the trigger is held and 0 otherwise, also without hardware. It tries 72 times,
  // sleeping 2 ticks after each failure, so a refusal takes about 144 ticks. Whoever gets 1 has to
  // give the trigger back with ReleaseTrigger.
  if (theQD6 == nullptr) return 0;
  for (int attempt = 0; attempt < 72; ++attempt) {
    if (theQD6->ClaimTrigger(ID()) != 0) return 1;
    RTXTask::Sleep(2);
  }
  return 0;
}

// For callers that carry on even when the trigger could not be claimed.
void MorvuLinkTask::SyncReset() { SyncResetStatus(); }

int MorvuLinkTask::SyncResetStatus() {
  Printf("MVLNK: Sync Reset");
  if (IsMaster()) {
    MorvuLinkTransmitter* tx = theMorvuLinkTransmitter;
    // The poll timeout is raised before the slaves are held and set back to its usual value once
    // they have been waited for.
    if (tx != nullptr) tx->PollSysTimeout(6000000);
    Nothing();
    WaitSlaves(6, 1);
    if (SyncAllUnits() != 0) return 1;
    WaitSlaves(2, 1);
    if (tx != nullptr) tx->PollSysTimeout(MorvuLinkTransmitter::kPollTimeout);
    // Must follow a successful SyncAllUnits, because it also releases the trigger claimed there.
    ResetMorvuLinkSlaves();
    RTXTask::Sleep(97);
    return 0;
  }
  // A unit outside the link resets only its own processors. A slave does nothing here; its part is
  // ResetAndHold.
  if (!IsSlave() && theQD6 != nullptr && theQD6->IsMultiProcessor() && theSynchronizer != nullptr)
    theSynchronizer->W48SyncReset();
  return 0;
}

int MorvuLinkTask::SyncAllUnits() {
  Printf("MVLNK: Sync All Units");
  if (!IsMaster()) return 0;
  RTXSemaphoreBlock hold(syncSem);
  // On success the trigger is still held when this function returns, and ResetMorvuLinkSlaves
  // gives it back.
  if (ClaimTrigger() == 0) {
    Printf("MorvuLink::SyncAllUnits() MorvuLink Couldn't Claim Trigger!");
    AssertFailedLine("count", __FILE__, __LINE__, 0);
    return 1;
  }
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  StopRealign();
  // The reset interrupt is enabled before any unit is told to hold, and the command goes to the
  // slaves before this unit holds its own counter.
  if (theSynchronizer != nullptr) theSynchronizer->EnableMorvuLinkResetNMI();
  Command(0, mvlink::kResetAndHold);
  if (theSynchronizer != nullptr) theSynchronizer->MorvuLinkResetAndHold();
  return 0;
}

void MorvuLinkTask::ResetMorvuLinkSlaves() {
  if (theSynchronizer != nullptr) theSynchronizer->ResetMorvuLinkSlaves();
  if (theQD6 != nullptr) theQD6->ReleaseTrigger(ID());
}

int MorvuLinkTask::ResetAndHold() {
  Printf("MVLNK: Received a ResetAndHold");
  if (theSynchronizer != nullptr) theSynchronizer->MorvuLinkResetAndHold();
  // Leaves a slave with the same realignment state that SyncAllUnits sets on the master: no offset
  // pending and locked.
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  return 0;
}

int MorvuLinkTask::RealignSlaves() {
  Printf("MVLNK: Realigning slaves with master");
  // Returns -1 without sending anything if the trigger is busy, otherwise 0.
  if (ClaimTrigger() == 0) {
    Printf("Failed to claim trigger for master alignment");
    return -1;
  }
  Command(0, mvlink::kAlignmentCheck);
  if (theSynchronizer != nullptr) theSynchronizer->EnableMorvuLinkMeasure();
  // The pause lies between the command and the pulse, giving the slaves time to act on the command
  // before the pulse they are to measure.
  RTXTask::Sleep(145);
  if (theSynchronizer != nullptr) theSynchronizer->PulseMorvuLinkReset();
  unsigned long counter = 0;
  SampleNumber sample(0);
  if (theQD6 != nullptr) theQD6->ReadSyncTime(&counter, &sample);
  latchedCounter.store(static_cast<long>(counter));
  latchedSample.store(sample.Sample());
  Printf("MasterSample=%09llxH MasterCounter=%06lxH",
         static_cast<unsigned long long>(sample.Sample()), counter);
  // The slaves get the master's reading for the same pulse. The counter is cut to 24 bits, so
  // 0x1ABCDEF is sent as 0xABCDEF while latchedCounter keeps it whole; the sample is split into
  // its low 32 bits and bits 32 to 39.
  auto* data = new MorvuLinkPacket(0, mvlink::kAlignmentData);
  uint64_t const position = static_cast<uint64_t>(sample.Sample());
  data->SetData32(static_cast<unsigned long>(position & 0xFFFFFFFF));
  data->SetData32(counter & 0xFFFFFF);
  data->SetData8(static_cast<unsigned>((position >> 32) & 0xFF));
  Send(data);
  if (theQD6 != nullptr) theQD6->ReleaseTrigger(ID());
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  return 0;
}
