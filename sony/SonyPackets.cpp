// The packets of the 9-pin slave.
#include "sony/SonyPackets.h"

#include <cstdio>
#include <cstring>

#include "Drivers/sync/SMPTE.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "iface/SonyTransport.h"
#include "nonansi.h"

// Assembles 9-pin packets from single bytes and checks their sum before a subclass acts on them.
// AddByte drives the cycle, calling Process or ChecksumError and then Reset, while GetSMPTETime
// decodes time data from the buffer during that call. CalledFromMC brackets controller calls made
// for the transport.
int32_t SONYDBG = 0;

DataPacket::DataPacket() : cursor(buffer) {}

void DataPacket::Reset() {
  cursor = buffer;
  std::memset(buffer, 0, 8);
  state = kIdle;
  checksum = 0;
}

void DataPacket::AddByte(unsigned char byte, ErrorTimer* errors) {
  if (state == kChecksum) {
    if (byte == checksum) {
      Process();
    } else {
      if (errors != nullptr) errors->Error(ErrorTimer::kChecksum);
      ChecksumError();
    }
    // Reset has to follow the handler, which still reads the buffer and the arrival time.
    Reset();
    return;
  }
  if (state == kIdle) {
    // The count covers CMD1 itself and CMD2, so 0x24 gives 4 + 2 = 6 bytes before the checksum.
    outstanding = (byte & 0x0F) + 2;
    state = kCollecting;
    cursor = buffer;
    arrivalTime = RTXSystem::Time();
  }
  *cursor++ = byte;
  checksum = static_cast<uint8_t>(checksum + byte);
  if (--outstanding == 0) state = kChecksum;
}

void DataPacket::Dump(char const* label) const {
  if (SONYDBG == 0) return;
  char text[3 * 18 + 8];
  int n = std::snprintf(text, sizeof text, "%02x %02x", buffer[0], buffer[1]);
  for (int i = 0; i < DataCount() && n > 0 && n < static_cast<int>(sizeof text) - 3; ++i)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %02x", buffer[2 + i]);
  Printf("%s: %s", label, text);
}

void DataPacket::GetSMPTETime(SMPTE& time, int pos) {
  int const n = DataCount() - pos;
  auto byte = [&](int i, unsigned char mask) -> unsigned char {
    return i < n ? BCDToBin(static_cast<unsigned char>(Data(pos + i) & mask)) : 0;
  };
  unsigned char subFrames = 0;
  if (n >= 5) {
    // Eightieths become hundredths: 40 gives 50, and the cap of 79 gives 98.
    int eightieths = BCDToBin(Data(pos + 4));
    if (eightieths > 79) eightieths = 79;
    subFrames = static_cast<unsigned char>(eightieths * 100 / 80);
  }
  int const rate = theController != nullptr ? theController->SyncTimecodeRate() : 5;
  time = SMPTE(byte(3, 0x3F), byte(2, 0x7F), byte(1, 0x7F), byte(0, 0x3F), subFrames, rate);
}

SonyPacket::SonyPacket(unsigned char cmd1, unsigned char cmd2) {
  bytes[0] = cmd1;
  bytes[1] = cmd2;
}

CalledFromMC::CalledFromMC()
    : block(theController != nullptr ? theController->SyncSem() : nullptr, 0) {
  // The semaphore, being a member, is taken before this count rises and released after it falls.
  SONY_CalledFromMachCtrl.fetch_add(1);
  SONY_LastState.store(theController != nullptr ? theController->State() : 0);
}

CalledFromMC::~CalledFromMC() { SONY_CalledFromMachCtrl.fetch_sub(1); }
