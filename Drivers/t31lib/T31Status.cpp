// The board's status record, the threshold detector and the timing rules
// that differ between the standard and the Plus board.
#include <cstring>

#include "ChannelMask.h"
#include "RTXDebug.h"
#include "T31.h"

int T31::GetStatus(SampleNumber* position, unsigned long* a, long long* time, int board) {
  uint32_t record[64] = {};
  int const rc = Control(board, kCtlStatus, record, 16);
  // Only negative values are failures, and the outputs are then left as they were. Other values
  // are handed on to the caller.
  if (rc < 0) return rc;
  *position = SampleNumberHiLo(record[3], record[2]);
  *a = record[4];
  *time = static_cast<long long>(static_cast<uint64_t>(record[1]) << 32 | record[0]);
  return rc;
}

int T31::GetStatus(unsigned short* state, SampleNumber* position, unsigned short* headroom,
                   long* meters, unsigned long* a, unsigned long* b, T31Mask* flags, int) {
  int status = 0;
  for (int board = 0; board < boardCount; ++board) {
    uint32_t record[64] = {};
    status = Control(board, kCtlStatus, record, 64);
    // Boards handled before the failure have already written their tracks into `meters` and
    // `flags`.
    if (status < 0) break;
    SampleNumber const pos = SampleNumberHiLo(record[3], record[2]);
    // Position, counters, state and headroom come from board 0 and stand for the whole system. The
    // other boards add only their meters and flags.
    if (board == 0) {
      *position = pos;
      *a = record[4];
      *b = record[5];
      *state = static_cast<unsigned short>(record[6] & 0xFFFF);
      // The load is capped at 2000 so that the headroom stays between 0 and 100: 500 gives 75, and
      // 2000 or more gives 0.
      uint32_t const load = record[7] > 2000 ? 2000 : record[7];
      *headroom = static_cast<unsigned short>(100 - load / 20);
    }
    for (int t = 0; t < kTracksPerBoard; ++t) {
      int const track = board * kTracksPerBoard + t;
      // The shift moves a 24-bit meter to the top of 32 bits, the scale on which Threshold()
      // compares it with thresholdLevel.
      meters[track] = static_cast<long>(record[16 + t] << 8);
      if (record[8] & (1u << t))
        flags->SetTrack(track);
      else
        flags->ClearTrack(track);
    }
    for (int t = 0; t < kTracksPerBoard; ++t) {
      int const track = board * kTracksPerBoard + t;
      Threshold(track, meters[track], *position);
    }
  }
  return status;
}

// Finds one sample per track and keeps it until SetThresholdLevel() arms the detector again. In
// trigger mode it is the first position at or above the level. Otherwise it is the first peak: the
// candidate moves along while the meter rises or holds, and the first drop confirms it. Readings
// of 120, 150 and 140 against a level of 100 give the position of the 150.
void T31::Threshold(int track, long meter, SampleNumber position) {
  if (!thresholdSamples[track].IsInvalid()) return;
  uint32_t const level = static_cast<uint32_t>(meter);
  if (triggerMode != 0) {
    if (level >= thresholdLevel) thresholdSamples[track] = position;
    return;
  }
  if (candidateSamples[track].IsInvalid()) {
    if (level >= thresholdLevel) {
      candidateSamples[track] = position;
      lastLevels[track] = level;
    }
  } else if (level >= lastLevels[track]) {
    candidateSamples[track] = position;
    lastLevels[track] = level;
  } else {
    thresholdSamples[track] = candidateSamples[track];
  }
}

int T31::SetThresholdLevel(unsigned long level) {
  // The level is given in 16 bits and compared in 32: 0x0100 becomes 0x01000000.
  thresholdLevel = static_cast<uint32_t>(level << 16);
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    thresholdSamples[t].MakeInvalid();
    candidateSamples[t].MakeInvalid();
    lastLevels[t] = level;
  }
  return 0;
}

SampleNumber T31::GetThresholdSample(int track) const {
  if (track < 0 || track >= BaseChannelMask::kTracks) return SampleNumber::Invalid();
  return thresholdSamples[track];
}

// Adds the mode's addend and rounds down to a multiple of 16. With an addend of 8 that is rounding
// to nearest: 103 becomes 96 and 104 becomes 112. Modes outside 0 to 2 add nothing.
SampleNumber T31::EditBoundary(SampleNumber s, int mode) const {
  int const add = mode >= 0 && mode <= 2 ? boundaryAddends[mode] : 0;
  return SampleNumber((s.Sample() + add) & ~0xFLL);
}

SampleNumber T31::CueBoundary(SampleNumber s, int mode) const {
  return IsVelmorettaPlus() ? s : EditBoundary(s, mode);
}

unsigned long T31::GoBoundary(unsigned long counter, int mode) const {
  int const add = mode >= 0 && mode <= 2 ? boundaryAddends[mode] : 0;
  return static_cast<uint32_t>(counter + add) & ~0xFu;
}

// Rounds the counter down and moves the sample back by the same error, so that the two still name
// the same moment.
void T31::AdjustCueAndGoBoundary(SampleNumber* s, unsigned long* counter, int) const {
  uint32_t const old = static_cast<uint32_t>(*counter);
  if (IsVelmorettaPlus()) {
    // The Plus board takes counters in steps of 64: 0x105 becomes 0x100, and sample 1000 becomes
    // 995.
    uint32_t const c = old & ~0x3Fu;
    uint32_t const e = old - c;
    SampleNumber const was = *s;
    *s = SampleNumber(s->Sample() - e);
    if (e != 0) {
      Printf("***FOR V+: rounding counter from %08lx to %08lx (error = %x)",
             static_cast<unsigned long>(old), static_cast<unsigned long>(c), e);
      Printf("***        rounding sample from %09llx to %09llx",
             static_cast<unsigned long long>(was.Sample()),
             static_cast<unsigned long long>(s->Sample()));
    }
    *counter = c;
  } else {
    // The standard board works in steps of 16 for both values, so the corrected sample is also
    // rounded to the nearest multiple: counter 0x25 becomes 0x20, and sample 1000 becomes 995 and
    // then 992.
    uint32_t const c = old & ~0xFu;
    uint32_t const e = old - c;
    *s = SampleNumber((s->Sample() - e + 8) & ~0xFLL);
    *counter = c;
  }
}

int T31::InterleaveFactor(unsigned long rate) const {
  if (IsVelmorettaPlus() || rate <= 48000) return 1;
  return rate <= 96000 ? 2 : 4;
}
