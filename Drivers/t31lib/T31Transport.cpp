// Transport commands: cue, arm, go, pause, jog, scrub, slip, counters and
// the timecode output.
#include "RTXDebug.h"
#include "T31.h"

// Sends the command to each board in turn with that board's slice of the mask
// in word `maskWord`; stops at the first failure.
int T31::SendPerBoard(uint32_t* command, int maskWord, T31Mask const& mask, uint32_t* result) {
  uint32_t dummy = 0;
  for (int b = 0; b < kMaxBoards; ++b) {
    // Board 0 always gets the command, even with no tracks. A later board gets it only if its
    // first track exists.
    if (b > 0 && b * kTracksPerBoard >= NumTracks()) break;
    // The mask word is overwritten for each board in the caller's own array. `result` is reused in
    // the same way, so it ends with the answer of the last board reached.
    command[maskWord] = static_cast<uint32_t>(mask.Mask(b)) & 0xFFFFFF;
    int const status = SendCommand(command, result != nullptr ? result : &dummy, b, kTimeout);
    if (status != 0) return status;
  }
  return 0;
}

// The track number is split into a board and a track on that board. The standard board counts the
// offset in units of 16 samples, so 0x1230 is sent as 0x123; the Plus board takes it as it is.
int T31::Cue(unsigned char track, unsigned char listIndex, unsigned long offset) {
  uint32_t cmd[5] = {5, kCue, static_cast<uint32_t>(track % kTracksPerBoard), listIndex,
                     Lo24(IsVelmorettaPlus() ? offset : offset >> 4)};
  uint32_t result = 0;
  return SendCommand(cmd, &result, track / kTracksPerBoard, kTimeout);
}

int T31::Arm(SampleNumber at, T31Mask first, T31Mask second, T31Mask third) {
  // All ones in both words stand for an immediate start; a real position replaces them below.
  uint32_t lo = 0xFFFFFF, hi = 0xFFFFFF;
  if (!at.IsImmediate()) {
    lo = static_cast<uint32_t>(SampleNumberLo(at));
    hi = static_cast<uint32_t>(SampleNumberHi(at));
  }
  uint32_t dummy = 0;
  // The same walk over the boards as in SendPerBoard(), which can fill in only one mask word while
  // this command has three.
  for (int b = 0; b < kMaxBoards; ++b) {
    if (b > 0 && b * kTracksPerBoard >= NumTracks()) break;
    uint32_t cmd[7] = {7,
                       kArm,
                       lo,
                       hi,
                       static_cast<uint32_t>(first.Mask(b)) & 0xFFFFFF,
                       static_cast<uint32_t>(second.Mask(b)) & 0xFFFFFF,
                       static_cast<uint32_t>(third.Mask(b)) & 0xFFFFFF};
    int const status = SendCommand(cmd, &dummy, b, kTimeout);
    if (status != 0) return status;
  }
  return 0;
}

int T31::Go(unsigned long counter) {
  uint32_t const c = static_cast<uint32_t>(counter);
  // The counter goes out as its low 24 bits and its top byte, so 0x12345678 becomes 0x345678 and
  // 0x12. The two highest values are special marks, and their high word is widened to all ones
  // instead of 0xFF.
  uint32_t const hi = (c == 0xFFFFFFFE || c == 0xFFFFFFFF) ? 0xFFFFFF : c >> 24;
  uint32_t cmd[4] = {4, kGo, c & 0xFFFFFF, hi};
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

// Uses the same all-ones pair for an immediate position as Arm().
int T31::Pause(SampleNumber at) {
  uint32_t cmd[4] = {4, kPause, 0xFFFFFF, 0xFFFFFF};
  if (!at.IsImmediate()) {
    cmd[2] = static_cast<uint32_t>(SampleNumberLo(at));
    cmd[3] = static_cast<uint32_t>(SampleNumberHi(at));
  }
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

int T31::Jog(unsigned long factor, unsigned long counter) {
  uint32_t const f = static_cast<uint32_t>(factor);
  uint32_t interpolation;
  // 0xFFFFFFFF is a mark and passes as all ones. Other factors are scaled for the board: 0x800000
  // becomes 0x200000 on the Plus and 0x400000 on the standard board, which also loses the low
  // eight bits.
  if (f == 0xFFFFFFFF)
    interpolation = 0xFFFFFF;
  else if (IsVelmorettaPlus())
    interpolation = (f >> 2) & 0xFFFFFF;
  else
    interpolation = (f >> 1) & 0x7FFF00;
  Printf(MORVU_debugFlag[7], "JOG: Interpolation Factor = %06lx\n",
         static_cast<unsigned long>(interpolation));
  uint32_t const c = static_cast<uint32_t>(counter);
  // Only 0xFFFFFFFF is a special counter here. 0xFFFFFFFE, which Go() treats as one too, is split
  // like an ordinary value.
  uint32_t cmd[5] = {5, kJog, interpolation, c == 0xFFFFFFFF ? 0xFFFFFFu : c & 0xFFFFFF,
                     c == 0xFFFFFFFF ? 0xFFFFFFu : c >> 24};
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

int T31::ScrubbingUpdate(T31Mask tracks) {
  uint32_t cmd[3] = {3, kScrub, 0};
  return SendPerBoard(cmd, 2, tracks, nullptr);
}

// The standard board slips in units of 16 samples, so an amount of 48 is sent as 3. `result` comes
// from the last board reached and is written only if all boards succeeded.
int T31::Slip(T31Mask tracks, int amount, unsigned short* result) {
  uint32_t cmd[4] = {4, kSlip, 0,
                     Lo24(static_cast<unsigned long>(IsVelmorettaPlus() ? amount : amount >> 4))};
  uint32_t r = 0;
  int const status = SendPerBoard(cmd, 2, tracks, &r);
  if (status == 0) *result = static_cast<unsigned short>(r & 0xFFFF);
  return status;
}

// The position is the same for all boards; only word 5, the mask, changes from one board to the
// next.
int T31::SlipAndCue(T31Mask tracks, SampleNumber at) {
  uint32_t cmd[6] = {6,
                     kSetParameter,
                     21,
                     static_cast<uint32_t>(SampleNumberLo(at)),
                     static_cast<uint32_t>(SampleNumberHi(at)),
                     0};
  return SendPerBoard(cmd, 5, tracks, nullptr);
}

// Asks board 0 only. The counter is stored even when the command fails, so the return value
// decides whether it means anything.
int T31::ReadCounter(unsigned long* counter) {
  *counter = 0;
  uint32_t cmd[3] = {3, kQuery, 2};
  uint32_t result = 0;
  int const status = SendCommand(cmd, &result, 0, kTimeout);
  *counter = result;
  return status;
}

// Takes three queries to board 0, numbered 3 to 5: the time, then the low and the high word of the
// position. `at` is written only when all three succeed, whereas `time` is written after the first
// one whatever its status.
int T31::GetSyncTime(unsigned long* time, SampleNumber* at) {
  uint32_t r[3] = {};
  for (int i = 0; i < 3; ++i) {
    uint32_t cmd[3] = {3, kQuery, static_cast<uint32_t>(3 + i)};
    int const status = SendCommand(cmd, &r[i], 0, kTimeout);
    if (i == 0) *time = r[0];
    if (status != 0) return status;
  }
  *at = SampleNumberHiLo(r[2], r[1]);
  return 0;
}

int T31::StartSMPTEOut(SampleNumber at) {
  uint32_t cmd[4] = {4, kStartSmpteOut, static_cast<uint32_t>(SampleNumberLo(at)),
                     static_cast<uint32_t>(SampleNumberHi(at))};
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

// Starting and stopping are different commands: on sets parameter 22, off sends action 36. Both go
// to every board.
int T31::StartSMPTE(int on) {
  uint32_t result = 0;
  if (on) {
    uint32_t cmd[5] = {5, kSetParameter, 22, 0, 0};
    return SendCommand(cmd, &result, -1, kTimeout);
  }
  uint32_t cmd[3] = {3, kAction, 36};
  return SendCommand(cmd, &result, -1, kTimeout);
}
