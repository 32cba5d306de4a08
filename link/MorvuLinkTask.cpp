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

// Set by the constructor and cleared by the destructor. The callbacks handed to other parts test
// it for null, since they can be called with no task in place.
MorvuLinkTask* theMorvuLinkTask = nullptr;

namespace {

using namespace link_task;

constexpr uint32_t kPacketMessage = 1;
constexpr uint32_t kTickMessage = 2;

// Carries the packet's address through the queue as two 32-bit halves in words 2 and 3, which
// PacketOf joins again. Both must agree on the words. Whoever takes the message from the queue
// owns the packet; a tick carries null.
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

// Poll answers send each mask as three bytes, one bit for each of 24 channels, so the higher bits
// are cut here.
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
    // A null record skips the masks, and the edit command goes out all the same.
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

// ---- what the link task's files share ----------------------------------------------------

namespace link_task {

// Both ends of the range can come up. The generator is shared by the calling threads and changes
// with every draw, hence the lock around it.
int Random(int low, int high) {
  static std::mt19937 generator(static_cast<unsigned>(RTXSystem::Time()));
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  return std::uniform_int_distribution<int>(low, high)(generator);
}

Prefs* LinkPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

// Without a controller there are no preferences, and the unit counts as ID 1.
int WantedID() { return LinkPrefs() != nullptr ? LinkPrefs()->MorvuLinkID() : 1; }

bool InterleaveOneAt192k() {
  return theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1;
}

}  // namespace link_task

// ---- slave status -----------------------------------------------------------------------

void MorvuLinkSlaveStatus::Reset() {
  tag = 0;
  status = 0;
  scanCount = 0;
  // Bit 0 is set rather than cleared because CombinedSlaveBlinkRecordFlag turns false as soon as
  // one active slave has it at 0.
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
  // Solo mode with no unit chosen still counts as plain master. A slave has been answered for
  // above, whatever the mode.
  if (link->IsSoloMode() && link->SoloID() != 0) return RemoteBusLink::kMasterSolo;
  return RemoteBusLink::kMaster;
}

RemoteBusLink const kPanelHooks = [] {
  RemoteBusLink hooks;
  hooks.role = &PanelRole;
  hooks.sendButton = [](unsigned type, unsigned button) {
    // A type of 1 travels as kind 1 and any other as kind 0. ButtonsArrived on the slave turns
    // these back into event types 1 and 2.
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
  // The state and tables are filled before the hooks at the end are installed, since from then on
  // other parts can call in. The tick timer is not made here but in Main, on the task that serves
  // its queue.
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

// The thread has to end first, as it uses the queues, timers and state deleted below. The hooks
// come out next, so that no new call arrives while the members go.
MorvuLinkTask::~MorvuLinkTask() {
  if (ID() >= 0) {
    StopFlag(1);
    status_t ignored = 0;
    wait_for_thread(ID(), &ignored);
  }
  // Hooks and globals that can have been replaced by another object's are cleared only if they are
  // still this one's.
  if (REMBUS_Link() == &kPanelHooks) REMBUS_LinkHook(nullptr);
  MorvuLinkPacket::InstallDispatcher(nullptr);
  ControllerLink::Install(nullptr);
  if (theMorvuLinkTask == this) theMorvuLinkTask = nullptr;
  if (theMorvuLink == state) theMorvuLink = nullptr;
  // The timers go before the queues, because the tick timer posts into timerQueue.
  delete tickTimer;
  delete transmitIDTimer;
  delete confirmIDTimer;
  // A queued packet belongs to the queue, so those not yet handled are freed here and would
  // otherwise leak.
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
  // The timer only posts a message, so Tick runs on this task, in turn with the commands and not
  // in the middle of one.
  tickTimer = new RTXQueueTimer(timerQueue, Message(kTickMessage, nullptr),
                                RTXSystem::FreqToTicks(20, 1), 1, 1);
  tickTimer->Schedule();
  SelectIdleMode();
  while (StopFlag() == 0) {
    RTXMessage m{};
    // The timer queue is tried first, so a backlog of commands cannot hold up the ticks. The wait
    // for a command is limited, which lets the loop look at StopFlag and the timer queue again
    // when the link is quiet.
    if (timerQueue->ReceiveMessage(m, -1) == 0 || commandQueue->ReceiveMessage(m, 50000) == 0)
      Handle(m.word[0], PacketOf(m));
  }
  // The ID requests send through the transmitter, which goes once this body
  // has left; the task itself stays a while for its state's readers.
  transmitIDTimer->Stop();
  confirmIDTimer->Stop();
}

// Owns the packet and deletes it once it has run. A failing command reports kFailed whatever it
// was; a wait marker that succeeds reports kWaitDone, the status the master counts in
// SlaveStatusArrived.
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
  // Example: an edit fails and the wait marker behind it succeeds. linkStatus stays kFailed and
  // heldWaitDone is set; the next poll carries kFailed, and AnswerPoll then puts kWaitDone in
  // place for the one after. The lock makes this test and store one step against AnswerPoll.
  if (linkStatus.load() == kFailed && status != kFailed) {
    if (status == kWaitDone) heldWaitDone = true;
    return;
  }
  linkStatus.store(status);
}

int MorvuLinkTask::QueueEvent(MorvuLinkPacket* packet, int limit) {
  return MorvuLinkTransmitter::QueuePacket(commandQueue, Message(kPacketMessage, packet), packet,
                                           limit, "MVLNK: Command Queue Full");
}

// Takes over the packet in either case, so callers must not touch it afterwards.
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

// Clears the countdown but not realignFlag, so while the flag is set a later Tick starts again
// from 6.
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
    // A timeout counts as a lost slave only while polling is on and the unit is active. Both
    // branches put the ID back to -1, so one timeout is handled once.
    if (polling.load() != 0 && SlaveActive(lost)) {
      LostSlave(lost);
      tx->PollTimeoutID(-1);
      // The lost unit cannot report its completion any more. It is counted as complete here with
      // commandError set, so that a wait for the slaves ends and is seen to have failed.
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
    // The realignment waits for a steady lock: the first good tick sets the countdown to 6, the
    // next six bring it to 0, and the last of them calls RealignSlaves. A lost lock or a recording
    // on the way sends it back to the start.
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
// With the link off a unit is neither master nor slave, so !IsMaster() does not mean IsSlave().
bool MorvuLinkTask::IsSlave() const { return LinkOn() && slaveFlag.load() != 0; }
bool MorvuLinkTask::IsSoloed() const { return IsSoloMode() && soloID.load() == UnitID(); }
// Not the negation of IsSoloed: in broadcast mode both are false.
bool MorvuLinkTask::IsUnsoloed() const { return IsSoloMode() && soloID.load() != UnitID(); }

// Gives 0x80 or 0x81. ScanAllSlaves takes the low four bits as the hardware's share and the rest
// as the software's, so a software change has to show above them.
int MorvuLinkTask::CurrentVersion() { return 0x80 | (InterleaveOneAt192k() ? 1 : 0); }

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
  // Destination 0 addresses every unit; any other packet is for the one whose preferences hold
  // that ID.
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
      // The packet belongs to the caller and the command runs later on the link task, so a copy is
      // queued, which Handle deletes.
      if (QueueEvent(new MorvuLinkPacket(packet), 0) != 0) Report(kQueued);
      break;
  }
}

// Builds the answer that SlaveStatusArrived takes apart on the master. The fields have no tags:
// bits in the status and flags bytes announce the optional ones, so order and sizes must match on
// both sides.
void MorvuLinkTask::AnswerPoll(MorvuLinkPacket& poll) {
  unsigned const counter = poll.GetData8();
  bool const meters = poll.GetData8() != 0;
  auto* p = new MorvuLinkPacket(0, mvlink::kSlaveStatus);
  p->SetData8(counter);
  p->SetData8(static_cast<unsigned>(UnitID()));
  // Kept until the end, where the status is cleared only if it is still the one sent here.
  int const reported = linkStatus.load();
  unsigned status = static_cast<unsigned>(reported) & 0x1F;
  // exchange reads and clears in one step, so a request raised at the same moment goes either into
  // this answer or into the next. The flags below are taken the same way.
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
  // Bit 0 is clear only while this unit records and its record light is in the off phase; an idle
  // slave leaves it set.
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
  // Without a controller 24 is reported.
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
  // The zero keeps this mask's place. The master reads the masks by position, so leaving it out
  // would shift the one behind it and everything after.
  p->SetData24(0);  // the clipboard's tracks are the edit subsystem's
  p->SetData24(c != nullptr ? Low24(c->PhysEditMask()) : 0);
  // 48 bytes, sent only when the poll asked for them. The master recognises them by the data left
  // over, so zeros go out if there is no display.
  if (meters) {
    TrackMeters* m = theDisplay != nullptr ? theDisplay->Meters() : nullptr;
    for (int t = 0; t < 24; ++t)
      p->SetData8(m != nullptr ? static_cast<unsigned>(m->Power(t)) : 0u);
    for (int t = 0; t < 24; ++t) p->SetData8(m != nullptr ? static_cast<unsigned>(m->Peak(t)) : 0u);
  }
  if (latched != -1) {
    // The position goes as 40 bits, the low 32 first. An unset position of -1 becomes all ones,
    // which the master turns back into -1. With the 24-bit counter the block is 8 bytes, the size
    // realignBytes gives it on the other side.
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
  // The exchange succeeds only if linkStatus still holds what was sent, so a status reported while
  // the answer was being built stays for the next poll. kQueued is not among the statuses cleared
  // here.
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
  // The unit comes off the line and indexes records, so it is checked before use.
  if (u < 1 || u >= mvlink::kNumUnits) return;
  unsigned status = p.GetData8();
  if ((status & 0x20) != 0) {
    int const project = static_cast<int>(p.GetData8());
    // When several slaves name a project, the highest number is kept.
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
    // The part of the name that does not fit is stepped over, or the fields behind it would be
    // read from the wrong place. A length of 100 copies 79 bytes and skips 21; the zeroed buffer
    // ends the text.
    p.StreamCount(p.StreamCount() + static_cast<unsigned>(n - kept));
    slaveTrackName.assign(name);
  }
  if ((flags & 0x08) != 0) StoreNumLogicalTracksForSlave(u, static_cast<int>(p.GetData8()));
  // These two bits only describe the layout of this answer, so they are not kept in the record.
  // Bit 0x20 stays for the alignment block below.
  flags &= ~0x0Cu;
  r.Flags(flags);
  int const realignBytes = (flags & 0x20) != 0 ? 8 : 0;
  if (p.DataLeft() > 0) {
    for (int m = 0; m < MorvuLinkSlaveStatus::kMasks; ++m)
      r.SetMask(m, static_cast<uint32_t>(p.GetData24()));
    // Meters are present if more is left than the alignment block needs: with both, 56 bytes
    // remain and 56 > 8; with the block alone, 8 > 8 fails and the levels keep their last values.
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
    // Packs the counter bias above the unit in one value: a bias of 3 from unit 2 gives 0x302.
    state->RealignMessageFlag(static_cast<int>(static_cast<uint32_t>(bias) << 8) | u);
  }
  r.IncScanCount();
  MorvuLinkTransmitter* tx = theMorvuLinkTransmitter;
  // A completion counts only from the unit being polled, so an answer from another one does not
  // lower the pending count. A failure is taken from any unit.
  bool const polled = tx != nullptr && tx->PollID() == u;
  if ((status & 0x1F) == kFailed) commandError.store(1);
  if ((status & 0x1F) == kWaitDone && polled) SlaveCompleted();
  if ((status & 0x40) != 0) {
    Printf("Slave %02d needs realignment", u);
    realignFlag.store(1);
  }
  // A slave that was dropped comes back by answering while an answer is awaited. The test has to
  // stand before WaitingForAckFlag is cleared below.
  if (tx != nullptr && tx->WaitingForAckFlag() != 0 && !SlaveActive(u)) {
    SlaveActive(u, true);
    FindLowestActiveSlave();
  }
  if (polled && tx != nullptr) tx->WaitingForAckFlag(0);
  Prefs* prefs = LinkPrefs();
  // Asks for the combined armed flag only now that this slave's new masks are stored. The cancel
  // is passed on once no active slave has a track armed.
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
    // Nothing is sent from here: the request is left for AnswerPoll, which adds the count to its
    // next answer.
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
  // Stays 0xFFFF if the packet has another length, which then fails the match below and is handled
  // as a software difference.
  unsigned version = 0xFFFF;
  if (p.DataLeft() == 3) {
    p.GetData8();
    version = p.GetData16();
  } else {
    Printf("Unknown SCAN_ALL_SLAVES format");
  }
  int const own = CurrentVersion();
  // Spreads the answers out so that the units do not all send at once on the shared line: ID 1
  // waits for the random part alone, ID 3 a whole second more.
  int const delay = (WantedID() - 1) * kTicksPerSecond / 2 + Random(1, 97);
  if (static_cast<int>(version) == own) {
    SelectSlaveMode();
    // A tag of 0 means that this unit has not asked for an ID yet; GrantSlaveID and
    // DuplicateSlaveID both test for it.
    uniqueTag.store(0);
    idRetries.store(0);
    duplicates.store(0);
    StartTransmitTimer(delay);
    state->ConfigureSlavesFlag(1);
  } else if (version > 0x7F) {
    // Against an own version of 0x80, a master's 0x81 differs in the low four bits alone and gives
    // -2, while 0x90 gives -1. The transmit timer is started in both cases, though the unit is not
    // made a slave.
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
    // For these versions no transmit timer is started; ConfigureSlavesFlag is raised just for the
    // length of the sleep.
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
  // Its destructor signals slaveConfig on each way out from here on, refusals included, so whoever
  // waits on the event is woken by any request the master has read.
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
  // A tag on record or an active bit means that the number is taken. The notice goes to
  // destination 0 because both units with that number have to hear it. The first tag stays on
  // record, so a third request counts as a duplicate too.
  if (r.UniqueTag() != 0 || SlaveActive(unit)) {
    Printf("Duplicate ID=%02xH uniqueTag=%04xH recdTag=%04xH", unit, r.UniqueTag(), tag);
    SlaveActive(unit, false);
    // A negative value stands for an incompatible slave and must not be counted up into a
    // duplicate count.
    if (duplicates.load() >= 0) duplicates.fetch_add(1);
    auto* d = new MorvuLinkPacket(0, mvlink::kDuplicateSlaveID);
    d->SetData8(static_cast<unsigned>(unit));
    Send(d);
  } else {
    // The master's cue time grows to the longest any slave needs, and the sample rate falls to the
    // lowest maximum among them.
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
  // The row has to exist before the track count is stored, since StoreNumPhysicalTracksForSlave
  // does nothing for a unit without one.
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
  // This unit has sent no request, so the grant answers another one with the same number.
  if (own == 0) {
    Printf("Local slave has not yet requested an ID. (Still sleeping) grantedTag=%04xH", tag);
    TransmitIDTimeout();
    return 0;
  }
  // The tag tells units with the same number apart: a different one means that the other unit's
  // request was granted.
  if (own != tag) {
    Printf("Local slave tags don't match: local=%04xH granted=%04xH", own, tag);
    uniqueTag.store(0);
    ReportDuplicateID();
    return 0;
  }
  Printf("Configured as slave ID=%02xH Tag=%04xH", unit, tag);
  // The unit number is in place before the controller's link flag goes on.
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
  // A cleared tag shows that the duplicate has been dealt with or that no request was made, so a
  // repeated notice is not reported again.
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
    // The ID is stored before the mode, so a reader that sees solo mode on does not compare itself
    // with the previous soloID. ModePacket keeps the same order.
    soloID.store(mode);
    soloMode.store(1);
    state->IsBroadcastMode(false);
    Printf("Solo Slave ID%02d detected", mode);
  }
  // Replaces the whole mask with the master's, bit n for unit n as in SlaveActive.
  slaveActive.store(static_cast<uint32_t>(p.GetData32()));
  return 0;
}

int MorvuLinkTask::ModePacket(MorvuLinkPacket& p) {
  int const mode = static_cast<int>(p.GetData8());
  // The locate position arrives in two parts, with the undo flag and the active mask between them.
  // The high byte is optional and counts as 0 if absent, so the fields must be read in this order
  // before the role is looked at.
  unsigned long const low = p.GetData32();
  int const resetUndo = static_cast<int>(p.GetData8());
  uint32_t const bitmap = static_cast<uint32_t>(p.GetData32());
  unsigned const high = p.DataLeft() > 0 ? p.GetData8() : 0;
  if (IsMaster()) {
    if (mode == kBroadcastMode) {
      Printf("Switching master back to broadcast mode");
      {
        // Lives for this scope only and is gone before ConfigureBroadcastMode runs.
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
  // The ID is taken off first, so ApplyParameter finds the packet at its values. A failed result
  // also passes DirtyState and then reaches Handle, which reports it.
  int const id = static_cast<int>(p.GetData8());
  int const result = ApplyParameter(id, p);
  if (theController != nullptr) theController->DirtyState(7);
  return result;
}

// ---- solo forwarding -----------------------------------------------------------------------

void MorvuLinkTask::SendButton(int kind, int button) {
  std::lock_guard<std::mutex> hold(soloLock);
  if (soloCount >= 32) {
    Printf("Solo button Q is full!");
    return;
  }
  // Bit 15 holds the kind and the low 15 bits the button: button 5 goes as 0x8005 for kind 1 and
  // as 0x0005 otherwise. With 32 entries waiting, further presses are dropped.
  soloButtons[soloCount++] =
      static_cast<uint16_t>(kind == 1 ? (button | 0x8000) : (button & 0x7FFF));
}

// An empty list is sent as well: the slave answers every button packet with its display, so this
// also fetches a fresh picture.
void MorvuLinkTask::SendButtons() {
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(soloID.load()), mvlink::kButtonPacket);
  {
    // Copying and emptying happen under one lock, so a press made meanwhile waits for the next
    // packet and is not lost.
    std::lock_guard<std::mutex> hold(soloLock);
    p->SetData8(static_cast<unsigned>(soloCount));
    for (int i = 0; i < soloCount; ++i) p->SetData16(soloButtons[i]);
    soloCount = 0;
  }
  Send(p);
}

void MorvuLinkTask::SendWheel(int delta, int velocity, int tickCount) {
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(soloID.load()), mvlink::kJogPacket);
  // Negative values go as their low byte: -2 becomes 0xFE, and the int8_t casts in WheelArrived
  // make it -2 again.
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
  // Without a display the text goes out as blanks and the lights as off, so the packet keeps its
  // full size, which DisplayArrived insists on.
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
  // The packet does not name its sender, so it is filed under the unit being soloed.
  int const unit = soloID.load();
  if (unit <= 0 || unit >= mvlink::kNumUnits) return;
  MorvuLinkSlaveStatus& r = records[unit];
  int const manly = static_cast<int>(p.GetData8());
  int const size = soloLed.DataSize();
  if (p.DataLeft() < size + MorvuLinkSlaveStatus::kLcd) return;  // cut short: the last stays
  p.GetData(r.Led(), size);
  p.GetData(r.Lcd(), MorvuLinkSlaveStatus::kLcd);
  // The text arrives without an end mark; it takes one byte beyond kLcd.
  r.Lcd()[MorvuLinkSlaveStatus::kLcd] = '\0';
  soloLed.CopyFrom(r.Led());
  if (manly == 0) {
    // The slave's panel has no link keys: the master's stand for them.
    soloLed.ButtonLight(433, theController != nullptr ? theController->FlashFlag() : 1);
    soloLed.ButtonLight(432, 1);
  }
  // One byte longer than a line and zeroed, so each copied row ends in a null for WriteString.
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
  // Stops at the announced count or when less than one entry is left, so a count larger than the
  // data does no more reads.
  for (int i = 0; i < count && p.DataLeft() >= 2; ++i) {
    unsigned const entry = p.GetData16();
    REMBUS_QueueEvent((entry & 0x8000) != 0 ? 1 : 2, entry & 0x7FFF, 0, 0, 0);
  }
}

void MorvuLinkTask::WheelArrived(MorvuLinkPacket& p) {
  int const delta = static_cast<int8_t>(p.GetData8());
  int const velocity = static_cast<int8_t>(p.GetData8());
  int32_t const count = static_cast<int32_t>(p.GetData32());
  // The velocity and position are set before the event is queued, so they are current when it is
  // handled.
  REMBUS_curWheelVelocity = velocity;
  REMBUS_curWheel = count;
  REMBUS_QueueEvent(3, 0, static_cast<unsigned>(count), static_cast<unsigned>(delta), 20);
  SendHeartbeat();
}

void MorvuLinkTask::SendHeartbeat() {
  // Goes straight to the transmitter's SendData instead of through its queue, so the packet can
  // live on the stack and its checksum has to be computed here.
  MorvuLinkPacket beat(0, mvlink::kHeartbeat);
  beat.ComputeChecksum();
  if (theMorvuLinkTransmitter != nullptr)
    theMorvuLinkTransmitter->SendData(beat.Data(), beat.PacketSize());
}
