// The sync processor card's UART classes, as the port layer sees them.
#include "Drivers/uart/RTXUART.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Drivers/sync/SyncProcInterface.h"
#include "RTXDebug.h"
#include "RTXTask.h"

namespace {

// One flag for both card models' port classes.
std::atomic<bool> M_uartInitialised{false};

constexpr int kRingSize = RTXCommPort::kRingSize;
constexpr int kReceive = 0;
constexpr int kTransmit = 1;

// The quotient is truncated, not rounded: 8 MHz at 38400 baud gives 13.02, stored as 13, and
// 1.8432 MHz at 31250 gives 3.69, stored as 3.
constexpr uint32_t Divisor(double clock, double baud) {
  return static_cast<uint32_t>(clock / (16.0 * baud));
}
// Indexed by the port's baud-rate setting, so the order is fixed: 16 is 38400, and 31250 sits out
// of sequence at 19.
constexpr double kBauds[20] = {50,   75,   110,  134,  150,  300,   600,   1200,  1800,   2000,
                               2400, 3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200, 31250};
constexpr double kSlowClock = 1843200.0;
constexpr double kFastClock = 8000000.0;

// The driver's ring services. On the HN5 the driver keeps no rings the host
// sees: the services answer as an idle port would, without a call.
bool Hn5() { return theSPC != nullptr && theSPC->IsSPC_Installed() == SyncProcInterface::kHN5; }

// The words in w carry the request in and the answer back, so callers read results from the array
// they passed. Any negative return means failure, a missing card included.
int Service(unsigned long code, uint32_t* w, int words) {
  if (theSPC == nullptr) return -1;
  return theSPC->PortService(code, w, words);
}

struct Ring {
  int count = 0, pause = 0, resume = 0;
};

// A ring that cannot be asked reads as empty.
Ring State(int port, int ring) {
  // The answer overwrites all three words: port, ring and the spare zero come back as count, pause
  // mark and resume mark.
  uint32_t w[3] = {static_cast<uint32_t>(port), static_cast<uint32_t>(ring), 0};
  if (Service(50, w, 3) < 0) return {};
  return {static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2])};
}

int IsFull(int port, int ring) { return Hn5() ? 0 : State(port, ring).count == kRingSize; }
int IsEmpty(int port, int ring) { return Hn5() ? 1 : State(port, ring).count == 0; }
int NotEmpty(int port, int ring) { return Hn5() ? 0 : State(port, ring).count != 0; }
// True only when the count sits exactly on the pause mark; a count above it reads 0. IsResumed, by
// contrast, holds at its mark and everywhere below.
int IsPaused(int port, int ring) {
  if (Hn5()) return 0;
  Ring const r = State(port, ring);
  return r.count == r.pause;
}
int IsResumed(int port, int ring) {
  if (Hn5()) return 1;
  Ring const r = State(port, ring);
  return r.resume >= r.count;
}
int ResetRings(int port) {
  if (Hn5()) return 0;
  uint32_t w[1] = {static_cast<uint32_t>(port)};
  return Service(32, w, 1) < 0 ? -1 : 0;
}
// On the HN5 the result is the value itself, not 0, so a non-zero return is not always a failure;
// -1 is.
int Add(int port, int ring, unsigned short value) {
  if (Hn5()) return value;
  uint32_t w[3] = {static_cast<uint32_t>(port), static_cast<uint32_t>(ring), value};
  return Service(48, w, 3) < 0 ? -1 : 0;
}
// 0 also stands for a failed call and for the HN5, so a stored entry of 0 cannot be told from
// either.
unsigned short Get(int port, int ring) {
  if (Hn5()) return 0;
  uint32_t w[2] = {static_cast<uint32_t>(port), static_cast<uint32_t>(ring)};
  return Service(49, w, 2) < 0 ? 0 : static_cast<unsigned short>(w[0]);
}
int SetWord(unsigned long code, int port, unsigned short value) {
  if (Hn5()) return value;
  uint32_t w[2] = {static_cast<uint32_t>(port), value};
  return Service(code, w, 2) < 0 ? -1 : 0;
}
unsigned short Flow(int port) {
  if (Hn5()) return 0;
  uint32_t w[1] = {static_cast<uint32_t>(port)};
  return Service(36, w, 1) < 0 ? 0 : static_cast<unsigned short>(w[0]);
}
// A block that would exactly fill the ring is refused too: with 1000 entries queued in a ring of
// 1024, 23 more fit and 24 do not.
int CantHold(int port, unsigned short count) {
  if (Hn5()) return 0;
  return State(port, kTransmit).count + count >= kRingSize;
}

}  // namespace

void RTXUART_Init() {
  RTX16550Port::Init();
  RTXBufferedPort::Init();
  M_uartInitialised.store(true);
}

// No more arrival calls: the ports they release are gone.
void RTXUART_Quit() {
  // Needs theSPC still alive, so it must run before the card driver is deleted. HN5 ports never
  // registered a notice, so there is none to withdraw.
  if (theSPC == nullptr || Hn5()) return;
  for (int port = 4; port < RTXCommPort::kNumPorts; ++port) theSPC->ReceiveNotice(port, nullptr);
}

// Stays true after RTXUART_Quit, which does not clear the flag.
bool RTXUART_Initialised() { return M_uartInitialised.load(); }

// ---- RTXCardPort -----------------------------------------------------------------------

int RTXCardPort::ReceiverIsFull() { return IsFull(PortNum(), kReceive); }
int RTXCardPort::ReceiverIsEmpty() { return IsEmpty(PortNum(), kReceive); }
int RTXCardPort::ReceiverNotEmpty() { return NotEmpty(PortNum(), kReceive); }
int RTXCardPort::ReceiverIsPaused() { return IsPaused(PortNum(), kReceive); }
int RTXCardPort::ReceiverIsResumed() { return IsResumed(PortNum(), kReceive); }
int RTXCardPort::TransmitterIsFull() { return IsFull(PortNum(), kTransmit); }
int RTXCardPort::TransmitterIsEmpty() { return IsEmpty(PortNum(), kTransmit); }
int RTXCardPort::TransmitterNotEmpty() { return NotEmpty(PortNum(), kTransmit); }
int RTXCardPort::TransmitterIsPaused() { return IsPaused(PortNum(), kTransmit); }
int RTXCardPort::TransmitterIsResumed() { return IsResumed(PortNum(), kTransmit); }
int RTXCardPort::PortReset() { return ResetRings(PortNum()); }
int RTXCardPort::ReceiverAdd(unsigned short e) { return Add(PortNum(), kReceive, e); }
unsigned short RTXCardPort::ReceiverGet() { return Get(PortNum(), kReceive); }
int RTXCardPort::TransmitterAdd(unsigned short e) { return Add(PortNum(), kTransmit, e); }
unsigned short RTXCardPort::TransmitterGet() { return Get(PortNum(), kTransmit); }
int RTXCardPort::Xflow(unsigned short flow) { return SetWord(35, PortNum(), flow); }
unsigned short RTXCardPort::Xflow() { return Flow(PortNum()); }
int RTXCardPort::PortDebug(unsigned short debug) { return SetWord(37, PortNum(), debug); }
int RTXCardPort::TransmitterCantHold(unsigned short count) { return CantHold(PortNum(), count); }

// ---- RTX16550Port ----------------------------------------------------------------------

int32_t RTX16550Port::initFlag = 0;
// The three tables hold line control register bits that Reconfigure ORs together. 8 data bits, 1
// stop bit and odd parity (settings 3, 0, 1) give 3 | 0 | 8 = 0x0B.
uint32_t const RTX16550Port::dataBitsTable[4] = {0, 1, 2, 3};
uint32_t const RTX16550Port::stopBitsTable[2] = {0, 4};
uint32_t const RTX16550Port::parityTable[3] = {0, 8, 24};

#define MORVU_DIVISORS(clock)                                                               \
  {                                                                                         \
    Divisor(clock, kBauds[0]), Divisor(clock, kBauds[1]), Divisor(clock, kBauds[2]),        \
        Divisor(clock, kBauds[3]), Divisor(clock, kBauds[4]), Divisor(clock, kBauds[5]),    \
        Divisor(clock, kBauds[6]), Divisor(clock, kBauds[7]), Divisor(clock, kBauds[8]),    \
        Divisor(clock, kBauds[9]), Divisor(clock, kBauds[10]), Divisor(clock, kBauds[11]),  \
        Divisor(clock, kBauds[12]), Divisor(clock, kBauds[13]), Divisor(clock, kBauds[14]), \
        Divisor(clock, kBauds[15]), Divisor(clock, kBauds[16]), Divisor(clock, kBauds[17]), \
        Divisor(clock, kBauds[18]), Divisor(clock, kBauds[19])                              \
  }
uint32_t const RTX16550Port::slowBaudRateTable[20] = MORVU_DIVISORS(kSlowClock);
uint32_t const RTX16550Port::fastBaudRateTable[20] = MORVU_DIVISORS(kFastClock);
#undef MORVU_DIVISORS

// Create the port after the card driver: with theSPC null no arrival notice is registered, and no
// other method here does it later. The registers stay untouched until Reconfigure.
RTX16550Port::RTX16550Port(PortNumType port, int fast)
    : RTXCardPort(port, 7, 3, 0, 0), fastClock(fast ? 1 : 0) {
  // A byte in releases a waiting receive at once, not at the next port tick.
  if (theSPC != nullptr && !Hn5()) theSPC->ReceiveNotice(PortNum(), &RTXCommPort::ReceiveArrived);
}

void RTX16550Port::Init() { initFlag = 1; }
RTXCommPort* RTX16550Port::New16550(PortNumType port) { return new RTX16550Port(port, 0); }
RTXCommPort* RTX16550Port::New16550Fast(PortNumType port) { return new RTX16550Port(port, 1); }

// Only the low byte of value reaches the UART, and without a card the write is dropped.
void RTX16550Port::Outp(int reg, int value) {
  if (theSPC != nullptr) theSPC->writeUart(PortNum(), reg, static_cast<unsigned char>(value));
}

// Without a card every register reads 0, so waits for a status bit run to their limit and Test
// fails at the scratch register.
int RTX16550Port::Inp(int reg) {
  return theSPC != nullptr ? theSPC->readUart(PortNum(), static_cast<unsigned>(reg)) : 0;
}

// The settings index the tables unchecked, so BaudRate() must be 0 to 19, DataBits() 0 to 3,
// StopBits() 0 or 1 and ParityLevel() 0 to 2.
int RTX16550Port::Reconfigure() {
  uint32_t const divisor = (fastClock ? fastBaudRateTable : slowBaudRateTable)[BaudRate()] & 0xFFFF;
  // Bit 7 of register 3 turns registers 0 and 1 into the divisor latch. The line settings written
  // after the divisor clear it again; until then register 1 is not the interrupt enable register.
  Outp(3, 0x80);
  Outp(0, divisor & 0xFF);
  Outp(1, divisor >> 8);
  Outp(3, static_cast<int>(dataBitsTable[DataBits()] | stopBitsTable[StopBits()] |
                           parityTable[ParityLevel()]));
  // Enables and clears both FIFOs. The top two bits of register 2 then read back as set only if
  // the FIFOs work, which decides between a depth of 16 and 1.
  Outp(2, 0xC7);
  MaxFifo((Inp(2) & 0xC0) == 0xC0 ? 16 : 1);
  unsigned short flow = 0;
  int rts = 0;
  if (FlowControl() == 1) flow |= kFlowXmitObeysXoff | kFlowRecvSendsXoff;
  if (FlowControl() == 2)
    flow |= kFlowRtsKeyed;  // the driver keys RTS around each transmission
  else
    rts = 0x02;
  Xflow(flow);
  // DTR and OUT2 are always on. The result is 0x0B normally, 0x09 when the driver keys RTS, and
  // 0x1B in loop-back without keyed RTS.
  Outp(4, 0x09 | (Loopback() ? 0x10 : 0) | rts);
  // Receive and line status interrupts only; the transmit interrupt stays off until
  // SmartEnableXmit or EnableXmit turns it on.
  Outp(1, 0x05);
  // Read for their side effects: these clear pending interrupt causes, a stale byte and old error
  // bits.
  Inp(2);
  Inp(0);
  Inp(5);
  Inp(6);
  return 0;
}

int RTX16550Port::SmartEnableXmit() {
  int const ier = Inp(1);
  // Bit 1 is the transmit interrupt enable. If it is already on, nothing is written, so a
  // transmission under way is left alone; the same goes for one halted by XOFF.
  if (ier & 0x02) return 0;
  unsigned short const flow = Xflow();
  if ((flow & kFlowXmitObeysXoff) && (flow & kFlowXmitStopped)) return 0;
  // Off and on again, so that the UART raises a fresh transmit interrupt.
  Outp(1, 0);
  Outp(1, ier | 0x02);
  return 0;
}

// Raises a fresh transmit interrupt only if that interrupt was already enabled; unlike
// SmartEnableXmit it does not turn it on.
void RTX16550Port::BounceThre() {
  int const ier = Inp(1);
  Outp(1, 0);
  Outp(1, ier);
}

// Unlike SmartEnableXmit, this ignores a received XOFF and does not switch the interrupts off
// first.
int RTX16550Port::EnableXmit() {
  Outp(1, Inp(1) | 0x02);
  return 0;
}
// Bit 6 means the shift register is empty as well as the holding register, so the last character
// has fully left.
int RTX16550Port::IsXmitEmpty() { return (Inp(5) >> 6) & 1; }
int RTX16550Port::EnableRTS() {
  Outp(4, Inp(4) | 0x02);
  return 0;
}
int RTX16550Port::DisableRTS() {
  Outp(4, Inp(4) & ~0x02);
  return 0;
}
int RTX16550Port::DisableInts() {
  // Register 3 goes first: it clears the divisor latch bit, so that the next write reaches the
  // interrupt enable register. The line settings are lost with it, and Reconfigure must restore
  // them.
  Outp(3, 0);
  Outp(1, 0);
  Outp(4, 0);
  return 0;
}

// Critical blocks exclude nothing on this platform; the polls are bounded.
int RTX16550Port::SendBreak(int micros) {
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 0xFFFF && !(Inp(5) & 0x20); ++i) {
    }
  // A zero byte leads into the break. The wait for bit 6 below lets it leave the shift register,
  // so the sleep times the break itself.
  Outp(0, 0);
  Outp(3, Inp(3) | 0x40);
  for (int i = 0; i < 0xFFFF && !(Inp(5) & 0x40); ++i) {
  }
  RTXTask::Sleepus(micros);
  Outp(3, Inp(3) & ~0x40);
  return 0;
}

int RTX16550Port::DebugRegs() {
  // Reading register 5 clears its error bits, so this dump can hide a line error from later
  // readers.
  Printf("REGS: IER:%02x LSR:%02x LCR:%02x MCR:%02x", Inp(1), Inp(5), Inp(3), Inp(4));
  return 0;
}

// Overwrites the line settings and ends with interrupts, FIFOs and modem lines off, so the port
// needs a Reset before further use. Returns 0 on failure, otherwise the detected kind: 1 for
// 16450, 2 for 16550A, 3 for 16550.
int RTX16550Port::Test() {
  int const n = PortNum();
  Printf("COM%d: BasePort = unknown", n);
  for (int pattern : {0x63, 0x58}) {
    Outp(7, pattern);
    if (Inp(7) != pattern) {
      Printf("COM%d: Scratch Register Failed", n);
      return 0;
    }
  }
  Outp(3, 0);
  Outp(2, 0);
  Outp(1, 0);
  Outp(4, 0);
  // Fixed rather than taken from the port's setting: 8000000 / (16 * 19200) is 26.04, and 1843200
  // / (16 * 19200) is exactly 6.
  int const divisor = fastClock ? 26 : 6;  // 19200 baud
  Outp(3, 0x80);
  Outp(0, divisor & 0xFF);
  Outp(1, divisor >> 8);
  Outp(3, 0x03);
  Outp(2, 0xC7);
  int kind;
  switch ((Inp(2) >> 6) & 3) {
    case 2:
      Printf("COM%d: 16550 UART Detected", n);
      kind = 3;
      break;
    case 3:
      Printf("COM%d: 16550A UART Detected", n);
      kind = 2;
      break;
    default:
      Printf("COM%d: 16450 UART Detected", n);
      kind = 1;
      break;
  }
  Outp(4, 0x13);
  Outp(1, 0x0F);
  // Drain what is pending before the test starts.
  for (int polls = 0, quiet = 0; polls < 0x3FFFF && quiet < 30; ++polls) {
    // Bit 0 set means nothing is pending. The line counts as quiet after 30 such reads in a row;
    // any pending cause restarts the count.
    int const iir = Inp(2);
    if (iir & 1) {
      ++quiet;
      continue;
    }
    quiet = 0;
    Inp(5);
    Inp(0);
    Inp(6);
  }
  // Loop-back: "Z" down to "A", the next letter on each transmit interrupt.
  int next = 'Z';
  // next is the letter to send and expect the letter due back; expect falls below 'A' once the
  // whole alphabet has returned.
  int expect = 'Z';
  int lost = 0;
  long t = 0;
  // This first letter starts the chain: its transmit interrupt sends the next one.
  Outp(0, next--);
  for (; t < 0x3FFFFF && expect >= 'A'; ++t) {
    int const iir = Inp(2);
    if (iir & 1) continue;
    // 0x06 is line status, 0x04 received data, 0x0C the receive FIFO timeout and 0x02 transmitter
    // empty; the default case reads modem status to clear it.
    switch (iir & 0x0E) {
      case 0x06: {
        int const lsr = Inp(5);
        if (lsr & 0x02) Printf("COM[%d:%d]: Data Overrun\n", n, kind);
        if (lsr & 0x04) Printf("COM[%d:%d]: Parity Error\n", n, kind);
        if (lsr & 0x08) Printf("COM[%d:%d]: Framing Error\n", n, kind);
        if (lsr & 0x10) Printf("COM[%d:%d]: Break Interrupt\n", n, kind);
        break;
      }
      case 0x04:
      case 0x0C: {
        int const c = Inp(0);
        if (c != expect) {
          // Letters descend, so a positive gap counts the skipped ones: 'X' where 'Z' was due is
          // 2. A repeated or stray higher character gives a negative gap and counts as 1. Either
          // way expect resynchronises to what arrived.
          int const gap = expect - c;
          Printf("COM[%d:%d]: %d chars lost\n", n, kind, gap);
          lost += gap > 0 ? gap : 1;
          expect = c;
        }
        --expect;
        break;
      }
      case 0x02:
        if (Inp(5) & 0x20) {
          if (next >= 'A') Outp(0, next--);
        } else {
          Printf("COM[%d:%d]: Ignoring empty TE int\n", n, kind);
        }
        break;
      default: Inp(6); break;
    }
  }
  int result = kind;
  if (expect >= 'A' || lost != 0) {
    // The total adds the letters that never came: stopping with 'C' still due adds 3, while a run
    // that reached the end adds 0.
    Printf("COM%d[%d:%d]: Failed at T=%ld (%d lost)", n, n, kind, t, lost + (expect - 'A' + 1));
    result = 0;
  } else {
    Printf("COM%d[%d:%d]: OK", n, n, kind);
  }
  Outp(3, 0);
  Outp(1, 0);
  Outp(2, 0);
  Outp(4, 0);
  return result;
}

int RTX16550Port::MaxFifo(unsigned short depth) { return SetWord(38, PortNum(), depth); }

// ---- RTXBufferedPort -------------------------------------------------------------------

int32_t RTXBufferedPort::initFlag = 0;

RTXBufferedPort::RTXBufferedPort(PortNumType port) : RTXCardPort(port, 7, 3, 0, 0) {}

void RTXBufferedPort::Init() { initFlag = 1; }
RTXCommPort* RTXBufferedPort::NewBuffered(PortNumType port) { return new RTXBufferedPort(port); }

namespace {

// Ticks to the driver's microseconds: 0 waits without limit, -1 not at all.
uint64_t Micros(int ticks) {
  // The limitless wait is the largest signed 64-bit value. Other tick counts are widened before
  // multiplying, so the product does not overflow 32 bits.
  if (ticks == 0) return 0x7FFFFFFFFFFFFFFFull;
  if (ticks < 0) return 0;
  return static_cast<uint64_t>(ticks) * static_cast<uint64_t>(RTXTask::kTickMicros);
}

void Header(uint32_t* w, int port, int ticks, int count) {
  uint64_t const us = Micros(ticks);
  // The buffered calls number ports from 0, so port 7 goes out as 3, whereas the ring services
  // take the port number unchanged. The 64-bit timeout follows, low half first.
  w[0] = static_cast<uint32_t>(port - 4);
  w[1] = static_cast<uint32_t>(us);
  w[2] = static_cast<uint32_t>(us >> 32);
  w[3] = static_cast<uint32_t>(count);
}

}  // namespace

// Returns 0 in every case, so the result does not show a failed call or a block cut to kMaxSend.
int RTXBufferedPort::SendData(void const* data, int length, int timeout) {
  if (data == nullptr || length <= 0) return 0;
  int const n = std::min(length, kMaxSend);
  std::vector<uint32_t> w(4 + static_cast<size_t>(n));
  Header(w.data(), PortNum(), timeout, n);
  auto const* bytes = static_cast<unsigned char const*>(data);
  // One byte per 32-bit word; the unsigned type keeps 0xF1 from being sign-extended.
  for (int i = 0; i < n; ++i) w[4 + i] = bytes[i];
  Service(51, w.data(), n + 4);
  return 0;
}

int RTXBufferedPort::Receive(int timeout) {
  // The answer comes back in the record's one data slot, so the call covers it.
  uint32_t w[5] = {};
  Header(w, PortNum(), timeout, 1);
  // A failed call looks the same as no data. A received byte comes with kRxValid set, so even a
  // zero byte differs from 0.
  if (Service(52, w, 5) < 0) return 0;
  return static_cast<int>(w[4]);
}
