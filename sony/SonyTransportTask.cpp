// The 9-pin transport task ("STP:SonyTransport").
#include "sony/SonyTransportTask.h"

#include <cstdint>

#include "RTXQueue.h"
#include "RTXSystem.h"
#include "sony/SonyPackets.h"
#include "sony/SonyTransceiver.h"

SonyTransportTask* theSonyTransportTask = nullptr;

SonyTransportTask::SonyTransportTask()
    : RTXTask("STP:SonyTransport", kPriority, 0, 1024),
      packet(new SonyTransportPacket),
      queue(new RTXQueue("Sony::Transport", kQueueSize)) {
  Override(0);
  theSonyTransportTask = this;
  theSonyTransport = this;
}

SonyTransportTask::~SonyTransportTask() {
  // Without a started thread there is nothing to wake or wait for.
  if (ID() >= 0) {
    // Set before the wake-up message, so the loop finds it as soon as it wakes.
    StopFlag(1);
    // The loop waits on the queue; a message of another kind wakes it.
    RTXMessage wake{};
    // The upper half is nonzero, so MessagePacket yields null and no packet is deleted for it.
    wake.word[0] = 0xFFFF0000u;
    queue->SendMessage(wake, -1);
    status_t ignored = 0;
    // The thread uses the queue and the packet, so both must outlive it.
    wait_for_thread(ID(), &ignored);
  }
  if (theSonyTransportTask == this) theSonyTransportTask = nullptr;
  if (theSonyTransport == this) theSonyTransport = nullptr;
  // Whatever still waits in the queue is ours.
  RTXMessage message{};
  while (queue->MessageCount() > 0 && queue->ReceiveMessage(message, -1) == 0)
    delete MessagePacket(message);
  delete queue;
  delete packet;
}

// The message carries the packet's address, not a copy; the receiver must delete the packet.
void SonyTransportTask::PacketMessage(RTXMessage* message, SonyPacket* p) {
  uint64_t const address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  message->word[0] = 0;  // kind 0: a packet
  message->word[1] = 0;
  // The pointer's low half in the last word, its high half in the third.
  message->word[2] = static_cast<uint32_t>(address >> 32);
  message->word[3] = static_cast<uint32_t>(address);
}

SonyPacket* SonyTransportTask::MessagePacket(RTXMessage const& message) {
  if ((message.word[0] >> 16) != 0) return nullptr;
  // Words 0x7F and 0x12345678 give the address 0x7F12345678.
  uint64_t const address = (static_cast<uint64_t>(message.word[2]) << 32) | message.word[3];
  return reinterpret_cast<SonyPacket*>(static_cast<uintptr_t>(address));
}

void SonyTransportTask::Main() {
  while (StopFlag() == 0) {
    SonySlavePacket* slave =
        theSonyTransceiver != nullptr ? theSonyTransceiver->SonySlave() : nullptr;
    bool const listEmpty = slave == nullptr || slave->IsTransportListEmpty();
    // Blocks only when the slave's list, the queue and the process list are all empty; work left
    // in one of them would otherwise wait for the next message.
    if (listEmpty && queue->MessageCount() == 0 && packet->IsProcessListEmpty()) {
      RTXMessage message{};
      if (queue->ReceiveMessage(message, 0) != 0) {
        if (StopFlag() != 0) break;
        // A failing receive is retried after a tick, which keeps the loop from spinning.
        RTXTask::Sleep(1);
        continue;
      }
      if (StopFlag() != 0) {
        // Already off the queue, so the destructor would not find this packet.
        delete MessagePacket(message);
        break;
      }
      packet->CopyMsgToProcessList(&message);
    }
    Step();
  }
}

// Moves commands from the slave's list to the queue and on to the process list, then runs at most
// one, so newer arrivals can still supersede those waiting.
void SonyTransportTask::Step() {
  SonyTransceiver* t = theSonyTransceiver;
  SonySlavePacket* slave = t != nullptr ? t->SonySlave() : nullptr;
  if (slave != nullptr && !slave->IsTransportListEmpty() &&
      queue->MessageCount() < queue->QueueSize())
    slave->SendTransportList();
  if (queue->MessageCount() != 0) {
    packet->CopyQueueToProcessList(queue);
    packet->FilterProcessList();
  }
  if (!packet->IsProcessListEmpty()) {
    if (t != nullptr && t->IsEnabled() != 0) {
      if (packet->GetNextProcessCommand() == 0) packet->Process();
    } else {
      // While the slave is off, waiting commands are discarded and the cue count is cleared, so
      // none of them run after it is enabled.
      packet->FlushProcessList();
    }
  }
}

int SonyTransportTask::TickShuttleSpeed() { return packet->TickShuttleSpeed(); }

void SonyTransportTask::ResetShuttleSpeed() { packet->EndTakenShuttle(); }

int SonyTransportTask::SlipSpeed() const { return packet->SlipSpeed(); }
