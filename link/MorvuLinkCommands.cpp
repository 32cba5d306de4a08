// The link commands of a linked system on the master's side: what the
// master sends before it acts itself (transport, track operations, edits,
// undo, parameters, projects) and the wait for the slaves to have worked
// through it. A slave's side is in MorvuLinkSlaveCommands.cpp.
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

namespace link_commands {

// The two reads stand in separate statements because each takes the next field of the packet:
// channels 1 to 24 have to come out first, the order in which PutMask writes them.
PhysMask GetMask(MorvuLinkPacket& p) {
  PhysMask m;
  m.Mask(0, p.GetData24());
  m.Mask(1, p.GetData24());
  return m;
}
bool FirstTracks(PhysMask const& m) { return (m.Mask(0) & 0xFFFFFF) != 0; }
Song* CurrentSong() { return theController != nullptr ? theController->Song() : nullptr; }
Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }
// Null as well when the controller has no System, so callers test the result even where they know
// that a controller exists.
NPEData* EditData() {
  System* s = theController != nullptr ? theController->System() : nullptr;
  return s != nullptr ? s->NPE() : nullptr;
}

}  // namespace link_commands

namespace {

using namespace link_commands;

// The most paste points one edit packet carries. Each point costs six bytes (32 bits, a type byte,
// a high byte) on top of 57 fixed ones, so eleven points make 123 bytes of data.
constexpr int kPastePoints = 11;

// Never zero or negative: a missing controller or a rate of 0 gives 48000, so MinHeadroomTicks can
// divide by the result.
long Rate() {
  int const rate = theController != nullptr ? theController->SampleRate() : 48000;
  return rate > 0 ? rate : 48000;
}

bool MultiProcessor() { return theQD6 != nullptr && theQD6->IsMultiProcessor(); }

// Counts live in 24 bits and wrap at 0x1000000. Masking before and after the boundary call lets
// callers pass a plain sum: 0xFFF000 + 0x12C0 comes in as 0x10002C0 and is treated as 0x0002C0.
// Without audio hardware the masked count comes back as it is.
unsigned long Go(unsigned long count, int mode) {
  count &= 0xFFFFFF;
  return theAudio != nullptr ? theAudio->GoBoundary(count, mode) & 0xFFFFFF : count;
}

// Without audio hardware there is no boundary to keep, and the position is returned unchanged.
SampleNumber CueBoundary(SampleNumber at) {
  return theAudio != nullptr ? theAudio->CueBoundary(at, 0) : at;
}

// A position travels as 40 bits, 32 from here and 8 from High: 0x123456789A becomes 0x3456789A and
// 0x12. A reader needs both parts to rebuild it.
unsigned long Low(SampleNumber s) {
  return static_cast<unsigned long>(static_cast<uint64_t>(s.Sample()) & 0xFFFFFFFF);
}

// The cast to unsigned comes before the shift, so a negative position gives plain two's complement
// bits: -1 is sent as 0xFF here and 0xFFFFFFFF from Low.
unsigned High(SampleNumber s) {
  return static_cast<unsigned>((static_cast<uint64_t>(s.Sample()) >> 32) & 0xFF);
}

// A 48-channel mask as two 24-bit fields: channels 1 to 24, then 25 to 48.
void PutMask(MorvuLinkPacket* p, PhysMask const& m) {
  p->SetData24(m.Mask(0) & 0xFFFFFF);
  p->SetData24(m.Mask(1) & 0xFFFFFF);
}

// The lowest slave's tracks of a mask (channels 25 to 48) as its 1 to 24.
PhysMask Upper(PhysMask const& m) {
  // The first field of the argument is dropped; bit 5 of the second field comes out as bit 5 of
  // the first. Masks passed through here must still be in the master's 48-channel form, as a
  // second pass would lose the tracks.
  PhysMask out;
  out.Mask(0, m.Mask(1) & 0xFFFFFF);
  return out;
}

// Writes a length byte and then the characters without a terminator. A null text goes out as
// length 0, and a longer one is cut to room, which has to count the caller's other bytes and the
// length byte and must itself fit in a byte.
void PutText(MorvuLinkPacket* p, char const* text, int room) {
  std::string s = text != nullptr ? text : "";
  if (static_cast<int>(s.size()) > room) s.resize(static_cast<size_t>(room));
  p->SetData8(static_cast<unsigned>(s.size()));
  p->SetData(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// ---- sending ------------------------------------------------------------------------------

bool MorvuLinkTask::Sends() const {
  // The gate in front of the broadcasts below. The command flag keeps what is done while carrying
  // out a link command from being sent on again. A forced WaitSlaves and NextMorvuLinkedProject go
  // past that part of the test on purpose.
  return IsMaster() && IsBroadcastMode() && !MorvuLinkBlock::InCommandFlag();
}

// Taking syncSem keeps a packet from falling between the packets of a sequence that another task
// sends under the same semaphore. Some methods below take it again while holding it, so it has to
// allow nested holds by one task. Callers hand over a packet made with new and do not touch it
// afterwards.
void MorvuLinkTask::SendLocked(MorvuLinkPacket* packet) {
  RTXSemaphoreBlock hold(syncSem);
  Send(packet);
}

// The lead in samples a start needs: a tenth of a second when packets go to slaves, a fifth on a
// multiprocessor engine alone, otherwise none. At 48000 that is 4800 or 9600. The transport
// methods below use the same fractions, so they have to change together.
int MorvuLinkTask::MinHeadroom() const {
  if (Sends()) return static_cast<int>(Rate() / 10);
  if (MultiProcessor()) return static_cast<int>(Rate() / 5);
  return 0;
}

// The product is formed in long long, since headroom times the tick rate could pass the range of
// int. The division rounds down: 4800 samples at 48000 give a tenth of kTicksPerSecond.
int MorvuLinkTask::MinHeadroomTicks() const {
  return static_cast<int>(static_cast<long long>(MinHeadroom()) * RTXTask::kTicksPerSecond /
                          Rate());
}

// The bias may be negative, so the sum is formed in signed long and Go brings it back into 24
// bits: count 0x000010 with a bias of -0x20 enters the boundary search as 0xFFFFF0.
unsigned long MorvuLinkTask::Realign(unsigned long count, char const* label) const {
  unsigned long const result =
      Go(static_cast<unsigned long>(static_cast<long>(count) + realignBias.load()), 2);
  // Compared with the masked count, so stray upper bits in the argument do not look like a move.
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
  // Picks a stop far enough ahead for the slaves to receive it in time and writes it back through
  // stop, so that the caller stops at the position the slaves were sent. A null or immediate stop
  // stands for the current position. On a multiprocessor engine that does not send, the position
  // is still adjusted but no packet goes out.
  long headroom = Rate() / 10;
  SampleNumber position = SampleNumber::Immediate();
  bool const sends = Sends();
  if ((sends || MultiProcessor()) && theController != nullptr) {
    SampleNumber const cur = theController->CurSample();
    SampleNumber const asked = stop != nullptr ? *stop : SampleNumber::Immediate();
    position = asked.IsImmediate() ? cur : asked;
    // While winding, the position is sent as asked, with neither headroom nor boundary, and the
    // caller's value is left alone.
    if (theController->State() != Controller::kWinding) {
      if (!sends) headroom = Rate() / 5;
      bool const forward = theController->Direction() == 1;
      // The distance is measured in the direction of travel, so a stop already passed is negative
      // and counts as too soon like a near one. Forward from 100000 with 4800 samples of headroom,
      // a stop at 102000 is 2000 away and moves to 104800; in reverse from 100000 the earliest is
      // 95200.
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
      // The boundary is applied last, to the one value that goes both to the caller and into the
      // packet. Applying it to only one of them would put master and slaves on different samples.
      position = CueBoundary(position);
      if (stop != nullptr) *stop = position;
    }
  }
  // Reached also when there is no controller; the position is then still the immediate one and is
  // sent in that form.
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
  // Settles the count at which a transport change takes effect, for play, record, scrub and jog.
  // It reads the engine's counter, fills in a start of kNow and checks another start against the
  // headroom. The line argument decides what happens to one that is too close: null refuses it, a
  // text moves it later. A null start only gets the counter read; without an engine the counter is
  // taken as 0.
  unsigned long counter = 0;
  int const result = theQD6 != nullptr ? theQD6->ReadCounter(&counter) : 0;
  counter &= 0xFFFFFF;
  if (now != nullptr) *now = counter;
  if (start == nullptr) return result;
  // The start is written back in place, so the caller and the packet use one count. With the
  // counter at 0x001000 and 4800 samples (0x12C0) of headroom, kNow turns into 0x0022C0 before the
  // boundary.
  if (*start == Controller::kNow) {
    *start = Go(counter + static_cast<unsigned long>(headroom), 0);
  } else if (QD6::SubtractCounters(*start, counter) < headroom) {
    if (line == nullptr) {
      Printf("MVLNK: Current=%08lxH StartCount=%08lxH minHeadroom=%08lxH", counter, *start,
             static_cast<unsigned long>(headroom));
      // The start stays as the caller gave it; play and record test for this -1 and return 1
      // without sending.
      return -1;
    }
    // Here line is a format string, so it must take three unsigned long values in this order:
    // counter, wanted count, headroom.
    Printf(line, counter, *start, static_cast<unsigned long>(headroom));
    *start = Go(counter + static_cast<unsigned long>(headroom), 0);
  }
  return result;
}

int MorvuLinkTask::SynchronousPlay(int direction, unsigned long* start, int flags) {
  // The start has to be settled before the packet is built, because StartCount may replace it and
  // the caller's engine is to begin at the same count as the slaves. Returns 1 for a start that is
  // too close, otherwise the result of reading the counter. With a null start nothing is sent.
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
  // Works like SynchronousPlay and also notes where the recording takes place, which undo depends
  // on. The armed mask holds logical tracks, not physical ones.
  bool const sends = Sends();
  int result = 0;
  if (sends || MultiProcessor()) {
    long headroom = sends ? Rate() / 10 : Rate() / 5;
    Prefs* prefs = CurrentPrefs();
    // Auto punch doubles the lead on a sending master, from 4800 to 9600 samples at 48000.
    if (sends && prefs != nullptr && prefs->AutoPunchFlag() != 0) headroom *= 2;
    result = StartCount(start, headroom, nullptr);
    if (result == -1) return 1;
  }
  if (sends && start != nullptr) {
    undoRecordStatus.store(0);
    // With several physical tracks to a logical one, the master's 24 make fewer logical tracks: 2
    // each leave 12 to test. The lower limit of 1 keeps the division from failing.
    int const per =
        theController != nullptr ? std::max(1, theController->PhysicalTracksPerLogicalTrack(0)) : 1;
    bool local = false;
    for (int t = 0; t < 24 / per; ++t) local = local || armed.Track(t) != 0;
    bool const slaves = CombinedSlaveTracksArmedFlag();
    // Set only when a slave has armed tracks and the master has none, so the recording happens on
    // the slaves alone.
    if (slaves && !local) undoRecordStatus.store(1);
    auto* p = new MorvuLinkPacket(0, mvlink::kSynchronousRecord);
    p->SetData32(*start);
    // This byte speaks for the whole system: it is 1 also for a slave with nothing armed when the
    // master or another slave has an armed track.
    p->SetData8(local || slaves ? 1 : 0);
    SendLocked(p);
  } else if (LinkOn() && IsSoloed()) {
    undoRecordStatus.store(0);
    undoState = 0;
  }
  return result;
}

void MorvuLinkTask::SynchronousWind(SampleNumber at, int direction) {
  // The position's high byte goes after the direction, not next to the low word. Fields are read
  // back by their order, so a change of order here needs the same change on the slave's side.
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
  // An immediate position is a marker and not a place in the song, so it skips the boundary, which
  // could turn it into an ordinary position.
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
  // kNow is passed through untouched, since Go would cut it to 24 bits and the slave could no
  // longer recognise it. Another count is put on a boundary first.
  p->SetData32(count == Controller::kNow ? count : Go(count, 0));
  SendLocked(p);
}

void MorvuLinkTask::CueQD6(SampleNumber at) {
  if (!Sends()) return;
  // Same layout as Cue below, under another command; both put the position on a boundary before
  // splitting it.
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
  // Unlike play and record, a change that comes too soon is moved later and not refused, because
  // StartCount gets a text. The new count is written to change, so the master's own scrub follows
  // it too.
  bool const sends = Sends();
  if (sends || MultiProcessor()) {
    // The switch is a divisor of the sample rate, not a time: 10 gives a tenth of a second, and a
    // larger value gives less headroom. Zero or below counts as 1, a full second.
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
    // Fine movement gets by with a third of the lead: 4800 samples become 1600.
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
  // Sent in units of 16, with the remainder dropped toward zero: 100 goes out as 6 and -100 as -6.
  // The step through uint32_t keeps a negative value to 32 bits, 0xFFFFFFFA for -6, where long is
  // wider.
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
  // The same unit of 16 as in SlipDelta: an offset of 48000 is sent as 3000. The division is done
  // in full width before the cast, so the field reaches sixteen times as far as plain samples
  // would.
  p->SetData32(static_cast<unsigned long>(static_cast<uint32_t>(offset.Sample() / 16)));
  SendLocked(p);
}

// ---- waiting for the slaves ---------------------------------------------------------------

int MorvuLinkTask::WaitSlaves(int seconds, int force) {
  // Returns 0 also when there was nothing to wait for: not a broadcasting master, no slaves, or
  // polling off. Force makes it wait inside a link command scope too. The semaphore stays held for
  // the whole wait, so SendLocked in another task blocks until the slaves are done or the time is
  // up.
  if (!IsMaster() || !IsBroadcastMode()) return 0;
  if (force == 0 && MorvuLinkBlock::InCommandFlag()) return 0;
  RTXSemaphoreBlock hold(syncSem);
  if (slaveCount.load() == 0 || polling.load() == 0) return 0;
  // A completion signalled too late for an earlier wait must not end this one.
  while (commandComplete->Wait(-1) == 0) {
  }
  // Set before the question goes out, so that a quick answer finds the count already there.
  pending.store(slaveCount.load());
  Command(0, mvlink::kWaitForSlaves);
  return WaitForCommandComplete(seconds);
}

int MorvuLinkTask::WaitForCommandComplete(int seconds) {
  // A request for 60 seconds is taken as an hour. The limit below then applies: 3600 seconds are
  // 3600000000 microseconds, cut to 2147483647, about 35 minutes and 47 seconds.
  if (seconds == 60) seconds = 3600;
  long long const micros =
      std::min<long long>(static_cast<long long>(seconds) * 1000000LL, 0x7FFFFFFFLL);
  int result = 0;
  if (pending.load() > 0 && commandComplete->Wait(static_cast<bigtime_t>(micros)) != 0) {
    Printf(1, "MVLNK: Timeout waiting for command complete");
    result = kErrTimeout;
    // Clearing the count gives up on the missing answers. The Wait after it takes a completion
    // that was signalled between the timeout and this line, without blocking.
    pending.store(0);
    commandComplete->Wait(-1);
  }
  // A failure that a slave reported since the last wait ended counts here,
  // also one reported before this wait began.
  if (commandError.exchange(0) != 0) {
    Printf(1, "MVLNK: Slave command failed");
    // Replaces a timeout noted above: when both happened the caller gets 43, not 38.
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
  // One call with two meanings: a sending master asks the slaves for their status, while a slave
  // that is not soloed raises its own realign flag and sends nothing.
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
  // True when there is a first active slave and the controller asks for more tracks than the
  // master's own. MaskCommand depends on this test having been made.
  return IsMaster() && IsBroadcastMode() && ActiveSlave(1) > 0 && theController != nullptr &&
         theController->RequestMoreTracks() != 0;
}

void MorvuLinkTask::MaskCommand(int command, PhysMask const& mask, int last, bool withLast) {
  // Goes to the first active slave only, whose number is the packet's address. That number must be
  // above zero, since address 0 reaches all slaves. The mask is still in the master's form here
  // and is turned into the slave's tracks 1 to 24 on the way.
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(ActiveSlave(1)),
                                static_cast<unsigned char>(command));
  PutMask(p, Upper(mask));
  if (withLast) p->SetData8(static_cast<unsigned>(last));
  SendLocked(p);
}

void MorvuLinkTask::TrackArm(int track, int* handled) {
  // Hands the arming of a track beyond the master's own to the slave that holds it and tells the
  // caller through handled whether the link took it. On the way it keeps the undo state and the
  // automatic in and out marks in step with what the press will do on the slave.
  int slaveTrack = 0;
  int const slave = WhichSlave(track, slaveTrack);
  bool const bm = IsMaster() && IsBroadcastMode();
  Controller* c = theController;
  bool const borrowed =
      bm && c != nullptr && c->RequestMoreTracks() != 0 && track >= OwnTracks(true);
  if (!Sends() || slave == 0 || !borrowed) {
    // Nothing is sent here. A 1 still goes back for a borrowed track that has no place on a slave,
    // so the caller does not take it for one of the master's; in the other cases the caller gets
    // 0.
    if (handled != nullptr) *handled = borrowed && slaveTrack == -1 ? 1 : 0;
    return;
  }
  // Held from before the status is read until the packet is sent, so no other sequence sent under
  // syncSem comes in between. That is why the end uses Send and not SendLocked.
  RTXSemaphoreBlock hold(syncSem);
  auto* p = new MorvuLinkPacket(static_cast<unsigned char>(slave), mvlink::kTrackArm);
  p->SetData8(static_cast<unsigned>(slaveTrack));
  SampleNumber const cur = c->CurSample();
  SampleNumber const in = c->MarkIn(), out = c->MarkOut();
  // Both marks count as inside the range. An invalid mark or position makes this false, which
  // under auto punch means outside the punch.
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
  // The first part fails only when the system, master and slaves together, already has both an
  // armed track and a recording one. Otherwise arming in instant record mode starts a recording,
  // except under auto punch outside the range.
  if ((!(masterArmed || slavesArmed) || !(masterRecording || slavesRecording)) &&
      c->IsInstantRecordMode() && !outsidePunch)
    undoRecordStatus.store(1);
  // The slave's track as a bit, 0x4 for track 2 counted from 0. Comparing the whole mask with it
  // below asks for this track and no other, not merely whether it is set.
  uint32_t const only = 1u << slaveTrack;
  MorvuLinkSlaveStatus& r = SlaveStatus(slave);
  bool const onlyThis = r.GetMask(MorvuLinkSlaveStatus::kArm) == only;
  // The master has nothing armed, this slave's only armed track is the one named, and the punch-in
  // still lies ahead.
  if (!masterArmed && onlyThis && outsidePunch && !in.IsInvalid() && in > cur)
    ConsumeBroadcastRecord();
  bool const recOnlyThis = r.GetMask(MorvuLinkSlaveStatus::kRec) == only;
  bool const autoMarks = prefs != nullptr && prefs->AutoMarkInOutFlag() != 0 &&
                         prefs->ArmMode() == 1 && !(IsSlave() && !IsSoloed());
  // The slave's only recording track ends here, so the current position becomes the out mark, on
  // the master and, through the packet, on the slave. The branch after it does the same for the in
  // mark during play, unless a track is soloed.
  if (!autoPunch && c->State() == Controller::kRecording && autoMarks && recOnlyThis) {
    c->MarkOut(cur);
    p->SetData32(Low(cur));
    // This byte says which mark the position belongs to, 0xFE for out and 0xFF for in. When
    // neither branch applies, the packet holds just the track.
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
  // The count covers the master's tracks too: 30 leaves 6 for the slave. With 24 or fewer there is
  // nothing for it to arm.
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
  // Slave 0 means the first active one. The range test after it also stops the packet when no
  // slave is active, as address 0 would reach all of them.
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
  // Turns a master track number into the first slave's own. The answer is 0xFF for no track (-1),
  // for one of the master's own, and for one that another slave holds, so the slave can tell that
  // this end is not on it.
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
  // Broadcast with the unit's number in the data, not in the packet's address as MaskCommand does
  // it. The 3 bytes kept back from the text are the slave, the track and the length.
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
  // A track that no slave holds, such as one of the master's own, sends nothing.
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
  // Slaves' tracks follow the master's viewable ones in the order of the active units. With 24 on
  // the master and 24 on the first slave, track 3 of the second slave is 24 + 24 + 3 = 51. A slave
  // that is not active gives 0.
  if (!(IsMaster() && IsBroadcastMode()) || !SlaveActive(slave) || theController == nullptr)
    return 0;
  int first = theController->NumViewableTracks();
  for (int n = 1; n <= mvlink::kNumSlaves; ++n) {
    int const unit = ActiveSlave(n);
    if (unit <= 0) continue;
    if (unit == slave) return first + track;
    // The lower limit keeps a negative count from pulling the following slaves' tracks back.
    first += std::max(0, ActiveSlaveNumLogicalTracks(n));
  }
  return 0;
}

int MorvuLinkTask::GetCurrentTrackName(int slave, int track) {
  Printf(1, "Requesting track name for slave %d, track %d", slave, track);
  int result = 0;
  {
    // Request and wait share one hold, so another task's locked request cannot slip in between
    // them.
    RTXSemaphoreBlock hold(syncSem);
    if (!Sends()) return 0;
    auto* p = new MorvuLinkPacket(0, mvlink::kTrackNameRequest);
    p->SetData8(static_cast<unsigned>(slave));
    p->SetData8(static_cast<unsigned>(track));
    Send(p);
    // The wait packet follows the request, so by the time the slaves have worked through it the
    // name is expected in slaveTrackName.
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
    // Each name is its own request with a wait of up to 2 seconds, so a slave that stays silent
    // can take 48 seconds here with the semaphore held.
    for (int t = 0; t < 24; ++t) GetCurrentTrackName(unit, t);
  }
}

// ---- edits, undo and parameters ---------------------------------------------------------

int MorvuLinkTask::Edit(int editType, NPEData const* npe) {
  // An edit of type 0 leaves the note about the last recording as it is; other types clear it.
  if (editType != 0) undoRecordStatus.store(0);
  int target = ActiveSlave(1) > 0 ? ActiveSlave(1) : 0;
  // When the edit mask covers all valid tracks, the target byte addresses every slave. Otherwise
  // it names the first active one, or 0 without one. The packet itself is broadcast in both cases.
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
    // The masks have their own lock because they are set without holding syncSem. They are copied
    // out so that the lock is not held while the packet is built.
    std::lock_guard<std::mutex> masks(editMaskLock);
    from = fromTracks;
    to = toTracks;
  }
  PutMask(p, from);
  PutMask(p, to);
  p->SetData8(static_cast<unsigned>(target));
  // This order is used twice, for the low words here and for the high bytes near the end, so both
  // loops run over the same array.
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
  // Stays 0 for edits other than type 4, which then carry neither a point count nor a high byte
  // for points.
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
  // The high bytes come after everything else, first those of the four positions and then those of
  // the paste points, each group in the order of its low words.
  for (SampleNumber const& s : positions) p->SetData8(High(s));
  for (int i = 0; i < points; ++i) p->SetData8(High(npe->PastePoint(i)));
  // The masks serve one edit and are emptied after it. Types 0 and 0x88 leave them in place for
  // the edit that follows.
  if (editType != 0 && editType != 0x88) {
    std::lock_guard<std::mutex> masks(editMaskLock);
    fromTracks = PhysMask();
    toTracks = PhysMask();
  }
  Send(p);
  return 0;
}

void MorvuLinkTask::FromTracksMask(PhysMask mask) {
  // Kept already as the slave's tracks 1 to 24, so Edit puts the mask into the packet without
  // another shift. The same holds for ToTracksMask.
  std::lock_guard<std::mutex> masks(editMaskLock);
  fromTracks = Upper(mask);
}

void MorvuLinkTask::ToTracksMask(PhysMask mask) {
  std::lock_guard<std::mutex> masks(editMaskLock);
  toTracks = Upper(mask);
}

int MorvuLinkTask::Undo(int redo, int operation) {
  // A soloed unit with the link on clears undoState and sends nothing, as SynchronousRecord and
  // Edit also do.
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

// Adds what a parameter carries beyond its value: one byte for those ExtraParameter names, and for
// 22 a byte and a name. The slave has to apply the same rule to find the fields that follow.
void PutExtras(MorvuLinkPacket* p, int param, unsigned long extra, char const* text) {
  if (ExtraParameter(param) || param == 22) p->SetData8(static_cast<unsigned>(extra));
  if (param == 22) {
    // The field is ten bytes whatever the text: a shorter name is filled up with zeros, a longer
    // one is cut. A full one has no terminator, so it must be read with its length.
    char name[10] = {};
    if (text != nullptr)
      std::memcpy(name, text, strnlen(text, sizeof name));  // unterminated when full
    p->SetData(name, sizeof name);
  }
}

// For values that fit in 32 bits. Positions need SampleParameterPacket, which differs by the high
// byte at its end.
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
  // The high byte comes after the extras, not beside the low word. Parameter 26 is thus sent as
  // number, low word, extra byte, high byte, seven bytes in all.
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
  // Brings the slaves to the master's settings in groups, each closed by a wait. Sends is not
  // tested and the waits are forced, so this works inside a link command scope too. Their results
  // are not looked at: a slave that times out does not stop the rest. Without edit data,
  // parameters 4 to 7 and 53 are left out.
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
  // One byte each, from the lowest: seconds, minutes, hours, daylight saving. 14:05:30 with
  // daylight saving gives 0x010E051E. An unknown state, which tm marks as negative, is sent as 0.
  long const timeWord = t.tm_sec + t.tm_min * 256L + t.tm_hour * 65536L +
                        static_cast<long>(t.tm_isdst > 0 ? 1 : 0) * 16777216L;
  // The day of the year goes on top because it can reach 365, more than one byte holds.
  long const dayWord = t.tm_wday + t.tm_mday * 256L + t.tm_yday * 65536L;
  // Month and year stay in the form tm uses, months from 0 and years from 1900.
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
  // The first group, which holds the project and the sample rate, gets 6 seconds; the later ones
  // get 2.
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
  // The offset's sign travels in the extra byte, separate from the position.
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

  // The three marks share parameter 22 and differ in the extra byte, where -1, -2 and -3 arrive as
  // 0xFF, 0xFE and 0xFD. The name field goes out as ten zeros.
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

// Numbers up to 1000 need more than one byte, so the commands below split them: 1000 is sent as
// 0xE8 and 3.
bool ProjectNumber(int n) { return n >= 1 && n <= 1000; }

}  // namespace

int MorvuLinkTask::NextMorvuLinkedProject(int project) {
  // A slave's own search (for the master's question) leaves the answer it
  // is about to report alone. The question changes nothing on a slave, so
  // it is asked whatever link-command scope is open: the scopes count for
  // the whole program, and a dialog asking beside the controller's scope
  // would otherwise take a number the slaves use.
  if (!IsMaster() || !IsBroadcastMode()) return project;
  // Stored before the question goes out, so the caller's own number comes back when no slave
  // changes it.
  nextLinkedProject.store(project);
  {
    RTXSemaphoreBlock hold(syncSem);
    auto* p = new MorvuLinkPacket(0, mvlink::kNextLinkedProj);
    p->SetData8(static_cast<unsigned>(project & 0xFF));
    p->SetData8(static_cast<unsigned>((project >> 8) & 0xFF));
    Send(p);
    // Forced, because the question may be asked while a link command scope is open and an ordinary
    // wait would return at once.
    WaitSlaves(2, 1);
  }
  return nextLinkedProject.load();
}

void MorvuLinkTask::NameProject(int project, char const* name, char const*, char const*) {
  // The last two texts are not sent. The number's high byte comes after the name, so the 3 bytes
  // held back are the two halves of the number and the length.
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
  // Both low bytes first, then both high bytes: copying 300 to 5 sends 0x2C, 0x05, 0x01, 0x00 and
  // then the audio flag.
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
  // The layout of CopyProject without the flag at the end.
  p->SetData8(static_cast<unsigned>(a & 0xFF));
  p->SetData8(static_cast<unsigned>(b & 0xFF));
  p->SetData8(static_cast<unsigned>(a >> 8));
  p->SetData8(static_cast<unsigned>(b >> 8));
  SendLocked(p);
}

void MorvuLinkTask::CanSlavesFlatten(int project, int front, int gaps) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kCanSlavesFlatten);
  // The number goes out whole in 32 bits and is not checked against the project range here. The
  // call only asks and returns at once, without waiting for the slaves.
  p->SetData32(static_cast<unsigned long>(project));
  p->SetData8(static_cast<unsigned>(front));
  p->SetData8(static_cast<unsigned>(gaps));
  SendLocked(p);
}

void MorvuLinkTask::FlattenProjectFiles(int project, int front, int gaps, int option) {
  if (!Sends()) return;
  auto* p = new MorvuLinkPacket(0, mvlink::kFlattenProjectFiles);
  // The same start as CanSlavesFlatten, with the option as one more byte at the end.
  p->SetData32(static_cast<unsigned long>(project));
  p->SetData8(static_cast<unsigned>(front));
  p->SetData8(static_cast<unsigned>(gaps));
  p->SetData8(static_cast<unsigned>(option));
  SendLocked(p);
}
