// The machine link's transmitter task: sends every queued packet and, on a master.
#include "link/MorvuLinkTransmitter.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Controller.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXQueue.h"
#include "RTXSystem.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"

// Runs the sending side of the link as a loop: Main waits on the queue, and Turn handles the
// packet or the expired wait and returns the next wait. Queue messages carry bare packet pointers,
// so ownership moves with them: QueuePacket deletes what it cannot queue, Turn deletes what it
// took, and the destructor deletes what is left. Polls skip the queue and are written directly by
// PollSlave. SendData and SendByte share one mutex because other tasks may write too, while
// pollTime and lastTenths belong to PollStep alone.
MorvuLinkTransmitter* theMorvuLinkTransmitter = nullptr;

namespace {

// Splits the pointer into two 32-bit words, which PacketOf joins again: 0x7F1234567890 travels as
// 0x34567890 and 0x7F12. An all-zero message therefore reads back as a null packet.
RTXMessage PacketMessage(MorvuLinkPacket* packet) {
  RTXMessage m{};
  uint64_t const bits = reinterpret_cast<uintptr_t>(packet);
  m.word[0] = static_cast<uint32_t>(bits);
  m.word[1] = static_cast<uint32_t>(bits >> 32);
  return m;
}

int PollPeriod() {
  // A zero or negative switch falls back to 30 polls a second, which also keeps the division
  // defined: 1000000 / 30 gives 33333 microseconds.
  int const freq = MORVU_mvlinkPollFreq > 0 ? MORVU_mvlinkPollFreq : 30;
  return 1000000 / freq;
}

}  // namespace

MorvuLinkPacket* MorvuLinkTransmitter::PacketOf(RTXMessage const& m) {
  uint64_t const bits = static_cast<uint64_t>(m.word[1]) << 32 | m.word[0];
  return reinterpret_cast<MorvuLinkPacket*>(static_cast<uintptr_t>(bits));
}

MorvuLinkTransmitter::MorvuLinkTransmitter(RTXCommPort* port)
    : RTXTask("MLX:MorvuLinkTransmitter", kPriority, 20, 1024),
      port(port),
      queue(new RTXQueue("Event::Command", kQueueSize)) {
  if (queue == nullptr) AssertFailedLine("commandQueue", __FILE__, __LINE__, 0);
  theMorvuLinkTransmitter = this;
}

// The flag is set before the wake-up, and the thread has ended before the queue is drained and
// deleted; otherwise the task could still be receiving from it.
MorvuLinkTransmitter::~MorvuLinkTransmitter() {
  if (ID() >= 0) {
    StopFlag(1);
    // An idle body waits for its next packet without limit: an empty
    // message wakes it to see the flag.
    queue->SendMessage(RTXMessage{}, -1);
    status_t ignored = 0;
    wait_for_thread(ID(), &ignored);
  }
  if (theMorvuLinkTransmitter == this) theMorvuLinkTransmitter = nullptr;
  RTXMessage m{};
  while (queue->ReceiveMessage(m, -1) == 0) delete PacketOf(m);
  delete queue;
}

void MorvuLinkTransmitter::Main() {
  if (port == nullptr) {
    Stop();
    return;
  }
  int wait = -1;
  while (StopFlag() == 0) {
    // Going idle clears the time of the last send, so a silence that was intended is not reported
    // by SendData as an idle transmitter.
    if (wait == 0) lastSend.store(0);
    RTXMessage m{};
    // Idle (wait 0), the task sleeps until a packet or the destructor's
    // wake-up comes.
    if (queue->ReceiveMessage(m, wait) == 0) {
      if (StopFlag() != 0) {
        delete PacketOf(m);
        break;
      }
      wait = Turn(PacketOf(m));
    } else if (wait != 0) {
      wait = Turn(nullptr);
    }
  }
}

// Polls and solo traffic go out only when a wait ran out, so queued packets come first. A packet
// whose error flag is set after the checksum is deleted unsent.
int MorvuLinkTransmitter::Turn(MorvuLinkPacket* packet) {
  MorvuLinkTask* link = theMorvuLinkTask;
  if (packet != nullptr) {
    packet->ComputeChecksum();
    if (packet->ErrorFlag() == 0) {
      int const status = SendData(packet->Data(), packet->PacketSize());
      if (status != 0) PrintError(status, "MVLTX: Send MORVULink Command");
    }
    delete packet;
    return kBusyWait;
  }
  if (link != nullptr && link->IsPolling() != 0) {
    PollStep();
    return PollPeriod();
  }
  if (link != nullptr && link->IsMaster() && link->IsSoloMode()) {
    if (link->SoloID() != 0)
      link->SendButtons();
    else
      link->SendHeartbeat();
    return kBusyWait;
  }
  return theController != nullptr && theController->MorvuLinkFlag() != 0 ? 500000 : 0;
}

void MorvuLinkTransmitter::PollStep() {
  MorvuLinkTask* link = theMorvuLinkTask;
  int64_t const now = RTXSystem::Time();
  if (waiting.load() != 0) {
    int64_t const timeout = pollTimeout.load() > 0 ? pollTimeout.load() : kPollTimeout;
    int const unit = pollID.load();
    // The age counts from the first poll, as re-polls leave pollTime alone. With the default
    // time-out of 1000000, an age of 250000 gives 2, and 1000000 gives 10, which declares the
    // slave lost.
    int const tenths = static_cast<int>((now - pollTime) * 10 / timeout);
    if (tenths > 9) {
      pollTimeoutID.store(unit);
      waiting.store(0);
      Printf("Lost comm with slave=%02d, ackTime=%lld curTime=%lld", unit,
             static_cast<long long>(pollTime), static_cast<long long>(now));
    } else if (tenths > lastTenths) {
      lastTenths = tenths;
      if (link->SlaveActive(unit)) {
        Printf("Repolling slave %02d, attempt #%d", unit, tenths);
        PollSlave(unit);
      } else {
        waiting.store(0);
      }
    }
    return;
  }
  int unit = pollID.load();
  // Units run from 1 to 7 and wrap. Seven steps from unit 2 come back to 2 itself, so a single
  // active slave is found again.
  for (int step = 0; step < 8; ++step) {
    unit = unit >= 7 ? 1 : unit + 1;
    if (link->SlaveActive(unit)) break;
  }
  pollID.store(unit);
  if (!link->SlaveActive(unit)) return;
  lastTenths = 0;
  pollTime = now;
  // Set before the poll is written: an answer that clears the flag from another task during the
  // send would otherwise be overwritten.
  waiting.store(1);
  if (PollSlave(unit) != 0) waiting.store(0);
}

int MorvuLinkTransmitter::QueuePacket(RTXQueue* queue, RTXMessage const& message,
                                      MorvuLinkPacket* packet, int limit, char const* full) {
  if (packet == nullptr) return 0;
  if (limit != 0 && queue->MessageCount() >= limit) {
    delete packet;
    return 0;
  }
  if (queue->SendMessage(message, -1) != 0) {
    int const saved = MORVU_linkCommDebugFlag;
    MORVU_linkCommDebugFlag = 2;
    packet->Dump(full);
    MORVU_linkCommDebugFlag = saved;
    delete packet;
    return 0;
  }
  return 1;
}

int MorvuLinkTransmitter::QueueEvent(MorvuLinkPacket* packet, int limit) {
  return QueuePacket(queue, PacketMessage(packet), packet, limit, "MVLTX: Transmit Queue Full");
}

int MorvuLinkTransmitter::SendData(unsigned char const* bytes, int count) {
  if (port == nullptr) return 1;
  MorvuLinkPacket::Dump(bytes, "Send Len");
  int64_t const now = RTXSystem::Time();
  MorvuLinkTask* link = theMorvuLinkTask;
  int64_t const last = lastSend.load();
  // A last send of 0 means idle or nothing sent yet, and is not measured.
  if (link != nullptr && (link->IsPolling() != 0 || link->IsSoloMode()) && last != 0 &&
      now - last > 2000000)
    Printf("Transmitter idle for %ld ms!", static_cast<long>((now - last) / 1000));
  std::lock_guard<std::mutex> hold(sending);
  // Waits without limit for room: a frame is never cut short.
  int const status = port->SendData(bytes, count, 0);
  lastSend.store(now);
  return status;
}

int MorvuLinkTransmitter::SendByte(unsigned char byte) {
  if (port == nullptr) return 0;
  std::lock_guard<std::mutex> hold(sending);
  return port->SendByte(byte, 0);
}

int MorvuLinkTransmitter::PollSlave(int unit) {
  // Each poll, repeated ones included, takes a new counter value, which wraps from 255 to 0.
  MorvuLinkPacket poll(static_cast<unsigned char>(unit), mvlink::kPollSlave);
  poll.SetData8(pollCounter++);
  MorvuLinkTask* link = theMorvuLinkTask;
  poll.SetData8(link != nullptr ? static_cast<unsigned>(link->MetersWanted(unit)) : 0u);
  poll.ComputeChecksum();
  int const status = SendData(poll.Data(), poll.PacketSize());
  if (status != 0) PrintError(status, "MVLTX: Send Poll command");
  return status;
}
