// The 9-pin transport task ("STP:SonyTransport"): carries the commands the
// transceiver acknowledged out through the controller, one at a time,
// throwing away older commands a newer one supersedes. It is the controller's
// theSonyTransport (iface/SonyTransport.h).
#pragma once

#include "RTXTask.h"
#include "iface/SonyTransport.h"

class RTXQueue;
class SonyPacket;
class SonyTransportPacket;
struct RTXMessage;

class SonyTransportTask : public RTXTask, public SonyTransport {
 public:
  static constexpr unsigned char kPriority = 89;
  static constexpr int kQueueSize = 512;

  SonyTransportTask();
  ~SonyTransportTask() override;

  void Main() override;
  // One pass of the loop once a message has been taken or is waiting.
  void Step();

  SonyTransportPacket* TransportSlave() const { return packet; }
  RTXQueue* TransportQueue() const { return queue; }

  int TickShuttleSpeed() override;
  void ResetShuttleSpeed() override;
  int SlipSpeed() const override;

  // A queue message of kind 0 carrying a packet, and the packet back (null
  // for another kind).
  static void PacketMessage(RTXMessage* message, SonyPacket* packet);
  static SonyPacket* MessagePacket(RTXMessage const& message);

 private:
  SonyTransportPacket* packet;
  RTXQueue* queue;
};

// The machine's transport task; null when there is none.
extern SonyTransportTask* theSonyTransportTask;
