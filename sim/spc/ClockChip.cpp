// The Kelchip clock chip of the DSP boards, simulated.
#include "sim/spc/ClockChip.h"

#include <algorithm>

namespace sim::spc {

// The other fifteen references stay 0 until SetReference fills them, so choosing a source that has
// none gives a rate of 0.
ClockChip::ClockChip() { references_[0] = kInternalReference; }

// Register 1 mixes stored and live bits: with 0xFF written, card answer 0x10 and watchdog state 2,
// it reads (0xFF & 0xCC) | 0x10 | 2 = 0xDE.
int ClockChip::Read(int reg, int board, int* value) {
  if (reg < 0 || reg >= kRegisters || board < 0 || board > 1) return -1;
  std::lock_guard<std::mutex> lk(mutex_);
  uint8_t v = regs_[board][reg];
  if (reg == 1)
    v = static_cast<uint8_t>((v & ~0x33) | (answers_[regs_[board][32]] & 0x30) | dogs_[board]);
  *value = v;
  return 0;
}

int ClockChip::Write(int reg, int board, int value) {
  if (reg < 0 || reg >= kRegisters || board < 0 || board > 1) return -1;
  std::lock_guard<std::mutex> lk(mutex_);
  regs_[board][reg] = static_cast<uint8_t>(value);
  // The flag records that a divider write happened, whatever its value; ClockChipSampleRate
  // answers 0 until then.
  if (board == 0 && reg >= 20 && reg <= 23) dividersSet_ = true;
  return 0;
}

void ClockChip::SetReference(int source, double hz) {
  std::lock_guard<std::mutex> lk(mutex_);
  // Source 0 is refused so that the internal reference cannot be replaced.
  if (source > 0 && source < 16) references_[source] = hz;
}

void ClockChip::SetCardAnswer(int selectCode, int answer) {
  std::lock_guard<std::mutex> lk(mutex_);
  answers_[selectCode & 0xFF] = static_cast<uint8_t>(answer);
}

void ClockChip::SetWatchdogState(int board, int dog) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (board >= 0 && board <= 1) dogs_[board] = static_cast<uint8_t>(dog & 3);
}

int ClockChip::Written(int reg, int board) {
  if (reg < 0 || reg >= kRegisters || board < 0 || board > 1) return -1;
  std::lock_guard<std::mutex> lk(mutex_);
  return regs_[board][reg];
}

void ClockChip::SetAccelerator(bool on) {
  std::lock_guard<std::mutex> lk(mutex_);
  accelerator_ = on;
}

bool ClockChip::DividersSet() {
  std::lock_guard<std::mutex> lk(mutex_);
  return dividersSet_;
}

int ClockChip::Source() {
  std::lock_guard<std::mutex> lk(mutex_);
  return regs_[0][0] & 0x0F;
}

// The caller holds mutex_. The stored fields are one less than the divisors: n has 10 bits, main
// 12 and m 4. With register 21 at 235 and 20 and 22 at 0, main is 236 and the ratio 16 * 236 =
// 3776, which on the internal reference gives about 48014 Hz.
double ClockChip::RatioLocked() const {
  uint8_t const* r = regs_[0];
  unsigned const n = (r[23] | ((r[22] >> 4) & 3) << 8) + 1;
  unsigned const main = (r[21] | (r[22] & 0x0F) << 8) + 1;
  unsigned const m = ((r[20] >> 4) & 0x0F) + 1;
  double ratio = ((r[20] & 0x08) ? 128.0 : 16.0) * main;
  if (r[20] & 0x02) ratio *= (r[20] & 0x01) ? double(n) / (n - 1) : double(n) / (n + 1);
  // With m at 1 the divisor m - 1 would be zero, so the factor is left out.
  if ((r[20] & 0x04) && m > 1) ratio *= double(m) / (m - 1);
  return ratio;
}

double ClockChip::Ratio() {
  std::lock_guard<std::mutex> lk(mutex_);
  return RatioLocked();
}

double ClockChip::SampleRateHz() {
  std::lock_guard<std::mutex> lk(mutex_);
  double rate = references_[regs_[0][0] & 0x0F] * RatioLocked() / 256.0;
  if (accelerator_) {
    // The range's extra divider (register 22 bits 6-7) sets 2x or 4x; the
    // speed mode of register 11 is the converters' (single, double or quad
    // wire), not the clock's: at an SDQ factor of 2 the host sets the I/O
    // rate, half the song's.
    int const range = (regs_[0][22] >> 6) & 3;
    // Range values 0 and 3 leave the rate as it is.
    rate *= range == 1 ? 2 : range == 2 ? 4 : 1;
  }
  return rate;
}

namespace {
std::mutex gChipLock;
std::shared_ptr<ClockChip> gChip;
}  // namespace

// A second call returns the chip already installed, with its registers and references kept.
std::shared_ptr<ClockChip> InstallClockChip() {
  std::lock_guard<std::mutex> lk(gChipLock);
  if (!gChip) gChip = std::make_shared<ClockChip>();
  return gChip;
}

void RemoveClockChip() {
  std::lock_guard<std::mutex> lk(gChipLock);
  gChip.reset();
}

std::shared_ptr<ClockChip> InstalledClockChip() {
  std::lock_guard<std::mutex> lk(gChipLock);
  return gChip;
}

double ClockChipSampleRate() {
  // The local pointer keeps the chip alive through both calls even if RemoveClockChip runs between
  // them.
  std::shared_ptr<ClockChip> chip = InstalledClockChip();
  return chip && chip->DividersSet() ? chip->SampleRateHz() : 0.0;
}

}  // namespace sim::spc
