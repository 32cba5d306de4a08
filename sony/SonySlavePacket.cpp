// The transceiver's packet: the dispatch of every command the master sends,
// the replies built from the recorder's state, and the presets carried out
// on the receiving task.
#include <cstring>

#include "Drivers/sync/SMPTE.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXQueue.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "nonansi.h"
#include "sony/SonyPackets.h"
#include "sony/SonyTransceiver.h"
#include "sony/SonyTransportTask.h"

namespace {

// Answers the master's packets and passes the commands that need the transport on to its task.
// Process stamps the packet with the current position and dispatches it by command group. Commands
// to be carried out elsewhere go through AddToTransportList, which queues a copy under the
// transceiver's lock. Sense requests are answered from controller, song and transceiver state, and
// a status request first has RecomputeStatus refresh the status bits. Presets for marks, roll
// times and sync offset change the controller or the song directly. SendResponse frames the
// replies other than status, which SendStatus frames itself.
constexpr unsigned char kNakUnknown = 0x01;
constexpr unsigned char kNakChecksum = 0x04;

// Null while there is no transport task, so callers test the result.
SonyTransportPacket* TransportPacket() {
  return theSonyTransportTask != nullptr ? theSonyTransportTask->TransportSlave() : nullptr;
}

// The current position as the replies read it.
SampleNumber Position() {
  SampleNumber at = SampleNumber::ZeroBias();
  if (theController != nullptr) theController->GetCurSample(&at, nullptr, nullptr);
  return at;
}

}  // namespace

SonySlavePacket::SonySlavePacket(SonyTransceiver* transceiver) : transceiver(transceiver) {}

// Packets still on the list belong to this object and are deleted here. The flush takes the
// transceiver's lock, so the transceiver has to outlive this packet.
SonySlavePacket::~SonySlavePacket() { FlushTransportList(); }

// ---- framing ----------------------------------------------------------------

int SonySlavePacket::SendResponse(unsigned char* bytes, int length) {
  if (length < 3 || length > 18) {
    Printf(SONYDBG, "Bad response size");
    return 1;
  }
  // The low nibble counts data bytes only, so CMD1, CMD2 and the checksum come off the length:
  // 0x70 with a length of 7 goes out as 0x74.
  bytes[0] = static_cast<unsigned char>((bytes[0] & 0xF0) | (length - 3));
  unsigned char sum = 0;
  for (int i = 0; i < length - 1; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
  bytes[length - 1] = sum;
  int const result =
      transceiver != nullptr ? transceiver->SendData(bytes, static_cast<unsigned int>(length)) : 1;
  if (result != 0) Printf(SONYDBG, "Can't Send Response");
  return result;
}

int SonySlavePacket::SendAck() {
  unsigned char reply[3] = {0x10, 0x01, 0};
  return SendResponse(reply, 3);
}

int SonySlavePacket::SendNak(unsigned char bits) {
  unsigned char reply[4] = {0x11, 0x12, bits, 0};
  return SendResponse(reply, 4);
}

void SonySlavePacket::ChecksumError() { SendNak(kNakChecksum); }

void SonySlavePacket::Unknown(char const* label) {
  SendNak(kNakUnknown);
  Dump(label);
}

// ---- dispatch ---------------------------------------------------------------

void SonySlavePacket::Process() {
  // The position is taken before dispatch so that a queued copy carries the place where the
  // command arrived, not the place where the task gets to it.
  SampleNumber at = SampleNumber::ZeroBias();
  if (theController != nullptr) theController->GetCurSample(&at, nullptr, nullptr);
  receivedSample = at;
  switch (Cmd1() & 0xF0) {
    case 0x00: DispatchSystem(); break;
    case 0x20: DispatchTransport(); break;
    case 0x40: DispatchPreset(); break;
    case 0x60: DispatchSense(); break;
    case 0xC0: DispatchExtended(); break;
    default: Unknown("Unknown Command Type"); break;
  }
}

void SonySlavePacket::DispatchSystem() {
  if (MORVU_sonyDebugLevel > 1) Dump("Sys");
  switch (Cmd2()) {
    case 0x0C:
    case 0x1D: SendAck(); break;
    case 0x11: SendType(); break;
    case 0x15:
    // These two are acknowledged here but carried out by the transport task.
    case 0x16:
      SendAck();
      AddToTransportList();
      break;
    default: Unknown("Unknown System Control command"); break;
  }
}

void SonySlavePacket::ZeroWindRate() {
  if (theController != nullptr) theController->WindRate(SampleNumber(0));
}

void SonySlavePacket::DispatchTransport() {
  Dump("Trn");
  unsigned char const c = Cmd2();
  if (IsOneOf(c, {0x01, 0x12, 0x22})) {
    // The master gets its answer before any queueing, so the reply does not wait for the motion to
    // be carried out.
    SendAck();
    bool const cueing = theQD6 != nullptr && theQD6->CueFlag() != 0;
    // With a controller present, the arrival sample stays valid for these three commands only
    // during a cue or a wind. Otherwise it is marked invalid, and this must happen before the copy
    // is made below because the copy takes the stamp with it.
    if (!cueing && theController != nullptr && theController->State() != Controller::kWinding)
      receivedSample.MakeInvalid();
    AddToTransportList();
    ZeroWindRate();
    return;
  }
  if (IsOneOf(c, {0x00, 0x02, 0x04, 0x05, 0x0F, 0x10, 0x11, 0x13, 0x20, 0x21,
                  0x23, 0x30, 0x31, 0x37, 0x38, 0x39, 0x40, 0x41, 0x42, 0x54,
                  0x55, 0x60, 0x61, 0x63, 0x64, 0x65, 0x6A, 0x6B})) {
    SendAck();
    AddToTransportList();
    return;
  }
  Unknown("Unknown Transport command");
}

void SonySlavePacket::DispatchPreset() {
  Dump("Prs");
  unsigned char const c = Cmd2();
  bool const known = IsOneOf(
      c, {0x00, 0x04, 0x05, 0x08, 0x20, 0x21, 0x24, 0x25, 0x35, 0x36, 0x37, 0x48, 0x49, 0x10,
          0x14, 0x18, 0x19, 0x11, 0x15, 0x1A, 0x1B, 0x30, 0x31, 0x3C, 0x40, 0x41, 0x78});
  if (!known) {
    Unknown("Unknown Preset/Select command");
    return;
  }
  // Every code in the list above is acknowledged, including those the switch has no case for and
  // those dropped because the transceiver is disabled. The master therefore cannot tell from the
  // ACK that a preset had an effect.
  SendAck();
  if (transceiver == nullptr || transceiver->IsEnabled() == 0) return;
  switch (c) {
    case 0x00:
    case 0x04:
      // A time code preset is a cue to that time.
      buffer[0] = static_cast<unsigned char>(0x20 | (buffer[0] & 0x0F));
      buffer[1] = 0x31;
      AddToTransportList();
      break;
    case 0x10:
    case 0x14:
    case 0x18:
    case 0x19: SetInOutPoints(1); break;
    case 0x11:
    case 0x15:
    case 0x1A:
    case 0x1B: SetInOutPoints(0); break;
    case 0x30: AddToTransportList(); break;
    case 0x31: SetPreRoll(); break;
    case 0x3C: SetPostRoll(); break;
    case 0x40: transceiver->Status(3, 7, 0); break;
    case 0x41: transceiver->Status(3, 7, 1); break;
    case 0x78:
      if (theController != nullptr) {
        SMPTE time;
        GetSMPTETime(time, 0);
        // The offset is a distance, so it is used without the bias that SetInOutPoints adds to a
        // position.
        SampleNumber offset =
            time.GetSample(static_cast<unsigned long>(theController->SampleRate()));
        theController->SyncOffset(&offset, 0);
      }
      break;
    default: break;
  }
}

void SonySlavePacket::DispatchSense() {
  // A request without data reads as 0, because Data returns 0 past the packet's count.
  unsigned char const request = Data(0);
  unsigned char const c = Cmd2();
  switch (c) {
    case 0x0A: SendTimecodeGen(request); break;
    case 0x0C: SendSMPTEPos(request); break;
    case 0x10:
    case 0x11:
    case 0x30:
    case 0x31:
    case 0x36:
    case 0x3C:
    case 0x78: SendSenseData(c, request); break;
    case 0x20: SendStatus(request); break;
    default: Unknown("Unknown Sense command"); break;
  }
}

void SonySlavePacket::DispatchExtended() {
  Dump("Ext");
  if (Cmd2() != 0x4A) {
    Unknown("Unknown Extended command");
    return;
  }
  SendAck();
  AddToTransportList();
  ZeroWindRate();
}

// ---- hand-over to the transport task ----------------------------------------

void SonySlavePacket::UpdateStatus() {
  if ((Cmd1() & 0xF0) == 0x20 && (Cmd2() == 0x30 || Cmd2() == 0x31))
    if (SonyTransportPacket* t = TransportPacket()) t->CuePendingAdd();
}

void SonySlavePacket::AddToTransportList() {
  // The lock is held across the calls to FlushTransportList, UpdateStatus and SendTransportList.
  // The first and last take it again, so it has to allow nested locking by the same thread.
  SonyLockBlock const hold(transceiver);
  if (transceiver == nullptr || transceiver->IsEnabled() == 0) {
    // Disabling the transceiver also discards commands left over from earlier failed sends, so
    // they do not run when it is enabled again.
    FlushTransportList();
    return;
  }
  // The pending cue is counted before the copy is queued; the other way round, the task could
  // finish the cue before it was counted.
  UpdateStatus();
  auto* copy = new SonyPacket;
  // The copy holds CMD1, CMD2 and the data but not the checksum, at most 17 bytes of the packet's
  // 32.
  for (int i = 0; i < DataCount() + 2; ++i) copy->SetData8(buffer[i]);
  // SetData8 has left the index at the end, so it is rewound for the reader to start at CMD1.
  copy->StreamCount(0);
  copy->SysTimestamp(arrivalTime);
  copy->ReceivedCount(receivedCount);
  copy->ReceivedSample(receivedSample);
  transportList.AddTail(copy);
  SendTransportList();
}

void SonySlavePacket::SendTransportList() {
  SonyLockBlock const hold(transceiver);
  if (transceiver == nullptr || transceiver->IsEnabled() == 0) {
    FlushTransportList();
    return;
  }
  RTXQueue* queue =
      theSonyTransportTask != nullptr ? theSonyTransportTask->TransportQueue() : nullptr;
  // Without a queue the packets stay on the list and go out with a later call.
  if (queue == nullptr) return;
  while (!transportList.IsEmpty()) {
    auto* packet = static_cast<SonyPacket*>(transportList.RemoveHead());
    RTXMessage message{};
    SonyTransportTask::PacketMessage(&message, packet);
    // A sent packet is off the list and travels as a pointer in the message, so it must not be
    // deleted here. One that could not be sent goes back to the head, which keeps the commands in
    // order for the next attempt.
    if (queue->SendMessage(message, -1) != 0) {
      transportList.AddHead(packet);
      break;
    }
  }
}

void SonySlavePacket::FlushTransportList() {
  SonyLockBlock const hold(transceiver);
  while (!transportList.IsEmpty()) delete static_cast<SonyPacket*>(transportList.RemoveHead());
}

bool SonySlavePacket::IsTransportListEmpty() {
  SonyLockBlock const hold(transceiver);
  return transportList.IsEmpty();
}

int SonySlavePacket::TransportListCount() {
  SonyLockBlock const hold(transceiver);
  return transportList.GetCount();
}

// ---- replies ------------------------------------------------------------------

void SonySlavePacket::SetSMPTETime(unsigned char* out, SampleNumber position) {
  int const rate = theController != nullptr ? theController->SyncTimecodeRate() : 5;
  unsigned long const sampleRate =
      theController != nullptr ? static_cast<unsigned long>(theController->SampleRate()) : 48000;
  SMPTE const time(rate, sampleRate, position, 1);
  out[0] = BinToBCD(time.GetFrames());
  // The flag shares the byte with the frame tens. GetSMPTETime masks that byte with 0x3F, so the
  // flag does not disturb the frame number when read back.
  if (rate == 3 || rate == 4) out[0] |= 0x40;
  out[1] = BinToBCD(time.GetSeconds());
  out[2] = BinToBCD(time.GetMinutes());
  out[3] = BinToBCD(time.GetHours());
  // Hundredths become eightieths: 50 gives 40, sent as BCD 0x40.
  out[4] = BinToBCD(static_cast<unsigned char>(time.GetSubFrames() * 80 / 100));
}

int SonySlavePacket::SendType() {
  static unsigned char const kTypes[][2] = {{0x10, 0x1C}, {0x50, 0x24}, {0x30, 0x00},
                                            {0xD0, 0xB0}, {0xD0, 0xB0}, {0xD0, 0xB0}};
  int const id = theController != nullptr ? theController->Prefs()->SonyID() : 5;
  unsigned char t0 = 0, t1 = 0;
  // An ID outside the table leaves both type bytes 0 before the rate is added.
  if (id >= 0 && id <= 5) {
    t0 = kTypes[id][0];
    t1 = kTypes[id][1];
  }
  int const rate = theController != nullptr ? theController->SyncTimecodeRate() : 5;
  // The timecode rate is added to the first type byte: ID 0 gives 0x10, which becomes 0x12 at rate
  // 0 or 6 and 0x11 at rate 1.
  if (rate == 0 || rate == 6) t0 = static_cast<unsigned char>(t0 + 0x02);
  if (rate == 1) t0 = static_cast<unsigned char>(t0 + 0x01);
  unsigned char reply[5] = {0x12, 0x11, t0, t1, 0};
  return SendResponse(reply, 5);
}

namespace {

// The time replies: four time bytes of `at` when asked, then four zero
// user-bit bytes when request bit 4 asks; CMD2 becomes `userBitsAlone`
// when the user bits come without a time. The reply's length.
int TimeReply(unsigned char* reply, bool withTime, SampleNumber at, unsigned char request,
              unsigned char userBitsAlone) {
  // Starts after CMD1 and CMD2, and the return value adds one for the checksum. Time and user bits
  // together give 2 + 4 + 4 + 1 = 11, and a request for neither gives 3, an empty reply.
  int n = 2;
  if (withTime) {
    SonySlavePacket::SetSMPTETime(reply + n, at.Unbias());
    n += 4;
  }
  if ((request & 0x10) != 0) {
    std::memset(reply + n, 0, 4);
    n += 4;
    if (!withTime) reply[1] = userBitsAlone;
  }
  return n + 1;
}

}  // namespace

int SonySlavePacket::SendTimecodeGen(unsigned char request) {
  unsigned char reply[18] = {0x70, 0x08};
  bool const withTime = (request & 0x01) != 0;
  int const length =
      TimeReply(reply, withTime, withTime ? Position() : SampleNumber(0), request, 0x09);
  return SendResponse(reply, length);
}

// While a cue-and-go is set and the preference asks for it, the reported time swings around the
// real position by up to three frames either way. Only the reply is affected; the transport does
// not move.
SampleNumber SonySlavePacket::ReportedPosition() {
  SampleNumber const at = Position();
  if (theController == nullptr || theQD6 == nullptr) return at;
  Controller::StateType const s = theController->State();
  if (s == Controller::kPlaying || s == Controller::kRecording || theQD6->CueAndGoFlag() == 0 ||
      theController->Prefs()->SonyFakeSmpteOutCueAndGo() == 0)
    return at;
  long long const now = RTXSystem::Time();
  long long const elapsed = now - ditherTime;
  if (elapsed <= 11111) return at;
  // The step grows with the time since the last move, 30 hundredths of a frame per 11111 units:
  // 22222 gives 60. After a long gap it falls back to 30 instead of leaping to the limit.
  int const step = elapsed > 999999 ? 30 : static_cast<int>(elapsed * 30 / 11111);
  // The direction holds until a limit is reached and then turns. At 300 the first test fails and
  // the factor falls; at -300 the second test succeeds and it climbs again.
  if ((ditherUp != 0 && ditherFactor < 300) || (ditherUp == 0 && ditherFactor <= -300)) {
    ditherUp = 1;
    ditherFactor = ditherFactor + step > 300 ? 300 : ditherFactor + step;
  } else {
    ditherUp = 0;
    ditherFactor = ditherFactor - step < -300 ? -300 : ditherFactor - step;
  }
  ditherTime = now;
  long long const fps = GetMaxSMPTEFrames(theController->SyncTimecodeRate());
  // The factor is in hundredths of a frame, hence fps * 100. At 48000 Hz and 25 frames, a factor
  // of 150 adds 48000 * 150 / 2500 = 2880 samples, one and a half frames.
  return SampleNumber(at.Sample() + static_cast<long long>(theController->SampleRate()) *
                                        ditherFactor / (fps * 100));
}

int SonySlavePacket::SendSMPTEPos(unsigned char request) {
  // Request bit 0 selects CMD2 0x04; bit 2 alone leaves it 0x00. A request of 0x10 has no time, so
  // TimeReply changes CMD2 to 0x05.
  unsigned char reply[18] = {0x70, static_cast<unsigned char>((request & 0x01) != 0 ? 0x04 : 0x00)};
  bool const withTime = (request & 0x05) != 0;
  int const length =
      TimeReply(reply, withTime, withTime ? ReportedPosition() : SampleNumber(0), request, 0x05);
  return SendResponse(reply, length);
}

namespace {

// Whole seconds as time data: frames 00, then seconds, minutes, hours.
void SecondsTime(unsigned char* out, int p) {
  if (p < 0) p = 0;
  out[0] = 0;
  out[1] = BinToBCD(static_cast<unsigned char>(p % 60));
  out[2] = BinToBCD(static_cast<unsigned char>((p / 60) % 60));
  out[3] = BinToBCD(static_cast<unsigned char>(p / 3600 % 100));
}

}  // namespace

int SonySlavePacket::SendSenseData(unsigned char cmd2, unsigned char request) {
  unsigned char reply[18] = {0x70, cmd2};
  int n = 2;
  Controller* c = theController;
  // A point that is not set reads as 00:00:00:00.
  auto point = [&](SampleNumber at) {
    if (at.IsInvalid())
      std::memset(reply + n, 0, 5);
    else
      SetSMPTETime(reply + n, at.Unbias());
    // Five bytes were written but only four count; SendResponse puts the checksum over the fifth.
    n += 4;
  };
  switch (cmd2) {
    case 0x10: {
      SampleNumber in = c != nullptr ? c->MarkIn() : SampleNumber::Invalid();
      // Without an in point the reply carries the out point, and zeros if that is missing too.
      if (in.IsInvalid() && c != nullptr) in = c->MarkOut();
      point(in);
      break;
    }
    case 0x11: point(c != nullptr ? c->MarkOut() : SampleNumber::Invalid()); break;
    case 0x30: {
      // The request can reach index 15 + 14 = 29 at most, so 32 zeroed bytes cover every
      // combination of first byte and count.
      unsigned char table[32] = {};
      table[0] = static_cast<unsigned char>(transceiver != nullptr ? transceiver->Status(5) : 0);
      if (c != nullptr) {
        Controller::LogMask armed, monitored;
        c->GetArmStatus(&armed, &monitored);
        // Each track is one bit, lowest first, starting at table[1]: track 9 is bit 1 of table[2].
        for (int track = 0; track < BaseChannelMask::kTracks; ++track)
          if (armed.Track(track))
            table[1 + track / 8] |= static_cast<unsigned char>(1 << (track % 8));
      }
      // The high nibble is the first table byte and the low one the count. 0x12 sends table[1] and
      // table[2], the arm bits of tracks 0 to 15.
      int const first = request >> 4;
      int const count = request & 0x0F;
      for (int i = 0; i < count; ++i) reply[n++] = table[first + i];
      break;
    }
    case 0x31:
    case 0x3C: {
      ::Song* song = c != nullptr ? c->Song() : nullptr;
      int const seconds = song == nullptr ? 0 : cmd2 == 0x31 ? song->PreRoll() : song->PostRoll();
      SecondsTime(reply + n, seconds);
      n += 4;
      break;
    }
    case 0x36: reply[n++] = 0; break;
    case 0x78:
      reply[n++] = 0;
      SetSMPTETime(reply + n, theQD6 != nullptr ? theQD6->SyncOffset() : SampleNumber(0));
      // This reply keeps the eightieths, so all five time bytes count, unlike the points above.
      n += 5;
      break;
    default: break;
  }
  return SendResponse(reply, n + 1);
}

// Status takes a byte, a bit and a value. Some bits are derived afresh here, while several in byte
// 4 are only cleared when the transport state no longer allows them; nothing in this method sets
// those.
void SonySlavePacket::RecomputeStatus() {
  Controller* c = theController;
  if (c == nullptr || transceiver == nullptr) return;
  SonyTransceiver* t = transceiver;
  SonyTransportPacket* tp = TransportPacket();
  Controller::StateType const s = c->State();
  SampleNumber const p = Position();
  bool const overridden = theSonyTransportTask != nullptr && theSonyTransportTask->Override() != 0;
  // -1 matches no command, so during an override a wind is reported as a plain wind and not as a
  // shuttle or jog.
  int const last = tp == nullptr || overridden ? -1 : tp->LastMotionCmd();
  bool const prog = tp != nullptr && tp->ProgFlag() != 0;
  bool const vari = c->Song() != nullptr && c->Song()->VariSpeedFlag() != 0;
  bool const reverse = c->Direction() != 1;
  bool const rolling = s == Controller::kPlaying || s == Controller::kRecording;

  SonyLockBlock const hold(t);
  if (s != Controller::kPlaying) t->Status(4, 7, 0);
  // A wind started by a shuttle command still counts as shuttle, and the jog test below does the
  // same for its own commands, so the master sees the mode it asked for.
  bool const shuttle =
      s == Controller::kShuttling || (s == Controller::kWinding && (last == 0x13 || last == 0x23));
  bool const jog =
      s == Controller::kJogging || (s == Controller::kWinding && (last == 0x11 || last == 0x21));
  t->Status(2, 5, shuttle);
  t->Status(2, 4, jog);
  bool const var = vari && !prog;
  bool const progVar = vari && prog;
  t->Status(2, 3, var);
  t->Status(2, 6, progVar);
  bool cueAhead = false, cueBehind = false;
  bool const cueing = theQD6 != nullptr && theQD6->CueFlag() != 0;
  if (cueing) {
    // The cue's direction is judged from where it started, not from the current position, so it
    // stays the same throughout the cue. A cue to its own start counts as ahead.
    cueAhead = theQD6->CueStartSample().Sample() <= theQD6->CueSample().Sample();
    cueBehind = !cueAhead;
  }
  // A standstill after 0x12 or 0x22, or during a cue, is not reported as a stop.
  t->Status(1, 5, s == Controller::kStopped && last != 0x12 && last != 0x22 && !cueing);
  bool const plainWind = s == Controller::kWinding && !jog && !shuttle && !var && !progVar;
  t->Status(1, 3, (plainWind && reverse) || cueBehind);
  t->Status(1, 2, (plainWind && !reverse) || cueAhead);
  t->Status(1, 1, s == Controller::kRecording);
  t->Status(1, 0, rolling);
  int const slip = tp != nullptr ? tp->SlipSpeed() : 0;
  bool const normal = rolling && !vari && slip == 0;
  t->Status(2, 7, normal);
  t->Status(2, 2, reverse);
  // Still also covers a shuttle, jog or wind whose speed is 0, not just the stopped state.
  bool const still =
      s == Controller::kStopped ||
      ((s == Controller::kShuttling || s == Controller::kJogging) && c->GetShuttleSpeed() == 0) ||
      (s == Controller::kWinding && c->WindRate().Sample() == 0);
  t->Status(2, 1, still);
  if (s != Controller::kRecording) t->Status(4, 4, 0);
  t->Status(2, 0, tp != nullptr && tp->CueUpCompleteStatus() != 0);
  if (s != Controller::kStopped) {
    t->Status(4, 5, 0);
  } else {
    t->Status(4, 3, 0);
    t->Status(4, 2, 0);
    t->Status(4, 1, 0);
  }
  // This has to follow the clearing above, or a stopped transport would still count as previewing
  // from old bits.
  bool const previewing = t->Status(4, 1) != 0 || t->Status(4, 2) != 0;
  SampleNumber const in = c->MarkIn();
  SampleNumber const out = c->MarkOut();
  // With in at 1000 and out at 2000, a preview at 500 sets this bit, and at 1500 it sets bit 0 of
  // byte 7 instead. Exactly on either point neither is set by the preview.
  t->Status(
      4, 0,
      (tp != nullptr && tp->CuePendingStatus() != 0) || (previewing && in.Sample() > p.Sample()));
  t->Status(7, 0, previewing && p.Sample() > in.Sample() && p.Sample() < out.Sample());
  t->Status(8, 3, normal);
}

int SonySlavePacket::SendStatus(unsigned char request) {
  RecomputeStatus();
  // The high nibble is the first status byte and the low one the count. 0x05 sends bytes 0 to 4
  // under CMD1 0x75, eight bytes with the checksum; the largest count, 15, fills the 18-byte array
  // exactly.
  int const first = request >> 4;
  int const count = request & 0x0F;
  unsigned char reply[18] = {static_cast<unsigned char>(0x70 | count), 0x20};
  unsigned char sum = static_cast<unsigned char>(reply[0] + reply[1]);
  for (int i = 0; i < count; ++i) {
    reply[2 + i] =
        static_cast<unsigned char>(transceiver != nullptr ? transceiver->Status(first + i) : 0);
    sum = static_cast<unsigned char>(sum + reply[2 + i]);
  }
  reply[2 + count] = sum;
  int const result = transceiver != nullptr
                         ? transceiver->SendData(reply, static_cast<unsigned int>(count + 3))
                         : 1;
  if (result != 0) PrintError(result, "Can't Send Status");
  return result;
}

// ---- presets ------------------------------------------------------------------

void SonySlavePacket::SetInOutPoints(int in) {
  Controller* c = theController;
  if (c == nullptr) return;
  SampleNumber const current = in != 0 ? c->MarkIn() : c->MarkOut();
  int const rate = c->SyncTimecodeRate();
  unsigned long const sampleRate = static_cast<unsigned long>(c->SampleRate());
  // The length of one frame in samples, found by converting the time 00:00:00:01: 1920 at 48000 Hz
  // and 25 frames.
  long long const frame = SMPTE(0, 0, 0, 1, 0, rate).GetSample(sampleRate).Sample();
  SampleNumber point;
  switch (Cmd2()) {
    case 0x10:
    case 0x11: point = c->CurSample(); break;
    case 0x14:
    case 0x15: {
      SMPTE time;
      GetSMPTETime(time, 0);
      // Marks are kept biased, and the replies take the bias off again with Unbias.
      point = time.GetSample(sampleRate).Bias();
      break;
    }
    case 0x18:
    case 0x1A:
    case 0x19:
    case 0x1B:
      // A shift moves a point that is set; without one there is nothing to move.
      if (current.IsInvalid()) return;
      point =
          SampleNumber(current.Sample() + ((Cmd2() == 0x18 || Cmd2() == 0x1A) ? frame : -frame));
      break;
    default: return;
  }
  if (in != 0)
    c->MarkIn(point);
  else
    c->MarkOut(point);
  // Reached only when a point was written; a shift without a point returns earlier and leaves the
  // state unmarked.
  c->DirtyState(1);
}

namespace {

// Frames are dropped, since roll times are whole seconds: 00:01:05:12 gives 65, and the sense
// reply sends it back as 00:01:05:00.
int TimeSeconds(SMPTE const& time) {
  return time.GetHours() * 3600 + time.GetMinutes() * 60 + time.GetSeconds();
}

}  // namespace

void SonySlavePacket::SetPreRoll() {
  Controller* c = theController;
  if (c == nullptr || c->Song() == nullptr) return;
  SMPTE time;
  // Time bytes the packet lacks count as 0, so a preset without data sets a roll of 0 seconds.
  GetSMPTETime(time, 0);
  c->Song()->PreRoll(TimeSeconds(time));
  c->PreRollFlag(1);
}

void SonySlavePacket::SetPostRoll() {
  Controller* c = theController;
  if (c == nullptr || c->Song() == nullptr) return;
  SMPTE time;
  GetSMPTETime(time, 0);
  c->Song()->PostRoll(TimeSeconds(time));
  c->PreRollFlag(1);
}
