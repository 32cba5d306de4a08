// The network link's datagram receiver ("NLR:NetworkLinkReceiver") and transmitter.
#include "netlink/NetworkLinkTasks.h"

#include <cerrno>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXException.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXSocket.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetlinkShared.h"
#include "platform/kernel/Files.h"

// Moves the link's UDP datagrams in and out on two task threads. The receiver blocks on the link's
// receive socket and passes each datagram to the link, while the transmitter takes packets from
// its own queue and sends them through the send socket. Socket use is held under the link's
// receive and send semaphores, and both bodies run until their stop flag is set. Destruction has a
// fixed order: wake the body, wait for its end, and only then free what it uses.
NetworkLinkReceiver* theNetworkLinkReceiver = nullptr;
NetworkLinkTransmitter* theNetworkLinkTransmitter = nullptr;

namespace {

// Asks the task to stop and blocks until its thread has ended. A negative ID means there is no
// thread to wait for, and a task that deletes itself is let through because waiting for its own
// thread would never return.
void EndBody(RTXTask* task) {
  if (task->ID() < 0 || task->ID() == RTXTask::ActiveID()) return;
  task->StopFlag(1);
  status_t exitValue = 0;
  wait_for_thread(task->ID(), &exitValue);
}

// Waits passed to ReceiveMessage. Here 0 means no time limit, whereas returning at once is the
// separate kNoWait, so the two must not be exchanged.
constexpr int kWaitForever = 0;
constexpr int kIdleWait = 500000;
constexpr int kAfterSendWait = 27777;

}  // namespace

// ---- receiver ---------------------------------------------------------------

NetworkLinkReceiver::NetworkLinkReceiver(NetworkLinkTask* link)
    : RTXTask("NLR:NetworkLinkReceiver", NetworkLink::kPriority, 100, 5120),
      link(link),
      wake(new RTXEvent("NLR:Wake")),
      buffer(new unsigned char[kReceiveBufferSize]) {
  // The socket is given the event itself, so the destructor has to withdraw it before the event is
  // deleted.
  if (link != nullptr && link->ReceiveSocket() != nullptr)
    link->ReceiveSocket()->AddWaitObjects(wake, nullptr);
  theNetworkLinkReceiver = this;
}

NetworkLinkReceiver::~NetworkLinkReceiver() {
  // A signalled wait object ends the socket's wait at once.
  wake->Signal();
  EndBody(this);
  if (link != nullptr && link->ReceiveSocket() != nullptr)
    link->ReceiveSocket()->RemoveWaitObjects(wake, nullptr);
  delete wake;
  delete[] buffer;
  // Cleared only if it still points here, so that a receiver created later keeps its registration.
  if (theNetworkLinkReceiver == this) theNetworkLinkReceiver = nullptr;
}

void NetworkLinkReceiver::Main() {
  // Without a link, its net flag or a receive port the body ends at once, and no datagram is ever
  // read.
  if (link == nullptr || link->GetNetFlag() == 0 || link->GetReceivePort() == 0) return;
  RTXSocket* socket = link->ReceiveSocket();
  try {
    // The semaphore is held just for this block and is released on the exceptions as well.
    RTXSemaphoreBlock hold(link->GetRecvSocketSem(), 0);
    Printf("We startup as a slave so listen on the receive socket.");
    socket->ListenForConnection();
  } catch (RTXEventException const&) {
    return;
  } catch (RTXException const& e) {
    Printf("NetworkLinkReceiver::Main() socket listen failed. ERRORSTR=%s", e.what());
    Printf("NetworkLinkReceiver::Main() MNC will be disabled.");
    return;
  }
  while (StopFlag() == 0) {
    // A false result does not end the loop, so one failed receive leaves the receiver running.
    // Only the stop flag ends it.
    if (!ReceiveUDPPacket()) Printf(MORVU_MNCDebug3Flag, "Network received a NET_EVENT_IDLE.");
  }
}

bool NetworkLinkReceiver::ReceiveUDPPacket() {
  RTXSocket* socket = link->ReceiveSocket();
  // Carries the buffer's capacity into ReceiveData and the datagram's length out, so it has to be
  // set anew for each call.
  unsigned long count = kReceiveBufferSize;
  unsigned long family = 0, port = 0, address = 0;
  char dotted[16] = "";
  try {
    RTXSemaphoreBlock hold(link->GetRecvSocketSem(), 0);
    socket->ReceiveData(buffer, &count, nullptr);
    // Read under the same hold as the data, so that the address belongs to the datagram just
    // received.
    socket->GetClientSocketAddress(&family, &port, &address, dotted);
  } catch (RTXEventException const&) {
    return false;
  } catch (RTXException const& e) {
    Printf("ERROR: Network(UDP) receive packet failed. ERRORSTR=%s", e.what());
    return false;
  }
  Printf(MORVU_MNCDebug3Flag, "NetworkLinkReceiver::ReceiveUDPPacket(): clientAddr=(%s:%lu)",
         dotted, port);
  // Called after the semaphore is released. The next receive overwrites the same buffer, so the
  // bytes are good only until then.
  link->HandleDatagram(buffer, count, static_cast<uint32_t>(address),
                       static_cast<unsigned short>(port));
  return true;
}

int NetworkLinkReceiver::ReceiveTCPIPPacket(int socket) {
  // One byte more than the read can fill, which leaves room for the terminator when all 256 bytes
  // are printable.
  char data[257];
  // A connected stream socket: a read takes what a receive would.
  ssize_t const n = platform::files::Read(socket, data, 256);
  if (n < 0) {
    Printf("NetworkLinkReceiver::ReceiveTCPIPPacket(): receive failed: %s", std::strerror(errno));
    return -1;
  }
  // Shown as text only up to its first unprintable byte.
  int shown = 0;
  while (shown < n && data[shown] >= 32 && data[shown] < 127) ++shown;
  // For the three bytes "AB" and a newline, shown stops at 2 and "AB" is logged, but the length
  // logged and returned is 3.
  data[shown] = '\0';
  Printf(MORVU_MNCDebug3Flag,
         "NetworkLinkReceiver::ReceiveTCPIPPacket(): Data Received=%s : len=%d", data,
         static_cast<int>(n));
  return static_cast<int>(n);
}

// ---- transmitter ------------------------------------------------------------

NetworkLinkTransmitter::NetworkLinkTransmitter(NetworkLinkTask* link)
    : RTXTask("NLX:NetworkLinkTransmitter", NetworkLink::kPriority, 100, 5120),
      link(link),
      queue(new RTXQueue("Event::Command", kQueueSize)) {
  theNetworkLinkTransmitter = this;
}

NetworkLinkTransmitter::~NetworkLinkTransmitter() {
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // Set before the wake-up message, so that the body finds the flag when it returns to its loop
    // test. If the queue is full the message is not needed, since the body's receive then has
    // something to return.
    StopFlag(1);
    // A kind-0 message ends a wait for ever.
    RTXMessage wakeUp{};
    RTXQueue::SendMessage(queue, wakeUp, kNoWait);
  }
  EndBody(this);
  RTXMessage message;
  // Packets still queued belong to the transmitter and are deleted unsent. This has to follow
  // EndBody, when the body no longer takes messages.
  while (RTXQueue::ReceiveMessage(queue, message, kNoWait) == 0)
    delete NetworkLinkTask::MessagePacket(message);
  delete queue;
  if (theNetworkLinkTransmitter == this) theNetworkLinkTransmitter = nullptr;
}

// On 0 the packet stays the caller's. With a limit of 10, a packet is refused when 10 messages are
// waiting but accepted when 9 are; a limit of 0 leaves only the queue's own size.
int NetworkLinkTransmitter::QueueEvent(NetworkLinkPacket* packet, int limit) {
  if (packet == nullptr) return 0;
  if (limit != 0 && queue->MessageCount() >= limit) return 0;
  RTXMessage message;
  NetworkLinkTask::PacketMessage(&message, packet, NetworkLinkTask::kMessagePacket);
  if (RTXQueue::SendMessage(queue, message, kNoWait) != 0) {
    // The debug level is global, so it is raised just for this dump and put back before returning.
    int32_t const saved = MORVU_linkCommDebugFlag;
    MORVU_linkCommDebugFlag += 2;
    packet->Dump("NLTX: Transmit Queue Full");
    MORVU_linkCommDebugFlag = saved;
    return 0;
  }
  return 1;
}

// A snapshot only: another thread may fill the queue before the caller gets to QueueEvent, whose
// result still has to be checked.
bool NetworkLinkTransmitter::RoomInQueue() { return queue->MessageCount() < queue->QueueSize(); }

int NetworkLinkTransmitter::Send(NetworkLinkPacket* packet) {
  // Must come after the last change to the packet's data, and before the dump so that the log
  // shows what is sent.
  packet->ComputeChecksum();
  if (packet->Command() != mncp::kBandwidthTest2) {
    char title[48];
    std::snprintf(title, sizeof title, "MNC sending a UDP packet, length=%04u",
                  static_cast<unsigned>(packet->PacketSize()));
    packet->Dump(title);
  }
  RTXSocket* socket = link != nullptr ? link->SendSocket() : nullptr;
  if (socket == nullptr || packet->PeerAddress() == 0) return 0;
  try {
    // Send runs on the transmitter's thread and on that of PollSlave's caller. The hold keeps
    // setting the destination and sending together, so that no packet goes to the other's peer.
    RTXSemaphoreBlock hold(link->GetSendSocketSem(), 0);
    Printf(MORVU_MNCDebug3Flag, "NetworkLinkTransmitter(): Sending %d bytes", packet->PacketSize());
    unsigned long family = 2;  // AF_INET
    unsigned long port = link->GetSendPort();
    unsigned long address = packet->PeerAddress();
    socket->SetClientSocketAddress(&family, &port, &address);
    socket->SendData(packet->Data(), static_cast<unsigned long>(packet->PacketSize()));
    // Reached only if SendData did not throw, so failed sends are not counted.
    sent.fetch_add(1);
  } catch (RTXException const& e) {
    Printf("NetworkLinkTransmitter::SendData(): ERRSTR=%s", e.what());
  }
  long long const now = RTXSystem::Time();
  // Times are in microseconds: a gap of 3500000 is over the two-second mark and is logged as 3500
  // ms. A lastSend of 0 means there is no earlier send to measure from.
  if (lastSend != 0 && now - lastSend > 2000000)
    Printf(MORVU_MNCDebug3Flag, "Transmitter idle for %lld ms!", (now - lastSend) / 1000);
  lastSend = now;
  return 0;
}

int NetworkLinkTransmitter::PollSlave(unsigned char id) {
  if (link == nullptr) return 0;
  // Built on the stack, so it must go straight to Send; the queue would delete it.
  NetworkLinkPacket packet(NetworkLinkTask::SlaveIDtoMySlaveIDbitMask(id), mncp::kPollSlaves, 0);
  // The counter is one byte and returns to 0 after 255.
  packet.SetData8(pollCounter++);
  packet.SetData8(theController != nullptr && theController->RequestMoreTracks() != 0 ? 1 : 0);
  packet.Peer(link->SlaveNetwork(), 0);
  return Send(&packet);
}

// The wait adapts to the traffic. It starts at none, becomes kAfterSendWait after a packet, and on
// an empty queue turns into kIdleWait or, with the controller's link flag off, an unlimited wait.
// From that last state only a new message wakes the body, so switching the flag on is not noticed
// before then.
void NetworkLinkTransmitter::Main() {
  if (link == nullptr || link->GetNetFlag() == 0 || link->GetSendPort() == 0) return;
  int wait = kNoWait;
  link->SetSocketsInitializedFlag(1);
  while (StopFlag() == 0) {
    // Forgets the last send, so that a deliberate long wait is not logged as idle time.
    if (wait == kWaitForever) lastSend = 0;
    RTXMessage message;
    if (RTXQueue::ReceiveMessage(queue, message, wait) != 0) {
      bool const on = theController != nullptr && theController->NetworkLinkFlag() != 0;
      if (!on)
        Printf(MORVU_MNCDebug3Flag,
               "NetworkLinkTransmitter::Main(): NetworkLinkFlag disabled so wait forever");
      wait = on ? kIdleWait : kWaitForever;
      continue;
    }
    NetworkLinkPacket* packet = NetworkLinkTask::MessagePacket(message);
    // The destructor's wake-up carries no packet; going back to the loop test lets the stop flag
    // be seen.
    if (packet == nullptr) continue;
    Printf(MORVU_MNCDebug3Flag,
           "NetworkLinkTransmitter::Main(): Cool! There is something in the command Q.");
    Send(packet);
    // Deleted whether or not the send succeeded, so a failed packet is not tried again.
    delete packet;
    wait = kAfterSendWait;
  }
}
