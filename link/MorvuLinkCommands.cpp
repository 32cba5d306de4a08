// The link commands of a linked system: what the master sends before it acts
// itself (transport, track operations, edits, undo, parameters, projects),
// the wait for the slaves to have worked through it, and what a slave does
// with each command in its link task, through the same controller operations.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "control/inc/ControllerBusy.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "iface/MorvuLinkBlock.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"
#include "link/LinkShared.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

constexpr int kPastePoints = 11;
constexpr int kAllSlaves = 0xFF;
char const* const kWorking = "    WORKING     ";

using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

long Rate() {
  int const rate = theController != nullptr ? theController->SampleRate() : 48000;
  return rate > 0 ? rate : 48000;
}

bool MultiProcessor() { return theQD6 != nullptr && theQD6->IsMultiProcessor(); }

unsigned long Go(unsigned long count, int mode) {
  count &= 0xFFFFFF;
  return theAudio != nullptr ? theAudio->GoBoundary(count, mode) & 0xFFFFFF : count;
}

SampleNumber CueBoundary(SampleNumber at) {
  return theAudio != nullptr ? theAudio->CueBoundary(at, 0) : at;
}

unsigned long Low(SampleNumber s) {
  return static_cast<unsigned long>(static_cast<uint64_t>(s.Sample()) & 0xFFFFFFFF);
}

unsigned High(SampleNumber s) {
  return static_cast<unsigned>((static_cast<uint64_t>(s.Sample()) >> 32) & 0xFF);
}

// A position from its low word and the high byte that follows when bytes
// remain: without it all ones stay Immediate, anything else is the low word.
SampleNumber Position(unsigned long low, MorvuLinkPacket& p) {
  unsigned high = 0;
  if (p.DataLeft() > 0)
    high = p.GetData8();
  else
    high = low == 0xFFFFFFFF ? 0xFF : 0;
  if (low == 0xFFFFFFFF && high == 0xFF) return SampleNumber::Immediate();
  return SampleNumber(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

SampleNumber Rebuild(unsigned long low, int high) {
  if (high < 0) high = low == 0xFFFFFFFF ? 0xFF : 0;
  if (low == 0xFFFFFFFF && high == 0xFF) return SampleNumber::Immediate();
  return SampleNumber(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

// A 48-channel mask as two 24-bit fields: channels 1 to 24, then 25 to 48.
void PutMask(MorvuLinkPacket* p, PhysMask const& m) {
  p->SetData24(m.Mask(0) & 0xFFFFFF);
  p->SetData24(m.Mask(1) & 0xFFFFFF);
}

PhysMask GetMask(MorvuLinkPacket& p) {
  PhysMask m;
  m.Mask(0, p.GetData24());
  m.Mask(1, p.GetData24());
  return m;
}

// The lowest slave's tracks of a mask (channels 25 to 48) as its 1 to 24.
PhysMask Upper(PhysMask const& m) {
  PhysMask out;
  out.Mask(0, m.Mask(1) & 0xFFFFFF);
  return out;
}

void PutText(MorvuLinkPacket* p, char const* text, int room) {
  std::string s = text != nullptr ? text : "";
  if (static_cast<int>(s.size()) > room) s.resize(static_cast<size_t>(room));
  p->SetData8(static_cast<unsigned>(s.size()));
  p->SetData(s.data(), static_cast<int>(s.size()));
}

std::string GetText(MorvuLinkPacket& p) {
  int n = static_cast<int>(p.GetData8());
  n = std::min(n, static_cast<int>(p.DataLeft()));
  std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) p.GetData(s.data(), n);
  return std::string(s.c_str());
}

bool FirstTracks(PhysMask const& m) { return (m.Mask(0) & 0xFFFFFF) != 0; }

// Free bytes of the volume that flattening writes to.
long long FlattenFreeBytes() {
  Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  FileVolume* volume = theFileSystem != nullptr && prefs != nullptr
                           ? theFileSystem->Volume(prefs->SingleDiskConfigID())
                           : nullptr;
  return volume != nullptr ? volume->FreeBytes() : 0;
}

Song* CurrentSong() { return theController != nullptr ? theController->Song() : nullptr; }
Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }
NPEData* EditData() {
  System* s = theController != nullptr ? theController->System() : nullptr;
  return s != nullptr ? s->NPE() : nullptr;
}

}  // namespace

// ---- sending ------------------------------------------------------------------------------

bool MorvuLinkTask::Sends() const {
  return IsMaster() && IsBroadcastMode() && !MorvuLinkBlock::InCommandFlag();
}

void MorvuLinkTask::SendLocked(MorvuLinkPacket* packet) {
  RTXSemaphoreBlock hold(syncSem);
  Send(packet);
}

int MorvuLinkTask::MinHeadroom() const {
  if (Sends()) return static_cast<int>(Rate() / 10);
  if (MultiProcessor()) return static_cast<int>(Rate() / 5);
  return 0;
}

int MorvuLinkTask::MinHeadroomTicks() const {
  return static_cast<int>(static_cast<long long>(MinHeadroom()) * RTXTask::kTicksPerSecond /
                          Rate());
}

unsigned long MorvuLinkTask::Realign(unsigned long count, char const* label) const {
  unsigned long const result =
      Go(static_cast<unsigned long>(static_cast<long>(count) + realignBias.load()), 2);
  if (result != (count & 0xFFFFFF))
    Printf("%s: old=%06lx new=%06lx", label, count & 0xFFFFFF, result);
  return result;
}

// How far ahead of the counter the engine got a received start: a start
// that came too late begins at once, off the master's sample.
void MorvuLinkTask::ReportStart(char const* label, unsigned long count) const {
  unsigned long now = 0;
  if (theQD6 == nullptr || theQD6->ReadCounter(&now) != 0) return;
  Printf("MVLNK: %s start %06lx, %d samples ahead", label, count & 0xFFFFFF,
         QD6::SubtractCounters(count, now & 0xFFFFFF));
}

// ---- synchronous transport ----------------------------------------------------------------

int MorvuLinkTask::SynchronousStop(SampleNumber* stop) {
  long headroom = Rate() / 10;
  SampleNumber position = SampleNumber::Immediate();
  bool const sends = Sends();
  if ((sends || MultiProcessor()) && theController != nullptr) {
    SampleNumber const cur = theController->CurSample();
    SampleNumber const asked = stop != nullptr ? *stop : SampleNumber::Immediate();
    position = asked.IsImmediate() ? cur : asked;
    if (theController->State() != Controller::kWinding) {
      if (!sends) headroom = Rate() / 5;
      bool const forward = theController->Direction() == 1;
      uint32_t const d = static_cast<uint32_t>(forward ? position.Sample() - cur.Sample()
                                                       : cur.Sample() - position.Sample());
      int32_t const distance = static_cast<int32_t>(d);
      if (distance < headroom) {
        Printf(asked.IsImmediate() ? 0 : 1,
               "MVLNK:SynchronousStop() too soon: cur=%09llx stop=%09llx actualHead=%08x",
               static_cast<unsigned long long>(cur.Sample()),
               static_cast<unsigned long long>(position.Sample()), static_cast<unsigned>(d));
        position = SampleNumber(forward ? cur.Sample() + headroom : cur.Sample() - headroom);
      }
      position = CueBoundary(position);
      if (stop != nullptr) *stop = position;
    }
  }
  if (sends) {
    auto* p = new MorvuLinkPacket(0, mvlink::kSynchronousStop);
    p->SetData32(Low(position));
    p->SetData8(High(position));
    SendLocked(p);
  }
  return 0;
}

int MorvuLinkTask::StartCount(unsigned long* start, long headroom, char const* line,
                              unsigned long* now) {
  unsigned long counter = 0;
  int const result = theQD6 != nullptr ? theQD6->ReadCounter(&counter) : 0;
  counter &= 0xFFFFFF;
  if (now != nullptr) *now = counter;
  if (start == nullptr) return result;
  if (*start == Controller::kNow) {
    *start = Go(counter + static_cast<unsigned long>(headroom), 0);
  } else if (QD6::SubtractCounters(*start, counter) < headroom) {
    if (line == nullptr) {
      Printf("MVLNK: Current=%08lxH StartCount=%08lxH minHeadroom=%08lxH", counter, *start,
             static_cast<unsigned long>(headroom));
      return -1;
    }
    Printf(line, counter, *start, static_cast<unsigned long>(headroom));
    *start = Go(counter + static_cast<unsigned long>(headroom), 0);
  }
  return result;
}

int MorvuLinkTask::SynchronousPlay(int direction, unsigned long* start, int flags) {
  bool const sends = Sends();
  int result = 0;
  unsigned long counter = 0;
  if (sends || MultiProcessor()) {
    long const headroom = sends ? Rate() / 10 : Rate() / 5;
    result = StartCount(start, headroom, nullptr, &counter);
    if (result == -1) return 1;
  }
  if (sends && start != nullptr) {
    // With the link's debug switch on, the count the start was chosen at:
    // the slaves' own lines tell how much of the headroom the packet used.
    Printf(MORVU_linkCommDebugFlag != 0 ? 1 : 0, "MVLNK: PLAY at %06lx start %06lx", counter,
           *start & 0xFFFFFF);
    auto* p = new MorvuLinkPacket(0, mvlink::kSynchronousPlay);
    p->SetData8(static_cast<unsigned>(direction));
    p->SetData32(*start);
    p->SetData8(static_cast<unsigned>(flags));
    SendLocked(p);
  }
  return result;
}

int MorvuLinkTask::SynchronousRecord(unsigned long* start, LogMask armed) {
  bool const sends = Sends();
  int result = 0;
  if (sends || MultiProcessor()) {
    long headroom = sends ? Rate() / 10 : Rate() / 5;
    Prefs* prefs = CurrentPrefs();
    if (sends && prefs != nullptr && prefs->AutoPunchFlag() != 0) headroom *= 2;
    result = StartCount(start, headroom, nullptr);
    if (result == -1) return 1;
  }
  if (sends && start != nullptr) {
    undoRecordStatus.store(0);
    int const per =
        theController != nullptr ? std::max(1, theController->PhysicalTracksPerLogicalTrack(0)) : 1;
    bool local = false;
    for (int t = 0; t < 24 / per; ++t) local = local || armed.Track(t) != 0;
    bool const slaves = CombinedSlaveTracksArmedFlag();
    if (slaves && !local) undoRecordStatus.store(1);
    auto* p = new MorvuLinkPacket(0, mvlink::kSynchronousRecord);
    p->SetData32(*start);
    p->SetData8(local || slaves ? 1 : 0);
    SendLocked(p);
  } else if (LinkOn() && IsSoloed()) {
    undoRecordStatus.store(0);
    undoState = 0;
  }
  return result;
}

void MorvuLinkTask::SynchronousWind(SampleNumber at, int direction) {
  if (!Sends()) return;
  SampleNumber const position = CueBoundary(at);
  auto* p = new MorvuLinkPacket(0, mvlink::kSynchronousWind);
  p->SetData32(Low(position));
  p->SetData8(static_cast<unsigned>(direction));
  p->SetData8(High(position));
  SendLocked(p);
}

void MorvuLinkTask::PauseQD6(SampleNumber at, int mode) {
  if (!Sends()) return;
  SampleNumber const position = at.IsImmediate() ? at : CueBoundary(at);
  auto* p = new MorvuLinkPacket(0, mvlink::kPauseQD6);
  p->SetData32(Low(position));
  p->SetData8(static_cast<unsigned>(mode));
  p->SetData8(High(position));
  SendLocked(p);
}

void MorvuLinkTask::StartQD6(int mode, unsigned long count) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kStartQD6);
  p->SetData8(static_cast<unsigned>(mode));
  p->SetData32(count == Controller::kNow ? count : Go(count, 0));
  SendLocked(p);
}

void MorvuLinkTask::CueQD6(SampleNumber at) {
  if (!Sends()) return;
  SampleNumber const position = CueBoundary(at);
  auto* p = new MorvuLinkPacket(0, mvlink::kCueQD6);
  p->SetData32(Low(position));
  p->SetData8(High(position));
  SendLocked(p);
}

void MorvuLinkTask::Cue(SampleNumber at) {
  if (!Sends()) return;
  SampleNumber const position = CueBoundary(at);
  auto* p = new MorvuLinkPacket(0, mvlink::kCueSlaves);
  p->SetData32(Low(position));
  p->SetData8(High(position));
  SendLocked(p);
}

void MorvuLinkTask::ScrubState(int state) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kScrubState);
  p->SetData8(static_cast<unsigned>(state));
  SendLocked(p);
}

void MorvuLinkTask::ScrubSpeed(long speed, int fine, unsigned long* change) {
  bool const sends = Sends();
  if (sends || MultiProcessor()) {
    int const delay = sends ? MORVU_mvlinkJogDelay : MORVU_w48JogDelay;
    long headroom = Rate() / (delay > 0 ? delay : 1);
    if (fine != 0) headroom /= 3;
    StartCount(change, headroom, "MVLNK: Scrub Cur=%08lxH ChangeCnt=%08lxH minHeadroom=%08lxH");
  }
  if (!sends || change == nullptr) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kScrubSpeed);
  p->SetData32(static_cast<unsigned long>(speed));
  p->SetData32(*change);
  SendLocked(p);
}

void MorvuLinkTask::SyncJog(int mode, int fine, int value, unsigned long* change) {
  bool const sends = Sends();
  if (sends || MultiProcessor()) {
    long headroom = sends ? Rate() / 10 : Rate() / 5;
    if (fine != 0) headroom /= 3;
    StartCount(change, headroom, "MVLNK: SyncJog Cur=%08lxH ChangeCnt=%08lxH minHeadroom=%08lxH");
  }
  if (!sends || change == nullptr) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kSyncJog);
  p->SetData32(static_cast<unsigned long>(value));
  p->SetData32(*change);
  p->SetData8(static_cast<unsigned>(mode));
  SendLocked(p);
}

void MorvuLinkTask::SlipDelta(int delta, int mode) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kSlipDelta);
  p->SetData32(static_cast<unsigned long>(static_cast<uint32_t>(delta / 16)));
  p->SetData8(static_cast<unsigned>(mode));
  SendLocked(p);
}

void MorvuLinkTask::AbortSyncJog() {
  if (Sends()) SendLocked(new MorvuLinkPacket(0, mvlink::kAbortSyncJog));
}

void MorvuLinkTask::MoveAudio(SampleNumber offset) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kMoveAudio);
  p->SetData32(static_cast<unsigned long>(static_cast<uint32_t>(offset.Sample() / 16)));
  SendLocked(p);
}

// ---- waiting for the slaves ---------------------------------------------------------------

int MorvuLinkTask::WaitSlaves(int seconds, int force) {
  if (!IsMaster() || !IsBroadcastMode()) return 0;
  if (force == 0 && MorvuLinkBlock::InCommandFlag()) return 0;
  RTXSemaphoreBlock hold(syncSem);
  if (slaveCount.load() == 0 || polling.load() == 0) return 0;
  // A completion signalled too late for an earlier wait must not end this one.
  while (commandComplete->Wait(-1) == 0) {
  }
  pending.store(slaveCount.load());
  Command(0, mvlink::kWaitForSlaves);
  return WaitForCommandComplete(seconds);
}

int MorvuLinkTask::WaitForCommandComplete(int seconds) {
  if (seconds == 60) seconds = 3600;
  long long const micros =
      std::min<long long>(static_cast<long long>(seconds) * 1000000LL, 0x7FFFFFFFLL);
  int result = 0;
  if (pending.load() > 0 && commandComplete->Wait(static_cast<bigtime_t>(micros)) != 0) {
    Printf(1, "MVLNK: Timeout waiting for command complete");
    result = kErrTimeout;
    pending.store(0);
    commandComplete->Wait(-1);
  }
  // A failure that a slave reported since the last wait ended counts here,
  // also one reported before this wait began.
  if (commandError.exchange(0) != 0) {
    Printf(1, "MVLNK: Slave command failed");
    result = kErrCommandFailed;
  }
  return result;
}

// ---- what the controller tells the slaves ----------------------------------------------

void MorvuLinkTask::SaveState() {
  if (Sends()) SendLocked(new MorvuLinkPacket(0, mvlink::kSaveState));
}

void MorvuLinkTask::ClearLocates() {
  if (Sends()) SendLocked(new MorvuLinkPacket(0, mvlink::kClearLocates));
}

void MorvuLinkTask::ShowPllLock(int state) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kShowPllLock);
  p->SetData8(static_cast<unsigned>(state));
  SendLocked(p);
}

void MorvuLinkTask::ShowDebugStatus() {
  if (Sends()) {
    SendLocked(new MorvuLinkPacket(0, mvlink::kShowDebugStatus));
  } else if (IsSlave() && !IsSoloed()) {
    Printf("***REALIGN TEST***");
    realignFlag.store(1);
  }
}

void MorvuLinkTask::Mount(int unmount, int eject, int portable) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kMount);
  p->SetData8(static_cast<unsigned>(unmount));
  p->SetData8(static_cast<unsigned>(eject));
  p->SetData8(static_cast<unsigned>(portable));
  SendLocked(p);
}

void MorvuLinkTask::DigitalRouting(int enable) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kDigitalRouting);
  p->SetData8(static_cast<unsigned>(enable));
  SendLocked(p);
}

void MorvuLinkTask::ScreenSaverLock(bool lock) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kScreenSaverLock);
  p->SetData8(lock ? 1 : 0);
  SendLocked(p);
}

void MorvuLinkTask::ResetPeaks() {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kResetPeaks);
  p->SetData8(0);
  SendLocked(p);
}

// ---- track operations ---------------------------------------------------------------------

bool MorvuLinkTask::LowestSlaveTakes() const {
  return IsMaster() && IsBroadcastMode() && ActiveSlave(1) > 0 && theController != nullptr &&
         theController->RequestMoreTracks() != 0;
}

void MorvuLinkTask::MaskCommand(int command, PhysMask const& mask, int last, bool withLast) {
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(ActiveSlave(1)),
                                static_cast<unsigned char>(command));
  PutMask(p, Upper(mask));
  if (withLast) p->SetData8(static_cast<unsigned>(last));
  SendLocked(p);
}

void MorvuLinkTask::TrackArm(int track, int* handled) {
  int slaveTrack = 0;
  int const slave = WhichSlave(track, slaveTrack);
  bool const bm = IsMaster() && IsBroadcastMode();
  Controller* c = theController;
  bool const borrowed =
      bm && c != nullptr && c->RequestMoreTracks() != 0 && track >= OwnTracks(true);
  if (!Sends() || slave == 0 || !borrowed) {
    if (handled != nullptr) *handled = borrowed && slaveTrack == -1 ? 1 : 0;
    return;
  }
  RTXSemaphoreBlock hold(syncSem);
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(slave), mvlink::kTrackArm);
  p->SetData8(static_cast<unsigned>(slaveTrack));
  SampleNumber const cur = c->CurSample();
  SampleNumber const in = c->MarkIn(), out = c->MarkOut();
  bool const inRange =
      !cur.IsInvalid() && !in.IsInvalid() && !out.IsInvalid() && in <= cur && cur <= out;
  Prefs* prefs = c->Prefs();
  bool const autoPunch = prefs != nullptr && prefs->AutoPunchFlag() != 0;
  bool const outsidePunch = autoPunch && !inRange;
  LogMask armed, monitor;
  c->GetArmStatus(&armed, &monitor);
  int const per = std::max(1, c->PhysicalTracksPerLogicalTrack(0));
  bool masterArmed = false;
  for (int t = 0; t < 24 / per; ++t) masterArmed = masterArmed || armed.Track(t) != 0;
  bool const slavesArmed = CombinedSlaveTracksArmedFlag();
  bool const masterRecording = theQD6 != nullptr && FirstTracks(theQD6->ArmMask());
  bool const slavesRecording = CombinedSlaveRecordingFlag();
  if ((!(masterArmed || slavesArmed) || !(masterRecording || slavesRecording)) &&
      c->IsInstantRecordMode() && !outsidePunch)
    undoRecordStatus.store(1);
  uint32_t const only = 1u << slaveTrack;
  MorvuLinkSlaveStatus& r = SlaveStatus(slave);
  bool const onlyThis = r.GetMask(MorvuLinkSlaveStatus::kArm) == only;
  if (!masterArmed && onlyThis && outsidePunch && !in.IsInvalid() && in > cur)
    ConsumeBroadcastRecord();
  bool const recOnlyThis = r.GetMask(MorvuLinkSlaveStatus::kRec) == only;
  bool const autoMarks = prefs != nullptr && prefs->AutoMarkInOutFlag() != 0 &&
                         prefs->ArmMode() == 1 && !(IsSlave() && !IsSoloed());
  if (!autoPunch && c->State() == Controller::kRecording && autoMarks && recOnlyThis) {
    c->MarkOut(cur);
    p->SetData32(Low(cur));
    p->SetData8(0xFE);
  } else if (c->State() == Controller::kPlaying && autoMarks && c->TrackSoloFlag() == 0 &&
             !autoPunch) {
    c->MarkIn(cur);
    p->SetData32(Low(cur));
    p->SetData8(0xFF);
  }
  Send(p);
  if (handled != nullptr) *handled = 1;
}

void MorvuLinkTask::MultiTrackArm(PhysMask mask, int count) {
  if (Sends() && LowestSlaveTakes() && count > 24)
    MaskCommand(mvlink::kMultiTrackArm, mask, count - 24, true);
}

void MorvuLinkTask::TrackSolo(PhysMask mask, int state) {
  if (Sends() && LowestSlaveTakes()) MaskCommand(mvlink::kTrackSolo, mask, state, true);
}

void MorvuLinkTask::ZoomTrackSolo(PhysMask mask, int state) {
  if (Sends() && LowestSlaveTakes()) MaskCommand(mvlink::kZoomTrackSolo, mask, state, true);
}

void MorvuLinkTask::EditMask(PhysMask mask, int slave) {
  if (!Sends() || theController == nullptr || theController->RequestMoreTracks() == 0) return;
  int const unit = slave == 0 ? ActiveSlave(1) : slave;
  if (unit < 1 || unit > mvlink::kNumSlaves) return;
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(unit), mvlink::kEditMask);
  PutMask(p, Upper(mask));
  SendLocked(p);
}

void MorvuLinkTask::MuteAudio(int mute) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kMuteAudio);
  p->SetData8(static_cast<unsigned>(mute));
  SendLocked(p);
}

void MorvuLinkTask::DigitalInTracks(PhysMask tracks, int allTracks, int inLeft, int inRight,
                                    int outLeft, int outRight) {
  if (!Sends() || !LowestSlaveTakes()) return;
  int const own = OwnTracks(true);
  auto routed = [&](int track) -> unsigned {
    if (track == -1 || track < own) return 0xFF;
    int slaveTrack = 0;
    int const slave = WhichSlave(track, slaveTrack);
    return slave == ActiveSlave(1) && slaveTrack >= 0 ? static_cast<unsigned>(slaveTrack) : 0xFF;
  };
  auto* p =
      new MorvuLinkPacket(static_cast<unsigned char>(ActiveSlave(1)), mvlink::kDigitalInTracks);
  PutMask(p, Upper(tracks));
  p->SetData8(static_cast<unsigned>(allTracks));
  p->SetData8(routed(inLeft));
  p->SetData8(routed(inRight));
  p->SetData8(routed(outLeft));
  p->SetData8(routed(outRight));
  SendLocked(p);
}

void MorvuLinkTask::SlaveTrackName(int slave, int track, char const* name) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kNameTrack);
  p->SetData8(static_cast<unsigned>(slave));
  p->SetData8(static_cast<unsigned>(track));
  PutText(p, name, MorvuLinkPacket::kMaxData - 3);
  SendLocked(p);
}

void MorvuLinkTask::SlaveTrackEditLights(bool normal) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kTrackEditLights);
  p->SetData8(normal ? 1u : 0u);
  SendLocked(p);
}

void MorvuLinkTask::SlaveTrackEditLightON(int track) {
  if (!Sends()) return;
  int slaveTrack = 0;
  int const slave = GetSlaveIDFromTrack(track, slaveTrack);
  if (slave <= 0) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kTrackEditLightOn);
  p->SetData8(static_cast<unsigned>(slave));
  p->SetData8(static_cast<unsigned>(slaveTrack));
  SendLocked(p);
}

void MorvuLinkTask::TrackNotes(int slave, int track, char const* text) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kTrackNotes);
  p->SetData8(static_cast<unsigned>(slave));
  p->SetData8(static_cast<unsigned>(track));
  PutText(p, text, MorvuLinkPacket::kMaxData - 3);
  SendLocked(p);
}

int MorvuLinkTask::SlaveToMasterTrack(int slave, int track) const {
  if (!(IsMaster() && IsBroadcastMode()) || !SlaveActive(slave) || theController == nullptr)
    return 0;
  int first = theController->NumViewableTracks();
  for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
    int const unit = ActiveSlave(n);
    if (unit <= 0) continue;
    if (unit == slave) return first + track;
    first += std::max(0, ActiveSlaveNumLogicalTracks(n));
  }
  return 0;
}

int MorvuLinkTask::GetCurrentTrackName(int slave, int track) {
  Printf(1, "Requesting track name for slave %d, track %d", slave, track);
  int result = 0;
  {
    RTXSemaphoreBlock hold(syncSem);
    if (!Sends()) return 0;
    auto* p = new MorvuLinkPacket(0, mvlink::kTrackNameRequest);
    p->SetData8(static_cast<unsigned>(slave));
    p->SetData8(static_cast<unsigned>(track));
    Send(p);
    result = WaitSlaves(2, 0);
  }
  Song* song = CurrentSong();
  std::string const name = slaveTrackName;
  if (song != nullptr) song->TrackName(SlaveToMasterTrack(slave, track), name.c_str());
  Printf("  Name is '%s'", name.c_str());
  return result;
}

void MorvuLinkTask::GetSlaveTrackNames() {
  if (!(IsMaster() && IsBroadcastMode())) return;
  RTXSemaphoreBlock hold(syncSem);
  for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
    int const unit = ActiveSlave(n);
    if (unit <= 0) continue;
    for (int t = 0; t < 24; ++t) GetCurrentTrackName(unit, t);
  }
}

// ---- edits, undo and parameters ---------------------------------------------------------

int MorvuLinkTask::Edit(int editType, NPEData const* npe) {
  if (editType != 0) undoRecordStatus.store(0);
  int target = ActiveSlave(1) > 0 ? ActiveSlave(1) : 0;
  if (theController != nullptr && theController->EditMask() == theController->ValidTracks()) {
    Printf("MVLNK: Edit all tracks");
    target = kAllSlaves;
  }
  if (!Sends()) {
    if (LinkOn() && IsSoloed()) undoState = 0;
    return 0;
  }
  if (npe == nullptr) return 0;
  RTXSemaphoreBlock hold(syncSem);
  auto* p = new MorvuLinkPacket(0, mvlink::kEditSlaves);
  p->SetData8(static_cast<unsigned>(editType));
  PhysMask from, to;
  {
    std::lock_guard<std::mutex> masks(editMaskLock);
    from = fromTracks;
    to = toTracks;
  }
  PutMask(p, from);
  PutMask(p, to);
  p->SetData8(static_cast<unsigned>(target));
  SampleNumber const positions[4] = {npe->FromStart(), npe->FromEnd(), npe->FromRef(),
                                     npe->ToStart()};
  for (SampleNumber const& s : positions) p->SetData32(Low(s));
  p->SetData16(static_cast<unsigned>(npe->LoopCount()));
  p->SetData32(static_cast<unsigned long>(npe->SlideTime()));
  p->SetData16(static_cast<unsigned>(npe->EditXfadeTime()));
  p->SetData32(static_cast<unsigned long>(npe->EditXfadeCount()));
  p->SetData16(static_cast<unsigned>(npe->EditMode()));
  p->SetData32(static_cast<unsigned long>(npe->GainStart()));
  p->SetData32(static_cast<unsigned long>(npe->GainEnd()));
  int points = 0;
  if (editType == 4) {
    points = std::clamp(npe->PointCount(), 0, NPEData::kMaxPoints);
    if (points > kPastePoints) {
      Printf("MVLNK: Broadcast Paste--only %d points will be pasted", kPastePoints);
      points = kPastePoints;
    }
    p->SetData8(static_cast<unsigned>(points));
    for (int i = 0; i < points; ++i) {
      p->SetData32(Low(npe->PastePoint(i)));
      p->SetData8(static_cast<unsigned>(npe->PasteType(i)));
    }
  }
  for (SampleNumber const& s : positions) p->SetData8(High(s));
  for (int i = 0; i < points; ++i) p->SetData8(High(npe->PastePoint(i)));
  if (editType != 0 && editType != 0x88) {
    std::lock_guard<std::mutex> masks(editMaskLock);
    fromTracks = PhysMask();
    toTracks = PhysMask();
  }
  Send(p);
  return 0;
}

void MorvuLinkTask::FromTracksMask(PhysMask mask) {
  std::lock_guard<std::mutex> masks(editMaskLock);
  fromTracks = Upper(mask);
}

void MorvuLinkTask::ToTracksMask(PhysMask mask) {
  std::lock_guard<std::mutex> masks(editMaskLock);
  toTracks = Upper(mask);
}

int MorvuLinkTask::Undo(int redo, int operation) {
  if (Sends()) {
    auto* p = new MorvuLinkPacket(0, mvlink::kUndoSlave);
    p->SetData8(static_cast<unsigned>(redo));
    p->SetData8(static_cast<unsigned>(operation));
    SendLocked(p);
  } else if (LinkOn() && IsSoloed()) {
    undoState = 0;
  }
  return 0;
}

int MorvuLinkTask::ResetUndo(int levels) {
  if (!Sends()) return 0;
  auto* p = new MorvuLinkPacket(0, mvlink::kResetUndo);
  p->SetData16(static_cast<unsigned>(levels));
  SendLocked(p);
  return 0;
}

namespace {

bool SampleParameter(int param) { return param == 21 || param == 22 || param == 26; }
bool ExtraParameter(int param) { return param == 18 || param == 19 || param == 26 || param == 28; }

void PutExtras(MorvuLinkPacket* p, int param, unsigned long extra, char const* text) {
  if (ExtraParameter(param) || param == 22) p->SetData8(static_cast<unsigned>(extra));
  if (param == 22) {
    char name[10] = {};
    if (text != nullptr)
      std::memcpy(name, text, strnlen(text, sizeof name));  // unterminated when full
    p->SetData(name, sizeof name);
  }
}

}  // namespace

namespace {

MorvuLinkPacket* ParameterPacket(int param, unsigned long value, unsigned long extra,
                                 char const* text) {
  auto* p = new MorvuLinkPacket(0, mvlink::kSetParameter);
  p->SetData8(static_cast<unsigned>(param));
  p->SetData32(value);
  PutExtras(p, param, extra, text);
  return p;
}

MorvuLinkPacket* SampleParameterPacket(int param, SampleNumber value, unsigned long extra,
                                       char const* text) {
  auto* p = new MorvuLinkPacket(0, mvlink::kSetParameter);
  p->SetData8(static_cast<unsigned>(param));
  p->SetData32(Low(value));
  PutExtras(p, param, extra, text);
  p->SetData8(High(value));
  return p;
}

}  // namespace

void MorvuLinkTask::SetParameter(int param, unsigned long value, unsigned long extra,
                                 char const* text) {
  if (!Sends()) return;
  if (SampleParameter(param))
    Printf("MVLNK: Use SetParameterSampleNumber() to set parameter %d!", param);
  SendLocked(ParameterPacket(param, value, extra, text));
}

void MorvuLinkTask::SetParameterSampleNumber(int param, SampleNumber value, unsigned long extra,
                                             char const* text) {
  if (!Sends()) return;
  if (!SampleParameter(param)) Printf("MVLNK: Use SetParameter() to set parameter %d!", param);
  SendLocked(SampleParameterPacket(param, value, extra, text));
}

void MorvuLinkTask::SendSharedSettings(bool resetUndo) {
  Controller* c = theController;
  Song* song = CurrentSong();
  Prefs* prefs = CurrentPrefs();
  NPEData* npe = EditData();
  if (c == nullptr || song == nullptr || prefs == nullptr) return;
  auto const set = [](int param, long value, long extra = 0) {
    Send(ParameterPacket(param, static_cast<unsigned long>(value),
                         static_cast<unsigned long>(extra), nullptr));
  };
  auto const at = [](int param, SampleNumber value, long extra) {
    Send(SampleParameterPacket(param, value, static_cast<unsigned long>(extra), nullptr));
  };

  time_t const now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  long const timeWord = t.tm_sec + t.tm_min * 256L + t.tm_hour * 65536L +
                        static_cast<long>(t.tm_isdst > 0 ? 1 : 0) * 16777216L;
  long const dayWord = t.tm_wday + t.tm_mday * 256L + t.tm_yday * 65536L;
  long const yearWord = t.tm_mon + t.tm_year * 256L;
  Printf("***Send Time: %d:%d:%d (dst %d)", t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  Printf("***Send Date: %d-%d-%d (w%d y%d)", t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_yday);
  Printf("***timeValue = %08lx, dayValue = %08lx, yearValue = %08lx", timeWord, dayWord, yearWord);
  if (resetUndo) {
    auto* p = new MorvuLinkPacket(0, mvlink::kResetUndo);
    p->SetData16(0);
    Send(p);
  }

  set(20, prefs->CurProject());
  at(21, song->StartTime(), 0);
  set(0, song->SampleRate());
  set(1, song->VariSpeedFlag());
  set(2, song->VariSpeedFactor());
  WaitSlaves(6, 1);

  set(3, c->SyncTimecodeRate());
  if (npe != nullptr) {
    set(4, npe->EditXfadeTime());
    set(5, npe->PlayXfadeTime());
    set(6, npe->PunchXfadeTime());
    set(7, npe->DonePunchXfadeTime());
  }
  set(9, song->PreRoll());
  set(10, song->PostRoll());
  set(11, song->PreRollFlag());
  WaitSlaves(2, 1);

  set(12, prefs->AutoInputFlag());
  set(13, prefs->AutoPlayFlag());
  set(14, prefs->AutoPunchFlag());
  set(15, c->CycleFlag());
  set(16, c->RecSafeFlag());
  WaitSlaves(2, 1);

  set(24, song->DisplayMode());
  set(25, c->SyncDisplay());
  at(26, song->SyncOffset(), song->SyncSignFlag());
  set(27, song->BeatsPerTenMinutes() + song->BeatsPerBar() * 65536L +
              song->BeatsPerWholeNote() * 16777216L);
  set(29, song->UndoDimension());
  WaitSlaves(2, 1);

  set(28, 0, theGrafix != nullptr ? theGrafix->HorzZoom() : 0);
  set(28, 6, theGrafix != nullptr ? theGrafix->VertZoom() : 6);
  set(58, prefs->ScrollProjectLedFlag());
  WaitSlaves(2, 1);

  set(31, prefs->DigitalFormat());
  set(32, prefs->SlideUnits());
  set(33, prefs->RecordMode());
  set(34, prefs->ArmMode());
  set(35, prefs->SoloMode());
  WaitSlaves(2, 1);

  set(36, prefs->SnapMode());
  set(37, prefs->PeakHoldTime());
  set(38, prefs->ClipHoldTime());
  set(39, prefs->WindRate());
  set(40, prefs->SaveStateDelay());
  WaitSlaves(2, 1);

  set(41, prefs->DefaultField());
  set(42, prefs->ShowSubframes());
  set(43, prefs->DiskLowMinutes());
  set(44, prefs->BackupMode());
  set(45, prefs->DefaultSampleRate());
  WaitSlaves(2, 1);

  set(46, prefs->ScreenSaverDelay());
  set(47, prefs->AdatRouting());
  set(48, timeWord);
  set(49, dayWord);
  set(50, yearWord);
  WaitSlaves(2, 1);

  at(22, c->MarkIn(), -1);
  at(22, c->MarkOut(), -2);
  at(22, c->MarkRef(), -3);
  set(51, prefs->DefaultWaveNoiseFloor() & 0xFFFF);
  set(30, 0);
  WaitSlaves(2, 1);

  set(52, song->AudioFormat());
  if (npe != nullptr) set(53, npe->XfadeType());
  set(54, (prefs->SDQFactor96k() & 0xFFFF) + prefs->SDQFactor192k() * 65536L);
  set(56, song->WaveNoiseFloor() & 0xFF);
  set(57, prefs->SoloZoomAudio());
  set(59, prefs->MuteIOOnStopFlag());
  WaitSlaves(2, 1);
}

// ---- projects -------------------------------------------------------------------------

namespace {

bool ProjectNumber(int n) { return n >= 1 && n <= 1000; }

}  // namespace

int MorvuLinkTask::NextMorvuLinkedProject(int project) {
  // A slave's own search (for the master's question) leaves the answer it
  // is about to report alone. The question changes nothing on a slave, so
  // it is asked whatever link-command scope is open: the scopes count for
  // the whole program, and a dialog asking beside the controller's scope
  // would otherwise take a number the slaves use.
  if (!IsMaster() || !IsBroadcastMode()) return project;
  nextLinkedProject.store(project);
  {
    RTXSemaphoreBlock hold(syncSem);
    auto* p = new MorvuLinkPacket(0, mvlink::kNextLinkedProj);
    p->SetData8(static_cast<unsigned>(project & 0xFF));
    p->SetData8(static_cast<unsigned>((project >> 8) & 0xFF));
    Send(p);
    WaitSlaves(2, 1);
  }
  return nextLinkedProject.load();
}

void MorvuLinkTask::NameProject(int project, char const* name, char const*, char const*) {
  if (!Sends() || !ProjectNumber(project)) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kNameProject);
  p->SetData8(static_cast<unsigned>(project & 0xFF));
  PutText(p, name, MorvuLinkPacket::kMaxData - 3);
  p->SetData8(static_cast<unsigned>(project >> 8));
  SendLocked(p);
}

void MorvuLinkTask::CopyProject(int from, int to, bool withAudio) {
  if (!Sends() || !ProjectNumber(from) || !ProjectNumber(to)) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kCopyProject);
  p->SetData8(static_cast<unsigned>(from & 0xFF));
  p->SetData8(static_cast<unsigned>(to & 0xFF));
  p->SetData8(static_cast<unsigned>(from >> 8));
  p->SetData8(static_cast<unsigned>(to >> 8));
  p->SetData8(withAudio ? 1 : 0);
  SendLocked(p);
}

void MorvuLinkTask::DeleteProject(int project) {
  if (!Sends() || !ProjectNumber(project)) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kDeleteProject);
  p->SetData8(static_cast<unsigned>(project & 0xFF));
  p->SetData8(static_cast<unsigned>(project >> 8));
  SendLocked(p);
}

void MorvuLinkTask::SwapProjects(int a, int b) {
  if (!Sends() || !ProjectNumber(a) || !ProjectNumber(b)) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kSwapProjects);
  p->SetData8(static_cast<unsigned>(a & 0xFF));
  p->SetData8(static_cast<unsigned>(b & 0xFF));
  p->SetData8(static_cast<unsigned>(a >> 8));
  p->SetData8(static_cast<unsigned>(b >> 8));
  SendLocked(p);
}

void MorvuLinkTask::CanSlavesFlatten(int project, int front, int gaps) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kCanSlavesFlatten);
  p->SetData32(static_cast<unsigned long>(project));
  p->SetData8(static_cast<unsigned>(front));
  p->SetData8(static_cast<unsigned>(gaps));
  SendLocked(p);
}

void MorvuLinkTask::FlattenProjectFiles(int project, int front, int gaps, int option) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kFlattenProjectFiles);
  p->SetData32(static_cast<unsigned long>(project));
  p->SetData8(static_cast<unsigned>(front));
  p->SetData8(static_cast<unsigned>(gaps));
  p->SetData8(static_cast<unsigned>(option));
  SendLocked(p);
}

// ---- a slave carries out the master's command ------------------------------------------

int MorvuLinkTask::Execute(MorvuLinkPacket& p) {
  Controller* c = theController;
  if (c == nullptr) return kErrUnknownCommand;
  unsigned char const priority = static_cast<unsigned char>(kPriority - 1);
  switch (p.Command()) {
    case mvlink::kNothing:
      Printf(1, "MVLNK: Received a Nothing (how Zen)");
      c->Nothing();
      return 0;
    case mvlink::kWaitForSlaves: Printf(1, "MVLNK: Received a Wait For Slaves"); return 0;
    case mvlink::kSynchronousStop: {
      Printf(1, "MVLNK: Received a Synchronous Stop");
      unsigned long const low = p.GetData32();
      SampleNumber at = Position(low, p);
      c->StopAt(&at);
      return 0;
    }
    case mvlink::kSynchronousPlay: {
      Printf(1, "MVLNK: Received a Synchronous Play");
      int const direction = static_cast<int>(p.GetData8());
      unsigned long const count = Realign(p.GetData32(), "PLAY");
      if (p.DataLeft() > 0 && (p.GetData8() & 1) != 0) c->AbortRecordFlag(1);
      c->Play(direction, count);
      ReportStart("PLAY", count);
      return 0;
    }
    case mvlink::kSynchronousRecord: {
      Printf(1, "MVLNK: Received a Synchronous Record");
      unsigned long const count = Realign(p.GetData32(), "RECORD");
      undoRecordStatus.store(p.DataLeft() > 0 ? static_cast<int>(p.GetData8()) : 0);
      if (FirstTracks(c->ArmMask())) undoRecordStatus.store(0);
      c->Record(count);
      ReportStart("RECORD", count);
      return 0;
    }
    case mvlink::kSynchronousWind: {
      unsigned long const low = p.GetData32();
      int const direction = static_cast<int>(p.GetData8());
      SampleNumber const at = Position(low, p);
      if (!(c->State() == Controller::kWinding && c->Direction() == direction)) {
        c->Direction(direction);
        c->State(Controller::kWinding, 0);
      }
      c->CurSample(at);
      return 0;
    }
    case mvlink::kPauseQD6: {
      Printf(1, "MVLNK: Received a Pause QD6");
      unsigned long const low = p.GetData32();
      int const mode = static_cast<int>(p.GetData8());
      SampleNumber at = Position(low, p);
      c->PauseQD6(&at, mode);
      return 0;
    }
    case mvlink::kStartQD6: {
      Printf(1, "MVLNK: Received a Start QD6");
      int const mode = static_cast<int>(p.GetData8());
      c->StartQD6(mode, Realign(p.GetData32(), "STARTQD6"));
      return 0;
    }
    case mvlink::kCueQD6: {
      Printf(1, "MVLNK: Received a Cue QD6");
      unsigned long const low = p.GetData32();
      SampleNumber at = Position(low, p);
      c->CueQD6(&at);
      return 0;
    }
    case mvlink::kCueSlaves: {
      Printf(1, "MVLNK: Received a Cue");
      unsigned long const low = p.GetData32();
      SampleNumber at = Position(low, p);
      ControllerBusyBlock busy(nullptr);
      c->GotoSample(&at, 0);
      if (!IsMaster() && c->RestoreSlaveArmMaskFlag() != 0) {
        LogMask armed = c->Physical2LogicalMask(c->ArmMaskCopy());
        c->MultiTrackArm(&armed, BaseChannelMask::kTracks);
        c->RestoreSlaveArmMaskFlag(0);
      }
      return 0;
    }
    case mvlink::kScrubState:
      Printf(1, "MVLNK: Received a Scrub State");
      return c->Scrub(static_cast<int>(p.GetData8()));
    case mvlink::kScrubSpeed: {
      long const speed = static_cast<long>(static_cast<int32_t>(p.GetData32()));
      unsigned long const count = Realign(p.GetData32(), "SCRUBSPEED");
      RTXTaskPriorityBlock raised(priority, c);
      c->ShuttleToSeekSpeed(speed, count);
      c->UpdateTransport();
      return 0;
    }
    case mvlink::kSyncJog: {
      Printf(1, "MVLNK: Received a Sync Jog");
      int const value = static_cast<int>(static_cast<int32_t>(p.GetData32()));
      unsigned long const count = Realign(p.GetData32(), "SYNCJOG");
      int const mode = static_cast<int>(p.GetData8());
      RTXTaskPriorityBlock raised(priority, c);
      c->SyncJog(mode, value, count);
      c->UpdateTransport();
      return 0;
    }
    case mvlink::kSlipDelta: {
      Printf(1, "MVLNK: Received a Slip Delta");
      // In units of 16 samples; a master's slip (an int of samples) fits
      // again, anything beyond is held at the int's limits.
      long long const samples = static_cast<long long>(static_cast<int32_t>(p.GetData32())) * 16;
      int const delta = static_cast<int>(std::clamp<long long>(
          samples, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
      int const mode = static_cast<int>(p.GetData8());
      unsigned short changed = 0;
      RTXTaskPriorityBlock raised(priority, c);
      c->SlipDelta(delta, mode, &changed);
      return 0;
    }
    case mvlink::kAbortSyncJog:
      Printf(1, "MVLNK: Received an Abort Sync Jog");
      return c->AbortSyncJog();
    case mvlink::kMoveAudio: {
      Printf(1, "MVLNK: Received a Move Audio");
      SampleNumber offset(static_cast<long long>(static_cast<int32_t>(p.GetData32())) * 16);
      c->MoveAudio(&offset);
      return 0;
    }
    case mvlink::kSaveState: Printf(1, "MVLNK: Received a Save State"); return c->SaveState(0);
    case mvlink::kClearLocates: {
      Printf(1, "MVLNK: Received a Clear Locates");
      if (Song* song = CurrentSong()) song->RemoveAllPoints();
      c->DirtyState(1);
      if (theGrafix != nullptr) theGrafix->ChangePoints();
      return 0;
    }
    case mvlink::kShowPllLock:
      Printf(1, "MVLNK: Received a Show PLL Lock");
      c->ShowPllLock(static_cast<int>(p.GetData8()));
      return 0;
    case mvlink::kAlignmentCheck:
      Printf(1, "MVLNK: Received an Alignment Check");
      if (ClaimTrigger() == 0) {
        Printf("Failed to claim trigger for slave alignment check");
        return -1;
      }
      c->AlignmentCheck();
      return 0;
    case mvlink::kAlignmentData: {
      Printf(1, "MVLNK: Received an Alignment Data");
      RTXTaskPriorityBlock raised(priority, c);
      unsigned long const low = p.GetData32();
      unsigned long const count = p.GetData32();
      SampleNumber at = p.DataLeft() > 0 ? Rebuild(low, static_cast<int>(p.GetData8()))
                                         : SampleNumber(static_cast<long long>(low));
      localLocked.store(1);
      c->AlignmentData(&at, count);
      return 0;
    }
    case mvlink::kMount: return MountCommand(p);
    case mvlink::kShowDebugStatus: c->ShowDebugStatus(); return 0;
    case mvlink::kDigitalRouting: {
      int const enable = static_cast<int>(p.GetData8());
      digitalEnable.store(enable);
      Printf(1, "MVLNK: Received a Digital Enable = %d", enable);
      c->DigitalAssign();
      return 0;
    }
    case mvlink::kSynkenBlinken: c->SynkenBlinken(p.GetData32()); return 0;
    case mvlink::kScreenSaverLock: {
      int const lock = static_cast<int>(p.GetData8());
      Printf(1, lock == 1 ? "MVLNK: Received a screen saver lock"
                          : "MVLNK: Received a screen saver unlock");
      c->ScreenSaverLock(lock);
      return 0;
    }
    case mvlink::kResetPeaks:
      Printf(1, "MVLNK: Received a reset peaks (%02x)", p.DataLeft() > 0 ? p.GetData8() : 0u);
      c->ResetPeaks();
      return 0;
    case mvlink::kTrackArm:
    case mvlink::kMultiTrackArm:
    case mvlink::kTrackSolo:
    case mvlink::kZoomTrackSolo:
    case mvlink::kEditMask:
    case mvlink::kMuteAudio:
    case mvlink::kDigitalInTracks:
    case mvlink::kNameTrack:
    case mvlink::kTrackNameRequest:
    case mvlink::kTrackEditLights:
    case mvlink::kTrackEditLightOn:
    case mvlink::kTrackNotes: return TrackCommand(p);
    case mvlink::kEditSlaves: return EditCommand(p);
    case mvlink::kUndoSlave: return UndoCommand(p);
    case mvlink::kResetUndo: c->ResetUndo(static_cast<int>(p.GetData16())); return 0;
    case mvlink::kNextLinkedProj:
    case mvlink::kNameProject:
    case mvlink::kCopyProject:
    case mvlink::kDeleteProject:
    case mvlink::kSwapProjects:
    case mvlink::kCanSlavesFlatten:
    case mvlink::kFlattenProjectFiles: return ProjectCommand(p);
    default: Printf(1, "MVLNK: Received an Unknown Command"); return kErrUnknownCommand;
  }
}

int MorvuLinkTask::MountCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  int const unmount = static_cast<int>(p.GetData8());
  int const eject = static_cast<int>(p.GetData8());
  int const portable = static_cast<int>(p.GetData8());
  Printf(1, "MVLNK: Received a Mount (unmount = %d, eject = %d, portable = %d)", unmount, eject,
         portable);
  if (unmount != 0) {
    ControllerBusyBlock busy(nullptr);
    return c->Shutdown(nullptr, portable, eject, 1);
  }
  int result = 0;
  {
    ControllerBusyBlock busy("    MOUNTING    ");
    result = c->Mount(1);
  }
  if (result != 0) return result;
  {
    ControllerBusyBlock busy(" CONVERTING SYS ");
    if ((c->ConvertMask() & 3) == 3) c->ConvertMask(1);
    result = c->ConvertAll(nullptr);
  }
  if (result != 0) return result;
  ControllerBusyBlock busy(nullptr);
  Prefs* prefs = CurrentPrefs();
  result = c->GotoProject(prefs != nullptr ? prefs->CurProject() : 1, nullptr);
  if (result == 0 && c->System() != nullptr && c->System()->Projects() != nullptr &&
      c->System()->Projects()->DefinedProjects() == 0) {
    Printf("Create the first project on this disk");
    c->DirtyState(1);
    c->SaveState(0);
  }
  return result;
}

int MorvuLinkTask::TrackCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  Song* song = CurrentSong();
  auto addressed = [&](int unit) { return unit == UnitID() && IsSlave(); };
  switch (p.Command()) {
    case mvlink::kTrackArm: {
      Printf(1, "MVLNK: Received a Slave track arm");
      int const t = static_cast<int>(p.GetData8());
      if (p.DataLeft() >= 4) {
        SampleNumber const at(static_cast<long long>(p.GetData32()));
        if (p.DataLeft() > 0) {
          unsigned const marker = p.GetData8();
          if (marker == 0xFF) c->MarkIn(at);
          if (marker == 0xFE) c->MarkOut(at);
        }
      }
      c->TrackArm(t);
      Prefs* prefs = CurrentPrefs();
      SampleNumber const in = c->MarkIn();
      bool const armedHere = FirstTracks(c->ArmMask());
      if (prefs != nullptr && prefs->AutoPunchFlag() != 0 && c->BlinkRecordFlag() != 0 &&
          !in.IsInvalid() && in > c->CurSample() && armedHere)
        undoRecordStatus.store(0);
      else if (c->State() == Controller::kRecording && armedHere)
        undoRecordStatus.store(0);
      return 0;
    }
    case mvlink::kMultiTrackArm: {
      Printf(1, "MVLNK: Received a Slave multi-track arm");
      PhysMask const mask = GetMask(p);
      int const count = static_cast<int>(p.GetData8());
      LogMask logical = c->Physical2LogicalMask(mask);
      c->MultiTrackArm(&logical, count);
      return 0;
    }
    case mvlink::kTrackSolo:
    case mvlink::kZoomTrackSolo: {
      Printf(1, "MVLNK: Received a Slave track solo");
      PhysMask mask = GetMask(p);
      int const state = static_cast<int>(p.GetData8());
      if (p.Command() == mvlink::kTrackSolo)
        c->SetSoloMask(&mask, state);
      else
        c->SetZoomSoloMask(&mask, state);
      return 0;
    }
    case mvlink::kEditMask: {
      Printf(1, "MVLNK: Received a track edit mask");
      LogMask logical = c->Physical2LogicalMask(GetMask(p));
      c->SetEditMask(&logical, 0);
      return 0;
    }
    case mvlink::kMuteAudio:
      Printf(1, "MVLNK: Received a MuteAudio");
      return c->MuteAudio(static_cast<int>(p.GetData8()), Controller::kNow);
    case mvlink::kDigitalInTracks: {
      Printf(1, "MVLNK: Received a Slave digital in tracks");
      PhysMask const mask = GetMask(p);
      int const all = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK:   Tracks = %08x, allTracks = %d", static_cast<unsigned>(mask.Mask(0)), all);
      if (song != nullptr) {
        song->DigitalInAllTracksFlag(all);
        song->DigitalInTracksPref(c->Physical2LogicalMask(mask));
      }
      c->SetDigitalIO();
      return 0;
    }
    case mvlink::kNameTrack:
    case mvlink::kTrackNotes: {
      ControllerBusyBlock busy(kWorking);
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      std::string const text = GetText(p);
      bool const name = p.Command() == mvlink::kNameTrack;
      Printf(1, name ? "MVLNK: Received Track Name %d '%s'" : "MVLNK: Received Track Notes %d '%s'",
             track, text.c_str());
      if (!addressed(unit) || song == nullptr) return 0;
      if (name) {
        song->TrackName(track, text.c_str());
        if (theGrafix != nullptr) theGrafix->ChangeNames();
      } else {
        song->TrackNotes(track, text.c_str());
      }
      c->DirtyState(1);
      return 0;
    }
    case mvlink::kTrackNameRequest: {
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK: Received a Track Name request for slave %d, track %d", unit, track);
      if (!addressed(unit)) return 0;
      char const* name = song != nullptr ? song->TrackName(track) : nullptr;
      slaveTrackName = name != nullptr ? name : "";
      trackNameRequest.store(track);
      return 0;
    }
    case mvlink::kTrackEditLights:
      if (!(IsMaster() && IsBroadcastMode())) c->SlaveTrackNameMode(p.GetData8() != 0);
      return 0;
    case mvlink::kTrackEditLightOn: {
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      if (addressed(unit)) c->SlaveTrackNameButtonLight(track);
      return 0;
    }
    default: return 0;
  }
}

int MorvuLinkTask::EditCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  Printf(1, "MVLNK: Received an Edit");
  ControllerBusyBlock busy(kWorking);
  int const type = static_cast<int>(p.GetData8());
  PhysMask from = GetMask(p);
  PhysMask to = GetMask(p);
  int const target = static_cast<int>(p.GetData8());
  unsigned long low[4];
  for (unsigned long& l : low) l = p.GetData32();
  int const loops = static_cast<int>(p.GetData16());
  int const slide = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const xfadeTime = static_cast<int>(p.GetData16());
  int const xfadeCount = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const mode = static_cast<int>(p.GetData16());
  int const gainStart = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const gainEnd = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int count = 0;
  unsigned long pointLow[NPEData::kMaxPoints] = {};
  int pointType[NPEData::kMaxPoints] = {};
  if (type == 4) {
    int const sent = static_cast<int>(p.GetData8());
    // Never more points than the record or the packet's bytes hold.
    count = std::min({sent, NPEData::kMaxPoints, static_cast<int>(p.DataLeft()) / 5});
    for (int i = 0; i < count; ++i) {
      pointLow[i] = p.GetData32();
      pointType[i] = static_cast<int>(p.GetData8());
    }
  }
  int high[4] = {-1, -1, -1, -1};
  int pointHigh[NPEData::kMaxPoints];
  std::fill(pointHigh, pointHigh + NPEData::kMaxPoints, -1);
  for (int& h : high)
    if (p.DataLeft() > 0) h = static_cast<int>(p.GetData8());
  for (int i = 0; i < count; ++i)
    if (p.DataLeft() > 0) pointHigh[i] = static_cast<int>(p.GetData8());
  if (target == UnitID() || target == kAllSlaves) {
    Printf(1, "MVLNK: Slave %d is editing tracks", UnitID());
  } else {
    Printf(1, "MVLNK: Slave %d is NOT editing tracks", UnitID());
    from = PhysMask();
    to = PhysMask();
  }
  NPEData* npe = EditData();
  if (npe == nullptr) return 0;
  npe->FromStart(Rebuild(low[0], high[0]));
  npe->FromEnd(Rebuild(low[1], high[1]));
  npe->FromRef(Rebuild(low[2], high[2]));
  npe->ToStart(Rebuild(low[3], high[3]));
  PhysMask const installed = theQD6 != nullptr ? theQD6->InstalledStorageTracksMask() : PhysMask();
  npe->ToTracks(to & installed);
  npe->FromTracks(from & installed);
  npe->LoopCount(loops);
  npe->SlideTime(slide);
  npe->EditXfadeTime(xfadeTime);
  npe->EditXfadeCount(xfadeCount);
  npe->EditMode(mode);
  npe->GainStart(gainStart);
  npe->GainEnd(gainEnd);
  if (type == 4) {
    npe->PointCount(count);
    for (int i = 0; i < count; ++i) {
      npe->PastePoint(i, Rebuild(pointLow[i], pointHigh[i]));
      npe->PasteType(i, pointType[i]);
    }
  }
  switch (type) {
    case 2: return c->NPECut(nullptr);
    case 3: return c->NPECopy(nullptr);
    case 4: return c->NPEPaste(nullptr);
    case 5: return c->NPEMove(nullptr);
    case 6: return c->NPEErase(nullptr);
    case 7: return c->NPELoop(nullptr);
    case 8: return c->NPESlide(nullptr);
    case 9: return c->NPEReverse(nullptr);
    case 11: return c->NPEInsert(nullptr);
    case 12: return c->NPEGainChange(nullptr);
    case 0x88: return c->NPESlideStart(nullptr);
    default: Printf(1, "MVLNK: Invalid Edit = %d", type); return 0;
  }
}

int MorvuLinkTask::UndoCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  int const redo = static_cast<int>(p.GetData8());
  int const operation = static_cast<int>(p.GetData8());
  Song* song = CurrentSong();
  if (song == nullptr || song->UndoDimension() == 0) return 0;
  int const levels = song->UndoDimension();
  int const level = redo != 0 ? (song->UndoLevel() + 1) % levels : song->UndoLevel();
  int const own = song->UndoOperation(level);
  if (own != operation) {
    Printf(redo != 0 ? "Can't redo %d: Doesn't match master operation %d"
                     : "Can't undo %d: Doesn't match master operation %d",
           own, operation);
    return -1;
  }
  return redo != 0 ? c->RedoEdit() : c->UndoEdit();
}

int MorvuLinkTask::ProjectCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  System* system = c->System();
  ProjectArray* projects = system != nullptr ? system->Projects() : nullptr;
  // A number's high byte comes after all the low bytes, when bytes remain.
  auto withHigh = [&](int low) {
    return p.DataLeft() > 0 ? low | static_cast<int>(p.GetData8()) << 8 : low;
  };
  switch (p.Command()) {
    case mvlink::kNextLinkedProj: {
      int const low = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK: Received a Project Number %d", low);
      int const project = withHigh(low);
      nextLinkedProject.store(projects != nullptr ? projects->NextFreeProject(project) : project);
      return 0;
    }
    case mvlink::kNameProject: {
      ControllerBusyBlock busy(kWorking);
      int const low = static_cast<int>(p.GetData8());
      std::string const name = GetText(p);
      int const project = withHigh(low);
      Printf(1, "MVLNK: Received Name project %d '%s'", project, name.c_str());
      int const result = c->NameProject(project, name.c_str(), nullptr, nullptr);
      if (result == 0) {
        if (theGrafix != nullptr) theGrafix->ChangeStatus();
        c->DirtyState(1);
      }
      return result;
    }
    case mvlink::kCopyProject:
    case mvlink::kSwapProjects: {
      ControllerBusyBlock busy(kWorking);
      int const lowA = static_cast<int>(p.GetData8());
      int const lowB = static_cast<int>(p.GetData8());
      int const a = withHigh(lowA);
      int const b = withHigh(lowB);
      if (p.Command() == mvlink::kSwapProjects) {
        Printf(1, "MVLNK: Received Swap projects %d and %d", a, b);
        return c->SwapProjects(a, b);
      }
      bool const audio = p.DataLeft() > 0 && p.GetData8() != 0;
      Printf(1, "MVLNK: Received Copy project %d to %d", a, b);
      return c->CopyProject(a, b, audio);
    }
    case mvlink::kDeleteProject: {
      ControllerBusyBlock busy(kWorking);
      int const project = withHigh(static_cast<int>(p.GetData8()));
      Printf(1, "MVLNK: Received Delete project %d", project);
      Project* defined = projects != nullptr ? projects->GetProject(project) : nullptr;
      if (defined == nullptr || !defined->IsDefined()) {
        Printf("Cannot delete unused project %d", project);
        return 0;
      }
      return c->DeleteProject(project, 1);
    }
    case mvlink::kCanSlavesFlatten: {
      Printf(1, "MVLNK: Received a Can Slaves Flatten");
      int const project = static_cast<int>(p.GetData32());
      c->FlattenFillFront(static_cast<int>(p.GetData8()));
      c->FlattenFillGaps(static_cast<int>(p.GetData8()));
      char line1[32] = {}, line2[32] = {};
      bool ok = c->CanFlattenProject(project, line1, line2, nullptr) != 0;
      if (!ok) {
        Printf("MVLNK: Project %d: %s %s", project, line1, line2);
      } else if (project != 0 && (c->FlattenFillFront() != 0 || c->FlattenFillGaps() != 0)) {
        long long required = 0;
        c->FlattenFilesRequiredSpace(project, &required);
        long long const free = FlattenFreeBytes();
        if (required != 0 && required > free) {
          Printf("MVLNK: Not enough space to flatten!");
          ok = false;
        }
      }
      slaveCannotFlatten.store(ok ? 0 : 1);
      return 0;
    }
    case mvlink::kFlattenProjectFiles: {
      Printf(1, "MVLNK: Received a Flatten Project Files");
      int const project = static_cast<int>(p.GetData32());
      c->FlattenFillFront(static_cast<int>(p.GetData8()));
      c->FlattenFillGaps(static_cast<int>(p.GetData8()));
      int const option = p.DataLeft() > 0 ? static_cast<int>(p.GetData8()) : 0;
      ControllerBusyBlock busy(" PRE-PROCESSING ");
      c->FlattenProjectFiles(project, nullptr, option);
      return 0;
    }
    default: return 0;
  }
}

// ---- a parameter from the master ----------------------------------------------------------

namespace {

void ApplyXfadeTimes(Controller* c, NPEData* npe) {
  c->XfadeTime(npe->EditXfadeTime(), npe->PlayXfadeTime(), npe->PunchXfadeTime(),
               npe->DonePunchXfadeTime());
}

// The clock set from a broken-down time whose fields the parameter replaces.
void SetClock(int id, unsigned long value) {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  Printf("***Cur Time: %d:%d:%d (dst %d)", t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  Printf("***Cur Date: %d-%d-%d (w%d y%d)", t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_yday);
  if (id == 48) {
    Printf("***timeValue = %08lx", value);
    t.tm_sec = static_cast<int>(value & 0xFF);
    t.tm_min = static_cast<int>((value >> 8) & 0xFF);
    t.tm_hour = static_cast<int>((value >> 16) & 0xFF);
    t.tm_isdst = static_cast<int>((value >> 24) & 0xFF);
    Printf("***New Time: %d:%d:%d (dst %d)", t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  } else {
    Printf(id == 49 ? "***dayValue = %08lx" : "***yearValue = %08lx", value);
    if (id == 49) {
      t.tm_wday = static_cast<int>(value & 0xFF);
      t.tm_mday = static_cast<int>((value >> 8) & 0xFF);
      t.tm_yday = static_cast<int>((value >> 16) & 0xFFFF);
    } else {
      t.tm_mon = static_cast<int>(value & 0xFF);
      t.tm_year = static_cast<int>((value >> 8) & 0xFFFF);
    }
    Printf("***New Date: %d-%d-%d (w%d y%d)", t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_yday);
  }
  RTXTime::SetCurrentTime(&t);
}

}  // namespace

int MorvuLinkTask::ApplyParameter(int id, MorvuLinkPacket& p) {
  Controller* c = theController;
  if (c == nullptr) return 0;
  unsigned long const value = p.GetData32();
  int extra = 0;
  char name[11] = {};
  if (ExtraParameter(id) || id == 22) extra = static_cast<int8_t>(p.GetData8());
  if (id == 22) {
    p.GetData(name, 10);
    name[9] = '\0';
  }
  SampleNumber position = SampleParameter(id) ? Position(value, p) : SampleNumber(0);
  int const v = static_cast<int>(value);
  Song* song = CurrentSong();
  Prefs* prefs = CurrentPrefs();
  NPEData* npe = EditData();
  switch (id) {
    case 0:
      if (song != nullptr && v != song->SampleRate()) {
        if (c->State() != Controller::kStopped) {
          Printf("MVLNK: Can't change sample rate while playing");
        } else if (song->HasAudio() != 0 && theAudio != nullptr &&
                   theAudio->InterleaveFactor(song->SampleRate()) !=
                       theAudio->InterleaveFactor(v)) {
          Printf("MVLNK: Can't change sample rate to another range--audio recorded");
        } else {
          c->SampleRate(v, 0);
        }
      }
      break;
    case 1: c->VariSpeedFlag(v); break;
    case 2: c->VariSpeedFactor(v); break;
    case 3: c->SmpteRate(v); break;
    case 4:
    case 5:
    case 6:
    case 7:
      if (npe != nullptr) {
        if (id == 4) npe->EditXfadeTime(v);
        if (id == 5) npe->PlayXfadeTime(v);
        if (id == 6) npe->PunchXfadeTime(v);
        if (id == 7) npe->DonePunchXfadeTime(v);
        ApplyXfadeTimes(c, npe);
      }
      break;
    case 8: c->ForceLongCrossfadeFlag(v); break;
    case 9:
      if (song != nullptr) song->PreRoll(v);
      break;
    case 10:
      if (song != nullptr) song->PostRoll(v);
      break;
    case 11: c->PreRollFlag(v); break;
    case 12: c->AutoInputFlag(v); break;
    case 13: c->AutoPlayFlag(v); break;
    case 14: c->AutoPunchFlag(v); break;
    case 15: c->CycleFlag(v); break;
    case 16: c->RecSafeFlag(v); break;
    case 17: c->RecClear(); break;
    case 18: c->TrackSolo(v, extra); break;
    case 19: c->ZoomTrackSolo(v, extra); break;
    case 20:
      if (prefs != nullptr && v != prefs->CurProject()) return c->GotoProject(v, nullptr);
      return 0;
    case 21: c->StartTime(&position); break;
    case 22:
      if (extra == -1)
        c->MarkIn(position);
      else if (extra == -2)
        c->MarkOut(position);
      else if (extra == -3)
        c->MarkRef(position);
      else
        c->MarkPoint(position, extra, name);
      if (theGrafix != nullptr) theGrafix->ChangePoints();
      break;
    case 23: c->Listen(v); break;
    case 24:
      if (song != nullptr) song->DisplayMode(v);
      c->SetPrefs();
      break;
    case 25: c->SyncDisplay(v); break;
    case 26: c->SyncOffset(&position, extra); break;
    case 27:
      if (song != nullptr) {
        song->BeatsPerTenMinutes(static_cast<int>(value & 0xFFFF));
        song->BeatsPerBar(static_cast<int>((value >> 16) & 0xFF));
        song->BeatsPerWholeNote(static_cast<int>(value >> 24));
      }
      c->SetPrefs();
      c->RecalcCounters();
      if (theGrafix != nullptr) theGrafix->ChangeScale();
      break;
    case 28:
      if (theGrafix == nullptr) break;
      switch (v) {
        case 0: theGrafix->HorzZoom(extra); break;
        case 1: theGrafix->DebugFlag(extra); break;
        case 6: theGrafix->VertZoom(extra, 0); break;
        case 7: theGrafix->VertScroll(extra); break;
        case 8: theGrafix->VertZoomSolo(extra); break;
        default: break;
      }
      break;
    case 29: {
      int const most = RTXMemory::InstalledMemory() <= 16UL * 1024 * 1024 ? 10 : 99;
      int const levels = std::min(v, most);
      if (song != nullptr && levels != song->UndoDimension()) {
        c->ReloadUndo(levels);
        song->UndoDimension(levels);
        if (theGrafix != nullptr) theGrafix->ChangeStatus();
      }
      break;
    }
    case 30: c->SetEditFlag(v); break;
    case 45:
      if (prefs != nullptr) prefs->DefaultSampleRate(v);
      Song::DefaultSampleRate(v);
      break;
    case 48:
    case 49:
    case 50: SetClock(id, value); break;
    case 51:
      if (prefs != nullptr) prefs->DefaultWaveNoiseFloor(static_cast<int>(value & 0xFFFF));
      break;
    case 52:
      if (song != nullptr && v != song->AudioFormat()) {
        if (c->State() != Controller::kStopped)
          Printf("MVLNK: Can't change audio format while playing");
        else if (song->HasAudio() != 0)
          Printf("MVLNK: Can't change audio format--audio recorded");
        else
          c->AudioFormat(v);
      }
      break;
    case 53:
      if (npe != nullptr) npe->XfadeType(v);
      break;
    case 54:
      c->SetSDQFactor(static_cast<int>(value & 0xFFFF), static_cast<int>(value >> 16));
      break;
    case 55: {
      int first = v;
      int const viewable = static_cast<int>(p.GetData32());
      if (first > 95) first = 0;
      firstTrack.store(first);
      viewableTracks.store(viewable);
      if (theGrafix != nullptr) theGrafix->SetFirstTrack(first, viewable);
      Printf("MVLINK: First track is %d viewable %d", first, viewable);
      break;
    }
    case 56: c->WaveNoiseFloor(v); break;
    case 57:
      if (prefs != nullptr) prefs->SoloZoomAudio(v);
      break;
    case 58:
      if (prefs != nullptr) prefs->ScrollProjectLedFlag(v);
      break;
    case 59:
      if (prefs != nullptr) prefs->MuteIOOnStopFlag(v);
      if (theQD6 != nullptr)
        theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
      break;
    default:
      if (id >= 31 && id <= 47 && prefs != nullptr) {
        switch (id) {
          case 31: prefs->DigitalFormat(v); break;
          case 32: prefs->SlideUnits(v); break;
          case 33: prefs->RecordMode(v); break;
          case 34: prefs->ArmMode(v); break;
          case 35: prefs->SoloMode(v); break;
          case 36: prefs->SnapMode(v); break;
          case 37: prefs->PeakHoldTime(v); break;
          case 38: prefs->ClipHoldTime(v); break;
          case 39: prefs->WindRate(v); break;
          case 40: prefs->SaveStateDelay(v); break;
          case 41: prefs->DefaultField(v); break;
          case 42: prefs->ShowSubframes(v); break;
          case 43: prefs->DiskLowMinutes(v); break;
          case 44: prefs->BackupMode(v); break;
          case 46: prefs->ScreenSaverDelay(v); break;
          case 47: prefs->AdatRouting(v); break;
          default: break;
        }
        break;
      }
      Printf("MVLNK: Received an Unknown Parameter");
      break;
  }
  return 0;
}
