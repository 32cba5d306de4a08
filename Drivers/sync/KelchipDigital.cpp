// The Kelchip's digital audio interfaces: AES, AES multichannel, TDIF, ADAT
// and MADI routing, their sync selections and the AES receiver's status.
#include <algorithm>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "platform/kernel/OS.h"

// Selects, configures and monitors the digital inputs and outputs by changing small bit fields in
// shared registers. Most sync selectors first write the format's stored settings, then start the
// clock, and finally point the input selector in register 9 at the format. MADI also needs the
// sync processor behind theSPC, and its input is switched off whenever another multichannel format
// takes over. AES status goes through a strobe and a bounded poll, and the results are cached so
// that frequent callers do not keep the receiver busy. Track routing uses the format flags set
// beforehand, so the format must be chosen before the tracks.
int KelchipRephasing();
// A nonzero answer has two effects below: SetAESTracks also writes registers 64 to 66, and the
// TDIF and MADI selectors divide the expected input rate down.
int KelchipAccelerator();

namespace {

// In microseconds, about a third of a second.
constexpr bigtime_t kCacheAge = 333332;
constexpr int kSemWait = 20000;
constexpr bigtime_t kPollTime = 25000;
// Register reads of one status poll: the time limit alone would never end a
// poll while the clock stands still.
constexpr int kMaxPolls = 1000;

struct AesStatus {
  bool valid = false;
  bigtime_t time = 0;
  // These are also the answers given before a first poll has succeeded: no rate, emphasis code 3,
  // no error.
  int rate = 0, emphasis = 3, error = 0;
};
AesStatus M_status;
struct AesFormat {
  bool valid = false;
  bigtime_t time = 0;
  int value = 0;
};
AesFormat M_format;

// The valid flag is needed because a time of 0 could look recent just after start-up. A negative
// age, from a clock that went backwards, counts as stale, so an entry cannot stay fresh
// indefinitely.
bool Fresh(bool valid, bigtime_t time) {
  bigtime_t const age = system_time() - time;
  return valid && age >= 0 && age <= kCacheAge;
}

void DisableMADIIn() {
  if (theSPC != nullptr) theSPC->DisableMADIIn();
}
void EnableMADIIn() {
  if (theSPC != nullptr) theSPC->EnableMADIIn();
}

}  // namespace

// ---- ADAT list indexes ---------------------------------------------------------------

int AdatParameters::GetIndex(int group, int channel) {
  // The index orders 33 choices in a row: group 0x20 backwards from channel 15 to 0, then off at
  // 16, then group 0x30 forwards. Channel 3 becomes 12 in group 0x20 and 20 in group 0x30.
  if (group == 0x20 && channel >= 0 && channel <= 15) return 15 - channel;
  if (group == 0x30 && channel >= 0 && channel <= 15) return channel + 17;
  // The channel does not matter here. Invalid pairs also end at 16, but are logged first.
  if (group == 0) return 16;
  Printf("AdatParameters::GetIndex( %d, %d ) invalid\n", group, channel);
  return 16;
}

// The inverse of GetIndex: 12 gives group 0x20, channel 3, and 20 gives group 0x30, channel 3.
// Index 16 leaves the channel as it was, and an index outside 0 to 32 changes neither, so callers
// should preset both.
void AdatParameters::SetIndex(int* group, int* channel, int index) {
  if (index >= 0 && index <= 15) {
    *group = 0x20;
    *channel = 15 - index;
  } else if (index == 16) {
    *group = 0;
  } else if (index >= 17 && index <= 32) {
    *group = 0x30;
    *channel = index - 17;
  }
}

// ---- AES ------------------------------------------------------------------------------

int Kelchip::SelectAESSync() {
  MaskedSet(0, 0x30, 0x20, 0);
  EnableSic1Status(12, 0);
  return 1;
}

int Kelchip::SetAESSampleRate(unsigned long rate, int flag) {
  flag ? Set(6, 0x0C, 0) : Clear(6, 0x0C, 0);
  int code;
  // The pulled-down rates share the code of their nominal rate: 44056 is 44100 / 1.001 and 47952
  // is 48000 / 1.001. An unlisted rate sets both code bits.
  switch (rate) {
    case 32000: code = 0x00; break;
    case 44056:
    case 44100: code = 0x08; break;
    case 47952:
    case 48000: code = 0x04; break;
    default: code = 0x0C; break;
  }
  // The mask 0x0C leaves alone the bits in 0x33, which SetDigitalOutIndicators keeps in the same
  // register.
  MaskedSet(8, 0x0C, code, 0);
  return 1;
}

void Kelchip::SelectAESStatusChannelPair(int pair) {
  // Pairs of a third board do not exist: they select nothing on board 1.
  int const board = pair < 0 ? 0 : std::min(pair / 12, 1);
  // Twelve pairs per board: pair 14 is pair 2 of board 1. Pair 24 stays on board 1 as 12, and a
  // negative pair stays negative; both fail the range test and select 0x0C instead.
  int const p = pair - 12 * board;
  if (p >= 0 && p <= 11) {
    // Three writes to the same field, and the order matters: the neighbouring pair, the wanted
    // pair, then 14 or 15 depending on whether it is even or odd. Pair 2 gives 3, 2, 14. The last
    // value no longer names the pair, so the earlier writes cannot be dropped.
    EnableSic1Status(p ^ 1, board);
    EnableSic1Status(p, board);
    EnableSic1Status(0x0E | (p & 1), board);
  } else {
    EnableSic1Status(0x0C, board);
  }
}

int Kelchip::PollAESStatus(int board) {
  // The bit is raised and lowered again to strobe the status; the reads below count only after
  // this.
  Set(7, 0x08, board);
  Clear(7, 0x08, board);
  Write(12, 0, board);
  bigtime_t const end = system_time() + kPollTime;
  for (int polls = 0; polls < kMaxPolls; ++polls) {
    int v = 0;
    Read(0, &v, board);
    int const e = v & 7;
    // Code 4 is let through and does not end the poll as an error; the ready bit then decides.
    if (e != 0 && e != 4) return e;
    if (!(v & 0x20)) return 0;
    // Tested after the read, so the register is looked at least once even if the deadline has
    // already passed.
    if (system_time() >= end) break;
  }
  return -1;
}

int Kelchip::GetAESInStatus(int* rate, int* emphasis, int pair) {
  // Reads the cache when called, not when defined, so the same lambda serves both the cached exits
  // and the fresh result.
  auto answer = [&] {
    *rate = M_status.rate;
    *emphasis = M_status.emphasis;
    return M_status.error;
  };
  if (Fresh(M_status.valid, M_status.time)) return answer();
  // If the semaphore cannot be had in time, the last known result is returned, however old it is.
  // From here on the function must reach Signal, so there is no early return below.
  if (aesSem->Wait(kSemWait) != 0) return answer();
  // Must be worked out as in SelectAESStatusChannelPair, or the poll would read a different board
  // from the one just set up.
  int const board = pair < 0 ? 0 : std::min(pair / 12, 1);
  SelectAESStatusChannelPair(pair);
  int r = 0, emph = 3, error = 0;
  int const st = PollAESStatus(board);
  if (st == 0) {
    int b0 = 0;
    Read(2, &b0, board);
    if (b0 & 0x01) {  // professional
      static int const rates[4] = {-1, 44100, 48000, 32000};
      // The top two bits index the table. For b0 = 0x85 they are 2, giving 48000, and the emphasis
      // bits are 0x04, giving code 2. A rate that is not indicated comes out as -1 here, but as 0
      // in the consumer branch.
      r = rates[(b0 >> 6) & 3];
      switch (b0 & 0x1C) {
        case 0x00: emph = 3; break;
        case 0x04: emph = 2; break;
        case 0x0C: emph = 1; break;
        case 0x1C: emph = 0; break;
        default: break;
      }
    } else {  // consumer
      // If bit 0x20 is set, neither case applies and the emphasis stays at 3.
      if (!(b0 & 0x08) && !(b0 & 0x20))
        emph = 2;
      else if ((b0 & 0x08) && !(b0 & 0x20))
        emph = 1;
      int b3 = 0;
      Read(3, &b3, board);
      switch (b3 & 0x0F) {
        case 0: r = 44100; break;
        case 2: r = 48000; break;
        case 3: r = 32000; break;
        default: r = 0; break;
      }
    }
  } else if (st > 0) {
    error = st;
  } else {
    Printf("KEL-CHIP: Can't read AES channel status\n");
    // A timeout is reported as 7, the same number as a receiver error 7; only the log line tells
    // them apart.
    error = 7;
  }
  // Failures are cached as well, so a dead input is not polled again, for up to 25 ms each time,
  // until the entry has aged.
  M_status = {true, system_time(), r, emph, error};
  aesSem->Signal();
  return answer();
}

int Kelchip::GetAESInFormat() {
  if (Fresh(M_format.valid, M_format.time)) return M_format.value;
  EnableSic1Status(12, 0);
  int const st = PollAESStatus(0);
  if (st > 0) {
    // Only the time is renewed: an earlier good value stays in use for another cache period. If
    // there never was one, the entry stays invalid and the next call polls again.
    M_format.time = system_time();
    return M_format.value;
  }
  if (st < 0) {
    Printf("KEL-CHIP: Can't read AES channel status\n");
    return M_format.value;
  }
  int b0 = 0;
  Read(2, &b0, 0);
  // 0 means professional and 1 consumer format.
  M_format = {true, system_time(), (b0 & 1) ? 0 : 1};
  return M_format.value;
}

int Kelchip::GetAESInLockStatus(int pair) {
  // A timeout gives 0, the same answer as an unlocked input.
  if (aesSem->Wait(kSemWait) != 0) return 0;
  SelectAESStatusChannelPair(pair);
  Set(7, 0x08, 0);
  Clear(7, 0x08, 0);
  int v = 0;
  Read(0, &v, 0);
  int const e = v & 7;
  aesSem->Signal();
  // As in the poll, code 4 does not count as an error. This takes a single reading and does not
  // wait for the ready bit.
  return e != 0 && e != 4 ? 0 : 1;
}

void Kelchip::SetAESInputSource(int first, int last) {
  if (Boards() < 2) return;
  // -1 marks an unused track and takes the value of the other one, so that it cannot win the
  // minimum below. Tracks 30 and -1 give 30, hence board 1; if both are -1, the clamp gives track
  // 0.
  if (first == -1) first = last;
  if (last == -1) last = first;
  int const track = std::clamp(std::min(first, last), 0, 47);
  int const board = std::min(track / 24, 1);
  Printf("!!!! Fix this for W48 !!!!!!\n");
  MaskedSet(9, 0x02, board << 1, 1);
  // The new source bit is in place before this pulse, which leaves the bit set.
  Clear(6, 0x10, 1);
  Set(6, 0x10, 1);
}

void Kelchip::SetAESOutputSource(int first, int last) {
  if (Boards() < 2) return;
  int const track = std::clamp(std::min(first, last), 0, 47);
  int const board = std::min(track / 24, 1);
  Printf("!!!! Fix this for W48. Brano has no STATSEL / WCLKBYPS from T31-1 !!!!!!\n");
  MaskedSet(9, 0x01, board, 1);
  Clear(6, 0x10, 1);
  Set(6, 0x10, 1);
}

void Kelchip::SetAESTracks(int in1, int in2, int out1, int out2, int flag) {
  SetAESInputSource(in1, in2);
  SetAESOutputSource(out1, out2);
  if (!KelchipAccelerator()) return;
  int const i2 = flag ? in2 : 0xFF;
  // Four five-bit track numbers are packed across three registers, with in2 and out2 split between
  // two. Inputs 2 and 3 with outputs 4 and 5 give 0x62, 0x90 and 0x02. Without the flag both input
  // fields are filled with ones, so register 64 becomes 0xFF.
  Write(64, ((flag ? in1 & 0x1F : 0x1F) | (i2 << 5 & 0xE0)) & 0xFF, 0);
  Write(65, (out1 << 2 & 0x7C) | (i2 >> 3 & 0x03) | (out2 << 7 & 0x80), 0);
  Write(66, (out2 >> 1) & 0x0F, 0);
}

void Kelchip::ConfigureAESMulti(int pair) {
  // Only the upper end is refused. A negative pair is stored, and WriteConfigureAESMulti turns it
  // into clock 0.
  if (pair >= 12) {
    Printf("ConfigureAESMulti error: channelPair=%02x !!\n", pair);
    return;
  }
  aesMultiPair = pair;
  if (digitalInFormat & kFormatAESMulti) WriteConfigureAESMulti();
}

void Kelchip::WriteConfigureAESMulti() {
  int const clock = aesMultiPair >= 0 && aesMultiPair <= 11 ? aesMultiPair : 0;
  Printf("AESMULTI Configure: channelPair=%d clockSelect=%02x\n", aesMultiPair, clock);
  // TDIF keeps its settings in these same four bits, so the last format written wins; that is why
  // the selectors write their configuration again.
  MaskedSet(2, 0x0F, clock, 0);
}

int Kelchip::SelectAESMultiSync() {
  WriteConfigureAESMulti();
  MaskedSet(0, 0x30, 0x10, 0);
  DisableMADIIn();
  MaskedSet(9, 0xC0, 0x00, 0);
  return 1;
}

// ---- TDIF -----------------------------------------------------------------------------

int Kelchip::SelectTDIFSync(unsigned long rate, int clockSource) {
  WriteConfigureTDIF();
  // Clock source 1 becomes code 5, 2 becomes 4, and anything else 3.
  int const code = clockSource == 1 ? 5 : clockSource == 2 ? 4 : 3;
  Printf("TDIF Sync: clockSource = %d\n", clockSource);
  double reference = static_cast<double>(rate);
  if (KelchipAccelerator()) {
    // A rate of 96000 with a multiplier of 2 is expected as 48000 at the input. The lower bound of
    // 1 prevents a division by zero.
    long const expected = static_cast<long>(rate / std::max(speedMultiplier, 1));
    Printf("***Expected TDIF In Rate = %ld for Sample Rate = %d\n", expected,
           static_cast<int>(rate));
    reference = static_cast<double>(expected);
  }
  StartSync(reference, static_cast<double>(rate), code, 2, 0x1B, 1);
  DisableMADIIn();
  MaskedSet(9, 0xC0, 0x40, 0);
  return 1;
}

void Kelchip::ConfigureTDIF(int samplePoint, int samplePoint48, int trackGroup, int trackGroup48,
                            int rephase, int rephase48) {
  tdifSamplePoint[0] = samplePoint;
  tdifSamplePoint[1] = samplePoint48;
  tdifTrackGroup[0] = trackGroup;
  tdifTrackGroup[1] = trackGroup48;
  tdifRephase[0] = rephase;
  tdifRephase[1] = rephase48;
  if (digitalInFormat & kFormatTDIF) WriteConfigureTDIF();
}

void Kelchip::WriteConfigureTDIFBoard(int board, int samplePoint, int trackGroup, int rephase,
                                      char const* format) {
  int code = 0, channel = 0;
  switch (trackGroup) {
    case 0: code = 3, channel = 0; break;
    case 2: code = 1, channel = 4; break;
    case 3: code = 2, channel = 8; break;
    default: break;
  }
  // The sample point fills the upper two bits and the track group the lower two: point 7 with
  // group 2 gives 0x0D and status channel 4. Unlisted points use 0x04, unlisted groups code 0. The
  // rephase value is only logged.
  int const point = samplePoint == 1    ? 0x00
                    : samplePoint == 7  ? 0x0C
                    : samplePoint == -1 ? 0x08
                                        : 0x04;
  Printf(format, samplePoint, trackGroup, rephase);
  MaskedSet(2, 0x0F, code | point, board);
  EnableSic1Status(channel, board);
}

void Kelchip::WriteConfigureTDIF() {
  WriteConfigureTDIFBoard(0, tdifSamplePoint[0], tdifTrackGroup[0], tdifRephase[0],
                          "TDIF Configure: samplePoint = %d, trackGroup = %d, rephaseFlag = %d\n");
  if (Boards() > 1)
    WriteConfigureTDIFBoard(
        1, tdifSamplePoint[1], tdifTrackGroup[1], tdifRephase[1],
        "TDIF Configure: samplePoint48 = %d, trackGroup48 = %d, rephaseFlag48 = %d\n");
}

int Kelchip::EnableTDIFOut() {
  if (tdifChannels == 0) return 0;
  SetDigitalOutIndicators(48000, 0);
  return 1;
}

unsigned short Kelchip::GetTDIFInSampleRate(int* emphasis) {
  static unsigned short const rates[4] = {48000, 44100, 32000, 0};
  int v = 0;
  Read(0, &v, 0);
  // The bit is inverted: set means 0.
  if (emphasis != nullptr) *emphasis = (v & 4) ? 0 : 1;
  return rates[v & 3];
}

// ---- ADAT -----------------------------------------------------------------------------

int Kelchip::SelectADATSync(unsigned long rate) {
  WriteConfigureADAT();
  StartSync(static_cast<double>(rate), static_cast<double>(rate), 11, 2, 0x1B, 1);
  DisableMADIIn();
  MaskedSet(9, 0xC0, 0x80, 0);
  return 1;
}

void Kelchip::ConfigureADAT(AdatParameters board0, AdatParameters board1) {
  adat[0] = board0;
  adat[1] = board1;
  if (digitalInFormat & kFormatADAT) WriteConfigureADAT();
}

void Kelchip::WriteConfigureADAT() {
  int const boards = Boards() > 1 ? 2 : 1;
  for (int b = 0; b < boards; ++b) {
    int32_t const* a = adat[b].value;
    // The values 0x20 and 0x30 used for groups are already in position under this mask, so they
    // need no shift; channels 0 to 15 fill the lower four bits in the next loop.
    for (int i = 0; i < 3; ++i) MaskedSet(48 + i, 0x30, a[i], b);
    for (int i = 0; i < 3; ++i) MaskedSet(48 + i, 0x0F, a[3 + i], b);
    for (int i = 0; i < 3; ++i) Write(51 + i, a[6 + i] & 0xFF, b);
    MaskedSet(54, 0x03, a[9], b);
    // The speed mode and user bits of either block live on board 0.
    MaskedSet(54, 0x0C, a[10] << 2, 0);
    MaskedSet(54, 0x10, a[11] << 4, 0);
    for (int i = 0; i < 3; ++i) MaskedSet(55 + i, 0x30, a[12 + i], b);
    for (int i = 0; i < 3; ++i) MaskedSet(55 + i, 0x0F, a[15 + i], b);
  }
}

// ---- MADI -----------------------------------------------------------------------------

int Kelchip::SelectMADISync(unsigned long rate, int divisor) {
  WriteConfigureMADI();
  double reference = static_cast<double>(rate);
  if (KelchipAccelerator()) {
    long const expected =
        static_cast<long>(rate / static_cast<unsigned long>(std::max(divisor, 1)));
    Printf("***Expected MADI In Rate = %ld for Sample Rate = %d\n", expected,
           static_cast<int>(rate));
    reference = static_cast<double>(expected);
  }
  Printf("MADI Sync!\n");
  StartSync(reference, static_cast<double>(rate), 9, 2, 0x1B, 1);
  // The input selector is switched before the MADI input is enabled. The other formats go the
  // opposite way and disable MADI before they switch.
  MaskedSet(9, 0xC0, 0xC0, 0);
  EnableMADIIn();
  return 1;
}

void Kelchip::ConfigureMADI(int channel) {
  madiChannel = channel;
  if (digitalInFormat & kFormatMADI) WriteConfigureMADI();
}

void Kelchip::WriteConfigureMADI() {
  if (theSPC != nullptr) theSPC->SetMADIUserStatusChannel(madiChannel);
  Printf("MADI Configure: User/Status channel=%d\n", madiChannel);
}

int Kelchip::EnableMADIOut() {
  if (madiChannels == 0 || theSPC == nullptr) return 0;
  // Rate and emphasis are loaded before the output is enabled, so it does not start with old
  // values.
  theSPC->SetMADISampleRate(48000);
  theSPC->SetMADIEmphasis(0);
  theSPC->EnableMADIOut();
  return 1;
}

void Kelchip::SetMADISampleRate(unsigned long rate, int emphasis) {
  if (theSPC == nullptr) return;
  theSPC->SetMADISampleRate(rate);
  theSPC->SetMADIEmphasis(emphasis);
}

unsigned long Kelchip::GetMADIInSampleRate(int* emphasis) {
  unsigned long rate = 0;
  // Without a sync processor the rate is 0 and the emphasis variable keeps its old value.
  if (theSPC == nullptr) return 0;
  theSPC->GetMADISampleRate(&rate);
  if (emphasis != nullptr) theSPC->GetMADIEmphasis(emphasis);
  return rate;
}

// ---- format and tracks ----------------------------------------------------------------

void Kelchip::MultiTrackDigitalInFormat(int flags) {
  // All flags are kept although only the first match below is written, so a later Configure call
  // for another flagged format still reaches the hardware.
  digitalInFormat = flags;
  if (flags & kFormatTDIF)
    WriteConfigureTDIF();
  else if (flags & kFormatAESMulti)
    WriteConfigureAESMulti();
  else if (flags & kFormatADAT)
    WriteConfigureADAT();
  else if (flags & kFormatMADI)
    WriteConfigureMADI();
}

void Kelchip::RouteDigitalInput(ChannelMaskTemplate<PhysicalChannelMaskType> const& mask,
                                int board) {
  unsigned long const word = mask.Mask(board);
  if (word != 0) {
    if (digitalInFormat & kFormatTDIF) {
      DisableMADIIn();
      MaskedSet(9, 0xC0, 0x40, board);
    } else if (digitalInFormat & kFormatAESMulti) {
      DisableMADIIn();
      MaskedSet(9, 0xC0, 0x00, board);
    } else if (digitalInFormat & kFormatADAT) {
      DisableMADIIn();
      MaskedSet(9, 0xC0, 0x80, board);
    } else {
      MaskedSet(9, 0xC0, 0xC0, 0);  // MADI reaches both boards through board 0
      EnableMADIIn();
    }
  } else if (board == 1 || !KelchipRephasing()) {
    // Reached when the board has no digital tracks. On board 0 the bits are left alone while a
    // rephase is running; on board 1 they are cleared regardless.
    Clear(4, 0x0D, board);
  }
  // The 24 tracks are split into three bytes, lowest first: 0x800001 is written as 0x01, 0x00,
  // 0x80. An empty mask is written too, which switches off the tracks routed before.
  Write(24, static_cast<int>(word & 0xFF), board);
  Write(25, static_cast<int>((word >> 8) & 0xFF), board);
  Write(26, static_cast<int>((word >> 16) & 0xFF), board);
}

void Kelchip::SetDigitalTracks(ChannelMaskTemplate<PhysicalChannelMaskType> mask) {
  // Corrected before it is stored, so GetDigitalTracks and the registers agree.
  if (!mask.IsValid()) mask.SetAllTracks();
  digitalTracks = mask;
  RouteDigitalInput(mask, 0);
  if (Boards() > 1) RouteDigitalInput(mask, 1);
}

int Kelchip::SetDigitalOutIndicators(unsigned long rate, int emphasis) {
  int const rateFlag = rate == 32000                    ? 0
                       : rate == 44056 || rate == 44100 ? 2
                       : rate == 47952 || rate == 48000 ? 1
                                                        : 3;
  int const emphasisFlag = emphasis == 0   ? 0x00
                           : emphasis == 1 ? 0x10
                           : emphasis == 2 ? 0x20
                                           : 0x30;
  Printf(MORVU_pb9DebugFlag, "DigOutIndicators srateFlag=%02x emphasisFlag=%02x\n", rateFlag,
         emphasisFlag);
  // Rate 44100 with emphasis 1 gives 0x12. The mask spares the bits 0x0C that belong to
  // SetAESSampleRate.
  MaskedSet(8, 0x33, rateFlag | emphasisFlag, -1);
  return 1;
}
