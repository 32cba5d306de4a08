// The receiving half of the remote bus: frames the answers of the front panel
// and the KP-4 by their header byte, checks their 7-bit checksum and turns
// changed key bits and wheel movement into events for the dialogs.
#pragma once

#include <atomic>
#include <cstdint>

#include "MorvuSwitches.h"
#include "RTXTask.h"

class ErrorTimer;
class RTXSimpleCommPort;
class RunningAverage;

// Where decoded events go: the dialog manager stands above this library and
// installs its queue here. Returns what QueueEvent returns; null drops.
using RemoteBusEventHook = int (*)(unsigned type, unsigned button, unsigned p3, unsigned p4,
                                   int limit);
void REMBUS_EventHook(RemoteBusEventHook hook);
// Hands an event to the hook (the station keypad's keys); 0 without one.
int REMBUS_QueueEvent(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit);
// Called when the receiver resets or detects the remote model, on its task:
// the dialog manager rebuilds its key filters for the model on its own task.
using RemoteBusResetHook = void (*)();
void REMBUS_ResetHook(RemoteBusResetHook hook);

// Position in ticks and the average ticks a packet; read by the jog.
extern int32_t REMBUS_curWheel;
extern int32_t REMBUS_curWheelVelocity;
extern int32_t REMBUS_remoteConnected;
extern int32_t REMBUS_mouseJogFlag;
extern int32_t MORVU_useMouseJogFlag;

int REMBUS_CustomKeymap(int map);
// The lamp side of the key maps, on a KP-4II.
void DISPLAY_CustomLEDmap(int map);
void REMBUS_ConfigureMouseJog(int remoteConnected, int screenConnected);

class WheelDecoder {
 public:
  WheelDecoder();
  ~WheelDecoder();
  WheelDecoder(WheelDecoder const&) = delete;
  WheelDecoder& operator=(WheelDecoder const&) = delete;

  void Process(unsigned char oldCount, unsigned char newCount);
  void Wheel(int ticks);
  // The next counter byte only starts the count again.
  void Restart() { firstPacket = 1; }

  static std::atomic<int32_t> tickCount;
  // Wheel packets paired for the machine link, shared by every bus.
  static std::atomic<int> pairCount;
  static std::atomic<int> pairDelta;

 private:
  int firstPacket = 1;
  int lastDelta = 0;
  int lastAverageSent = 0;
  RunningAverage* average;
};

class SlavePacket {
 public:
  SlavePacket(unsigned char header, int length, char const* name);
  virtual ~SlavePacket();
  SlavePacket(SlavePacket const&) = delete;
  SlavePacket& operator=(SlavePacket const&) = delete;

  virtual void Process();
  virtual void SendButton(unsigned button, unsigned type);
  virtual void ResetAutoDetect();
  virtual void AutoDetect(int length);

  // Opens a new packet; the header byte follows through AddByte.
  void Reset();
  void AddByte(unsigned char byte, ErrorTimer* errors);

  unsigned char HeaderByte() const { return header; }
  int PacketCount() const { return packetCount; }
  char const* Name() const { return name; }
  // Bad packets and bytes outside a packet, since construction.
  unsigned ChecksumErrors() const { return checksumErrors; }
  unsigned ProtocolErrors() const { return protocolErrors; }
  // Packets that the next header cut short.
  unsigned CutPackets() const { return cutPackets; }

 protected:
  unsigned char header;
  int length;
  int sum = 0;
  int remaining = 0;
  unsigned char* write = nullptr;
  unsigned char* receive;
  unsigned char* previous;
  char const* name;
  int shortLengthOffset = 0;
  int detecting = 0;
  int expectedLength;
  // Counted by the receiver, read by the transmitter and the dialogs.
  std::atomic<int> packetCount{0};
  std::atomic<unsigned> checksumErrors{0};
  std::atomic<unsigned> protocolErrors{0};
  std::atomic<unsigned> cutPackets{0};
};

class ButtonPacket : public SlavePacket {
 public:
  using KeyRow = unsigned short const[8];
  ButtonPacket(unsigned char header, int length, char const* name, int keyBytes,
               unsigned short const (*table)[8]);
  void Process() override;

 protected:
  int keyBytes;
  unsigned short const (*table)[8];
};

class FPPacket : public ButtonPacket {
 public:
  FPPacket();
};

class KP4Packet : public ButtonPacket {
 public:
  explicit KP4Packet(WheelDecoder* wheel);
  void Process() override;
  void ResetAutoDetect() override;
  void AutoDetect(int length) override;

 private:
  WheelDecoder* wheel;
};

class RemoteBusReceiver : public RTXTask {
 public:
  static constexpr int kDecoders = 2;
  static constexpr int kBufferSize = 2048;

  explicit RemoteBusReceiver(RTXSimpleCommPort* port);
  ~RemoteBusReceiver() override;

  void Main() override;
  // One pass of the loop: waits for input (at most the port's time-out),
  // handles what arrived, or the time-out. Returns the bytes handled.
  long ReceiveOnce();
  void HandleBytes(unsigned char const* bytes, long count);
  void TimeOut();
  void Reset();

  int IsDeviceConnected(unsigned char header) const;
  void RemoteWheel(int ticks);
  SlavePacket* Decoder(int index) const {
    return index >= 0 && index < kDecoders ? decoders[index] : nullptr;
  }
  ErrorTimer* Errors() const { return errorTimer; }
  // Every checksum and protocol error of the decoders built so far.
  unsigned ChecksumErrors() const;
  unsigned ProtocolErrors() const;
  unsigned CutPackets() const;
  int IdleCount() const { return idle; }

  // A port without a device has nothing to read: the loop waits out the
  // time-out on this semaphore, which the destructor releases.
  static constexpr bigtime_t kNoDeviceWait = 2000000;

 private:
  void Handle(unsigned char byte);

  RTXSimpleCommPort* port;
  sem_id wake;
  ErrorTimer* errorTimer;
  SlavePacket* decoders[kDecoders] = {};
  WheelDecoder* wheel;
  int current = 0;
  int idle = 0;
  unsigned retiredChecksum = 0;
  unsigned retiredProtocol = 0;
  unsigned retiredCut = 0;
};

extern RemoteBusReceiver* theRemoteBusReceiver;
extern RemoteBusReceiver* theRemoteBusReceiver2;
