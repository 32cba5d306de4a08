// Serial configuration of a Xilinx FPGA behind two card registers.
#include "Drivers/sync/ConfigureXilinx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXSystem.h"
#include "RTXTask.h"

namespace {

// Passed to the loader as the size going in; the same variable holds the byte count coming out.
constexpr unsigned long kMaxImageBytes = 0x10000;
// Bounds both the wait for INIT before the stream and the wait for DONE after it, each timed from
// its own start.
constexpr int64_t kHandshakeMicros = 1000000;

// Bit i moves to bit 7 - i, so 0x13 becomes 0xC8.
unsigned char Mirror(unsigned char b) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<unsigned char>(0x80u >> i);
  return r;
}

}  // namespace

ConfigureXilinx::ConfigureXilinx(int h) : handle(h) {}

ConfigureXilinx::~ConfigureXilinx() = default;

// Without a reset port the chip must already show INIT high, or ProgramChip refuses. The defaults
// are no delay, bits reversed, no dump, length field rewritten, INIT in bit 0 and DONE in bit 1.
int ConfigureXilinx::ProgramXilinx(char const* file, unsigned rp, unsigned wp) {
  return ProgramXilinx(file, rp, wp, 0, 1, 0, 1, 1, 2);
}

// PROG is asserted by writing 0 to the reset port and released by a mere read of the set port,
// because writeToSet is 0.
int ConfigureXilinx::ProgramXilinx(char const* file, unsigned rp, unsigned wp, unsigned resetPort,
                                   unsigned setPort) {
  return ProgramXilinx(file, rp, wp, 0, 1, 0, 1, 1, 2, resetPort, 0, 1, setPort, 0, 0);
}

// Only the pointer to the name is kept, so the caller's string must last until GoConfigure has
// run.
void ConfigureXilinx::KeepSettings(char const* file, unsigned rp, unsigned wp, int delay, int rev,
                                   int dmp, int fix, int init, int done) {
  fileName = file;
  readPort = rp;
  writePort = wp;
  byteDelay = delay;
  reverseBits = rev;
  dump = dmp;
  fixLength = fix;
  initMask = init;
  doneMask = done;
}

int ConfigureXilinx::ProgramXilinx(char const* file, unsigned rp, unsigned wp, int delay, int rev,
                                   int dmp, int fix, int init, int done) {
  KeepSettings(file, rp, wp, delay, rev, dmp, fix, init, done);
  reset = 0;
  return GoConfigure();
}

int ConfigureXilinx::ProgramXilinx(char const* file, unsigned rp, unsigned wp, int delay, int rev,
                                   int dmp, int fix, int init, int done, unsigned resetPort,
                                   int resetBit, int writeToReset, unsigned setPort, int setBit,
                                   int writeToSet) {
  KeepSettings(file, rp, wp, delay, rev, dmp, fix, init, done);
  reset = 1;
  resetProgPort = resetPort;
  resetProgBitValue = resetBit;
  writeToResetProg = writeToReset;
  setProgPort = setPort;
  setProgBitValue = setBit;
  writeToSetProg = writeToSet;
  return GoConfigure();
}

// The first word carries the port in and the value out. A failed call reads as 0, which callers
// see as INIT low and DONE low.
int ConfigureXilinx::InPort(unsigned port) {
  uint32_t w[2] = {port, 0};
  if (RTXDriver::Control(handle, 16, w, sizeof w) < 0) return 0;
  return static_cast<int>(w[0] & 0xFF);
}

int ConfigureXilinx::OutPort(unsigned port, unsigned char value) {
  uint32_t w[2] = {port, value};
  return RTXDriver::Control(handle, 17, w, sizeof w);
}

// Returns 0 when the chip comes out of reset with INIT high and DONE low. Both pins are tested
// before returning, so one run can report both errors.
int ConfigureXilinx::ResetChip() {
  if (writeToResetProg)
    OutPort(resetProgPort, static_cast<unsigned char>(resetProgBitValue));
  else
    InPort(resetProgPort);
  // The chip's hold and clear times; a card that follows each register
  // write at once has nothing to wait for.
  RTXDriver::Settle(handle, 66000);
  // When a port is triggered by reading, the access itself does the work and the value is dropped.
  if (writeToSetProg)
    OutPort(setProgPort, static_cast<unsigned char>(setProgBitValue));
  else
    InPort(setProgPort);
  RTXDriver::Settle(handle, 66000);
  int failed = 0;
  if (!ReadInit()) {
    Printf("XLNX ERROR: INIT- is still low after coming out of reset!\n");
    failed = 1;
  }
  if (ReadDone()) {
    Printf("XLNX ERROR: DONE is high after RESET!\n");
    failed = 1;
  }
  return failed;
}

// These bytes skip DownloadByte and its bit reversal, which makes no difference since 0xFF mirrors
// to itself.
void ConfigureXilinx::FillBytes() {
  for (int i = 0; i < 4; ++i) {
    OutPort(writePort, 0xFF);
    RTXDriver::Settle(handle, 66000);
  }
}

// DONE is tested before the byte goes out, as a chip that is already finished must get no more
// data. INIT is tested after it, because the chip pulls it low on a bad stream.
int ConfigureXilinx::DownloadByte(unsigned char b) {
  if (ReadDone()) {
    Printf("XLNX: DONE is high during download, must be an early end-of-file\n");
    return 1;
  }
  unsigned char sent = b;
  if (reverseBits) sent = Mirror(b);
  if (dump) {
    if (reverseBits) Printf("[%02x]", b);
    Printf("%02x ", sent);
  }
  OutPort(writePort, sent);
  if (!ReadInit()) {
    Printf("XLNX: !INIT is low during download, must be an error\n");
    return 1;
  }
  if (byteDelay != 0) RTXTask::Sleepus(byteDelay);
  return 0;
}

// Takes the whole file as words, count word included, and may alter words 2 and 3 in place.
int ConfigureXilinx::ProgramChip(unsigned short* image, unsigned long words) {
  if (words == 0) return 1;
  unsigned long const n = image[0];
  // A count word of 0x1000 needs exactly 0x1001 words; a cut or padded file is refused before the
  // chip is touched.
  if (words != n + 1) {
    Printf("XLNX: Invalid Xilinx word stream\n");
    return 1;
  }
  // The length is (n + 1) * 16 bits. With n = 0x1000 that is 0x010010, so word 2 becomes 0x0100
  // and word 3 becomes 0x10FF, the low byte being filler. Below n = 3 those words do not both
  // exist.
  if (fixLength && n >= 3) {
    unsigned long const bits = (n + 1) * 16;
    image[2] = static_cast<unsigned short>(bits >> 8);
    image[3] = static_cast<unsigned short>((bits << 8) | 0xFF);
  }
  if (reset) {
    if (ResetChip()) {
      Printf("XLNX: Xilinx chip is NOT configured\n");
      return 1;
    }
  } else if (!ReadInit()) {
    Printf("XLNX: !INIT is currently low: the chip was not properly reset\n");
    return 1;
  }
  FillBytes();
  Printf("XLNX: Downloading %04lxH words ...\n", n);
  int64_t const start = RTXSystem::Time();
  while (!ReadInit()) {
    if (RTXSystem::Time() - start > kHandshakeMicros) {
      Printf("XLNX: Timeout waiting for initial !INIT handshake\n");
      return 1;
    }
    RTXTask::Sleepus(1000);
  }
  RTXDriver::Settle(handle, 100000);
  // Word 0 is the count and is not sent. Each word goes high byte first, so 0xFF20 leaves as FF
  // then 20, each mirrored if asked.
  for (unsigned long i = 1; i <= n; ++i) {
    int st = DownloadByte(static_cast<unsigned char>(image[i] >> 8));
    if (st == 0) st = DownloadByte(static_cast<unsigned char>(image[i]));
    if (st != 0) {
      // The word that failed counts as remaining: a failure at i = 1 reports all n.
      Printf("XLNX: Error detected with %04lxH words remaining\n", n - i + 1);
      return st;
    }
  }
  Printf("XLNX: Download complete.  Waiting for(ever for) DONE handshake...\n");
  RTXDriver::Settle(handle, 33000);
  int64_t const waitStart = RTXSystem::Time();
  int polls = 0;
  while (!ReadDone()) {
    if (RTXSystem::Time() - waitStart > kHandshakeMicros) {
      Printf("XLNX: ABORTING the wait for DONE after %04xH CCLK toggles!\n", polls);
      return 1;
    }
    RTXTask::Sleepus(16000);
    ++polls;
  }
  Printf("XLNX: Xilinx Chip is now configured.\n");
  FillBytes();
  return 0;
}

// The status is both returned and kept for Result(), on each path out.
int ConfigureXilinx::GoConfigure() {
  if (fileName == nullptr || fileName[0] == 0) {
    Printf("XLNX: Configuration file not specified\n");
    return result = 1;
  }
  char name[RTXSystem::kMaxPath + 1];
  std::snprintf(name, sizeof name, "drivers/%s", fileName);
  Printf("XLNX: Loading '%s' ...\n", name);
  unsigned char* buffer = nullptr;
  unsigned long size = kMaxImageBytes;
  int st = RTXSystem::LoadFile(name, &buffer, &size);
  if (st == 0) {
    Printf("XLNX: Loaded '%s' (%d bytes)\n", name, static_cast<int>(size));
  } else {
    PrintError(st, "XLNX Error");
  }
  if (st != 0 || size == 0) {
    Printf("XLNX: Can't load %s\n", name);
    // The buffer starts as null, so freeing it is harmless even if the load gave none.
    std::free(buffer);
    // An empty file loads without a status but configures nothing.
    return result = st != 0 ? st : 1;
  }
  Printf("XLNX: Downloading %s to Xilinx Chip ...\n", name);
  // The image is little-endian words; build them host-independently.
  unsigned long const words = size / 2;
  // A one-byte file gives zero words; asking for at least one keeps a null result meaning out of
  // memory. ProgramChip then refuses the empty image. An odd last byte is dropped.
  auto* image =
      static_cast<unsigned short*>(std::malloc((words ? words : 1) * sizeof(unsigned short)));
  if (image == nullptr) {
    std::free(buffer);
    return result = 3;
  }
  for (unsigned long i = 0; i < words; ++i)
    image[i] = static_cast<unsigned short>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
  std::free(buffer);
  st = ProgramChip(image, words);
  std::free(image);
  return result = st;
}
