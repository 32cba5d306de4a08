// The transport task's packet: the list of commands waiting to be carried
// out, the deletion of superseded ones, the chase filters, the execute table
// and the cue bookkeeping behind the cue status bits.
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXQueue.h"
#include "RTXSystem.h"
#include "RunningAverage.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "model/Prefs.h"
#include "sony/SonyPackets.h"
#include "sony/SonyTransceiver.h"
#include "sony/SonyTransportTask.h"

namespace {

// Motion commands a later cue, preview or review makes pointless.
bool GroupADelete(SonyPacket* p) {
  // The low nibble of the first byte is ignored. Play (0x01) and record (0x02) are not in the set,
  // so they survive a later cue.
  unsigned char const c1 = p->Data8(0), c2 = p->Data8(1);
  return (c1 & 0xF0) == 0x20 && IsOneOf(c2, {0x00, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23,
                                             0x30, 0x31, 0x38, 0x39, 0x40, 0x41, 0x42});
}

// The commands that supersede older motion. Each is in the delete set too, so of several waiting
// cues only the newest stays.
bool GroupAExecute(SonyPacket* p) {
  unsigned char const c1 = p->Data8(0), c2 = p->Data8(1);
  return (c1 & 0xF0) == 0x20 && IsOneOf(c2, {0x30, 0x31, 0x40, 0x41, 0x42});
}

SonyTransceiver* Trx() { return theSonyTransceiver; }

void StatusBit(int byte, int bit, int set) {
  if (SonyTransceiver* t = Trx()) t->Status(byte, bit, set);
}

// Returns the masked bit, not 0 or 1: bit 7 reads as 0x80 when set, so compare it with 0. Without
// a transceiver each bit reads as clear.
int StatusBit(int byte, int bit) { return Trx() != nullptr ? Trx()->Status(byte, bit) : 0; }

bool LinkSlaveNotSoloed() {
  ControllerLink const& link = ControllerLink::Get();
  return link.IsSlave() && !link.IsSoloed();
}

// The windows are in microseconds: 200000 is 0.2 s for repeated commands, 333333 a third of a
// second before a finished cue is reported.
constexpr long long kRepeatMicros = 200000;
constexpr long long kCueReportMicros = 333333;
constexpr long long kPlayWindowMicros = 208332;
constexpr int kChaseRetryTicks = 72;

}  // namespace

SonyTransportPacket::SonyTransportPacket() : average(new RunningAverage(8)) {}

// The list owns its packets, so they are deleted with it.
SonyTransportPacket::~SonyTransportPacket() {
  FlushProcessList();
  delete average;
}

// ---- the process list -----------------------------------------------------------

void SonyTransportPacket::CopyMsgToProcessList(RTXMessage* message) {
  SonyPacket* packet = SonyTransportTask::MessagePacket(*message);
  if (packet == nullptr) {
    Printf(SONYDBG, "Unknown Sony command type");
    return;
  }
  // From here the list owns the packet; whoever takes it off must delete it.
  processList.AddTail(packet);
}

void SonyTransportPacket::CopyQueueToProcessList(RTXQueue* queue) {
  // Empties the whole queue first, so that the filter that follows sees the newest commands
  // together with the older ones.
  while (queue->MessageCount() != 0) {
    RTXMessage message{};
    if (queue->ReceiveMessage(message, -1) != 0) {
      Printf(SONYDBG, "Error in copy Sony queue");
      continue;
    }
    CopyMsgToProcessList(&message);
  }
}

// Copies the oldest packet into this object's own buffer and then deletes it, so the command
// methods work on the copy. Returns 1 and leaves the buffer alone when the list is empty.
int SonyTransportPacket::GetNextProcessCommand() {
  if (processList.IsEmpty()) {
    Printf(SONYDBG, "Unexpected empty processList");
    return 1;
  }
  auto* p = static_cast<SonyPacket*>(processList.RemoveHead());
  int const length = p->PacketLength();
  for (int i = 0; i < length && i < kBufferSize; ++i) buffer[i] = p->Data8(i);
  arrivalTime = p->SysTimestamp();
  receivedCount = p->ReceivedCount();
  receivedSample = p->ReceivedSample();
  delete p;
  return 0;
}

// Walks from the newest packet to the oldest and deletes older motion once a superseding command
// is met. With play 0x01, shuttle 0x13, cue 0x31 and stop 0x00 waiting in that order, stop and cue
// stay, shuttle goes and play stays.
void SonyTransportPacket::FilterProcessList() {
  if (processList.GetCount() <= 1) return;
  bool deleting = false;
  void* pos = processList.GetTailPosition();
  while (pos != nullptr) {
    // GetPrev moves pos on to the older packet, so the current position is kept for RemoveAt;
    // removing it then leaves the walk intact.
    void* const here = pos;
    auto* p = static_cast<SonyPacket*>(processList.GetPrev(pos));
    if (!deleting) {
      if (GroupAExecute(p)) deleting = true;
      continue;
    }
    if (!GroupADelete(p)) continue;
    // A deleted cue will never complete, so its pending count is given back here; otherwise the
    // status would stay at pending.
    if (p->Data8(1) == 0x31) CuePendingDelete();
    Printf(SONYDBG, "Deleted command: %02x %02x", p->Data8(0), p->Data8(1));
    processList.RemoveAt(here);
    delete p;
  }
}

void SonyTransportPacket::FlushProcessList() {
  while (!processList.IsEmpty()) delete static_cast<SonyPacket*>(processList.RemoveHead());
  // The count also covers cues that were just dropped, so it is cleared as a whole.
  CuePendingAbort();
}

// ---- cue bookkeeping ------------------------------------------------------------

void SonyTransportPacket::CuePendingAdd() {
  SonyLockBlock const hold(Trx());
  pendingCues++;
}

void SonyTransportPacket::CuePendingDelete() {
  SonyLockBlock const hold(Trx());
  // Falling below zero means more cues were taken back than added; the whole bookkeeping then
  // starts afresh.
  if (--pendingCues < 0) {
    Printf("SonyTransport: DeleteCue error!");
    pendingCues = 0;
    cueComplete = 0;
    cueCompleteTime = 0;
  }
}

void SonyTransportPacket::CuePendingAbort() {
  SonyLockBlock const hold(Trx());
  pendingCues = 0;
  cueComplete = 0;
  cueCompleteTime = 0;
}

void SonyTransportPacket::CueComplete(long long arrival) {
  SonyLockBlock const hold(Trx());
  cueCompleteTime = arrival;
  cueComplete = 1;
  // An unmatched completion only puts the count back to zero; the completed state set above
  // stands, unlike in CuePendingDelete.
  if (--pendingCues < 0) {
    Printf("SonyTransport: CueComplete error!");
    pendingCues = 0;
  }
}

// Complete is reported only when no cue is pending and the delay has passed. For a cue stamped
// 1000000, the answer is still 0 at 1333333 and becomes 1 at 1333334.
int SonyTransportPacket::CueUpCompleteStatus() const {
  return pendingCues == 0 && cueComplete != 0 &&
                 RTXSystem::Time() - cueCompleteTime > kCueReportMicros
             ? 1
             : 0;
}

int SonyTransportPacket::CuePendingStatus() const {
  // The reporting delay counts as pending, so the status goes from pending to complete without a
  // gap in which neither is set.
  return pendingCues != 0 || (cueComplete != 0 && CueUpCompleteStatus() == 0) ? 1 : 0;
}

// ---- one command ------------------------------------------------------------------

void SonyTransportPacket::Process() {
  // Handles the sync and arm groups directly. Transport commands pass the chase filter, may end
  // the chase, may be rewritten as stop, and are executed last; this order matters because each
  // step sees the result of the one before.
  Controller* c = theController;
  if (c == nullptr) return;
  unsigned char const group = Cmd1() & 0xF0;
  if (group == 0x00) {
    if (Cmd2() == 0x15) SyncVideo();
    if (Cmd2() == 0x16) SyncInternal();
    return;
  }
  if (group == 0x40) {
    if (Cmd2() == 0x30) {
      int const result = ArmSync();
      if (result != 0) PrintError(result, "Can't Arm Tracks");
    }
    return;
  }
  if (group != 0x20 && group != 0xC0) {
    Dump("SonyTransport::Process Unknown command");
    return;
  }
  // Done before the filters, so even a command that is then filtered out clears the override.
  if (theSonyTransportTask != nullptr) theSonyTransportTask->Override(0);
  if (SonyTransceiver* t = Trx())
    if (group == 0xC0 || (Cmd2() != 0x12 && Cmd2() != 0x38)) t->LastVariSpeedFlag(0);

  Prefs const* prefs = c->Prefs();
  int const chaseMode = prefs->SonyChaseMode();
  // Mode 1 uses the local filter, modes 2 and 3 the play filter if the auto-chase preference is 1.
  // In other cases the command passes unfiltered.
  if (c->TimecodeReference() != 0 && c->SlaveChaseFlag() != 0) {
    int filtered = 0;
    if (chaseMode == 1)
      filtered = FilterTransportWhileChasing_Local();
    else if ((chaseMode == 2 || chaseMode == 3) && prefs->SonyAutoChaseMode() == 1)
      filtered = FilterTransportWhileChasing_PlayCmd();
    // A nonzero result drops the command. A dropped cue never reaches CueToSMPTE, so its pending
    // count is given back here.
    if (filtered != 0) {
      if (group == 0x20 && Cmd2() == 0x31) CuePendingDelete();
      return;
    }
  }
  // Outside mode 1 a motion command ends the chase. Play and record, including the extended play
  // 0x4A, do so only when the machine is not already playing or recording.
  if (c->SlaveChaseFlag() != 0 && chaseMode != 1) {
    Controller::StateType const s = c->State();
    bool const rolling = s == Controller::kPlaying || s == Controller::kRecording;
    unsigned char const c2 = Cmd2();
    bool end = false;
    if (group == 0x20)
      end = IsOneOf(c2, {0x00, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x38,
                         0x39, 0x40, 0x41, 0x42}) ||
            ((c2 == 0x01 || c2 == 0x02) && !rolling);
    else
      end = c2 == 0x4A && !rolling;
    if (end) {
      CalledFromMC const mc;
      c->SlaveChaseFlag(0);
    }
  }
  // Shuttle at speed zero becomes a stop while playing or recording, or with shuttle-zero mode 0
  // unless already shuttling or jogging. For example, second byte 0x13 with data 0x00 is rewritten
  // to 0x20 0x00. The chase tests above still saw the shuttle command.
  if (group == 0x20 && (Cmd2() == 0x13 || Cmd2() == 0x23) && Data(0) == 0) {
    Controller::StateType const s = c->State();
    bool const rolling = s == Controller::kPlaying || s == Controller::kRecording;
    if (rolling || (prefs->SonyShuttleZeroMode() == 0 && s != Controller::kShuttling &&
                    s != Controller::kJogging)) {
      buffer[0] = 0x20;
      buffer[1] = 0x00;
    }
  }
  // Zero means the command was carried out, even if the controller reported an error; repeats and
  // refused commands return 1 and leave the idle state alone.
  if (ExecuteTransportCommands() == 0) c->ResetIdle();
}

namespace {

// The shared decision of both chase filters for the commands they treat alike;
// -1 for the ones each decides itself.
int CommonChaseFilter(unsigned char group, unsigned char c2) {
  // In the filters 0 lets the command through and 1 drops it.
  Controller* c = theController;
  Controller::StateType const s = c->State();
  bool const recording = s == Controller::kRecording;
  bool const rolling = s == Controller::kPlaying || recording;
  // Play gets through only while recording, where it changes what the machine does; during plain
  // playback it is dropped.
  if (group == 0xC0) return c2 == 0x4A && recording ? 0 : 1;
  if (IsOneOf(c2, {0x00, 0x37, 0x60, 0x61, 0x63, 0x6A})) return 0;
  if (c2 == 0x01) return recording ? 0 : 1;
  if (c2 == 0x64) return StatusBit(4, 7) != 0 || recording ? 0 : 1;
  // Record needs a machine that is already rolling.
  if (c2 == 0x02 || c2 == 0x65) return rolling ? 0 : 1;
  if (IsOneOf(c2, {0x10, 0x13, 0x20, 0x23, 0x31})) return -1;
  return 1;
}

}  // namespace

// Tries up to three times, sleeping 72 ticks whenever the chase reference is playing, so a command
// may hold up the ones behind it for 216 ticks before it is dropped.
int SonyTransportPacket::FilterTransportWhileChasing_Local() {
  int const common = CommonChaseFilter(Cmd1() & 0xF0, Cmd2());
  if (common >= 0) return common;
  Controller* c = theController;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (c->MasterChaseRefIsPlaying()) {
      RTXTask::Sleep(kChaseRetryTicks);
      continue;
    }
    Controller::StateType const s = c->State();
    if (s == Controller::kPlaying || s == Controller::kRecording) {
      CalledFromMC const mc;
      ControllerBusyBlock const busy(nullptr);
      // The mode is read again after the flag is cleared; unless it is now 2 or 3, the flag is set
      // again and the chase goes on.
      c->SlaveChaseFlag(0);
      int const mode = c->Prefs()->SonyChaseMode();
      if (mode != 2 && mode != 3) c->SlaveChaseFlag(1);
    }
    return 0;
  }
  return 1;
}

int SonyTransportPacket::FilterTransportWhileChasing_PlayCmd() {
  int const common = CommonChaseFilter(Cmd1() & 0xF0, Cmd2());
  if (common >= 0) return common;
  Controller* c = theController;
  // A command arriving within 208332 microseconds of the last play passes at once, without looking
  // at the reference.
  if (arrivalTime - lastPlayArrival <= kPlayWindowMicros) return 0;
  Controller::StateType const s = c->State();
  bool const rolling = s == Controller::kPlaying || s == Controller::kRecording;
  // With the reference playing and this machine not rolling, the command is dropped without
  // waiting.
  if (c->MasterChaseRefIsPlaying() && !rolling) return 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!c->MasterChaseRefIsPlaying()) return 0;
    RTXTask::Sleep(kChaseRetryTicks);
  }
  return 1;
}

int SonyTransportPacket::ExecuteTransportCommands() {
  return (Cmd1() & 0xF0) == 0xC0 ? ExecuteExtended() : ExecuteTransport();
}

int SonyTransportPacket::ExecuteExtended() {
  if (Cmd2() != 0x4A) {
    Dump("SonyTransport::Process Unknown Extended command");
    return 1;
  }
  DisableCueCompleteStatus();
  if (LinkSlaveNotSoloed()) return 1;
  // Bits 3 and 0 are inverted on the way to Play, bit 2 is not: 0x00 gives Play(1, 1, 0) and 0x0D
  // gives Play(0, 0, 1).
  unsigned char const options = Data(0);
  int const result = Play((options & 0x08) == 0 ? 1 : 0, (options & 0x01) == 0 ? 1 : 0,
                          (options & 0x04) != 0 ? 1 : 0);
  if (result != 0) PrintError(result, "Can't Play");
  // 0x4A is not among the commands tested for repeats, so a plain play that follows is always
  // taken as new.
  lastMotionCmd = 0x4A;
  lastMotionTime = RTXSystem::Time();
  return 0;
}

int SonyTransportPacket::ExecuteTransport() {
  Controller* c = theController;
  unsigned char c2 = Cmd2();
  // The cue 0x31 is not in this list, nor are 0x60, 0x61 and 0x63.
  if (IsOneOf(c2,
              {0x00, 0x01, 0x02, 0x04, 0x05, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23,
               0x30, 0x37, 0x38, 0x39, 0x40, 0x41, 0x42, 0x54, 0x55, 0x64, 0x65, 0x6A, 0x6B}))
    DisableCueCompleteStatus();
  long long const now = RTXSystem::Time();
  // A dropped repeat renews the time. Play at 0, 150000 and 300000 microseconds runs once, since
  // each gap is only 150000, although the third comes 0.3 s after the first.
  if (IsOneOf(c2, {0x01, 0x02, 0x64, 0x65}) && c2 == lastMotionCmd &&
      now - lastMotionTime <= kRepeatMicros) {
    lastMotionTime = now;
    return 1;
  }
  // A link slave that is not soloed obeys only these five; a refused cue gives back its pending
  // count.
  if (LinkSlaveNotSoloed() && !IsOneOf(c2, {0x60, 0x61, 0x63, 0x64, 0x65})) {
    if (c2 == 0x31) CuePendingDelete();
    return 1;
  }
  Controller::StateType const s = c->State();
  bool const recording = s == Controller::kRecording;
  bool const rolling = s == Controller::kPlaying || recording;
  // EDIT OFF, EDIT ON, FREEZE ON and FULL EE OFF may act as another command.
  unsigned char acting = c2;
  switch (c2) {
    case 0x60:
      StatusBit(4, 6, 0);
      // With bit 7 of byte 4 set, the command acts as 0x63 and turns the monitor flag on again
      // instead of off.
      if (StatusBit(4, 7) != 0) {
        acting = 0x63;
      } else {
        CalledFromMC const mc;
        c->MonitorInputsFlag(0, 0);
      }
      break;
    case 0x64:
      StatusBit(4, 7, 0);
      StatusBit(4, 6, 0);
      // While recording this acts as play; otherwise it only switches the monitoring.
      if (recording) {
        acting = 0x01;
      } else {
        CalledFromMC const mc;
        c->MonitorInputsFlag(0, 0);
      }
      break;
    case 0x65:
      // Acts as record only while rolling; when it is not, the command reaches an empty case
      // below.
      if (rolling) {
        StatusBit(4, 4, 1);
        acting = 0x02;
      }
      break;
    case 0x6B:
      StatusBit(4, 5, 1);
      acting = 0x00;
      break;
    default: break;
  }
  // Judged by the acting command, so 0x64 counts as motion when it became a play.
  bool motion = IsOneOf(acting, {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23,
                                 0x30, 0x31, 0x38, 0x39, 0x40, 0x41, 0x42});
  // A failure is only printed; the command still counts as carried out.
  auto report = [](int result, char const* text) {
    if (result != 0) PrintError(result, text);
  };
  switch (acting) {
    case 0x00: report(Stop(), "Can't Stop"); break;
    case 0x01: report(Play(1, 0, 0), "Can't Play"); break;
    case 0x02: report(Record(), "Can't Record"); break;
    case 0x04:
      if (s == Controller::kStopped) StatusBit(1, 7, 0);
      break;
    case 0x05: StatusBit(1, 7, 1); break;
    case 0x0F:
    case 0x54:
    case 0x55:
    case 0x60:
    case 0x64:
    case 0x65: break;
    case 0x10: report(FastForward(), "Can't Fast Forward"); break;
    case 0x11: report(ShuttleForRev(1, 1), "Can't Jog Forward"); break;
    case 0x12: report(VarForward(1), "Can't Vari-Speed Forward"); break;
    case 0x13: report(ShuttleForRev(0, 1), "Can't Shuttle Forward"); break;
    case 0x20: report(Rewind(), "Can't Rewind"); break;
    case 0x21: report(ShuttleForRev(1, 0), "Can't Jog Backwards"); break;
    case 0x22: report(VarForward(0), "Can't Vari-Speed Backward"); break;
    case 0x23: report(ShuttleForRev(0, 0), "Can't Shuttle Backwards"); break;
    case 0x30: report(Preroll(), "Can't Preroll"); break;
    case 0x31: report(CueToSMPTE(), "Can't Cue To SMPTE"); break;
    case 0x37: {
      unsigned char const mode = Data(0);
      if (mode <= 1) {
        CalledFromMC const mc;
        c->RechaseMode(mode);
        c->SlaveSyncFlag(1);
        // Not in the motion list above, so it is marked here; a play after it is then not mistaken
        // for a repeat.
        motion = true;
      } else {
        Dump("Unknown Chase command");
      }
      break;
    }
    case 0x38:
    case 0x39: {
      int const result = ProgSpeed(acting == 0x38 ? 1 : 0);
      if (result != 0)
        Printf("%s: %s", acting == 0x38 ? "Can't Vari-Speed Forward" : "Can't Vari-Speed Reverse",
               ErrorText(result));
      break;
    }
    case 0x40:
      report(Review(4), "Can't Preview");
      // Set even when the review failed, as are the bits of the next two cases.
      StatusBit(4, 1, 1);
      break;
    case 0x41:
      report(Review(3), "Can't Review");
      StatusBit(4, 3, 1);
      break;
    case 0x42:
      report(Review(5), "Can't AutoEdit");
      StatusBit(4, 2, 1);
      break;
    case 0x61: {
      CalledFromMC const mc;
      c->MonitorInputsFlag(1, 1);
      StatusBit(4, 6, 1);
      break;
    }
    case 0x63:
      if (s == Controller::kPlaying) {
        CalledFromMC const mc;
        // The bit is set only if the controller accepted the change, and it later decides what
        // 0x60 does.
        StatusBit(4, 7, c->MonitorInputsFlag(1, 0) == 0 ? 1 : 0);
      }
      break;
    case 0x6A: StatusBit(4, 5, 0); break;
    default: Dump("SonyTransport::Process Unknown Transport command"); return 1;
  }
  // Keeps the command as received, not as acted upon, because the repeat test compares received
  // commands.
  if (motion) lastMotionCmd = c2;
  // Uses the time taken before execution, so a slow start counts towards the 0.2 s window.
  if (acting == 0x01 || acting == 0x02) lastMotionTime = now;
  return 0;
}
