// The network link's datagram receiver ("NLR:NetworkLinkReceiver") and
// transmitter ("NLX:NetworkLinkTransmitter"). The receiver reads one UDP
// datagram at a time from the link's receive socket and hands it to the link;
// the transmitter sends the packets queued to it, each to the peer it
// answers at the link's send port. Both stop at their start when the link's
// sockets could not be opened or their port is 0.
// Each waits for its body to end before it goes, so the body never runs on
// a half-destroyed task.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXTask.h"

class NetworkLinkPacket;
class NetworkLinkTask;
class RTXEvent;
class RTXQueue;

class NetworkLinkReceiver : public RTXTask {
 public:
  // Room for the largest UDP datagram, so that an over-long one is seen
  // whole and refused rather than cut to a packet's size.
  static constexpr int kReceiveBufferSize = 65536;

  explicit NetworkLinkReceiver(NetworkLinkTask* link);
  ~NetworkLinkReceiver() override;
  void Main() override;
  // Waits for one datagram and hands it to the link; false when the socket
  // failed or the wait was ended.
  bool ReceiveUDPPacket();
  // One read of at most 256 bytes from a connected TCP socket, only logged
  // (the link itself speaks UDP); the bytes read, 0 at the end of the
  // stream, -1 on an error.
  int ReceiveTCPIPPacket(int socket);

 private:
  NetworkLinkTask* link;
  RTXEvent* wake;
  unsigned char* buffer;
};

class NetworkLinkTransmitter : public RTXTask {
 public:
  static constexpr int kQueueSize = 512;

  explicit NetworkLinkTransmitter(NetworkLinkTask* link);
  ~NetworkLinkTransmitter() override;
  void Main() override;

  // The packet to the send queue without waiting; 1 when queued (the
  // transmitter then owns it and deletes it once sent), 0 when the queue
  // holds `limit` messages or more (limit not 0) or is full.
  int QueueEvent(NetworkLinkPacket* packet, int limit);
  bool RoomInQueue();
  RTXQueue* PacketQueue() const { return queue; }
  // Completes the checksum and sends the packet to its peer; 0.
  int Send(NetworkLinkPacket* packet);
  unsigned long Sent() const { return sent.load(); }
  // A master's poll of the slave with the ID, sent at once (not queued) to
  // the slave network: the poll counter and whether more tracks are asked.
  int PollSlave(unsigned char id);

 private:
  NetworkLinkTask* link;
  RTXQueue* queue;
  long long lastSend = 0;
  std::atomic<unsigned long> sent{0};
  unsigned char pollCounter = 0;
};

// Null while there is none.
extern NetworkLinkReceiver* theNetworkLinkReceiver;
extern NetworkLinkTransmitter* theNetworkLinkTransmitter;
