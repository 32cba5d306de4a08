// The hardware engine as the chase synchroniser's slave: the synchroniser's cue, go.
#include "engine/SyncSlaveJR37.h"

#include <cstdint>
#include <cstdlib>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"

// Turns the synchroniser's requests, given in master time, into slave positions and 24-bit counter
// values, and passes them to the controller through this shared table of function pointers. Each
// hook is tested for null, and a missing transport hook counts as status 0, which is success. A
// cue-and-go or a slip leaves two values that belong together: position, unbiased, and latchCount,
// the counter at which the slave should be there. GetLatchedTime dead-reckons onwards from that
// pair and ResyncLatchedTime replaces it with the engine's own latch. Offset arithmetic is done on
// biased samples, hence the Bias and Unbias calls around it.
SyncSlaveJR37::ControllerHooks SyncSlaveJR37::hooks;

namespace {

SyncSlaveJR37::ControllerHooks const& H() { return SyncSlaveJR37::hooks; }

int SampleRate() {
  int const rate = H().sampleRate != nullptr ? H().sampleRate() : 0;
  return rate > 0 ? rate : 48000;
}

SampleNumber CueBoundary(SampleNumber s) {
  return theAudio != nullptr ? theAudio->CueBoundary(s, 0) : s;
}

int ControllerDirection() { return H().direction != nullptr ? H().direction() : 1; }

}  // namespace

SyncSlaveJR37::SyncSlaveJR37(RealQD6B* engine) : engine(engine) {}

void SyncSlaveJR37::Cue(SampleNumber masterTime) {
  position = CueBoundary(engine->AddSyncOffset(masterTime.Bias()).Unbias());
  Printf("SyncSlave::Cue(%09llx)", static_cast<long long>(position.Sample()));
  SampleNumber at = position.Bias();
  lastStatus = H().cue != nullptr ? H().cue(&at) : 0;
}

void SyncSlaveJR37::CueAndGo(SampleNumber masterTime, int direction, unsigned long goDelay) {
  if (H().state != nullptr && H().state() == 3 && H().stop != nullptr) H().stop();
  long long F = GetFixedCueSamples();
  if (goDelay == 0) goDelay = static_cast<unsigned long>(F);
  unsigned long L = 0;
  SampleNumber latched;
  engine->ReadSyncTime(&L, &latched);
  latchCount = (L + goDelay) & 0xFFFFFF;
  unsigned long N = 0;
  engine->ReadCounter(&N);
  // The counter has run on since the latch, so both the go count and the lead grow by that
  // difference. With L = 1000, N = 1100 and a delay of 4800, the go count is 5800 + 100 = 5900.
  int32_t const D = QD6::SubtractCounters(N, L);
  latchCount =
      static_cast<unsigned long>(QD6::AddCounters(latchCount, static_cast<unsigned long>(D))) &
      0xFFFFFF;
  F += D;
  SampleNumber const ahead = direction == 1
                                 ? engine->AddOffset(masterTime.Bias(), SampleNumber(F))
                                 : engine->SubtractOffset(masterTime.Bias(), SampleNumber(F));
  position = engine->AddSyncOffset(ahead).Unbias();
  // The audio side gets copies to adjust: position and latchCount keep the unadjusted pair, which
  // GetLatchedTime counts from.
  SampleNumber cue = position;
  unsigned long go = latchCount;
  if (theAudio != nullptr) theAudio->AdjustCueAndGoBoundary(&cue, &go, 0);
  Printf(
      "SyncSlave::Cue&Go(%09llx) GO=%08x CUE=%09llx OFFSET=%c%09llx DELAY=%08xH DELTA24=%06xH "
      "SYNCTIME=%08xH",
      static_cast<long long>(masterTime.Sample()), static_cast<unsigned>(latchCount),
      static_cast<long long>(position.Sample()), engine->SyncSignFlag() != 0 ? '-' : '+',
      static_cast<long long>(engine->SyncOffset().Sample()), static_cast<unsigned>(goDelay),
      static_cast<unsigned>(D) & 0xFFFFFF, static_cast<unsigned>(L));
  // The start is armed before the cue. A non-zero status from either ends the sequence, and SMPTE
  // output starts only when both gave 0.
  int status = H().start != nullptr ? H().start(direction, go) : 0;
  if (status == 0) {
    SampleNumber at = cue.Bias();
    status = H().cue != nullptr ? H().cue(&at) : 0;
    if (status == 0) engine->StartSMPTEOut();
  }
  lastStatus = status;
}

void SyncSlaveJR37::Stop(char const* text) {
  Printf("%s", text);
  SampleNumber at = SampleNumber::Immediate();
  if (IsGoing() != 0) {
    SampleNumber const now = H().curSample != nullptr ? H().curSample() : engine->CurSample();
    long long const twelfth = SampleRate() / 12;
    // A moving transport is given a stop point a twelfth of a second further on in its direction,
    // 4000 samples at 48000, rather than a place it has already passed.
    at =
        CueBoundary(SampleNumber(now.Sample() + (ControllerDirection() == 1 ? twelfth : -twelfth)));
  }
  if (H().pause != nullptr) H().pause(&at, 1);
}

void SyncSlaveJR37::AbortCueAndGo() { Stop("SyncSlave::AbortCueAndGo()"); }
void SyncSlaveJR37::StopPlaying() { Stop("SyncSlave::StopPlaying()"); }

int SyncSlaveJR37::SlipAndGo(SampleNumber masterTime, int direction, unsigned long) {
  unsigned long L = 0;
  SampleNumber P;
  engine->ReadSyncTime(&L, &P);
  P = P.Unbias();
  unsigned long goDelay = 1600;
  unsigned long N = 0;
  engine->ReadCounter(&N);
  int32_t const D = QD6::SubtractCounters(N, L);
  SampleNumber const lead(static_cast<long long>(D) + static_cast<long long>(goDelay));
  SampleNumber const ahead = direction == 1 ? engine->AddOffset(masterTime.Bias(), lead)
                                            : engine->SubtractOffset(masterTime.Bias(), lead);
  SampleNumber const T = engine->AddSyncOffset(ahead).Unbias();
  // Distance from the slave's latched place to where it must be at the go, rounded to a boundary.
  // Negative means that the slave is ahead in samples.
  int32_t S = static_cast<int32_t>(CueBoundary(SampleNumber(T.Sample() - P.Sample())).Sample());
  long const M = MaxSlip();
  int canSlip = std::labs(S) < M ? 1 : 0;
  // Waiting helps only if the master is running towards the slave: forwards with the slave ahead,
  // or in reverse with the slave behind in samples.
  int const towards = (S < 0 && direction == 1) || (S > 0 && direction == 0) ? 1 : 0;
  Printf("goDelay:%08x  slipDistance:%08x canSlip:%02x slipTowards:%02x",
         static_cast<unsigned>(goDelay), static_cast<unsigned>(S), canSlip, towards);
  Printf("WHAT'S FREAKING GOING ON?  masterT:%09llx slaveLatch:%09llx diff:%09llx slipD:%08x",
         static_cast<long long>(T.Sample()), static_cast<long long>(P.Sample()),
         static_cast<long long>(T.Sample() - P.Sample()), static_cast<unsigned>(S));
  if (canSlip == 0 && towards != 0 &&
      static_cast<unsigned long>(std::labs(S)) < static_cast<unsigned long>(GetFixedCueSamples())) {
    Printf("goDelay:%08x  slipDistance:%08x", static_cast<unsigned>(goDelay),
           static_cast<unsigned>(S));
    // Too far to slip, but near enough to wait: the go is put off until only the maximum slip is
    // left. Forwards with S = -3000 and M = 1000, the delay becomes 1600 + 3000 - 1000 = 3600 and
    // S becomes -1000.
    goDelay = goDelay + static_cast<unsigned long>(std::labs(S)) - static_cast<unsigned long>(M);
    S = static_cast<int32_t>(direction == 1 ? -M : M);
    canSlip = 1;
    Printf("goDelay:%08x  slipDistance:%08x", static_cast<unsigned>(goDelay),
           static_cast<unsigned>(S));
  }
  // If no slip is possible this block is skipped, so position, latchCount and lastStatus keep
  // their old values and the 0 returned tells the caller.
  if (canSlip != 0) {
    unsigned long const go =
        theAudio != nullptr ? theAudio->GoBoundary(N + goDelay, 0) : (N + goDelay);
    int const status = H().start != nullptr ? H().start(direction, go) : 0;
    position = SampleNumber(P.Sample() + S);
    latchCount = go;
    if (status == 0) engine->StartSMPTEOut();
    lastStatus = status;
  }
  Printf("slipDist: %08x  cluster:%08x", static_cast<unsigned>(S), static_cast<unsigned>(M));
  Printf("mlatchTime:%09llx latchCount:%08x  latchedSample:%09llx  curCount:%08x",
         static_cast<long long>(masterTime.Sample()), static_cast<unsigned>(L),
         static_cast<long long>(position.Sample()), static_cast<unsigned>(N));
  Printf("delta24:%08x   masterTime:%09llx", static_cast<unsigned>(D),
         static_cast<long long>(T.Sample()));
  SampleNumber const now = H().curSample != nullptr ? H().curSample() : engine->CurSample();
  Printf("new curSample: %09llx", static_cast<long long>(now.Unbias().Sample()));
  return canSlip;
}

int SyncSlaveJR37::IsGoing() { return engine->IsGoing() ? 1 : 0; }
int SyncSlaveJR37::IsForward() { return engine->GetDirection() == 1 ? 1 : 0; }

long long SyncSlaveJR37::GetFixedCueMicroSecs() {
  // The machine link's master would give the linked units' common figure;
  // without a link protocol every unit uses its own.
  return engine->FixedCueMicroSecs();
}

long SyncSlaveJR37::GetFixedCueSamples() {
  // Multiplied before the division, in 64 bits, so that part seconds survive: 100000 microseconds
  // at 48000 give 4800.
  return static_cast<long>(GetFixedCueMicroSecs() * static_cast<long long>(SampleRate()) / 1000000);
}

long long SyncSlaveJR37::GetSaveStateMicroSecs() { return engine->SaveStateMicroSecs(); }

SampleNumber SyncSlaveJR37::GetLatchedTime() {
  unsigned long C = 0;
  SampleNumber ignored;
  engine->ReadSyncTime(&C, &ignored);
  // Only the counter is used; the position is stepped by the counts since the last call, so each
  // call changes the pair. Before the go count is reached d is negative and the step runs against
  // the play direction: with latchCount 5900 and a latch at 5800, forwards, position goes back
  // 100.
  int32_t const d = QD6::SubtractCounters(C, latchCount);
  latchCount = C;
  SampleNumber const step(std::labs(d));
  bool const forwards = (engine->GetDirection() == 1) == (d >= 0);
  position = (forwards ? engine->AddOffset(position.Bias(), step)
                       : engine->SubtractOffset(position.Bias(), step))
                 .Unbias();
  return engine->SubtractSyncOffset(position.Bias()).Unbias();
}

SampleNumber SyncSlaveJR37::GetCurrentTime() {
  return engine->SubtractSyncOffset(engine->CurSample()).Unbias();
}

void SyncSlaveJR37::ResyncLatchedTime() {
  unsigned long count = 0;
  SampleNumber sample;
  engine->ReadSyncTime(&count, &sample);
  // Sample and count come from one latch and are stored together, or the next GetLatchedTime would
  // step from a mismatched pair.
  position = sample.Unbias();
  latchCount = count;
}

void SyncSlaveJR37::FakeCue(SampleNumber masterTime, int value) {
  if (H().fakeCue != nullptr) H().fakeCue(engine->AddSyncOffset(masterTime.Bias()), value);
}

void SyncSlaveJR37::PLLCheck(int* locked, int watchdog, int notPlaying) {
  bool const linkMaster = H().linkMaster != nullptr && H().linkMaster() != 0;
  if (!linkMaster && !engine->IsMultiProcessor()) return;
  if (watchdog != 0) {
    lockMemory = 0;
    *locked = 0;
    return;
  }
  // Fires once on the change from unlocked to locked while not playing. lockMemory starts at 1, so
  // a lock seen at start-up does nothing until an unlocked pass or the watchdog has cleared it.
  if (lockMemory == 0 && *locked != 0 && notPlaying != 0 && QD6::ioHooks.syncReset != nullptr)
    QD6::ioHooks.syncReset();
  lockMemory = *locked;
}

void SyncSlaveJR37::SyncJog(int a, int b) {
  lastStatus = H().syncJog != nullptr ? H().syncJog(a, b) : 0;
}

void SyncSlaveJR37::AbortSyncJog() {
  lastStatus = H().abortSyncJog != nullptr ? H().abortSyncJog() : 0;
}

long SyncSlaveJR37::MaxSlip() { return H().maxSlip != nullptr ? H().maxSlip() : 0; }

void SyncSlaveJR37::SlipDelta(int delta) {
  position = SampleNumber(position.Sample() + CueBoundary(SampleNumber(delta)).Sample());
}

int SyncSlaveJR37::ClaimTrigger() {
  return engine->ClaimTrigger(H().taskId != nullptr ? H().taskId() : 0);
}

void SyncSlaveJR37::ReleaseTrigger() {
  engine->ReleaseTrigger(H().taskId != nullptr ? H().taskId() : 0);
}

// Without the machine-link protocol there is no link to tell.
void SyncSlaveJR37::LocalLockedFlag(int) {}

void SyncSlaveJR37::RecordableStatus(int locked) {
  if (locked != 0) {
    Printf("BP Locked%c", static_cast<char>(0xE0));
    return;
  }
  Printf("BP Unlocked%c", static_cast<char>(0xEA));
  if (H().state != nullptr && H().state() == 2 && H().play != nullptr)
    H().play(engine->GetDirection());
}

int SyncSlaveJR37::SmpteOutStartedFlag() {
  SampleNumber const now = H().curSample != nullptr ? H().curSample() : engine->CurSample();
  long long const start = engine->StartSmpteOutSample().Sample();
  // Strictly past the start sample in the direction of travel; standing exactly on it still gives
  // 0.
  if (ControllerDirection() == 1) return now.Sample() > start ? 1 : 0;
  return now.Sample() < start ? 1 : 0;
}
