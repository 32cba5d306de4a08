// Serial ports of the runtime.
#include "RTXCommPort.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "RTXDebug.h"
#include "RTXPool.h"
#include "RTXTimer.h"
#include "platform/serial/SerialPort.h"

namespace {

std::atomic<void (*)()> M_uartInit{nullptr};
std::atomic<void (*)()> M_uartQuit{nullptr};

// One platform semaphore per port number and direction, count 0.
sem_id M_sendXEvent[RTXCommPort::kNumPorts];
sem_id M_recXEvent[RTXCommPort::kNumPorts];
sem_id M_flushXEvent[RTXCommPort::kNumPorts];
std::atomic<bool> M_semsMade{false};

// Serialises the senders of one port that are willing to wait, so a second
// sender never steals the armed wait of the first (count 1).
sem_id M_senderLock[RTXCommPort::kNumPorts];

// Simple ports alive, so that a platform port is deleted exactly once,
// whichever of Quit and the simple port's destructor comes first.
std::mutex M_simpleLock;
std::set<RTXSimpleCommPort*> M_simplePorts;

// Held by an arrival's release and by Quit while it deletes the ports.
std::mutex M_arrivalLock;

// The platform's rate for a line speed in bits per second; 38400 for a
// speed it has none for.
data_rate DataRate(int bitsPerSecond) {
  switch (bitsPerSecond) {
    case 1200: return B_1200_BPS;
    case 2400: return B_2400_BPS;
    case 4800: return B_4800_BPS;
    case 9600: return B_9600_BPS;
    case 19200: return B_19200_BPS;
    case 57600: return B_57600_BPS;
    case 115200: return B_115200_BPS;
    default: return B_38400_BPS;
  }
}

int Clamp(int value, int limit, int byDefault) {
  return value < 0 || value >= limit ? byDefault : value;
}

int ArmValue(int timeout) { return timeout == 0 ? -1 : timeout; }

}  // namespace

std::atomic<RTXCommPort*> RTXCommPort::portTable[kNumPorts];
RTXCommPort* (*RTXCommPort::newPortFuncs[kNumPorts])(PortNumType);
int32_t RTXCommPort::installedFlag = 0;
BSerialPort* RTXCommPort::bePorts[kNumPorts];
int32_t RTXCommPort::numBePorts = 0;
RTXPool* RTXCommPort::portPool = nullptr;
RTXFunctionTimer* RTXCommPort::portTimer = nullptr;

// ---- construction ------------------------------------------------------------

RTXCommPort::RTXCommPort(PortNumType port, BaudRateType baud, DataBitsType bits, ParityType par,
                         StopBitsType stop) {
  PortNum(port);
  BaudRate(baud);
  DataBits(bits);
  ParityLevel(par);
  StopBits(stop);
  RTXCommPort* expected = nullptr;
  if (portTable[portNum].compare_exchange_strong(expected, this)) {
    id = portNum;
    if (portPool != nullptr) portPool->ClaimID(id);
  } else {
    Printf("COM%d already in use", portNum);
    id = -1;
  }
}

RTXCommPort::~RTXCommPort() { Unregister(); }

void RTXCommPort::Unregister() {
  if (id < 0 || id >= kNumPorts) return;
  if (portPool != nullptr) portPool->FreeID(id);
  RTXCommPort* self = this;
  portTable[id].compare_exchange_strong(self, nullptr);
  id = -1;
}

void RTXCommPort::PortNum(PortNumType port) { portNum = Clamp(port, kNumPorts, 0); }
void RTXCommPort::BaudRate(BaudRateType baud) { baudRate = Clamp(baud, 20, 7); }
void RTXCommPort::DataBits(DataBitsType bits) { dataBits = Clamp(bits, 4, 3); }
void RTXCommPort::ParityLevel(ParityType par) { parity = Clamp(par, 3, 0); }
void RTXCommPort::StopBits(StopBitsType stop) { stopBits = Clamp(stop, 2, 0); }

int RTXCommPort::TurnaroundCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return turnaroundCount;
}

int RTXCommPort::BitsPerSecond(BaudRateType baud) {
  static const int bps[20] = {50,   75,   110,  134,  150,  300,   600,   1200,  1800,   2000,
                              2400, 3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200, 31250};
  return baud >= 0 && baud < 20 ? bps[baud] : 9600;
}

// ---- class-wide --------------------------------------------------------------

void RTXCommPort::Init() {
  {
    BSerialPort counter;
    numBePorts = counter.CountDevices();
    if (numBePorts < 0) numBePorts = 0;
    for (int i = 0; i < kNumPorts; ++i) bePorts[i] = i < numBePorts ? new BSerialPort : nullptr;
  }
  RTXDummyPort::Init();
  if (void (*init)() = M_uartInit.load(std::memory_order_acquire)) init();

  portPool = new RTXPool(kNumPorts, "CommPort");
  MasterReset();
  for (int i = 0; i < kNumPorts; ++i) {
    M_sendXEvent[i] = create_sem(0, "RTXComm::Send");
    M_recXEvent[i] = create_sem(0, "RTXComm::Recv");
    M_flushXEvent[i] = create_sem(0, "RTXComm::Flush");
    M_senderLock[i] = create_sem(1, "RTXComm::Sender");
  }
  M_semsMade = true;

  portTimer = new RTXFunctionTimer(&RTXCommPort::Tick, 1, 1);
  portTimer->Schedule();
}

void RTXCommPort::Quit() {
  {
    std::lock_guard<std::mutex> guard(M_simpleLock);
    for (int i = 0; i < numBePorts && i < kNumPorts; ++i) {
      if (bePorts[i] == nullptr) continue;
      bePorts[i]->Close();
      // A simple port still holding it is left without a device.
      for (RTXSimpleCommPort* simple : M_simplePorts)
        if (simple->port == bePorts[i]) simple->port = nullptr;
      delete bePorts[i];
      bePorts[i] = nullptr;
    }
  }
  delete portTimer;
  portTimer = nullptr;

  if (M_semsMade) {
    for (int i = 0; i < kNumPorts; ++i) {
      delete_sem(M_sendXEvent[i]);
      delete_sem(M_recXEvent[i]);
      delete_sem(M_flushXEvent[i]);
      delete_sem(M_senderLock[i]);
    }
    M_semsMade = false;
  }

  {
    std::lock_guard<std::mutex> guard(M_arrivalLock);
    for (int i = 0; i < kNumPorts; ++i) {
      RTXCommPort* port = portTable[i].load();
      portTable[i].store(nullptr);
      delete port;
    }
  }
  installedFlag = 0;
  delete portPool;
  portPool = nullptr;
  numBePorts = 0;

  if (void (*quit)() = M_uartQuit.load(std::memory_order_acquire)) quit();
}

void RTXCommPort::CardUARTHooks(void (*init)(), void (*quit)()) {
  M_uartInit.store(init, std::memory_order_release);
  M_uartQuit.store(quit, std::memory_order_release);
}

void RTXCommPort::InstallPort(PortNumType port, RTXCommPort* (*factory)(PortNumType)) {
  if (port < 0 || port >= kNumPorts) return;
  newPortFuncs[port] = factory;
}

void RTXCommPort::Install() {
  if (installedFlag != 0) return;
  for (int i = 0; i < kNumPorts; ++i)
    portTable[i].store(newPortFuncs[i] != nullptr ? newPortFuncs[i](i) : nullptr);
  installedFlag = 1;
}

RTXCommPort* RTXCommPort::TablePort(PortNumType port) {
  return port >= 0 && port < kNumPorts ? portTable[port].load() : nullptr;
}

RTXCommPort* RTXCommPort::GetPort(PortNumType num, BaudRateType baud, DataBitsType bits,
                                  ParityType par, StopBitsType stop) {
  if (installedFlag == 0) Install();
  if (num < 0 || num >= kNumPorts) num = 0;
  RTXCommPort* port = portTable[num].load();
  if (port == nullptr) return nullptr;
  port->PortNum(num);
  port->BaudRate(baud);
  port->DataBits(bits);
  port->ParityLevel(par);
  port->StopBits(stop);
  return port;
}

int RTXCommPort::Test(PortNumType num) {
  if (installedFlag == 0) Install();
  if (num < 0 || num >= kNumPorts) num = 0;
  RTXCommPort* port = portTable[num].load();
  return port != nullptr ? port->Test() : 0;
}

void RTXCommPort::MasterReset() {
  for (int i = 0; i < kNumPorts; ++i) {
    RTXCommPort* port = portTable[i].load();
    if (port != nullptr && port->Enabled()) port->Reset();
  }
}

RTXSimpleCommPort* RTXCommPort::GetSimplePort(PortNumType num, BaudRateType baud, DataBitsType bits,
                                              ParityType par, StopBitsType stop) {
  if (num < 0 || num >= numBePorts) num = 0;
  BSerialPort* device = numBePorts > 0 && num < kNumPorts ? bePorts[num] : nullptr;
  if (device != nullptr) {
    char name[32] = "";
    device->GetDeviceName(num, name, sizeof name);
    bool held = false;
    {
      std::lock_guard<std::mutex> guard(M_simpleLock);
      for (RTXSimpleCommPort* simple : M_simplePorts)
        if (simple->port == device) held = true;
    }
    // A device another simple port holds is in use: sharing it would give
    // two owners of one platform port.
    if (held) {
      Printf("In use--serial port %s (of %d)\n", name, numBePorts);
      device = nullptr;
    } else {
      device->SetFlowControl(0);
      if (device->Open(name) <= 0) {
        Printf("In use--serial port %s (of %d)\n", name, numBePorts);
        device = nullptr;
      } else {
        Printf("Opening serial port %s (of %d)\n", name, numBePorts);
        // A code outside the table gives the default line rate, 38400.
        device->SetDataRate(DataRate(baud >= 0 && baud < 20 ? BitsPerSecond(baud) : 38400));
        device->SetDataBits(bits == 3 ? B_DATA_BITS_8 : B_DATA_BITS_7);
        device->SetStopBits(stop == 1 ? B_STOP_BITS_2 : B_STOP_BITS_1);
        device->SetParityMode(par == 1 ? B_ODD_PARITY : par == 2 ? B_EVEN_PARITY : B_NO_PARITY);
        device->SetBlocking(true);
        device->SetTimeout(2000000);
      }
    }
  }
  return new RTXSimpleCommPort(device);
}

// ---- the port tick -------------------------------------------------------------

void RTXCommPort::TickWait(std::atomic<int32_t>& wait, std::atomic<int32_t>& waiting, bool ready,
                           sem_id sem) {
  if (ready) {
    waiting.store(0);
    release_sem(sem);
  } else if (wait.load() == 1) {
    wait.store(0);
    waiting.store(0);
    release_sem(sem);
  } else if (wait.load() != -1) {
    wait.fetch_sub(1);
  }
}

void RTXCommPort::TickPort() {
  if (!Enabled()) return;  // ports nobody reset are never touched
  std::lock_guard<std::recursive_mutex> guard(lock);
  int n = portNum;
  if (sendWait.load() != 0 && sendWaiting.load() != 0)
    TickWait(sendWait, sendWaiting, TransmitterIsResumed() != 0, M_sendXEvent[n]);
  if (receiveWait.load() != 0 && receiveWaiting.load() != 0)
    TickWait(receiveWait, receiveWaiting, ReceiverNotEmpty() != 0, M_recXEvent[n]);
  if (flushWait.load() != 0 && flushWaiting.load() != 0)
    TickWait(flushWait, flushWaiting, TransmitterIsEmpty() != 0 && IsXmitEmpty() != 0,
             M_flushXEvent[n]);

  unsigned short f = Xflow();
  if ((f & kFlowRecvSendsXoff) && (f & kFlowRecvPaused) && ReceiverIsResumed()) {
    Xflow(Xflow() & ~kFlowRecvPaused);
    if (Xflow() & kFlowXoffPending) {
      Xflow(Xflow() & ~kFlowXoffPending);
    } else {
      Xflow(Xflow() | kFlowSendXon);
      EnableXmit();
    }
  }
  if (f & kFlowXmitDone) {
    Xflow(Xflow() & ~kFlowXmitDone);
    turnaroundCount = turnaroundTicks;
  } else if (turnaroundCount != 0) {
    if (--turnaroundCount == 0) DisableRTS();
  }
}

void RTXCommPort::Tick() {
  if (!M_semsMade) return;
  for (int i = 0; i < kNumPorts; ++i) {
    RTXCommPort* port = portTable[i].load();
    if (port != nullptr) port->TickPort();
  }
}

void RTXCommPort::ReceiveArrived(int number) {
  if (number < 0 || number >= kNumPorts) return;
  std::lock_guard<std::mutex> hold(M_arrivalLock);
  RTXCommPort* port = portTable[number].load();
  if (!M_semsMade || port == nullptr || !port->Enabled()) return;
  std::lock_guard<std::recursive_mutex> guard(port->lock);
  // Only the ready case: the time-out is the tick's to count.
  if (port->receiveWait.load() != 0 && port->receiveWaiting.load() != 0 &&
      port->ReceiverNotEmpty() != 0) {
    port->receiveWaiting.store(0);
    release_sem(M_recXEvent[port->portNum]);
  }
}

// ---- member operations -----------------------------------------------------------

void RTXCommPort::Reset() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  ResetUart();
  Enable();
  DisableInts();
  PortReset();
  Reconfigure();
  turnaroundTicks = 46560 / BitsPerSecond(baudRate) + 1;
}

bool RTXCommPort::Block(Direction dir) {
  sem_id sem = dir == kSend   ? M_sendXEvent[portNum]
               : dir == kRecv ? M_recXEvent[portNum]
                              : M_flushXEvent[portNum];
  status_t st;
  do {
    st = M_semsMade ? acquire_sem(sem) : B_BAD_SEM_ID;
  } while (st == B_INTERRUPTED);
  if (st == B_OK) return true;
  // No semaphore to wait on: give up the wait rather than spin on it.
  std::lock_guard<std::recursive_mutex> guard(lock);
  std::atomic<int32_t>& wait = dir == kSend ? sendWait : dir == kRecv ? receiveWait : flushWait;
  std::atomic<int32_t>& waiting = dir == kSend   ? sendWaiting
                                  : dir == kRecv ? receiveWaiting
                                                 : flushWaiting;
  wait.store(0);
  waiting.store(0);
  return false;
}

int RTXCommPort::SendByte(unsigned char byte, int timeout) {
  bool serialised = timeout != -1 && M_semsMade;
  if (serialised) {
    status_t st;
    do st = acquire_sem(M_senderLock[portNum]);
    while (st == B_INTERRUPTED);
    if (st != B_OK) serialised = false;
  }
  int result = 0;
  for (;;) {
    bool armed = false;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      if (TransmitterIsFull()) {
        if (timeout == -1) {
          result = -1;
        } else {
          sendWait.store(ArmValue(timeout));
          sendWaiting.store(1);
          armed = true;
        }
      } else {
        if ((Xflow() & kFlowRtsKeyed) && TransmitterIsEmpty()) {
          EnableRTS();
          Xflow(Xflow() & ~kFlowXmitDone);
          turnaroundCount = 0;
        }
        TransmitterAdd(byte);
        SmartEnableXmit();
      }
    }
    if (result == -1 || !armed) break;
    if (!Block(kSend)) {
      result = -1;
      break;
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (sendWait.load() == 0) {
      result = -1;
      break;
    }
    sendWait.store(0);
  }
  if (serialised) release_sem(M_senderLock[portNum]);

  if (debugMode & kDebugLogXmit) {
    if (result == 0)
      AddDebugXmit(byte);
    else
      FlushDebugXmit();
  }
  return result;
}

int RTXCommPort::SendData(void const* data, int length, int timeout) {
  auto const* bytes = static_cast<unsigned char const*>(data);
  if (timeout == -1) {
    int queued = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      if (length < 0 || length > 0xFFFF || TransmitterCantHold(static_cast<unsigned short>(length)))
        return -1;
      if (length == 0) return 0;
      // The block fits: queued whole before the transmitter is enabled, so
      // the UART takes it as one run, as its FIFO allows, not a byte a service.
      if ((Xflow() & kFlowRtsKeyed) && TransmitterIsEmpty()) {
        EnableRTS();
        Xflow(Xflow() & ~kFlowXmitDone);
        turnaroundCount = 0;
      }
      while (queued < length && TransmitterAdd(bytes[queued]) == 0) ++queued;
      SmartEnableXmit();
    }
    if (debugMode & kDebugLogXmit) {
      for (int i = 0; i < queued; ++i) AddDebugXmit(bytes[i]);
      if (queued < length) FlushDebugXmit();
    }
    return queued == length ? 0 : -1;
  }
  for (int i = 0; i < length; ++i)
    if (SendByte(bytes[i], timeout) != 0) return -1;
  return 0;
}

int RTXCommPort::SendString(char const* text, int timeout) {
  if (text == nullptr) return 0;
  for (; *text != '\0'; ++text)
    if (SendByte(static_cast<unsigned char>(*text), timeout) != 0) return -1;
  return 0;
}

int RTXCommPort::Receive(int timeout) {
  int result = 0;
  for (;;) {
    bool armed = false;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      if (receiveWait.load() != 0) Printf("RECEIVE BUG2!");
      if (ReceiverNotEmpty()) {
        result = ReceiverGet();
      } else {
        result = 0;
        if (timeout != -1) receiveWait.store(ArmValue(timeout));
      }
      if (receiveWaiting.load() != 0) {
        Printf("RECEIVE BUG!");
        break;
      }
      if (receiveWait.load() != 0) {
        receiveWaiting.store(1);
        armed = true;
      }
    }
    if (!armed) break;
    if (!Block(kRecv)) {
      result = 0;
      break;
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (receiveWait.load() == 0) {
      result = 0;
      break;
    }
    receiveWait.store(0);
  }

  if (debugMode & kDebugLogRecv) {
    if ((result >> 8) == 0x01)
      AddDebugRecv(static_cast<unsigned char>(result & 0xFF));
    else
      FlushDebugRecv();
  }
  return result;
}

int RTXCommPort::Flush(int timeout) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (flushWait.load() != 0) Printf("FLUSH BUG2!");
    if (TransmitterNotEmpty()) {
      if (timeout == -1) return -1;
      flushWait.store(ArmValue(timeout));
    }
    if (flushWaiting.load() != 0) {
      Printf("FLUSH BUG!");
      return 0;
    }
    if (flushWait.load() == 0) return 0;
    flushWaiting.store(1);
  }
  if (!Block(kFlush)) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (flushWait.load() == 0) return -1;
  flushWait.store(0);
  return 0;
}

int RTXCommPort::WakeUp() {
  bool cleared = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if ((receiveWait.load() != 0 || receiveWaiting.load() != 0) && ReceiverIsEmpty()) {
      receiveWait.store(0);
      receiveWaiting.store(0);
      cleared = true;
    }
  }
  if (cleared && M_semsMade) release_sem(M_recXEvent[portNum]);
  return 0;
}

int RTXCommPort::Break(int micros) {
  int result = Flush(0);
  if (result != 0) return result;
  Printf("COM%d: Sending BREAK...", portNum);
  SendBreak(micros);
  Printf("COM%d: BREAK sent.", portNum);
  return 0;
}

void RTXCommPort::DebugMode(int mode) {
  debugMode = mode;
  PortDebug(static_cast<unsigned short>(mode & kDebugPort));
}

// ---- byte logs ---------------------------------------------------------------

namespace {

// Logs and empties a byte log when it holds any text.
void FlushLog(char* log, int32_t* length, char** pos) {
  if (*length != 0) Printf("%s", log);
  log[0] = '\0';
  *length = 0;
  *pos = log;
}

// The byte at the end of a log of `size` bytes as "%02x " (two hexadecimal
// digits and a blank), its length and position moved on by 3; a log that
// holds more than 68 characters is flushed first.
void AddLogByte(char* log, size_t size, int32_t* length, char** pos, unsigned char byte) {
  if (*length > 68) FlushLog(log, length, pos);
  std::snprintf(*pos, size - static_cast<size_t>(*length), "%02x ", byte);
  *length += 3;
  *pos += 3;
}

}  // namespace

void RTXCommPort::AddDebugRecv(unsigned char byte) {
  AddLogByte(recvLog, sizeof recvLog, &recvLogLength, &recvLogPos, byte);
}

void RTXCommPort::FlushDebugRecv() { FlushLog(recvLog, &recvLogLength, &recvLogPos); }

void RTXCommPort::AddDebugXmit(unsigned char byte) {
  AddLogByte(xmitLog, sizeof xmitLog, &xmitLogLength, &xmitLogPos, byte);
}

void RTXCommPort::FlushDebugXmit() { FlushLog(xmitLog, &xmitLogLength, &xmitLogPos); }

// ---- RTXDummyPort --------------------------------------------------------------

void RTXDummyPort::Init() {
  for (int i = 0; i < kNumPorts; ++i) InstallPort(i, &RTXDummyPort::NewDummy);
}

RTXCommPort* RTXDummyPort::NewDummy(PortNumType port) { return new RTXDummyPort(port); }

RTXDummyPort::RTXDummyPort(PortNumType port) : RTXCommPort(port, 7, 3, 0, 0), block(new Block()) {
  // A dummy port never holds its number; Install enters it in the table.
  Unregister();
}

RTXDummyPort::~RTXDummyPort() { delete block; }

int RTXDummyPort::Add(Ring& ring, unsigned short entry) {
  std::lock_guard<std::mutex> guard(ringLock);
  if (ring.count >= kRingSize) {
    ring.entries[(ring.put + kRingSize - 1) % kRingSize] = kRxRingOverflow;
    return 0;
  }
  ring.entries[ring.put] = entry;
  ring.put = (ring.put + 1) % kRingSize;
  ++ring.count;
  return 0;
}

unsigned short RTXDummyPort::Get(Ring& ring) {
  std::lock_guard<std::mutex> guard(ringLock);
  if (ring.count == 0) return 0;  // only called on a non-empty ring
  unsigned short entry = ring.entries[ring.get];
  ring.get = (ring.get + 1) % kRingSize;
  --ring.count;
  return entry;
}

int RTXDummyPort::Count(Ring const& ring) {
  std::lock_guard<std::mutex> guard(ringLock);
  return ring.count;
}

int RTXDummyPort::SetHeader(int word, unsigned short value) {
  std::lock_guard<std::mutex> guard(ringLock);
  block->header[word] = value;
  return 0;
}

unsigned short RTXDummyPort::Header(int word) {
  std::lock_guard<std::mutex> guard(ringLock);
  return block->header[word];
}

#define M_RING_QUERY(name, ring, expr)           \
  int RTXDummyPort::name() {                     \
    std::lock_guard<std::mutex> guard(ringLock); \
    Ring const& r = block->ring;                 \
    return (expr) ? 1 : 0;                       \
  }
M_RING_QUERY(ReceiverIsFull, receive, r.count == kRingSize)
M_RING_QUERY(ReceiverIsEmpty, receive, r.count == 0)
M_RING_QUERY(ReceiverNotEmpty, receive, r.count != 0)
M_RING_QUERY(ReceiverIsPaused, receive, r.count >= r.pauseLevel)
M_RING_QUERY(ReceiverIsResumed, receive, r.count <= r.resumeLevel)
M_RING_QUERY(TransmitterIsFull, transmit, r.count == kRingSize)
M_RING_QUERY(TransmitterIsEmpty, transmit, r.count == 0)
M_RING_QUERY(TransmitterNotEmpty, transmit, r.count != 0)
M_RING_QUERY(TransmitterIsPaused, transmit, r.count >= r.pauseLevel)
M_RING_QUERY(TransmitterIsResumed, transmit, r.count <= r.resumeLevel)
#undef M_RING_QUERY

int RTXDummyPort::PortReset() {
  std::lock_guard<std::mutex> guard(ringLock);
  for (Ring* r : {&block->receive, &block->transmit}) {
    r->get = r->put = r->count = r->reserved = 0;
    r->pauseLevel = 992;
    r->resumeLevel = 960;
  }
  return 0;
}

int RTXDummyPort::ReceiverAdd(unsigned short entry) { return Add(block->receive, entry); }
unsigned short RTXDummyPort::ReceiverGet() { return Get(block->receive); }
int RTXDummyPort::TransmitterAdd(unsigned short entry) { return Add(block->transmit, entry); }
unsigned short RTXDummyPort::TransmitterGet() { return Get(block->transmit); }
int RTXDummyPort::Xflow(unsigned short flow) { return SetHeader(3, flow); }
unsigned short RTXDummyPort::Xflow() { return Header(3); }
int RTXDummyPort::PortDebug(unsigned short debug) { return SetHeader(4, debug); }

int RTXDummyPort::TransmitterCantHold(unsigned short count) {
  std::lock_guard<std::mutex> guard(ringLock);
  return block->transmit.count + count > kRingSize - 1 ? 1 : 0;
}

int RTXDummyPort::ReceiveCount() { return Count(block->receive); }
int RTXDummyPort::TransmitCount() { return Count(block->transmit); }

// ---- RTXSimpleCommPort ---------------------------------------------------------

RTXSimpleCommPort::RTXSimpleCommPort(BSerialPort* device) : port(device) {
  std::lock_guard<std::mutex> guard(M_simpleLock);
  M_simplePorts.insert(this);
}

RTXSimpleCommPort::~RTXSimpleCommPort() {
  std::lock_guard<std::mutex> guard(M_simpleLock);
  M_simplePorts.erase(this);
  if (port == nullptr) return;
  // The port layer's entry goes with it, so Quit does not delete it again.
  for (BSerialPort*& entry : RTXCommPort::bePorts)
    if (entry == port) entry = nullptr;
  delete port;
  port = nullptr;
}

int RTXSimpleCommPort::Open(char const* name) {
  return port != nullptr ? static_cast<int>(port->Open(name)) : 0;
}

void RTXSimpleCommPort::Close() {
  if (port != nullptr) port->Close();
}

long RTXSimpleCommPort::Read(void* buffer, unsigned long count) {
  if (port == nullptr) {
    snooze(2000000);
    return 0;
  }
  return port->Read(buffer, count);
}

long RTXSimpleCommPort::WaitForInput() { return port != nullptr ? port->WaitForInput() : 0; }

long RTXSimpleCommPort::Write(void const* buffer, unsigned long count) {
  return port != nullptr ? port->Write(buffer, count) : static_cast<long>(count);
}

int RTXSimpleCommPort::SetDataRate(int bitsPerSecond) {
  if (port == nullptr) return 0;
  // Below 9600 only the default rate.
  return port->SetDataRate(bitsPerSecond >= 9600 ? DataRate(bitsPerSecond) : B_38400_BPS);
}

void RTXSimpleCommPort::ClearInput() {
  if (port != nullptr) port->ClearInput();
}

void RTXSimpleCommPort::ClearOutput() {
  if (port != nullptr) port->ClearOutput();
}
