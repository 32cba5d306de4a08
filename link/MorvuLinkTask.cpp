// The machine link's task "LNK:MorvuLink": this unit's role on the link (idle, master or slave).
#include "link/MorvuLinkTask.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "engine/QD6.h"
#include "iface/Archiver.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTransmitter.h"
#include "link/LinkShared.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusLink.h"
#include "rembus/RemoteBusReceiver.h"

MorvuLinkTask* theMorvuLinkTask = nullptr;

namespace {

constexpr uint32_t kPacketMessage = 1;
constexpr uint32_t kTickMessage = 2;
// How often the master asks for the slaves' track counts before it maps them.
constexpr int kCountRequests = 3;
// The scan ends this long after the last request.
constexpr int kScanWait = 3500000;
constexpr int kBroadcastMode = 0xFF;
// The parameter that sets a slave's first track and viewable tracks.
constexpr int kFirstTrackParameter = 55;

RTXMessage Message(uint32_t type, MorvuLinkPacket* packet) {
  RTXMessage m{};
  m.word[0] = type;
  uint64_t const bits = reinterpret_cast<uintptr_t>(packet);
  m.word[2] = static_cast<uint32_t>(bits);
  m.word[3] = static_cast<uint32_t>(bits >> 32);
  return m;
}

MorvuLinkPacket* PacketOf(RTXMessage const& m) {
  uint64_t const bits = static_cast<uint64_t>(m.word[3]) << 32 | m.word[2];
  return reinterpret_cast<MorvuLinkPacket*>(static_cast<uintptr_t>(bits));
}

int Random(int low, int high) {
  static std::mt19937 generator(static_cast<unsigned>(RTXSystem::Time()));
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  return std::uniform_int_distribution<int>(low, high)(generator);
}

Prefs* LinkPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

// The unit number this recorder asks for.
int WantedID() { return LinkPrefs() != nullptr ? LinkPrefs()->MorvuLinkID() : 1; }

uint32_t Low24(ChannelMaskTemplate<PhysicalChannelMaskType> const& m) {
  return static_cast<uint32_t>(m.Mask(0)) & 0xFFFFFF;
}

// What the layers below the controller send through theMorvuLink.
MorvuLink::Sender const kSender = [] {
  MorvuLink::Sender s;
  s.parameter = [](int id, unsigned long value) {
    if (theMorvuLinkTask != nullptr) theMorvuLinkTask->SetParameter(id, value, 0, nullptr);
  };
  s.undo = [](int redo, int operation) {
    if (theMorvuLinkTask != nullptr) theMorvuLinkTask->Undo(redo, operation);
  };
  // The slaves edit their share of the record's tracks: the lowest slave's
  // are channels 25 to 48 of its masks.
  s.edit = [](int code, NPEData const* record) {
    if (theMorvuLinkTask == nullptr) return;
    if (record != nullptr) {
      theMorvuLinkTask->FromTracksMask(record->FromTracks());
      theMorvuLinkTask->ToTracksMask(record->ToTracks());
    }
    theMorvuLinkTask->Edit(code, record);
  };
  s.waitForSlaves = [](int timeout, int force) {
    return theMorvuLinkTask != nullptr ? theMorvuLinkTask->WaitSlaves(timeout, force) : 0;
  };
  s.clearLocates = [] {
    if (theMorvuLinkTask != nullptr) theMorvuLinkTask->ClearLocates();
  };
  s.locate = [](int id, long long position, int point, char const* name) {
    if (theMorvuLinkTask != nullptr)
      theMorvuLinkTask->SetParameterSampleNumber(id, SampleNumber(position),
                                                 static_cast<unsigned long>(point), name);
  };
  return s;
}();

}  // namespace

// ---- slave status -----------------------------------------------------------------------

void MorvuLinkSlaveStatus::Reset() {
  tag = 0;
  status = 0;
  scanCount = 0;
  flags |= 1;
  for (int i = kArm; i <= kValid; ++i) masks[i] = 0;
  std::memset(levels, 0, sizeof levels);
  std::memset(peaks, 0, sizeof peaks);
  std::memset(led, 0, sizeof led);
}

// ---- construction and the task ------------------------------------------------------------

namespace {

// What the remote bus asks of the link: the role of this unit's panel, and
// in solo mode where its keys and wheel go and what it shows.
RemoteBusLink::Role PanelRole() {
  MorvuLinkTask* link = theMorvuLinkTask;
  if (link == nullptr) return RemoteBusLink::kAlone;
  if (link->IsSlave()) return RemoteBusLink::kSlave;
  if (!link->IsMaster()) return RemoteBusLink::kAlone;
  if (link->IsSoloMode() && link->SoloID() != 0) return RemoteBusLink::kMasterSolo;
  return RemoteBusLink::kMaster;
}

RemoteBusLink const kPanelHooks = [] {
  RemoteBusLink hooks;
  hooks.role = &PanelRole;
  hooks.sendButton = [](unsigned type, unsigned button) {
    if (MorvuLinkTask* link = theMorvuLinkTask) link->SendButton(type == 1 ? 1 : 0, button);
  };
  hooks.sendWheel = [](signed char delta, signed char average, int tickCount) {
    if (MorvuLinkTask* link = theMorvuLinkTask) link->SendWheel(delta, average, tickCount);
  };
  hooks.soloLed = []() -> LED* {
    MorvuLinkTask* link = theMorvuLinkTask;
    return link != nullptr ? link->SoloLed() : nullptr;
  };
  hooks.soloLcd = []() -> LCD* {
    MorvuLinkTask* link = theMorvuLinkTask;
    return link != nullptr ? link->SoloLcd() : nullptr;
  };
  return hooks;
}();

}  // namespace

MorvuLinkTask::MorvuLinkTask()
    : RTXTask("LNK:MorvuLink", kPriority, 100, 1024),
      commandQueue(new RTXQueue("Event::Command", kQueueSize)),
      timerQueue(new RTXQueue("Event::Timer", kQueueSize)),
      slaveConfig(new RTXEvent("Link::SlaveConfig")),
      transmitIDTimer(new RTXFunctionTimer(&MorvuLinkTask::TransmitIDTick, 0, 0)),
      confirmIDTimer(new RTXFunctionTimer(&MorvuLinkTask::ConfirmIDTick, 0, 0)),
      syncSem(new RTXSemaphore("MVLNK:Sync")),
      commandComplete(new RTXEvent("Link::SlaveCommandComplete")),
      state(new MorvuLink) {
  syncSem->TraceFlag(MORVU_linkCommDebugFlag);
  ResetLowestActiveSlave();
  ResetSlaveStatus();
  transmitIDTimer->Schedule();
  confirmIDTimer->Schedule();
  MorvuLink::InitNames();
  theMorvuLinkTask = this;
  theMorvuLink = state;
  state->IsSlave(false);
  state->IsBroadcastMode(true);
  state->InstallSender(&kSender);
  ControllerLink::Install(this);
  MorvuLinkPacket::InstallDispatcher(&MorvuLinkTask::Dispatch);
  REMBUS_LinkHook(&kPanelHooks);
}

MorvuLinkTask::~MorvuLinkTask() {
  if (ID() >= 0) {
    StopFlag(1);
    status_t ignored = 0;
    wait_for_thread(ID(), &ignored);
  }
  if (REMBUS_Link() == &kPanelHooks) REMBUS_LinkHook(nullptr);
  MorvuLinkPacket::InstallDispatcher(nullptr);
  ControllerLink::Install(nullptr);
  if (theMorvuLinkTask == this) theMorvuLinkTask = nullptr;
  if (theMorvuLink == state) theMorvuLink = nullptr;
  delete tickTimer;
  delete transmitIDTimer;
  delete confirmIDTimer;
  RTXMessage m{};
  while (commandQueue->ReceiveMessage(m, -1) == 0) delete PacketOf(m);
  delete commandQueue;
  delete timerQueue;
  delete slaveConfig;
  delete commandComplete;
  delete syncSem;
  delete state;
}

void MorvuLinkTask::Main() {
  if (MORVU_machineLinkFlag != 0) {
    Printf("MVLNK: machine link stopped (/MLINKBB)");
    Stop();
    return;
  }
  tickTimer = new RTXQueueTimer(timerQueue, Message(kTickMessage, nullptr),
                                RTXSystem::FreqToTicks(20, 1), 1, 1);
  tickTimer->Schedule();
  SelectIdleMode();
  while (StopFlag() == 0) {
    RTXMessage m{};
    if (timerQueue->ReceiveMessage(m, -1) == 0 || commandQueue->ReceiveMessage(m, 50000) == 0)
      Handle(m.word[0], PacketOf(m));
  }
  // The ID requests send through the transmitter, which goes once this body
  // has left; the task itself stays a while for its state's readers.
  transmitIDTimer->Stop();
  confirmIDTimer->Stop();
}

void MorvuLinkTask::Handle(uint32_t type, MorvuLinkPacket* packet) {
  if (type == kTickMessage) {
    Tick();
    return;
  }
  if (type != kPacketMessage || packet == nullptr) return;
  int const command = static_cast<int>(packet->Command());
  int const result = ProcessPacket(*packet);
  Report(result != 0 ? kFailed : command == mvlink::kWaitForSlaves ? kWaitDone : kDone);
  delete packet;
}

// A failure stays the reported status until a poll has carried it to the
// master: the commands queued behind it (the master's wait marker comes
// right after the command it waits for) would overwrite it long before the
// next poll, and the master's wait would end as if all went well. The
// marker's completion is held back and reported at the poll after.
void MorvuLinkTask::Report(int status) {
  std::lock_guard<std::mutex> lock(statusLock);
  if (linkStatus.load() == kFailed && status != kFailed) {
    if (status == kWaitDone) heldWaitDone = true;
    return;
  }
  linkStatus.store(status);
}

int MorvuLinkTask::QueueEvent(MorvuLinkPacket* packet, int limit) {
  if (packet == nullptr) return 0;
  if (limit != 0 && commandQueue->MessageCount() >= limit) {
    delete packet;
    return 0;
  }
  if (commandQueue->SendMessage(Message(kPacketMessage, packet), -1) != 0) {
    int const saved = MORVU_linkCommDebugFlag;
    MORVU_linkCommDebugFlag = 2;
    packet->Dump("MVLNK: Command Queue Full");
    MORVU_linkCommDebugFlag = saved;
    delete packet;
    return 0;
  }
  return 1;
}

void MorvuLinkTask::Send(MorvuLinkPacket* packet) {
  if (theMorvuLinkTransmitter != nullptr)
    theMorvuLinkTransmitter->QueueEvent(packet, 0);
  else
    delete packet;
}

void MorvuLinkTask::Command(int destination, int command) {
  Send(new MorvuLinkPacket(static_cast<unsigned char>(destination),
                           static_cast<unsigned char>(command)));
}

void MorvuLinkTask::StopRealign() { realignCountdown.store(0); }

void MorvuLinkTask::LostSlave(int unit) {
  SlaveActive(unit, false);
  FindLowestActiveSlave();
  state->TimeoutMask(unit);
}

void MorvuLinkTask::PublishDisplayState() {
  int const unit = UnitID();
  state->UnitID(unit);
  state->SoloID(soloID.load());
  state->IsSoloed(IsSoloed());
  state->IsUnsoloed(IsUnsoloed());
}

void MorvuLinkTask::Tick() {
  // The display reads the role and solo fields of the link's state.
  PublishDisplayState();
  MorvuLinkTransmitter* tx = theMorvuLinkTransmitter;
  int const lost = tx != nullptr ? tx->PollTimeoutID() : -1;
  if (lost != -1) {
    if (polling.load() != 0 && SlaveActive(lost)) {
      LostSlave(lost);
      tx->PollTimeoutID(-1);
      if (pending.load() > 0) {
        Printf("MVLNK: Lost comm (%d) waiting for command complete", lost);
        commandError.store(1);
        SlaveCompleted();
      }
    } else {
      tx->PollTimeoutID(-1);
    }
  }
  if (IsMaster() && !IsSoloed() && realignFlag.load() != 0) {
    bool const recording =
        theController != nullptr && theController->State() == Controller::kRecording;
    if (localLocked.load() != 0 && !recording) {
      int const c = realignCountdown.load();
      if (c == 0) {
        realignCountdown.store(6);
        Printf("Realigning slaves in %d ticks", 6);
      } else {
        realignCountdown.store(c - 1);
        if (c == 1) RealignSlaves();
      }
    } else {
      if (realignCountdown.load() != 0) Printf("Backing off from realignment...");
      StopRealign();
    }
  } else {
    if (realignCountdown.load() != 0) Printf("Realignment aborted");
    StopRealign();
  }
}

// ---- roles --------------------------------------------------------------------------------

bool MorvuLinkTask::IsMaster() const { return LinkOn() && slaveFlag.load() == 0; }
bool MorvuLinkTask::IsSlave() const { return LinkOn() && slaveFlag.load() != 0; }
bool MorvuLinkTask::IsSoloed() const { return IsSoloMode() && soloID.load() == UnitID(); }
bool MorvuLinkTask::IsUnsoloed() const { return IsSoloMode() && soloID.load() != UnitID(); }

namespace {

// The audio hardware that moves a 192 kHz track as one physical track.
bool InterleaveOneAt192k() {
  return theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1;
}

}  // namespace

int MorvuLinkTask::CurrentVersion() { return 0x80 | (InterleaveOneAt192k() ? 1 : 0); }

// ---- the active slaves and the slave table ---------------------------------------------

bool MorvuLinkTask::SlaveActive(int unit) const {
  return unit >= 0 && unit < 32 && (slaveActive.load() & (1u << unit)) != 0;
}

void MorvuLinkTask::SlaveActive(int unit, bool on) {
  if (unit < 0 || unit >= 32) return;
  uint32_t const bit = 1u << unit;
  uint32_t const before = on ? slaveActive.fetch_or(bit) : slaveActive.fetch_and(~bit);
  if (on && (before & bit) == 0) slaveCount.fetch_add(1);
  if (!on && (before & bit) != 0) slaveCount.fetch_sub(1);
}

void MorvuLinkTask::PublishTable() {
  for (int i = 0; i < mvlink::kNumSlaves; ++i) state->ActiveSlaveEntry(i + 1, table[i].unit);
}

void MorvuLinkTask::ResetLowestActiveSlave() {
  std::lock_guard<std::mutex> hold(tableLock);
  for (SlaveEntry& e : table) e = SlaveEntry{};
  PublishTable();
}

void MorvuLinkTask::ResetSlaveStatus() {
  slaveActive.store(0);
  slaveCount.store(0);
  duplicates.store(0);
  ResetLowestActiveSlave();
  for (MorvuLinkSlaveStatus& r : records) r.Reset();
}

void MorvuLinkTask::InsertActiveSlave(int unit) {
  if (unit < 1 || unit > mvlink::kNumSlaves) return;
  std::lock_guard<std::mutex> hold(tableLock);
  for (int i = 0; i < mvlink::kNumSlaves; ++i) {
    if (table[i].unit == 0) {
      table[i].unit = unit;
      break;
    }
    if (table[i].unit == unit) break;
    if (table[i].unit > unit) {
      for (int j = mvlink::kNumSlaves - 1; j > i; --j) table[j] = table[j - 1];
      table[i] = SlaveEntry{unit, 0, 0, 1};
      break;
    }
  }
  PublishTable();
}

void MorvuLinkTask::FindLowestActiveSlave() {
  for (int unit = 1; unit <= mvlink::kNumSlaves; ++unit)
    if (SlaveActive(unit)) InsertActiveSlave(unit);
}

int MorvuLinkTask::FindLowestActiveSlave(int unit) const {
  std::lock_guard<std::mutex> hold(tableLock);
  for (int i = 0; i < mvlink::kNumSlaves; ++i)
    if (table[i].unit == unit && unit != 0) return i;
  return -1;
}

int MorvuLinkTask::LowestActiveSlave(int index, SlaveEntry* entry) const {
  if (index < 0 || index >= mvlink::kNumSlaves) return 1;
  std::lock_guard<std::mutex> hold(tableLock);
  if (entry != nullptr) *entry = table[index];
  return 0;
}

int MorvuLinkTask::ActiveSlave(int n) const {
  if (n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].unit;
}

int MorvuLinkTask::ActiveSlaveNumPhysicalTracks(int n) const {
  if (!LinkOn() || n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].physical;
}

int MorvuLinkTask::ActiveSlaveNumLogicalTracks(int n) const {
  if (!LinkOn() || n < 1 || n > mvlink::kNumSlaves) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  return table[n - 1].logical;
}

int MorvuLinkTask::CumulativeNumPhysicalSlaveTracks(int n) const {
  if (!LinkOn() || n <= 0 || n > slaveCount.load()) return -1;
  std::lock_guard<std::mutex> hold(tableLock);
  int sum = 0;
  for (int i = 0; i < n - 1 && i < mvlink::kNumSlaves; ++i)
    if (table[i].unit != 0) sum += table[i].physical;
  return sum;
}

void MorvuLinkTask::StoreNumPhysicalTracksForSlave(int unit, int count, int interleave) {
  int const i = FindLowestActiveSlave(unit);
  if (i < 0) return;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    table[i].physical = count;
    table[i].interleave = interleave;
  }
  Printf("MVLINK: Found slave #%d :  ID = %d  #Physical Tracks = %d  AudioInterleave = %d", i + 1,
         unit, count, interleave);
}

void MorvuLinkTask::StoreNumLogicalTracksForSlave(int unit, int count) {
  int const i = FindLowestActiveSlave(unit);
  if (i < 0) return;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    table[i].logical = count;
  }
  Printf("MVLINK: Found slave #%d :  ID = %d  #Logical Tracks = %d", i + 1, unit, count);
}

int MorvuLinkTask::PhysicalToLogicalTrackCount(int index) const {
  SlaveEntry e;
  if (LowestActiveSlave(index, &e) != 0) return 0;
  if (e.physical == 0 || e.logical == 0) return 0;
  if (e.interleave == 0) return 1;
  return e.physical / e.logical;
}

int MorvuLinkTask::OwnTracks(bool logical) {
  // The tracks this unit shows of its own: where it tells its slaves their
  // tracks begin (SetSlavesFirstTrack), so both sides map a track alike.
  if (theController == nullptr) return 0;
  int const shown = theController->NumViewableTracks();
  return logical ? shown : shown * std::max(1, theController->PhysicalTracksPerLogicalTrack(0));
}

int MorvuLinkTask::WhichSlave(int track, int& out) const {
  out = -1;
  if (!LinkOn() || theController == nullptr) return 0;
  bool const logical = theController->IsCompactGroupingOnAndAllowed();
  int c[mvlink::kNumSlaves + 1] = {};
  int units[mvlink::kNumSlaves] = {};
  c[0] = OwnTracks(logical);
  int k = 0;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    int const count = slaveCount.load();
    for (int i = 0; i < count && i < mvlink::kNumSlaves; ++i) {
      if (table[i].unit == 0) continue;
      c[k + 1] = c[k] + (logical ? table[i].logical : table[i].physical);
      units[k] = table[i].unit;
      ++k;
    }
  }
  int const t = track + 1;
  if (t > c[k] || t <= 0) return 0;
  for (int i = k - 1; i >= 0; --i) {
    if (c[i] < t) {
      out = t - c[i] - 1;
      return units[i];
    }
  }
  return 0;  // this unit's own track
}

int MorvuLinkTask::SlaveWithoutCount() const {
  for (int n = 0; n < mvlink::kNumSlaves; ++n) {
    SlaveEntry e;
    LowestActiveSlave(n, &e);
    if (e.unit != 0 && SlaveActive(e.unit) && e.logical == 0) return e.unit;
  }
  return 0;
}

void MorvuLinkTask::SetSlavesFirstTrack() {
  int first = theController != nullptr ? theController->NumViewableTracks() : 24;
  if (IsMaster() && IsBroadcastMode()) {
    RTXSemaphoreBlock hold(syncSem);
    for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
      SlaveEntry e;
      LowestActiveSlave(n - 1, &e);
      if (e.unit == 0) continue;
      auto* p = new MorvuLinkPacket(static_cast<unsigned char>(e.unit), mvlink::kSetParameter);
      p->SetData8(kFirstTrackParameter);
      p->SetData32(static_cast<unsigned long>(first));
      p->SetData32(static_cast<unsigned long>(e.logical));
      Send(p);
      Printf("MVLINK: Slave %d first track %d viewable %d", e.unit, first, e.logical);
      first += e.logical;
    }
  }
  viewableTracks.store(first > 96 ? 96 : first);
}

int MorvuLinkTask::GetSlaveIDFromTrack(int track, int& out) {
  if (!IsMaster() || !IsBroadcastMode() || theController == nullptr) return 0;
  RTXSemaphoreBlock hold(syncSem);
  int start = theController->NumViewableTracks();
  for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
    SlaveEntry e;
    LowestActiveSlave(n - 1, &e);
    if (e.unit == 0) continue;
    if (start <= track && track < start + e.logical) {
      out = track - start;
      return e.unit;
    }
    start += e.logical;
  }
  return 0;
}

MorvuLinkSlaveStatus& MorvuLinkTask::SlaveStatus(int unit) {
  return records[unit >= 0 && unit < mvlink::kNumUnits ? unit : 0];
}

void MorvuLinkTask::SlaveCompleted() {
  if (pending.load() <= 0) return;
  if (pending.fetch_sub(1) == 1) commandComplete->Signal();
}

int MorvuLinkTask::MetersWanted(int unit) const {
  if (theController == nullptr) return 0;
  int const more = theController->RequestMoreTracks();
  int index = -1;
  for (int n = 1; n <= 3; ++n)
    if (ActiveSlave(n) == unit && unit != 0) index = n;
  if (index < 0) return 0;
  bool const upper = theController->Tracks49_96Flag() != 0;
  if (theController->IsCompactGroupingOnAndAllowed() && !upper) return more;
  if (upper) return index >= 2 ? more : 0;
  return index == 1 ? more : 0;
}

void MorvuLinkTask::GetSlaveTrackMasks(PhysMask* first, PhysMask* second) const {
  if (theController == nullptr) return;
  // Which set and word each of the first three active slaves lands in
  // (-1 nowhere): by the display mode.
  struct Place {
    int set, word;
  };
  Place places[3] = {{1, 0}, {-1, 0}, {-1, 0}};
  if (theController->Tracks49_96Flag() != 0)
    places[0] = {-1, 0}, places[1] = {0, 0}, places[2] = {1, 0};
  else if (theController->IsCompactGroupingOnAndAllowed())
    places[0] = {0, 1}, places[1] = {1, 0}, places[2] = {1, 1};
  for (int n = 1; n <= 3; ++n) {
    int const unit = ActiveSlave(n);
    Place const at = places[n - 1];
    if (unit <= 0 || at.set < 0) continue;
    PhysMask* set = at.set == 0 ? first : second;
    MorvuLinkSlaveStatus const& record = records[unit < mvlink::kNumUnits ? unit : 0];
    for (int k = 0; k < kSlaveMaskKinds; ++k) set[k].Mask(at.word, record.GetMask(k));
  }
}

MorvuLinkTask::PhysMask MorvuLinkTask::SlaveArmMask(int unit) const {
  if (unit <= 0 || unit >= mvlink::kNumUnits) return PhysMask();
  return PhysMask(records[unit].GetMask(MorvuLinkSlaveStatus::kArm), 0);
}

bool MorvuLinkTask::CombinedSlaveBlinkRecordFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return true;
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && (records[u].Flags() & 1) == 0) return false;
  return true;
}

bool MorvuLinkTask::CombinedSlaveRecordingFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return false;
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && records[u].GetMask(MorvuLinkSlaveStatus::kRec) != 0) return true;
  return false;
}

bool MorvuLinkTask::CombinedSlaveTracksArmedFlag() const {
  if (!IsMaster() || !IsBroadcastMode()) return false;
  for (int u = 1; u <= mvlink::kNumSlaves; ++u)
    if (SlaveActive(u) && records[u].GetMask(MorvuLinkSlaveStatus::kArm) != 0) return true;
  return false;
}

void MorvuLinkTask::LocalLockedFlag(int locked) {
  int const was = localLocked.exchange(locked);
  if (IsMaster() && !IsSoloed() && masterRealignFlag.load() != 0 && locked == 0) {
    if (was != 0) Printf("Master is not locked!");
    realignFlag.store(1);
    StopRealign();
  } else if (IsSlave() && !IsSoloed() && locked == 0) {
    if (was != 0) Printf("Slave is not locked!");
    realignFlag.store(1);
  }
}

// ---- configuration ------------------------------------------------------------------------

void MorvuLinkTask::SelectMasterMode() {
  Printf("MVLNK: Select Master Mode");
  if (theSynchronizer != nullptr) theSynchronizer->SelectMorvuLinkMasterMode();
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
  RTXSemaphoreBlock hold(syncSem);
  ResetSlaveStatus();
  masterFixedCue = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
  slaveMaxSampleRate.store(theController != nullptr ? theController->MaxProjectSampleRate()
                                                    : 192000);
  auto* scan = new MorvuLinkPacket(0, mvlink::kScanAllSlaves);
  scan->SetData8(scanCounter++);
  scan->SetData16(static_cast<unsigned>(CurrentVersion()));
  // A signal left from an earlier scan must not extend this one.
  while (slaveConfig->Wait(-1) == 0) {
  }
  Send(scan);
  while (slaveConfig->Wait(kScanWait) == 0) {
  }
  Printf("%d slaves configured", slaveCount.load());
  // A slave that cannot run the default rate lowers it for the next songs,
  // and the preferences are saved with it.
  Prefs* prefs = LinkPrefs();
  int const most = slaveMaxSampleRate.load();
  if (prefs != nullptr && most < prefs->DefaultSampleRate()) {
    prefs->DefaultSampleRate(most);
    Song::DefaultSampleRate(most);
    if (theController != nullptr) theController->DoDirtyState(4);
  }
  int const d = duplicates.load();
  if (d == -1) return kErrVersions;
  if (d == -2) return kErrCommandFailed;
  if (d > 0) return kErrDuplicate;
  if (slaveCount.load() == 0) return kErrNoSlaves;
  return 0;
}

void MorvuLinkTask::ConfigureBroadcastMode() {
  RTXSemaphoreBlock hold(syncSem);
  Printf("MVLNK: Broadcast Mode");
  {
    std::lock_guard<std::mutex> solo(soloLock);
    soloCount = 0;
  }
  bool const resetUndo = undoState == 0;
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
      RTXTask::Sleep(145);
      soloMode.store(0);
      state->IsBroadcastMode(true);
      polling.store(1);
    }
  }
  undoState = 2;
  if (!IsMaster()) return;
  SyncReset();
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
    for (int waited = 0; waited < 2 * kTicksPerSecond; waited += 29) {
      unknown = SlaveWithoutCount();
      if (unknown == 0) break;
      RTXTask::Sleep(29);
    }
    if (unknown == 0) break;
    Printf("MVLINK: No track count from slave %d, asking again", unknown);
  }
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
  if (unit != 0 && !SlaveActive(unit)) return kErrNotActive;
  if (IsMaster() && IsBroadcastMode()) {
    if (theController != nullptr) theController->Tracks49_96Light(0);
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
  slaveMaxSampleRate.store(192000);
}

void MorvuLinkTask::StartTransmitTimer(int ticks) { transmitIDTimer->Start(ticks > 0 ? ticks : 1); }

void MorvuLinkTask::TransmitIDTick() {
  if (theMorvuLinkTask != nullptr) theMorvuLinkTask->TransmitIDTimeout();
}

void MorvuLinkTask::ConfirmIDTick() {
  if (theMorvuLinkTask != nullptr) theMorvuLinkTask->ConfirmIDTimeout();
}

void MorvuLinkTask::TransmitIDTimeout() {
  while (uniqueTag.load() == 0)
    uniqueTag.store(static_cast<unsigned>(RTXSystem::Time() + Random(0, 65535)) & 0xFFFF);
  int const wanted = WantedID();
  int64_t const cue = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
  int const rate = theController != nullptr ? theController->MaxProjectSampleRate() : 48000;
  int const tracks = theController != nullptr ? theController->NumPhysicalTracks() : 24;
  int flags = InterleaveOneAt192k() ? 1 : 0;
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
  confirmIDTimer->Start(97);
}

void MorvuLinkTask::ConfirmIDTimeout() {
  int const retries = idRetries.fetch_add(1) + 1;
  if (duplicates.load() < 0) {
    state->ConfigureSlavesFlag(0);
    return;
  }
  if (retries <= 5) {
    Printf("MVLNK: No ID confirmation!");
    uniqueTag.store(0);
    StartTransmitTimer(Random(1, 97));
    return;
  }
  Printf("Too many Transmit ID retries! I GIVE UP!");
  state->ConfigureSlavesFlag(0);
}

void MorvuLinkTask::ReportDuplicateID() {
  Printf("MVLNK: Local ID %02xH is a DUPLICATE!", WantedID());
  duplicates.fetch_add(1);
  state->ConfigureSlavesFlag(0);
}

void MorvuLinkTask::GetLogicalTrackCount() {
  if (IsMaster() && IsBroadcastMode() && MorvuLinkBlock::Depth() == 0)
    Command(0, mvlink::kLogicalTrackCount);
}

void MorvuLinkTask::Nothing() { Command(0, mvlink::kNothing); }

// ---- dispatch on the receiver task -------------------------------------------------------

void MorvuLinkTask::Dispatch(MorvuLinkPacket& packet) {
  if (theMorvuLinkTask != nullptr) theMorvuLinkTask->Process(packet);
}

void MorvuLinkTask::Process(MorvuLinkPacket& packet) {
  if (state->TimeoutMask() == -1) state->TimeoutMask(0);
  int const command = packet.Command();
  if (!LinkOn() && command > mvlink::kWaitForSlaves) {
    Printf("MVLNK: MORVULink disabled, ignoring ID=%02x %s", packet.DestID(),
           MorvuLink::CommandName(command));
    return;
  }
  if (packet.DestID() != 0 && static_cast<int>(packet.DestID()) != WantedID()) return;
  switch (packet.GetCommand()) {
    // Polls are the slaves' to answer, answers the master's to take: on a
    // shared line each unit hears the others too.
    case mvlink::kPollSlave:
      if (IsSlave()) AnswerPoll(packet);
      break;
    case mvlink::kSlaveStatus:
      if (IsMaster()) SlaveStatusArrived(packet);
      break;
    case mvlink::kHeartbeat: break;
    case mvlink::kDisplayPacket:
      if (IsMaster()) DisplayArrived(packet);
      break;
    case mvlink::kJogPacket:
      if (IsSoloMode() && IsSoloed()) WheelArrived(packet);
      break;
    case mvlink::kButtonPacket:
      if (IsSlave()) ButtonsArrived(packet);
      break;
    default:
      if (QueueEvent(new MorvuLinkPacket(packet), 0) != 0) Report(kQueued);
      break;
  }
}

void MorvuLinkTask::AnswerPoll(MorvuLinkPacket& poll) {
  unsigned const counter = poll.GetData8();
  bool const meters = poll.GetData8() != 0;
  auto* p = new MorvuLinkPacket(0, mvlink::kSlaveStatus);
  p->SetData8(counter);
  p->SetData8(static_cast<unsigned>(UnitID()));
  int const reported = linkStatus.load();
  unsigned status = static_cast<unsigned>(reported) & 0x1F;
  int const project = nextLinkedProject.exchange(0);
  if (project != 0) {
    status |= 0x20;
    Printf("Informing master to use project %d", project);
  }
  if (realignFlag.exchange(0) != 0) {
    status |= 0x40;
    Printf("Informing master of misalignment");
  }
  p->SetData8(status);
  if (project != 0) p->SetData8(static_cast<unsigned>(project));
  Controller* c = theController;
  unsigned flags = 0;
  bool const recording = c != nullptr && c->State() == Controller::kRecording;
  if (!recording || (c != nullptr && c->BlinkRecordFlag() == 1)) flags |= 0x01;
  if (slaveCancelledAutoPunch.exchange(0) != 0) flags |= 0x02;
  if (slaveCannotFlatten.exchange(0) != 0) flags |= 0x10;
  int const nameTrack = trackNameRequest.exchange(-1);
  if (nameTrack >= 0) flags |= 0x04;
  bool const logical = logicalTracksRequest.exchange(0) != 0;
  if (logical) flags |= 0x08;
  long const latched = latchedCounter.load();
  if (latched != -1) flags |= 0x20;
  p->SetData8(flags);
  if (nameTrack >= 0) {
    // Longer names are cut to what the answer holds with every block.
    std::string const name = slaveTrackName.substr(0, 32);
    p->SetData8(static_cast<unsigned>(name.size()));
    p->SetData(name.data(), static_cast<int>(name.size()));
  }
  if (logical) p->SetData8(c != nullptr ? static_cast<unsigned>(c->NumLogicalTracks(0)) : 24u);
  QD6* engine = theQD6;
  p->SetData24(c != nullptr ? Low24(c->ArmMask()) : 0);
  p->SetData24(engine != nullptr ? Low24(engine->ArmMask()) : 0);
  p->SetData24(engine != nullptr ? Low24(engine->MonitorMask()) : 0);
  p->SetData24(c != nullptr ? Low24(c->SoloMask()) : 0);
  p->SetData24(c != nullptr ? Low24(c->ZoomSoloMask()) : 0);
  p->SetData24(engine != nullptr ? Low24(engine->SoloMask()) : 0);
  p->SetData24(engine != nullptr ? Low24(engine->MuteTracksMask()) : 0);
  p->SetData24(engine != nullptr ? Low24(engine->InstalledStorageTracksMask()) : 0);
  p->SetData24(0);  // the clipboard's tracks are the edit subsystem's
  p->SetData24(c != nullptr ? Low24(c->PhysEditMask()) : 0);
  if (meters) {
    TrackMeters* m = theDisplay != nullptr ? theDisplay->Meters() : nullptr;
    for (int t = 0; t < 24; ++t)
      p->SetData8(m != nullptr ? static_cast<unsigned>(m->Power(t)) : 0u);
    for (int t = 0; t < 24; ++t) p->SetData8(m != nullptr ? static_cast<unsigned>(m->Peak(t)) : 0u);
  }
  if (latched != -1) {
    long long const sample = latchedSample.load();
    p->SetData24(static_cast<unsigned long>(latched));
    p->SetData32(static_cast<unsigned long>(static_cast<uint64_t>(sample) & 0xFFFFFFFF));
    p->SetData8(static_cast<unsigned>((static_cast<uint64_t>(sample) >> 32) & 0xFF));
    latchedCounter.store(-1);
    latchedSample.store(-1);
  }
  if (theMorvuLinkTransmitter != nullptr)
    theMorvuLinkTransmitter->QueueEvent(p, 0);
  else
    delete p;
  // A completion is reported exactly once; a marker's completion held
  // behind a failure is next.
  std::lock_guard<std::mutex> lock(statusLock);
  int expected = reported;
  if ((reported == kDone || reported == kFailed || reported == kWaitDone) &&
      linkStatus.compare_exchange_strong(expected, kIdle) && reported == kFailed && heldWaitDone) {
    heldWaitDone = false;
    linkStatus.store(kWaitDone);
  }
}

void MorvuLinkTask::SlaveStatusArrived(MorvuLinkPacket& p) {
  p.GetData8();  // the poll counter, not interpreted
  int const u = static_cast<int>(p.GetData8());
  if (u < 1 || u >= mvlink::kNumUnits) return;
  unsigned status = p.GetData8();
  if ((status & 0x20) != 0) {
    int const project = static_cast<int>(p.GetData8());
    if (project > nextLinkedProject.load()) nextLinkedProject.store(project);
    status &= ~0x20u;
  }
  MorvuLinkSlaveStatus& r = records[u];
  r.Status(status);
  unsigned flags = p.GetData8();
  if ((flags & 0x04) != 0) {
    int const n = static_cast<int>(p.GetData8());
    char name[80] = {};
    int const kept = n < 79 ? n : 79;
    p.GetData(name, kept);
    p.StreamCount(p.StreamCount() + static_cast<unsigned>(n - kept));
    slaveTrackName.assign(name);
  }
  if ((flags & 0x08) != 0) StoreNumLogicalTracksForSlave(u, static_cast<int>(p.GetData8()));
  flags &= ~0x0Cu;
  r.Flags(flags);
  int const realignBytes = (flags & 0x20) != 0 ? 8 : 0;
  if (p.DataLeft() > 0) {
    for (int m = 0; m < MorvuLinkSlaveStatus::kMasks; ++m)
      r.SetMask(m, static_cast<uint32_t>(p.GetData24()));
    if (p.DataLeft() > realignBytes) {
      p.GetData(r.Levels(), 24);
      p.GetData(r.Peaks(), 24);
    }
  }
  if ((flags & 0x20) != 0) {
    unsigned long const counter = p.GetData24();
    unsigned long const low = p.GetData32();
    unsigned const high = p.GetData8();
    long long const sample = low == 0xFFFFFFFF && high == 0xFF
                                 ? -1
                                 : static_cast<long long>(static_cast<uint64_t>(high) << 32 | low);
    long const masterCounter = latchedCounter.load();
    int32_t const bias =
        QD6::SubtractCounters(static_cast<unsigned long>(masterCounter) & 0xFFFFFF, counter);
    long long const masterSample = latchedSample.load();
    Printf("AlignmentData: Counter: M=%06lx    S=%06lx    Bias=%08xH",
           static_cast<unsigned long>(masterCounter) & 0xFFFFFF, counter,
           static_cast<unsigned>(bias));
    Printf("AlignmentData: Sample : M=%09llx S=%09llx Bias=%08xH",
           static_cast<unsigned long long>(masterSample), static_cast<unsigned long long>(sample),
           static_cast<unsigned>(masterSample - sample));
    state->RealignMessageFlag(static_cast<int>(static_cast<uint32_t>(bias) << 8) | u);
  }
  r.IncScanCount();
  MorvuLinkTransmitter* tx = theMorvuLinkTransmitter;
  bool const polled = tx != nullptr && tx->PollID() == u;
  if ((status & 0x1F) == kFailed) commandError.store(1);
  if ((status & 0x1F) == kWaitDone && polled) SlaveCompleted();
  if ((status & 0x40) != 0) {
    Printf("Slave %02d needs realignment", u);
    realignFlag.store(1);
  }
  if (tx != nullptr && tx->WaitingForAckFlag() != 0 && !SlaveActive(u)) {
    SlaveActive(u, true);
    FindLowestActiveSlave();
  }
  if (polled && tx != nullptr) tx->WaitingForAckFlag(0);
  Prefs* prefs = LinkPrefs();
  if (prefs != nullptr && prefs->AutoPunchFlag() != 0 && (flags & 0x02) != 0 &&
      !CombinedSlaveTracksArmedFlag())
    slaveCancelledAutoPunch.store(1);
  if ((flags & 0x10) != 0) slaveCannotFlatten.store(1);
}

// ---- execution in the link task ----------------------------------------------------------

int MorvuLinkTask::ProcessPacket(MorvuLinkPacket& p) {
  switch (p.GetCommand()) {
    case mvlink::kScanAllSlaves: return ScanAllSlaves(p);
    case mvlink::kRequestSlaveID: return RequestSlaveID(p);
    case mvlink::kGrantSlaveID: return GrantSlaveID(p);
    case mvlink::kDuplicateSlaveID: return DuplicateSlaveID(p);
    case mvlink::kConfigureMode: return ConfigureMode(p);
    case mvlink::kResetAndHold: return ResetAndHold();
    case mvlink::kDisableLink: return DisableLink();
    case mvlink::kModePacket: return ModePacket(p);
    case mvlink::kDisablePacket: return DisablePacket();
    case mvlink::kSetParameter: return SetParameter(p);
    case mvlink::kLogicalTrackCount: logicalTracksRequest.store(1); return 0;
    default: return Execute(p);
  }
}

int MorvuLinkTask::ScanAllSlaves(MorvuLinkPacket& p) {
  Printf("MVLNK: Received a Scan All Slaves");
  if (IsMaster()) {
    Printf("Master ignores the SCAN_ALL_SLAVES packet");
    return 0;
  }
  if (theArchiver != nullptr && theArchiver->State() != Archiver::kIdle) {
    Printf("Can't MORVU link while the archiver is running!");
    state->ConfigureSlavesFlag(0);
    return 0;
  }
  unsigned version = 0xFFFF;
  if (p.DataLeft() == 3) {
    p.GetData8();
    version = p.GetData16();
  } else {
    Printf("Unknown SCAN_ALL_SLAVES format");
  }
  int const own = CurrentVersion();
  int const delay = (WantedID() - 1) * kTicksPerSecond / 2 + Random(1, 97);
  if (static_cast<int>(version) == own) {
    SelectSlaveMode();
    uniqueTag.store(0);
    idRetries.store(0);
    duplicates.store(0);
    StartTransmitTimer(delay);
    state->ConfigureSlavesFlag(1);
  } else if (version > 0x7F) {
    if ((version & 0xFFF0) != (static_cast<unsigned>(own) & 0xFFF0)) {
      Printf("Incompatible software version: slave=%04xH master=%04xH", own, version);
      duplicates.store(-1);
    } else {
      Printf("Incompatible hardware version: slave=%04xH master=%04xH", own, version);
      duplicates.store(-2);
    }
    uniqueTag.store(0);
    idRetries.store(0);
    StartTransmitTimer(delay);
    state->ConfigureSlavesFlag(1);
  } else {
    Printf("Incompatible software version: slave=%04xH master=%04xH", own, version);
    duplicates.store(-1);
    state->ConfigureSlavesFlag(1);
    RTXTask::Sleep(97);
    state->ConfigureSlavesFlag(0);
  }
  return 0;
}

int MorvuLinkTask::RequestSlaveID(MorvuLinkPacket& p) {
  // Another slave's request, heard on the shared line.
  if (!IsMaster()) return 0;
  int const unit = static_cast<int>(p.GetData8());
  unsigned const tag = p.GetData16();
  long const cue = static_cast<long>(p.GetData32());
  long const rate = static_cast<long>(p.GetData32());
  int const tracks = static_cast<int>(p.GetData8());
  unsigned const flags = p.DataLeft() > 0 ? p.GetData8() : 0;
  struct Signal {
    RTXEvent* e;
    ~Signal() { e->Signal(); }
  } const signal{slaveConfig};
  bool refused = false;
  if ((flags & 0x80) != 0) {
    Printf("ERROR: Incompatible software on slave ID=%02xH", unit);
    duplicates.store(-1);
    refused = true;
  } else if ((flags & 0x40) != 0) {
    Printf("ERROR: Incompatible hardware on slave ID=%02xH", unit);
    duplicates.store(-2);
    refused = true;
  }
  if (refused || unit == 0 || unit >= mvlink::kNumUnits) return 0;
  MorvuLinkSlaveStatus& r = records[unit];
  if (r.UniqueTag() != 0 || SlaveActive(unit)) {
    Printf("Duplicate ID=%02xH uniqueTag=%04xH recdTag=%04xH", unit, r.UniqueTag(), tag);
    SlaveActive(unit, false);
    if (duplicates.load() >= 0) duplicates.fetch_add(1);
    auto* d = new MorvuLinkPacket(0, mvlink::kDuplicateSlaveID);
    d->SetData8(static_cast<unsigned>(unit));
    Send(d);
  } else {
    r.UniqueTag(tag);
    if (cue > masterFixedCue) masterFixedCue = cue;
    // The default rate follows on the scanning task, once the scan is over.
    if (rate < slaveMaxSampleRate.load()) slaveMaxSampleRate.store(static_cast<int>(rate));
    Printf(
        "Granting ID=%02xH Tag=%04xH slaveCue=%ld ms slaveMaxSR=%ld masterCue=%ld ms "
        "slaveMaxSampleRate=%ld %s",
        unit, tag, cue / 1000, rate, static_cast<long>(masterFixedCue / 1000),
        static_cast<long>(slaveMaxSampleRate.load()), (flags & 1) != 0 ? "(Velmoretta Plus)" : "");
    SlaveActive(unit, true);
    auto* g = new MorvuLinkPacket(0, mvlink::kGrantSlaveID);
    g->SetData8(static_cast<unsigned>(unit));
    g->SetData16(tag);
    Send(g);
  }
  FindLowestActiveSlave();
  StoreNumPhysicalTracksForSlave(unit, tracks, (flags & 1) != 0 ? 0 : 1);
  return 0;
}

int MorvuLinkTask::GrantSlaveID(MorvuLinkPacket& p) {
  int const unit = static_cast<int>(p.GetData8());
  unsigned const tag = p.GetData16();
  if (unit != WantedID() || IsMaster()) return 0;
  transmitIDTimer->Stop();
  confirmIDTimer->Stop();
  unsigned const own = uniqueTag.load();
  if (own == 0) {
    Printf("Local slave has not yet requested an ID. (Still sleeping) grantedTag=%04xH", tag);
    TransmitIDTimeout();
    return 0;
  }
  if (own != tag) {
    Printf("Local slave tags don't match: local=%04xH granted=%04xH", own, tag);
    uniqueTag.store(0);
    ReportDuplicateID();
    return 0;
  }
  Printf("Configured as slave ID=%02xH Tag=%04xH", unit, tag);
  unitNumber.store(unit);
  if (theController != nullptr) theController->MorvuLinkFlag(1, 0);
  state->ConfigureSlavesFlag(0);
  return 0;
}

int MorvuLinkTask::DuplicateSlaveID(MorvuLinkPacket& p) {
  int const unit = static_cast<int>(p.GetData8());
  if (unit != WantedID() || IsMaster()) return 0;
  transmitIDTimer->Stop();
  confirmIDTimer->Stop();
  if (uniqueTag.load() != 0) {
    uniqueTag.store(0);
    ReportDuplicateID();
  }
  return 0;
}

int MorvuLinkTask::ConfigureMode(MorvuLinkPacket& p) {
  if (IsMaster()) return 0;
  int const mode = static_cast<int>(p.GetData8());
  if (mode == kBroadcastMode) {
    soloMode.store(0);
    state->IsBroadcastMode(true);
    Printf("Broadcast Mode detected");
  } else {
    soloID.store(mode);
    soloMode.store(1);
    state->IsBroadcastMode(false);
    Printf("Solo Slave ID%02d detected", mode);
  }
  slaveActive.store(static_cast<uint32_t>(p.GetData32()));
  return 0;
}

int MorvuLinkTask::ModePacket(MorvuLinkPacket& p) {
  int const mode = static_cast<int>(p.GetData8());
  unsigned long const low = p.GetData32();
  int const resetUndo = static_cast<int>(p.GetData8());
  uint32_t const bitmap = static_cast<uint32_t>(p.GetData32());
  unsigned const high = p.DataLeft() > 0 ? p.GetData8() : 0;
  if (IsMaster()) {
    if (mode == kBroadcastMode) {
      Printf("Switching master back to broadcast mode");
      {
        MorvuLinkBlock block;
        if (resetUndo != 0 && theController != nullptr) theController->ResetUndo(0);
        SampleNumber at(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
        if (theController != nullptr) theController->GotoSample(&at, 0);
      }
      ConfigureBroadcastMode();
    } else {
      Printf("Master is now soloing slave ID%02d", mode);
      ConfigureSoloMode(mode);
    }
    return 0;
  }
  slaveActive.store(bitmap);
  if (mode == kBroadcastMode) {
    soloMode.store(0);
    state->IsBroadcastMode(true);
    Printf("Slave is now in broadcast mode");
  } else {
    soloID.store(mode);
    soloMode.store(1);
    state->IsBroadcastMode(false);
    Printf("Local slave ID%02d has detected that slave ID%02d is being soloed", UnitID(), mode);
  }
  return 0;
}

int MorvuLinkTask::DisableLink() {
  Printf("MVLNK: Received a Disable Link");
  if (theController != nullptr) theController->MorvuLinkFlag(0, 0);
  soloMode.store(0);
  state->IsBroadcastMode(true);
  if (LinkPrefs() != nullptr) LinkPrefs()->StartUpLinkMode(0);
  if (theController != nullptr) theController->DirtyState(4);
  state->DisableMorvuLinkFlag(1);
  return 0;
}

int MorvuLinkTask::DisablePacket() {
  if (theController != nullptr) theController->MorvuLinkFlag(0, 0);
  if (!IsMaster()) {
    soloMode.store(0);
    state->IsBroadcastMode(true);
    state->DisableMorvuLinkFlag(1);
  }
  if (LinkPrefs() != nullptr) LinkPrefs()->StartUpLinkMode(0);
  if (theController != nullptr) theController->DirtyState(4);
  return 0;
}

int MorvuLinkTask::SetParameter(MorvuLinkPacket& p) {
  int const id = static_cast<int>(p.GetData8());
  int const result = ApplyParameter(id, p);
  if (theController != nullptr) theController->DirtyState(7);
  return result;
}

// ---- counter synchronisation --------------------------------------------------------------

int MorvuLinkTask::ClaimTrigger() {
  if (theQD6 == nullptr) return 0;
  for (int attempt = 0; attempt < 72; ++attempt) {
    if (theQD6->ClaimTrigger(ID()) != 0) return 1;
    RTXTask::Sleep(2);
  }
  return 0;
}

void MorvuLinkTask::SyncReset() { SyncResetStatus(); }

int MorvuLinkTask::SyncResetStatus() {
  Printf("MVLNK: Sync Reset");
  if (IsMaster()) {
    MorvuLinkTransmitter* tx = theMorvuLinkTransmitter;
    if (tx != nullptr) tx->PollSysTimeout(6000000);
    Nothing();
    WaitSlaves(6, 1);
    if (SyncAllUnits() != 0) return 1;
    WaitSlaves(2, 1);
    if (tx != nullptr) tx->PollSysTimeout(MorvuLinkTransmitter::kPollTimeout);
    ResetMorvuLinkSlaves();
    RTXTask::Sleep(97);
    return 0;
  }
  if (!IsSlave() && theQD6 != nullptr && theQD6->IsMultiProcessor() && theSynchronizer != nullptr)
    theSynchronizer->W48SyncReset();
  return 0;
}

int MorvuLinkTask::SyncAllUnits() {
  Printf("MVLNK: Sync All Units");
  if (!IsMaster()) return 0;
  RTXSemaphoreBlock hold(syncSem);
  if (ClaimTrigger() == 0) {
    Printf("MorvuLink::SyncAllUnits() MorvuLink Couldn't Claim Trigger!");
    AssertFailedLine("count", __FILE__, __LINE__, 0);
    return 1;
  }
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  StopRealign();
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
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
  return 0;
}

int MorvuLinkTask::RealignSlaves() {
  Printf("MVLNK: Realigning slaves with master");
  if (ClaimTrigger() == 0) {
    Printf("Failed to claim trigger for master alignment");
    return -1;
  }
  Command(0, mvlink::kAlignmentCheck);
  if (theSynchronizer != nullptr) theSynchronizer->EnableMorvuLinkMeasure();
  RTXTask::Sleep(145);
  if (theSynchronizer != nullptr) theSynchronizer->PulseMorvuLinkReset();
  unsigned long counter = 0;
  SampleNumber sample(0);
  if (theQD6 != nullptr) theQD6->ReadSyncTime(&counter, &sample);
  latchedCounter.store(static_cast<long>(counter));
  latchedSample.store(sample.Sample());
  Printf("MasterSample=%09llxH MasterCounter=%06lxH",
         static_cast<unsigned long long>(sample.Sample()), counter);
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

// ---- solo forwarding -----------------------------------------------------------------------

void MorvuLinkTask::SendButton(int kind, int button) {
  std::lock_guard<std::mutex> hold(soloLock);
  if (soloCount >= 32) {
    Printf("Solo button Q is full!");
    return;
  }
  soloButtons[soloCount++] =
      static_cast<uint16_t>(kind == 1 ? (button | 0x8000) : (button & 0x7FFF));
}

void MorvuLinkTask::SendButtons() {
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(soloID.load()), mvlink::kButtonPacket);
  {
    std::lock_guard<std::mutex> hold(soloLock);
    p->SetData8(static_cast<unsigned>(soloCount));
    for (int i = 0; i < soloCount; ++i) p->SetData16(soloButtons[i]);
    soloCount = 0;
  }
  Send(p);
}

void MorvuLinkTask::SendWheel(int delta, int velocity, int tickCount) {
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(soloID.load()), mvlink::kJogPacket);
  p->SetData8(static_cast<unsigned>(delta) & 0xFF);
  p->SetData8(static_cast<unsigned>(velocity) & 0xFF);
  p->SetData32(static_cast<unsigned long>(static_cast<uint32_t>(tickCount)));
  Send(p);
}

void MorvuLinkTask::SendDisplay() {
  auto* p = new MorvuLinkPacket(0, mvlink::kDisplayPacket);
  p->SetData8(static_cast<unsigned>(MORVU_kp4ManlyFlag) & 0xFF);
  unsigned char image[MorvuLinkSlaveStatus::kLeds] = {};
  char text[MorvuLinkSlaveStatus::kLcd + 1] = {};
  std::memset(text, ' ', MorvuLinkSlaveStatus::kLcd);
  if (theDisplay != nullptr) {
    theDisplay->Led()->CopyTo(image);
    std::memcpy(text, theDisplay->Lcd()->Text(), MorvuLinkSlaveStatus::kLcd);
  }
  p->SetData(image, soloLed.DataSize());
  p->SetData(text, MorvuLinkSlaveStatus::kLcd);
  Send(p);
}

void MorvuLinkTask::DisplayArrived(MorvuLinkPacket& p) {
  int const unit = soloID.load();
  if (unit <= 0 || unit >= mvlink::kNumUnits) return;
  MorvuLinkSlaveStatus& r = records[unit];
  int const manly = static_cast<int>(p.GetData8());
  int const size = soloLed.DataSize();
  if (p.DataLeft() < size + MorvuLinkSlaveStatus::kLcd) return;  // cut short: the last stays
  p.GetData(r.Led(), size);
  p.GetData(r.Lcd(), MorvuLinkSlaveStatus::kLcd);
  r.Lcd()[MorvuLinkSlaveStatus::kLcd] = '\0';
  soloLed.CopyFrom(r.Led());
  if (manly == 0) {
    // The slave's panel has no link keys: the master's stand for them.
    soloLed.ButtonLight(433, theController != nullptr ? theController->FlashFlag() : 1);
    soloLed.ButtonLight(432, 1);
  }
  char row[LCD::kColumns + 1] = {};
  for (int line = 0; line < LCD::kRows; ++line) {
    std::memcpy(row, r.Lcd() + line * LCD::kColumns, LCD::kColumns);
    soloLcd.WriteString(0, line, row, 0);
  }
  soloLcd.Update();
}

void MorvuLinkTask::ButtonsArrived(MorvuLinkPacket& p) {
  SendDisplay();
  int const count = static_cast<int>(p.GetData8());
  for (int i = 0; i < count && p.DataLeft() >= 2; ++i) {
    unsigned const entry = p.GetData16();
    REMBUS_QueueEvent((entry & 0x8000) != 0 ? 1 : 2, entry & 0x7FFF, 0, 0, 0);
  }
}

void MorvuLinkTask::WheelArrived(MorvuLinkPacket& p) {
  int const delta = static_cast<int8_t>(p.GetData8());
  int const velocity = static_cast<int8_t>(p.GetData8());
  int32_t const count = static_cast<int32_t>(p.GetData32());
  REMBUS_curWheelVelocity = velocity;
  REMBUS_curWheel = count;
  REMBUS_QueueEvent(3, 0, static_cast<unsigned>(count), static_cast<unsigned>(delta), 20);
  SendHeartbeat();
}

void MorvuLinkTask::SendHeartbeat() {
  MorvuLinkPacket beat(0, mvlink::kHeartbeat);
  beat.ComputeChecksum();
  if (theMorvuLinkTransmitter != nullptr)
    theMorvuLinkTransmitter->SendData(beat.Data(), beat.PacketSize());
}
