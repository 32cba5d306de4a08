// The sending half of the remote bus: the whole display model as a fixed series of packets.
#include "rembus/RemoteBusTransmitter.h"

#include <cstring>

#include "Drivers/sync/SyncProcInterface.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "platform/kernel/OS.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"

int32_t MORVU_rbusWatchdogFlag = 0;
RemoteBusTransmitter* theRemoteBusTransmitter = nullptr;
RemoteBusTransmitter* theRemoteBusTransmitter2 = nullptr;
std::atomic<long long> RemoteBusWatchdogTimer::writeStart{0};

namespace {

// The poll bytes 0xC0 and 0x90 have a zero low nibble and would be reported here, but they enter
// the stream through NextPoll and are not checked. A bad header is only logged; it is still sent.
constexpr int kSpcBusResetRegister = 0x6660;

// Headers carry the packet type 1 to 6 in their low nibble.
void CheckSystemByte(unsigned char byte) {
  if ((byte & 0x80) && ((byte & 0x0F) == 0 || (byte & 0x0F) > 6))
    Printf("BAD SYSTEM BYTE %02xH\n", byte);
}

}  // namespace

void RemoteBusWatchdogTimer::Tick() {
  // The start is read once, so the test for 0 and the subtraction use the same value even if the
  // write ends in between. While one write stays stuck, each later tick resets the bus again.
  long long const start = writeStart.load(std::memory_order_relaxed);
  if (start == 0 || system_time() - start <= kLimitMicros) return;
  Printf("Remote Bus Delay: Reset\n");
  if (theSPC != nullptr) theSPC->WriteSPC(kSpcBusResetRegister, 0);
}

RemoteBusTransmitter::RemoteBusTransmitter(RTXSimpleCommPort* port)
    : RTXTask("RBX:RemoteBusTransmitter", 90, 20, 1024),
      port(port),
      watchdog(new RemoteBusWatchdogTimer) {
  if (theRemoteBusTransmitter == nullptr)
    theRemoteBusTransmitter = this;
  else
    theRemoteBusTransmitter2 = this;
  if (MORVU_rbusWatchdogFlag) watchdog->Schedule();
  Reset();
}

RemoteBusTransmitter::~RemoteBusTransmitter() {
  // A task that deletes itself must not wait here, as it would wait for its own end.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    StopFlag(1);
    // A task stopped for a rate change must see its stop flag; any other
    // is running and sees it at its next cycle.
    thread_info info{};
    if (get_thread_info(ID(), &info) == B_OK && info.state == B_THREAD_SUSPENDED) Start();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  // The watchdog goes only after the task has ended.
  delete watchdog;
  if (theRemoteBusTransmitter == this) theRemoteBusTransmitter = nullptr;
  if (theRemoteBusTransmitter2 == this) theRemoteBusTransmitter2 = nullptr;
}

// NextPoll advances the index before it reads the table, so after a reset the first poll is entry
// 1, 0x90, ahead of the first data byte.
void RemoteBusTransmitter::Reset() {
  skipCount = 0;
  pollIndex = 0;
  pollCount = kPolls;
  polls[0] = {0xC0, 8};
  polls[1] = {0x90, 27};
}

void RemoteBusTransmitter::Main() {
  if (port == nullptr) return;
  while (StopFlag() == 0) {
    int const result = SendCycle();
    RTXTask::Sleepus(kSleepMicros);
    if (result != 0) Printf("Send FP Data = %d\n", result);
    // The rate change is taken between cycles, when the gathered bytes have already been written.
    // The stop flag is tested again so that a task asked to end does not suspend itself.
    if (MORVU_remoteBaudRate.load() != 0 && StopFlag() == 0) {
      Printf("Pausing to change RemoteBUS baud rate...\n");
      Stop();  // the receiver starts it again at the new rate
      Reset();
      Printf("Up and running at new baud rate.\n");
    }
  }
}

// The display calls back into SendByte and SendData, whose writes only collect in the cycle buffer
// while gathering is set. Without a display there is nothing to send, and that is no failure.
int RemoteBusTransmitter::SendCycle() {
  if (theDisplay == nullptr) return 0;
  gathering = true;
  cycleLength = 0;
  int const sent = theDisplay->Send(this);
  // Gathering must be off before the flush, or WriteWatched would copy the cycle buffer onto
  // itself and nothing would reach the port.
  gathering = false;
  // What was gathered before a failure still goes, as it would have.
  int const flushed = FlushCycle();
  return sent != 0 ? sent : flushed;
}

int RemoteBusTransmitter::FlushCycle() {
  unsigned const length = cycleLength;
  // The length is cleared before the write, so the bytes of a failed write are dropped and not
  // sent again with the next cycle.
  cycleLength = 0;
  return length != 0 ? WriteWatched(cycle, length) : 0;
}

unsigned char RemoteBusTransmitter::NextPoll() {
  if (skipCount != 0) {
    --skipCount;
    return 0;
  }
  pollIndex = (pollIndex + 1) % pollCount;
  // With the call that returns the poll, this leaves reply length + 6 data bytes before the next
  // one. After 0x90 the count is 27 + 5 = 32, so 33 data bytes pass before 0xC0; after that 8 + 5
  // = 13, so 14 pass before 0x90.
  skipCount = polls[pollIndex].replyLength + 5;
  return polls[pollIndex].byte;
}

int RemoteBusTransmitter::WriteWatched(void const* data, unsigned long length) {
  if (gathering) {
    // With 900 bytes gathered, 200 more do not fit in 1024: the 900 are written first and the 200
    // start the buffer again. A block larger than the whole buffer goes straight to the port after
    // that flush, so the order on the line is kept.
    if (cycleLength + length > kCycleSize) {
      gathering = false;
      int const flushed = FlushCycle();
      gathering = true;
      if (flushed != 0) return flushed;
    }
    if (length <= kCycleSize) {
      std::memcpy(cycle + cycleLength, data, length);
      cycleLength += static_cast<unsigned>(length);
      return 0;
    }
  }
  RemoteBusWatchdogTimer::writeStart.store(system_time(), std::memory_order_relaxed);
  long const written = port != nullptr ? port->Write(data, length) : 0;
  RemoteBusWatchdogTimer::writeStart.store(0, std::memory_order_relaxed);
  if (written > 0)
    bytesSent.fetch_add(static_cast<unsigned long>(written), std::memory_order_relaxed);
  // A short write counts as a failure, -1, and a negative port result is passed on. Without a port
  // any data also gives -1.
  return written == static_cast<long>(length) ? 0 : written < 0 ? static_cast<int>(written) : -1;
}

int RemoteBusTransmitter::SendByte(unsigned char byte) {
  CheckSystemByte(byte);
  if (unsigned char const poll = NextPoll()) {
    if (int const result = WriteWatched(&poll, 1)) return result;
  }
  return WriteWatched(&byte, 1);
}

void RemoteBusTransmitter::PacketizeByte(unsigned char byte) {
  CheckSystemByte(byte);
  if (unsigned char const poll = NextPoll()) {
    if (bufferLength < kBufferSize) buffer[bufferLength++] = poll;
  }
  if (bufferLength < kBufferSize) buffer[bufferLength++] = byte;
}

int RemoteBusTransmitter::SendData(void const* data, unsigned length) {
  bufferLength = 0;
  // Each byte may bring a poll: a run longer than half the buffer is refused.
  if (length > kBufferSize / 2) return -1;
  auto const* bytes = static_cast<unsigned char const*>(data);
  // At most 256 bytes get this far, so even a poll before each one fits the 512, and
  // PacketizeByte's silent drop at the end of the buffer is not reached.
  for (unsigned i = 0; i < length; ++i) PacketizeByte(bytes[i]);
  return WriteWatched(buffer, bufferLength);
}
