// Serial ports of the runtime.
//
// RTXCommPort is a buffered port modelled on a 16550-type UART: a receive and
// a transmit ring of 1024 16-bit entries and a flow word shared with the UART
// side, reached only through the pure virtual operations, so a subclass
// decides where the rings live (in memory for RTXDummyPort, in the sync
// card's driver for its UARTs). Blocking sends, receives and flushes never
// poll: the caller arms a wait counted in ticks and blocks on a platform
// semaphore, and the port tick (Tick, once per runtime tick) releases it when
// the ring allows progress or the time-out runs out.
//
// RTXSimpleCommPort is a plain blocking port over one of the computer's own
// serial devices (the remote bus uses it).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/kernel/OS.h"

class BSerialPort;
class RTXPool;
class RTXFunctionTimer;
class RTXSimpleCommPort;

class RTXCommPort {
 public:
  // Line settings; a value outside 0 .. limit-1 is stored as the default.
  typedef int PortNumType;   // 0 to 7; limit 8, default 0
  typedef int BaudRateType;  // 0 to 19 (see BitsPerSecond); limit 20, default 7 (1200)
  typedef int DataBitsType;  // 0 five .. 3 eight data bits; limit 4, default 3
  typedef int ParityType;    // 0 none, 1 odd, 2 even; limit 3, default 0
  typedef int StopBitsType;  // 0 one, 1 two stop bits; limit 2, default 0

  static constexpr int kNumPorts = 8;
  static constexpr int kRingSize = 1024;

  // The codes of the line settings the machine's ports run at.
  static constexpr BaudRateType kBaud38400 = 16;
  static constexpr BaudRateType kBaud57600 = 17;
  static constexpr BaudRateType kBaud31250 = 19;  // MIDI
  static constexpr DataBitsType kEightBits = 3;
  static constexpr ParityType kNoParity = 0;
  static constexpr ParityType kOddParity = 1;
  static constexpr StopBitsType kOneStopBit = 0;

  // Receive entries: the low byte is the character, the high byte the line
  // status it was read with.
  enum : unsigned short {
    kRxValid = 0x0100,
    kRxOverrun = 0x0200,
    kRxParity = 0x0400,
    kRxFraming = 0x0800,
    kRxBreak = 0x1000,
    kRxRingOverflow = 0x8000,
  };

  // Flow word bits.
  enum : unsigned short {
    kFlowXmitObeysXoff = 0x01,
    kFlowRecvSendsXoff = 0x02,
    kFlowRecvPaused = 0x04,
    kFlowXmitStopped = 0x08,
    kFlowSendXon = 0x10,
    kFlowXoffPending = 0x20,
    kFlowRtsKeyed = 0x40,
    kFlowXmitDone = 0x80,
  };

  // Debug mode bits.
  enum { kDebugPort = 1, kDebugLogRecv = 4, kDebugLogXmit = 8 };

  RTXCommPort(PortNumType port, BaudRateType baud, DataBitsType dataBits, ParityType parity,
              StopBitsType stopBits);
  virtual ~RTXCommPort();

  RTXCommPort(RTXCommPort const&) = delete;
  RTXCommPort& operator=(RTXCommPort const&) = delete;

  // Time-outs in ticks: -1 no waiting, 0 without limit, n > 0 at most n ticks.
  // 0 on success, -1 when the ring could not take the data in time.
  virtual int SendData(void const* data, int length, int timeout);
  // The received entry, or 0 when nothing arrived in time.
  virtual int Receive(int timeout);

  // ---- the UART side (pure) ----
  virtual int SmartEnableXmit() = 0;
  virtual int EnableXmit() = 0;
  virtual int IsXmitEmpty() = 0;
  virtual int EnableRTS() = 0;
  virtual int DisableRTS() = 0;
  virtual int DisableInts() = 0;
  virtual int ResetUart() = 0;
  virtual int Reconfigure() = 0;
  virtual int SendBreak(int micros) = 0;
  virtual int DebugRegs() = 0;
  virtual int Test() = 0;
  virtual int ReceiverIsFull() = 0;
  virtual int ReceiverIsEmpty() = 0;
  virtual int ReceiverNotEmpty() = 0;
  virtual int ReceiverIsPaused() = 0;
  virtual int ReceiverIsResumed() = 0;
  virtual int TransmitterIsFull() = 0;
  virtual int TransmitterIsEmpty() = 0;
  virtual int TransmitterNotEmpty() = 0;
  virtual int TransmitterIsPaused() = 0;
  virtual int TransmitterIsResumed() = 0;
  virtual int PortReset() = 0;
  virtual int ReceiverAdd(unsigned short entry) = 0;
  virtual unsigned short ReceiverGet() = 0;
  virtual int TransmitterAdd(unsigned short entry) = 0;
  virtual unsigned short TransmitterGet() = 0;
  virtual int Xflow(unsigned short flow) = 0;
  virtual unsigned short Xflow() = 0;
  virtual int PortDebug(unsigned short debug) = 0;
  virtual int TransmitterCantHold(unsigned short count) = 0;

  // ---- class-wide ----
  static void Init();
  static void Quit();
  // The sync card's UART classes, initialised and shut down with the ports
  // (Init calls init, Quit calls quit); the card's driver stands above the
  // runtime and registers them before Init. Null: none.
  static void CardUARTHooks(void (*init)(), void (*quit)());
  static void InstallPort(PortNumType port, RTXCommPort* (*factory)(PortNumType));
  static void Install();
  static RTXCommPort* GetPort(PortNumType port, BaudRateType baud, DataBitsType dataBits,
                              ParityType parity, StopBitsType stopBits);
  // Never null; the result holds no device when the open failed.
  static RTXSimpleCommPort* GetSimplePort(PortNumType port, BaudRateType baud,
                                          DataBitsType dataBits, ParityType parity,
                                          StopBitsType stopBits);
  static int Test(PortNumType port);
  static void MasterReset();
  static void Tick();
  // Bytes have just come in on a port's line: a waiting receive whose ring
  // now holds them goes on at once rather than at the next port tick. Safe
  // from any thread, also while the ports are being taken down.
  static void ReceiveArrived(int port);
  static int BitsPerSecond(BaudRateType baud);

  // The table's port for a number (null when empty or out of range).
  static RTXCommPort* TablePort(PortNumType port);
  static int NumBePorts() { return numBePorts; }

  // ---- settings ----
  void PortNum(PortNumType port);
  void BaudRate(BaudRateType baud);
  void DataBits(DataBitsType dataBits);
  void ParityLevel(ParityType parity);
  void StopBits(StopBitsType stopBits);
  PortNumType PortNum() const { return portNum; }
  BaudRateType BaudRate() const { return baudRate; }
  DataBitsType DataBits() const { return dataBits; }
  ParityType ParityLevel() const { return parity; }
  StopBitsType StopBits() const { return stopBits; }
  int ID() const { return id; }

  void Loopback(int on) { loopback = on; }
  int Loopback() const { return loopback; }
  void FlowControl(int mode) { flowControl = mode; }
  int FlowControl() const { return flowControl; }
  int TurnaroundTicks() const { return turnaroundTicks; }
  int TurnaroundCount() const;
  int Enabled() const { return enabled.load(std::memory_order_acquire); }

  // Whether a task is blocked on the port's semaphore of that direction.
  int SendWaiting() const { return sendWaiting.load(std::memory_order_acquire); }
  int ReceiveWaiting() const { return receiveWaiting.load(std::memory_order_acquire); }
  int FlushWaiting() const { return flushWaiting.load(std::memory_order_acquire); }

  void Enable() { enabled.store(1, std::memory_order_release); }
  void Reset();

  int SendByte(unsigned char byte, int timeout);
  int SendString(char const* text, int timeout);
  int Flush(int timeout);
  int WakeUp();
  int Break(int micros);

  void DebugMode(int mode);
  int DebugMode() const { return debugMode; }
  void AddDebugRecv(unsigned char byte);
  void FlushDebugRecv();
  void AddDebugXmit(unsigned char byte);
  void FlushDebugXmit();

 protected:
  // Gives back the pool id and clears the table entry (id -1).
  void Unregister();

 private:
  enum Direction { kSend, kRecv, kFlush };

  // Blocks on the port's semaphore of one direction; false when the
  // semaphore is gone (the port layer was shut down under the waiter).
  bool Block(Direction dir);
  // One wait of the port tick: release the waiter when ready or timed out.
  static void TickWait(std::atomic<int32_t>& wait, std::atomic<int32_t>& waiting, bool ready,
                       sem_id sem);
  void TickPort();

  std::atomic<int32_t> enabled{0};
  int32_t id = -1;
  PortNumType portNum = 0;
  BaudRateType baudRate = 7;
  ParityType parity = 0;
  StopBitsType stopBits = 0;
  DataBitsType dataBits = 3;
  std::atomic<int32_t> sendWait{0};
  std::atomic<int32_t> receiveWait{0};
  std::atomic<int32_t> flushWait{0};
  std::atomic<int32_t> sendWaiting{0};
  std::atomic<int32_t> receiveWaiting{0};
  std::atomic<int32_t> flushWaiting{0};
  int32_t loopback = 0;
  int32_t flowControl = 0;
  int32_t turnaroundCount = 0;
  int32_t turnaroundTicks = 1;
  int32_t debugMode = 0;
  char recvLog[76] = {};
  int32_t recvLogLength = 0;
  char* recvLogPos = recvLog;
  char xmitLog[76] = {};
  int32_t xmitLogLength = 0;
  char* xmitLogPos = xmitLog;

  // Makes each check-and-arm of a caller atomic against the check-and-release
  // of the tick (recursive: a UART's operations may call back into the port).
  mutable std::recursive_mutex lock;

  static std::atomic<RTXCommPort*> portTable[kNumPorts];
  static RTXCommPort* (*newPortFuncs[kNumPorts])(PortNumType);
  static int32_t installedFlag;
  static BSerialPort* bePorts[kNumPorts];
  static int32_t numBePorts;
  static RTXPool* portPool;
  static RTXFunctionTimer* portTimer;

  friend class RTXSimpleCommPort;
};

// The in-memory port of every number without hardware. Nothing fills its
// receive ring or drains its transmit ring but the calls below.
class RTXDummyPort : public RTXCommPort {
 public:
  explicit RTXDummyPort(PortNumType port);
  ~RTXDummyPort() override;

  static void Init();
  static RTXCommPort* NewDummy(PortNumType port);

  int SmartEnableXmit() override { return 0; }
  int EnableXmit() override { return 0; }
  int IsXmitEmpty() override { return 1; }
  int EnableRTS() override { return 0; }
  int DisableRTS() override { return 0; }
  int DisableInts() override { return 0; }
  int ResetUart() override { return 0; }
  int Reconfigure() override { return 0; }
  int SendBreak(int) override { return 0; }
  int DebugRegs() override { return 0; }
  int Test() override { return 0; }
  int ReceiverIsFull() override;
  int ReceiverIsEmpty() override;
  int ReceiverNotEmpty() override;
  int ReceiverIsPaused() override;
  int ReceiverIsResumed() override;
  int TransmitterIsFull() override;
  int TransmitterIsEmpty() override;
  int TransmitterNotEmpty() override;
  int TransmitterIsPaused() override;
  int TransmitterIsResumed() override;
  int PortReset() override;
  int ReceiverAdd(unsigned short entry) override;
  unsigned short ReceiverGet() override;
  int TransmitterAdd(unsigned short entry) override;
  unsigned short TransmitterGet() override;
  int Xflow(unsigned short flow) override;
  unsigned short Xflow() override;
  int PortDebug(unsigned short debug) override;
  int TransmitterCantHold(unsigned short count) override;

  using RTXCommPort::Test;

  // Entries in the rings.
  int ReceiveCount();
  int TransmitCount();

 private:
  struct Ring {
    uint16_t get, put, count, pauseLevel, resumeLevel, reserved;
    uint16_t entries[kRingSize];
  };
  struct Block {
    uint16_t header[6];  // [3] the flow word, [4] the port-debug word
    Ring receive;
    Ring transmit;
  };

  // Each under the ring lock.
  int Add(Ring& ring, unsigned short entry);
  unsigned short Get(Ring& ring);
  int Count(Ring const& ring);
  int SetHeader(int word, unsigned short value);
  unsigned short Header(int word);

  Block* block;
  // Each single ring operation is atomic against the other side.
  std::mutex ringLock;
};

// A plain blocking port over one of the computer's own serial devices. Each
// operation does nothing, and answers as given, when it holds no device.
class RTXSimpleCommPort {
 public:
  explicit RTXSimpleCommPort(BSerialPort* port);
  ~RTXSimpleCommPort();

  RTXSimpleCommPort(RTXSimpleCommPort const&) = delete;
  RTXSimpleCommPort& operator=(RTXSimpleCommPort const&) = delete;

  int Open(char const* name);
  void Close();
  // Up to count bytes, waiting at most the read time-out; without a device
  // sleeps 2 seconds and returns 0.
  long Read(void* buffer, unsigned long count);
  long WaitForInput();
  long Write(void const* buffer, unsigned long count);
  int SetDataRate(int bitsPerSecond);
  void ClearInput();
  void ClearOutput();

  bool HasDevice() const { return port != nullptr; }

 private:
  friend class RTXCommPort;
  BSerialPort* port;
};
