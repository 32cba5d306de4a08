// Board configuration commands, Kelchip and debug register access.
#include "Drivers/sync/Kelchip.h"
#include "RTXDebug.h"
#include "T31.h"

namespace {

// Each method here builds a command whose word 0 is its own length in words, and sends it through
// this helper with the standard timeout. Callers with no use for the answer omit the result, and a
// local word receives it instead.
int Send(T31* t, uint32_t* cmd, uint32_t* result = nullptr, int board = -1) {
  uint32_t dummy = 0;
  return t->SendCommand(cmd, result != nullptr ? result : &dummy, board, T31::kTimeout);
}

// Operands are 24 bits wide, so higher bits are dropped and a negative number arrives in two's
// complement: -1 becomes 0xFFFFFF.
uint32_t Param(unsigned long v) { return static_cast<uint32_t>(v) & 0xFFFFFF; }

// The clock chip sits on the boards: its registers are this driver's.
int KelchipRead(int reg, int* value, int board) {
  // These functions look up the global driver on every call, so without one an access returns -1
  // and leaves the value untouched.
  return theJR37 != nullptr ? theJR37->ReadKelchip(reg, value, board) : -1;
}
int KelchipWrite(int reg, int value, int board) {
  return theJR37 != nullptr ? theJR37->WriteKelchip(reg, value, board) : -1;
}
// Reports one board even when none is loaded, so the count handed out is never below 1.
int KelchipBoards() { return cardCount > 0 ? cardCount : 1; }
int KelchipResetAndHold() { return theJR37 != nullptr ? theJR37->ResetAndHold() : -1; }
int KelchipAccelerator() { return theJR37 != nullptr && theJR37->IsVelmorettaPlus() ? 1 : 0; }

}  // namespace

void T31::InstallKelchipAccess(bool on) {
  if (on)
    Kelchip::SetRegisterAccess(
        {&KelchipRead, &KelchipWrite, &KelchipBoards, &KelchipResetAndHold, &KelchipAccelerator});
  else
    Kelchip::SetRegisterAccess({nullptr, nullptr, nullptr, nullptr, nullptr});
}

int T31::ReadKelchip(int reg, int* value, int board) {
  // The register number fills bits 16-22 and bit 23 stays clear, which is what tells a read word
  // from a write word.
  uint32_t cmd[3] = {3, kReadKelchip, static_cast<uint32_t>((reg & 0x7F) << 16)};
  uint32_t result = 0;
  int const status = Send(this, cmd, &result, board);
  // The register's value comes back in the upper half of the result word; on failure the caller's
  // variable keeps its old content.
  if (status == 0) *value = static_cast<int>(result >> 16);
  return status;
}

int T31::WriteKelchip(int reg, int value, int board) {
  // Bit 23 marks a write and the value sits in bits 8-15, so writing 0x12 to register 5 sends
  // 0x851200.
  uint32_t cmd[3] = {3, kWriteKelchip,
                     static_cast<uint32_t>((((reg & 0x7F) | 0x80) << 16) | ((value & 0xFF) << 8))};
  return Send(this, cmd, nullptr, board);
}

int T31::SetPlaybackTracks(int count, int live, T31Mask tracks) {
  // Live mode travels as bit 15 of the track count: 24 tracks become 0x8018. Other models ignore
  // the request, and the trace below masks the bit off again.
  if (IsVelmorettaPlus() && live) count |= 0x8000;
  Printf("T31: Configure Playback %d tracks [%06x]%s", count & 0x7FFF,
         static_cast<unsigned>(tracks.Mask(0)), (count & 0x8000) ? " (live record mode)" : "");
  uint32_t cmd[5] = {5, kSetParameter, 26, Param(static_cast<unsigned long>(count)),
                     Param(tracks.Mask(0))};
  return Send(this, cmd);
}

int T31::SetSampleCount(SampleNumber a, SampleNumber b, SampleNumber c) {
  SampleNumber const values[3] = {a, b, c};
  // The three values go out as parameters 16, 17 and 18, one command each. A failure stops the
  // loop, so the earlier ones have already been sent.
  for (int i = 0; i < 3; ++i) {
    uint32_t cmd[5] = {5, kSetParameter, static_cast<uint32_t>(16 + i),
                       static_cast<uint32_t>(SampleNumberLo(values[i])),
                       static_cast<uint32_t>(SampleNumberHi(values[i]))};
    int const status = Send(this, cmd);
    if (status != 0) return status;
  }
  return 0;
}

int T31::Direction(unsigned char forward) {
  // Backward is -1 cut to 24 bits.
  uint32_t cmd[5] = {5, kSetParameter, 19, forward ? 1u : 0xFFFFFFu, 0};
  return Send(this, cmd);
}

int T31::XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1, unsigned long b2,
                   unsigned long c1, unsigned long c2) {
  unsigned long const pairs[3][2] = {{a1, a2}, {b1, b2}, {c1, c2}};
  uint32_t cmd[12] = {12, kSetParameter, 20};
  for (int i = 0; i < 3; ++i) {
    // Lengths of 0 are outside the caller's range; count them as 1 rather than divide by 0.
    unsigned long const x = pairs[i][0] ? pairs[i][0] : 1;
    unsigned long const y = pairs[i][1] ? pairs[i][1] : 1;
    // Adding 1 after the division makes length times step pass 0x7FFFFF. A length of 480 gives
    // 17477, and 480 of those make 8388960, just above 8388607.
    cmd[3 + 3 * i] = Param(0x7FFFFF / x + 1);
    cmd[4 + 3 * i] = Param(0x7FFFFF / y + 1);
    // The longer length of the pair, in units of 16 samples: 480 gives 30, and anything under 16
    // gives 0.
    cmd[5 + 3 * i] = Param((x > y ? x : y) >> 4);
  }
  return Send(this, cmd);
}

int T31::CancelAutoPunch() {
  uint32_t cmd[3] = {3, kAction, 32};
  return Send(this, cmd);
}

int T31::ResetSCSITransfers(int device) {
  // Device -1 names no single device and uses an action without operands; any other number is sent
  // as the value of parameter 28.
  if (device == -1) {
    uint32_t cmd[3] = {3, kAction, 37};
    return Send(this, cmd);
  }
  uint32_t cmd[5] = {5, kSetParameter, 28, Param(static_cast<unsigned long>(device)), 0};
  return Send(this, cmd);
}

int T31::ResetSCSIQueue() {
  uint32_t cmd[3] = {3, kAction, 33};
  return Send(this, cmd);
}

int T31::ResetSCSIBus() {
  uint32_t cmd[3] = {3, kAction, 34};
  return Send(this, cmd);
}

int T31::ResetAndHold() {
  uint32_t cmd[3] = {3, kAction, 35};
  return Send(this, cmd);
}

int T31::WriteVerify(int on) {
  // Stored before the send, so the member holds the new setting whatever status comes back.
  writeVerify = on;
  uint32_t cmd[5] = {5, kSetParameter, 27, Param(static_cast<unsigned long>(on)), 0};
  return Send(this, cmd);
}

int T31::SampleSize(int size) {
  uint32_t cmd[5] = {5, kSetParameter, 29, Param(static_cast<unsigned long>(size)), 0};
  return Send(this, cmd);
}

int T31::EnableCompensation(int on) {
  uint32_t cmd[5] = {5, kSetParameter, 23, Param(static_cast<unsigned long>(on)), 0};
  return Send(this, cmd);
}

int T31::SetSCSIDeviceParameters(int id, unsigned long bytesPerUnit, unsigned long clusterSize,
                                 unsigned long sectorSize, int firstClusterSector, int allowTags) {
  // A sector size of 0 yields 0 sectors instead of a division by zero. The quotient shares its
  // word with the tag flag in bit 15, so it must stay below 0x8000: 32768 / 512 with tags gives
  // 0x8040.
  unsigned long const perCluster = sectorSize ? clusterSize / sectorSize : 0;
  uint32_t cmd[7] = {7,
                     kSetParameter,
                     50,
                     Param(static_cast<unsigned long>(id)),
                     Param(bytesPerUnit),
                     Param(perCluster | (allowTags ? 0x8000 : 0)),
                     Param(static_cast<unsigned long>(firstClusterSector))};
  return Send(this, cmd);
}

int T31::SetRecordMirror(int source, int destination) {
  uint32_t cmd[5] = {5, kSetParameter, 51, Param(static_cast<unsigned long>(source)),
                     Param(static_cast<unsigned long>(destination))};
  return Send(this, cmd);
}

int T31::GetFchipVersion(unsigned char* version) {
  uint32_t cmd[3] = {3, kQuery, 6};
  uint32_t result = 0;
  int const status = Send(this, cmd, &result);
  if (status == 0) *version = static_cast<unsigned char>(result & 0xFF);
  return status;
}

int T31::IORouting(int const* inputs, int const* outputs) {
  // Two header words, 24 inputs and 28 output entries make 54.
  uint32_t cmd[54] = {54, kIORouting};
  for (int i = 0; i < 24; ++i) cmd[2 + i] = Param(static_cast<unsigned long>(inputs[i]));
  // This model takes the table as given, one track per output, with 24, the first number past the
  // tracks, standing for an unused output.
  if (IsVelmorettaPlus()) {
    for (int o = 0; o < 28; ++o)
      cmd[26 + o] = static_cast<uint32_t>(outputs[o] == -1 ? 24 : outputs[o]);
    return Send(this, cmd);
  }
  // The standard board wants, per track, the output that carries it.
  int out[24];
  // Inverts the table: outputs[3] == 7 gives out[7] = 3. If several of the first 24 outputs carry
  // the same track, the lowest one wins.
  for (int t = 0; t < 24; ++t) {
    out[t] = -1;
    for (int o = 0; o < 24; ++o) {
      if (outputs[o] == t) {
        out[t] = o;
        break;
      }
    }
  }
  int cursor = 0;
  // Tracks without an output each take the next idle one, marked with bit 7, so idle output 5 is
  // sent as 0x85. The cursor only moves forward, so no output is handed out twice; once they run
  // out the entry is 28, past the last output.
  for (int t = 0; t < 24; ++t) {
    if (out[t] != -1) continue;
    while (cursor < 24 && outputs[cursor] != -1) ++cursor;
    if (cursor < 24)
      out[t] = cursor++ | 0x80;
    else
      out[t] = 28;
  }
  for (int t = 0; t < 24; ++t) cmd[26 + t] = static_cast<uint32_t>(out[t]);
  int extra[4];
  for (int i = 0; i < 4; ++i) extra[i] = outputs[24 + i];
  int track = 0;
  // The last four outputs keep their track number. Idle ones get the lowest track none of the
  // other three uses, again with bit 7 set: {-1, 0, -1, 5} becomes {0x81, 0, 0x82, 5}.
  for (int i = 0; i < 4; ++i) {
    if (extra[i] != -1) continue;
    for (; track < 24; ++track) {
      bool used = false;
      // The mask strips bit 7, so entries filled in earlier rounds count as used too.
      for (int j = 0; j < 4; ++j)
        if (j != i && (extra[j] & 0x7F) == track && extra[j] != -1) used = true;
      if (!used) break;
    }
    if (track < 24) extra[i] = track++ | 0x80;
  }
  for (int i = 0; i < 4; ++i) cmd[50 + i] = Param(static_cast<unsigned long>(extra[i]));
  return Send(this, cmd);
}

// The value is both operand and answer: its low 24 bits go out, and the result word replaces it
// whatever the status.
int T31::Debug(unsigned long space, unsigned long reg, unsigned long* value) {
  uint32_t cmd[5] = {5, kDebugRegister, Param(space), Param(reg), Param(*value)};
  uint32_t result = 0;
  int const status = Send(this, cmd, &result);
  *value = result;
  return status;
}

// The result is cleared first, so a failed test leaves 0 there, unlike the register read, which
// leaves its output alone.
int T31::Test(unsigned long a, unsigned long b, unsigned long* result) {
  *result = 0;
  uint32_t cmd[4] = {4, kTest, Param(a), Param(b)};
  uint32_t r = 0;
  int const status = Send(this, cmd, &r);
  if (status == 0) *result = r;
  return status;
}
