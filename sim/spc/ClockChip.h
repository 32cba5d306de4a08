// The Kelchip clock chip of the DSP boards, simulated: two banks of 96
// 8-bit registers (boards 0 and 1) with read-back, and the sample rate its
// PLL registers set. The DSP board carries the register commands and takes
// its sample rate from SampleRateHz(), so varispeed is real.
//
// Rate: the reference of the source in register 0 bits 0-3 (the internal
// 3255.2 Hz, or an outside reference set with SetReference) times the
// divider ratio of registers 20-23, over 256.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace sim::spc {

class ClockChip {
 public:
  static constexpr int kRegisters = 96;
  static constexpr double kInternalReference = 3255.2;

  ClockChip();

  // Statuses: 0, or -1 for a register or board out of range.
  int Read(int reg, int board, int* value);
  int Write(int reg, int board, int value);
  // The frequency an outside source (word clock 4, video 6, timecode 1 ...) brings.
  void SetReference(int source, double hz);
  // Register 1 bits 4-5 answered for an option-card select code of register 32.
  void SetCardAnswer(int selectCode, int answer);
  // Register 1 bits 0-1 read the watchdog's state (0 none, 1 little, 2 big,
  // 3 mutant), whatever watchdog setting was written there.
  void SetWatchdogState(int board, int dog);
  // The value last written to a register, where reads answer a state.
  int Written(int reg, int board);

  // On the accelerator board the PLL runs at the rate within its speed range
  // and register 22 bits 6-7 (the range's extra divider, 1 or 2) multiply it
  // by 2 or 4.
  void SetAccelerator(bool on);

  int Source();
  // VCO over 256: the sample rate the registers set; 0 without a reference.
  double SampleRateHz();
  // Whether the host has written the divider registers (20-23) of board 0.
  bool DividersSet();
  // The divider ratio of registers 20-23.
  double Ratio();

 private:
  double RatioLocked() const;
  std::mutex mutex_;
  uint8_t regs_[2][kRegisters] = {};
  double references_[16] = {};
  uint8_t answers_[256] = {};
  uint8_t dogs_[2] = {};
  bool accelerator_ = false;
  bool dividersSet_ = false;
};

// The chip of the simulated machine; the DSP board's rate provider reads it.
std::shared_ptr<ClockChip> InstallClockChip();
void RemoveClockChip();
std::shared_ptr<ClockChip> InstalledClockChip();
// The installed chip's sample rate in Hz; 0 without one or before the host
// has set its dividers.
double ClockChipSampleRate();

}  // namespace sim::spc
