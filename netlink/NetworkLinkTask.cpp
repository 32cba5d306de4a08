// The network link's own task ("NLNK:NetworkLink").
#include "netlink/NetworkLinkTask.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "netlink/VolumeExplorer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXException.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXSocket.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "iface/Archiver.h"
#include "control/inc/ControllerLink.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "platform/kernel/Sockets.h"
#include "rembus/Display.h"
#include "netlink/NetworkLinkPlayers.h"
#include "netlink/NetworkLinkTasks.h"
#include "netlink/NetlinkShared.h"

// Set in the constructor once the queues, semaphores and timers exist, just before the sockets are
// opened. The destructor clears it only while it still points to the object being destroyed.
NetworkLinkTask* theNetworkLink = nullptr;

namespace {

using platform::sockets::Dotted;

// The first refusals of a kind and then every thousandth reach the log, so
// a flood cannot fill it.
bool Worth(unsigned long count) { return count <= 10 || count % 1000 == 0; }

// The send socket: with the unit's own address given, replies leave from it
// (at a free port), so that a master tells several units on one host apart
// by their addresses.
class ReplySocket : public RTXSocket {
 public:
  using RTXSocket::RTXSocket;
  void BindSource(std::string const& address) {
    // With "*" there is no single address to send from, so the socket is left unbound. A failed
    // bind is only logged, and the socket stays in use with whatever source address the system
    // picks.
    if (address == "*" || sock < 0) return;
    platform::sockets::IPv4 a;
    if (!platform::sockets::ParseDotted(address.c_str(), &a.address) ||
        platform::sockets::Bind(sock, &a, sizeof a) != 0)
      Printf("NetworkLink: replies cannot leave from %s", address.c_str());
  }
};

// The receive socket may share its port with a unit bound to every address
// of the host: a datagram goes to the unit of the most specific address, so
// recorders on their own addresses work beside one bound to all.
class ListenSocket : public RTXSocket {
 public:
  using RTXSocket::RTXSocket;
  // Belongs between UseProtocol, which prepares the socket, and the bind, because address sharing
  // has to be set on a socket before it is bound.
  void ShareThePort() {
    if (sock >= 0) platform::sockets::ShareAddress(sock);
  }
  // Bound and listening again at once: a datagram socket's listen would
  // also wait for the first datagram, which the receiver's next receive
  // does.
  void Rebind() {
    if (sock < 0 ||
        platform::sockets::Bind(sock, sockAddr->SockAddrPtr(), static_cast<size_t>(addrLen)) != 0)
      throw RTXException(static_cast<long>(errno));
    // Sets by hand the state of a listening socket, because the listen call itself is left out.
    // For datagrams the listening socket also serves as the connection socket.
    listening = true;
    connSock = sock;
    connected = false;
    closed = false;
  }
};

}  // namespace

// ---- queue messages ---------------------------------------------------------

void NetworkLinkTask::PacketMessage(RTXMessage* message, NetworkLinkPacket* packet, unsigned kind) {
  // The message carries the packet's address and not its contents, split into two 32-bit halves
  // with the high one first. Whoever takes the message from the queue takes the packet over with
  // it. Kind 2, for example, is stored in word 0 as 0x00020000.
  uint64_t const address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(packet));
  message->word[0] = static_cast<uint32_t>(kind) << 16;
  message->word[1] = 0;
  message->word[2] = static_cast<uint32_t>(address >> 32);
  message->word[3] = static_cast<uint32_t>(address);
}

// A zeroed message has kind 0, which Handle ignores. The destructor posts such a message to wake
// the task.
unsigned NetworkLinkTask::MessageKind(RTXMessage const& message) { return message.word[0] >> 16; }

NetworkLinkPacket* NetworkLinkTask::MessagePacket(RTXMessage const& message) {
  // Ticks and wake-ups carry no packet and give null, which lets the destructor delete the result
  // for every drained message without looking at its kind.
  if (MessageKind(message) != kMessagePacket) return nullptr;
  uint64_t const address = static_cast<uint64_t>(message.word[2]) << 32 | message.word[3];
  return reinterpret_cast<NetworkLinkPacket*>(static_cast<uintptr_t>(address));
}

// ---- construction -----------------------------------------------------------

NetworkLinkTask::NetworkLinkTask(unsigned short receivePort, unsigned short sendPort,
                                 std::string address)
    : RTXTask("NLNK:NetworkLink", kPriority, 20, 1024),
      NetworkLink(receivePort, sendPort),
      commandQueue(new RTXQueue("Event::Command", kQueueSize)),
      timerQueue(new RTXQueue("Event::Timer", kQueueSize)),
      queueWake(new RTXEvent("NLNK:QueueWake")),
      syncSem(new RTXSemaphore("NLNK:Sync")),
      recvSocketSem(new RTXSemaphore("NLNK:recvSocket")),
      sendSocketSem(new RTXSemaphore("NLNK:sendSocket")),
      errors(new ErrorTimer(1, "Nlink")),
      batchWake(new RTXEvent("NLNK:BatchWake")),
      localAddress(address.empty() ? "*" : std::move(address)),
      syncRefSem(new RTXSemaphore("NLNK:SyncRef")),
      syncOptionsSem(new RTXSemaphore("NLNK:SetSyncOptions")),
      syncOffsetSem(new RTXSemaphore("NLNK:SetSyncOffset")),
      editSem(new RTXSemaphore("NLNK:Edit")) {
  errors->Schedule();
  // Both semaphores start at zero, so an acquire blocks until something has been released.
  slaveConfigSem = create_sem(0, "NLink::SlaveConfig");
  slaveCompleteSem = create_sem(0, "NLink::SlaveCommandComplete");
  transmitIDTimer = new RTXFunctionTimer(&NetworkLinkTask::TransmitIDTick, 0, 0);
  confirmIDTimer = new RTXFunctionTimer(&NetworkLinkTask::ConfirmIDTick, 0, 0);
  transmitIDTimer->Schedule();
  confirmIDTimer->Schedule();
  ResetSlaveStatus();
  theNetworkLink = this;
  DrawUniqueTag();
  Printf("NetworkLink Initialization: LOCAL IP=%s, RECV PORT=%u", localAddress.c_str(),
         static_cast<unsigned>(receivePort));
  Printf("NetworkLink Initialization: LOCAL IP=%s, SEND PORT=%u", localAddress.c_str(),
         static_cast<unsigned>(sendPort));
  // Comes last because it needs the socket semaphores and localAddress. A setup failure does not
  // leave the constructor as an RTXException; it is logged and shows as netFlag 0.
  InitializeSockets();
  Printf(MORVU_MNCDebug3Flag, "NetworkLink::Initialize(): netFlag=%d", netFlag);
}

NetworkLinkTask::~NetworkLinkTask() {
  // The batch thread goes first, as it posts to the command queue and uses the semaphores and the
  // batch list that are torn down below.
  EndBatchThread();
  // Waits only for a task that has an ID and is not the caller, since a thread waiting for its own
  // end would never return.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // The stop flag is raised before the wake-up, so the loop finds it set when it comes round.
    // The message and the event both serve to get it out of its sleep.
    StopFlag(1);
    RTXMessage wakeUp{};
    RTXQueue::SendMessage(commandQueue, wakeUp, kNoWait);
    queueWake->Signal();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  // Packets still queued have no other owner. They are freed here, after the task has ended and
  // before the queues are deleted.
  RTXMessage message;
  for (RTXQueue* queue : {commandQueue, timerQueue})
    while (RTXQueue::ReceiveMessage(queue, message, kNoWait) == 0) delete MessagePacket(message);
  DeleteBatchPacketList();
  explorer.reset();
  devices.empty();
  delete commandQueue;
  delete timerQueue;
  delete receiveSocket;
  delete sendSocket;
  delete errors;
  delete transmitIDTimer;
  delete confirmIDTimer;
  delete_sem(slaveConfigSem);
  delete_sem(slaveCompleteSem);
  delete batchWake;
  delete queueWake;
  delete syncSem;
  delete recvSocketSem;
  delete sendSocketSem;
  delete syncRefSem;
  delete syncOptionsSem;
  delete syncOffsetSem;
  delete editSem;
  if (theNetworkLink == this) theNetworkLink = nullptr;
}

void NetworkLinkTask::InitializeSockets() {
  // Both sockets are replaced under their semaphores, the receive one taken first. They are held
  // to the end of the function, so no holder of either sees a half prepared socket.
  RTXSemaphoreBlock holdReceive(recvSocketSem, 0);
  RTXSemaphoreBlock holdSend(sendSocketSem, 0);
  auto* listen = new ListenSocket(ReceivePort());
  receiveSocket = listen;
  auto* send = new ReplySocket(SendPort());
  sendSocket = send;
  try {
    char port[16];
    // A colon and at most five digits, appended to the address in the form that UseProtocol is
    // given, for example "*:5000".
    std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(ReceivePort()));
    receiveSocket->UseProtocol(RTXSocket::RTXPROTOCOL_IP_ALT, (localAddress + port).c_str(),
                               RTXSocket::RTXCOMM_DATAGRAM);
    std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(SendPort()));
    sendSocket->UseProtocol(RTXSocket::RTXPROTOCOL_IP_ALT, (localAddress + port).c_str(),
                            RTXSocket::RTXCOMM_DATAGRAM);
    listen->ShareThePort();
    send->BindSource(localAddress);
    Printf("Network recv socket support type %d is installed", receiveSocket->GetUseType());
    Printf("Network send socket support type %d is installed", sendSocket->GetUseType());
    // Reached only when neither socket threw. On an exception the flag becomes 0, while the socket
    // objects stay allocated until the destructor deletes them.
    netFlag = 1;
  } catch (RTXException const& e) {
    Printf("ERROR: Network setup failed. ERRORSTR=%s", e.what());
    Printf("Creation of network socket support failed");
    netFlag = 0;
  }
}

bool NetworkLinkTask::DHCPresetReceiveSocket() {
  // Without DHCP the address given at construction stays in force. A non-zero result from
  // GetLocalIPAddress counts as no address found yet, and the socket is left alone.
  if (theFileSystem == nullptr || !theFileSystem->IsDHCPEnabled()) return false;
  char found[64] = "";
  if (theFileSystem->GetLocalIPAddress(found) != 0) return false;
  return ResetReceiveSocket(found);
}

bool NetworkLinkTask::ResetReceiveSocket(std::string const& found) {
  if (GetSocketsInitializedFlag() == 0 || receiveSocket == nullptr ||
      !receiveSocket->GetListenInitialized() || found.empty() || found == "0.0.0.0" ||
      found == localAddress)
    return false;
  RTXSemaphoreBlock hold(recvSocketSem, 0);
  char port[16];
  std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(ReceivePort()));
  try {
    // The order matters: the old socket is closed, UseProtocol sets up the new address, sharing is
    // switched on, and only then is the port bound again.
    receiveSocket->CloseConnection();
    Printf(MORVU_MNCDebug3Flag, "NetworkLinkReceiver::DHCPresetSocket(): LOCAL IP=%s, RECV PORT=%s",
           found.c_str(), port + 1);
    receiveSocket->UseProtocol(receiveSocket->GetUseProtocol(), (found + port).c_str(),
                               receiveSocket->GetUseType());
    Printf("NetworkLinkReceiver::DHCPresetSocket(): No caught errors from UseProtocol()");
    static_cast<ListenSocket*>(receiveSocket)->ShareThePort();
    static_cast<ListenSocket*>(receiveSocket)->Rebind();
  } catch (RTXException const& e) {
    Printf("ERROR: Network setup failed. ERRORSTR=%s", e.what());
    // localAddress still has the old value here, so the comparison at the top does not stop a
    // later attempt with the same new address.
    return false;
  }
  localAddress = found;
  Printf("Network recv socket support type %d is re-initialzed because of DHCP.",
         static_cast<int>(receiveSocket->GetUseProtocol()));
  return true;
}

// ---- modes and identity -----------------------------------------------------

void NetworkLinkTask::SelectIdleMode() {
  NetworkLink::SelectIdleMode();
  Printf(MORVU_MNCDebug3Flag, "NLNK: Select Idle Mode");
}

void NetworkLinkTask::SelectMasterMode() {
  NetworkLink::SelectMasterMode();
  Printf(MORVU_MNCDebug3Flag, "NLNK: Select Master Mode");
}

void NetworkLinkTask::SelectSlaveMode() {
  NetworkLink::SelectSlaveMode();
  Printf(MORVU_MNCDebug3Flag, "NLNK: Select Slave Mode");
}

bool NetworkLinkTask::IsMaster() const {
  // The mode alone is not enough: with the network link switched off the unit is neither master
  // nor slave.
  return CurrentMode() == kMaster && theController != nullptr &&
         theController->NetworkLinkFlag() != 0;
}

bool NetworkLinkTask::IsSlave() const {
  // Any mode other than master counts as slave here, the idle mode included, as long as the
  // network link is on.
  return CurrentMode() != kMaster && theController != nullptr &&
         theController->NetworkLinkFlag() != 0;
}

int NetworkLinkTask::LinkID() const {
  // The preference is the source of the ID. linkID is a copy that Tick refreshes, and it is used
  // only while there is no controller.
  return theController != nullptr ? theController->Prefs()->MorvuLinkID() : linkID.load();
}

int NetworkLinkTask::UnitID() const { return CurrentMode() == kMaster ? 0 : LinkID(); }

void NetworkLinkTask::DrawUniqueTag() {
  unsigned short tag = 0;
  // Cutting the sum down to 16 bits can give 0, which Process never accepts as a matching tag and
  // RequestSlaveID takes as not yet drawn, so it draws again until the tag is non-zero.
  while (tag == 0)
    tag = static_cast<unsigned short>(std::rand() + static_cast<int>(RTXSystem::Time()));
  uniqueTag.store(tag);
}

unsigned char NetworkLinkTask::SlaveIDtoMySlaveIDbitMask(int id) {
  // ID 1 gives 0x01, ID 3 gives 0x04 and ID 7 gives 0x40. Any other ID gives 0, which matches no
  // destination mask.
  return id >= 1 && id <= 7 ? static_cast<unsigned char>(1u << (id - 1)) : 0;
}

void NetworkLinkTask::DisplayDestIDBinaryFormat(unsigned char dest, char* text) {
  if (dest == mncp::kBroadcast) {
    std::strcpy(text, "11111111");
    return;
  }
  text[0] = '0';
  // text needs room for nine characters. The highest ID stands on the left behind a fixed 0, so a
  // mask of 0x05, for IDs 1 and 3, reads 00000101.
  for (int id = 7; id >= 1; --id) text[8 - id] = (dest & (1u << (id - 1))) != 0 ? '1' : '0';
  text[8] = '\0';
}

int NetworkLinkTask::GetFlags() const {
  if (theController == nullptr || theController->MorvuLinkFlag() == 0) return 0;
  ControllerLink const& link = ControllerLink::Get();
  // 3 for the master of a machine link, 1 for a slave, 0 when the link is off or the unit has
  // neither part in it.
  return link.IsMaster() ? 3 : link.IsSlave() ? 1 : 0;
}

bool NetworkLinkTask::CanSaveState() const {
  // Not while an archive operation the peer started runs.
  return theController == nullptr || theController->NetworkLinkFlag() == 0 ||
         theArchiver == nullptr || theArchiver->WasStartedByMNC() == 0;
}

void NetworkLinkTask::SendArchiverProgress(unsigned long percent) {
  Printf("Percent completed -> %lu", percent);
  uint32_t address = 0;
  {
    // The lock is held just long enough to copy the address and is released before the packet is
    // built and sent.
    std::lock_guard<std::mutex> guard(grantLock);
    address = grantHolder;
  }
  auto* packet = new NetworkLinkPacket(0, mncp::kArchiverProgress, 0);
  packet->SetData8(static_cast<unsigned char>(UnitID()));
  packet->SetData16(UniqueTag());
  packet->SetData32(percent);
  // Comes after the last field, so that the sum covers everything set before it.
  packet->ComputeChecksum();
  packet->Peer(address, 0);
  Transmit(packet);
}

// ---- the grant --------------------------------------------------------------

uint32_t NetworkLinkTask::GrantedMaster() const {
  std::lock_guard<std::mutex> guard(grantLock);
  return grantHolder;
}

bool NetworkLinkTask::FromGrantHolder(NetworkLinkPacket const& packet) {
  std::lock_guard<std::mutex> guard(grantLock);
  // The test also renews the lease, so each accepted packet of the holder keeps the grant alive.
  // With no holder recorded every sender is refused, even one whose address reads as 0.
  if (grantHolder == 0 || packet.PeerAddress() != grantHolder) return false;
  grantHeard = RTXSystem::Time();
  return true;
}

// Free, the holder's own, or held by a master silent for the whole lease.
bool NetworkLinkTask::GrantAvailableTo(uint32_t address) {
  std::lock_guard<std::mutex> guard(grantLock);
  // An expired lease does not remove the holder. It still passes FromGrantHolder, and renews the
  // lease by doing so, until another master has actually been granted the ID.
  return grantHolder == 0 || grantHolder == address ||
         RTXSystem::Time() - grantHeard > kGrantLeaseMicros;
}

// ---- one datagram -----------------------------------------------------------

void NetworkLinkTask::FollowNetworkControl() {
  if (theController == nullptr) return;
  // Both sides are reduced to 0 or 1, so that two different non-zero values do not count as a
  // change.
  int const wanted = theController->Prefs()->NetworkControlFlag() != 0 ? 1 : 0;
  // A controller command only when the flag has to change: a flood of
  // datagrams must not become a flood of controller commands.
  if ((theController->NetworkLinkFlag() != 0 ? 1 : 0) != wanted) {
    theController->NetworkLinkFlag(wanted, 0);
    Printf(MORVU_MNCDebug3Flag, "NetworkLinkFlag = %d", wanted);
  }
}

int NetworkLinkTask::AcceptIncomingPacket(unsigned major, unsigned minor, unsigned build,
                                          unsigned command) {
  // Judges a packet by its header values alone. The result is kAccept or the reason for refusal,
  // which HandleDatagram counts and may send back.
  bool const on = theController != nullptr && theController->NetworkLinkFlag() != 0;
  bool const archiverBusy = theArchiver != nullptr && theArchiver->State() != 0;
  // This only raises the flag, so that Process sees a new machine link without waiting for the
  // next tick. Tick works the value out afresh and can clear it again.
  if (theController != nullptr && theController->MorvuLinkFlag() != 0 &&
      ControllerLink::Get().IsSlave())
    machineLinkSlave.store(1);
  // Scans and ID grants skip the version test, so a unit with another protocol version can still
  // be found and given its ID. Its other commands are then refused by version.
  if (command == mncp::kScanAllSlaves || command == mncp::kGrantSlaveID) {
    if (!on) return kRefuseOff;
    return archiverBusy ? kRefuseArchiver : kAccept;
  }
  if (!mncp::VersionCompatible(major, minor, build)) return kRefuseVersion;
  if (!on) return kRefuseOff;
  // Polls pass before the archiver test, so a master still gets its answers while a long archive
  // operation runs.
  if (command == mncp::kPollSlaves) return kAccept;
  return archiverBusy ? kRefuseArchiver : kAccept;
}

void NetworkLinkTask::HandleDatagram(unsigned char const* bytes, size_t count, uint32_t address,
                                     unsigned short port) {
  // The path of a datagram: length, then network control, then the header, and only after that the
  // full decoding with its checksum. What passes goes to Process with the sender's address. The
  // packet lives on this stack, so whatever keeps it longer has to copy it.
  counts.datagrams.fetch_add(1);
  NetworkLinkPacket packet;
  // The header is judged first; a datagram too short for one is refused
  // with the packets that end early.
  if (count < static_cast<size_t>(NetworkLinkPacket::kHeaderSize) + 1) {
    // Decode is still called on a datagram that is too short, with the error timer passed in, but
    // its outcome is not needed because the refusal is already certain.
    packet.Decode(bytes, count, errors);
    counts.badLength.fetch_add(1);
    return;
  }
  unsigned const command = bytes[1];
  // Comes before the header is judged, so a network control preference changed since the last
  // datagram already applies to this one.
  FollowNetworkControl();
  int const code = AcceptIncomingPacket(bytes[5], bytes[6], bytes[7], command);
  if (code != kAccept) {
    (code == kRefuseVersion ? counts.refusedVersion
     : code == kRefuseOff   ? counts.refusedOff
                            : counts.refusedArchiver)
        .fetch_add(1);
    // Refused polls are neither logged nor answered. Other refusals are logged while the debug
    // flag is set, and only those that asked for return data get a reply.
    if (command != mncp::kPollSlaves && MORVU_MNCDebugFlag != 0) {
      Printf("Incoming UDP packet rejected!");
      if ((bytes[10] & mncp::kFlagReturnData) != 0) {
        auto* reply = new NetworkLinkPacket(0, mncp::kSlaveReturnData, UniqueTag());
        // The same layout as in AckBatchCommand: link ID, command, data type 1, length 4 and then
        // the value, here the refusal code.
        reply->SetData8(static_cast<unsigned char>(LinkID()));
        reply->SetData32(command);
        reply->SetData32(1);
        reply->SetData32(4);
        reply->SetData32(static_cast<unsigned long>(code));
        reply->Peer(address, port);
        SendReturnData(reply);
      }
    }
    return;
  }
  if (command != mncp::kPollSlaves) Printf(MORVU_MNCDebug3Flag, "Incoming UDP packet accepted!");
  NetworkLinkPacket::Outcome const outcome = packet.Decode(bytes, count, errors);
  if (outcome != NetworkLinkPacket::kComplete) {
    (outcome == NetworkLinkPacket::kBadChecksum ? counts.badChecksum : counts.badLength)
        .fetch_add(1);
    return;
  }
  counts.accepted.fetch_add(1);
  // The peer is set on the decoded packet because Process compares it with the grant holder and
  // sends its replies to it.
  packet.Peer(address, port);
  Process(packet);
}

// ---- identity, polls and the hand-over to the task --------------------------

void NetworkLinkTask::Process(NetworkLinkPacket& packet) {
  // Sorts an accepted packet by the unit's state: master first, then duplicate ID, then
  // machine-link slave, then ordinary slave. Identity commands and polls are answered right here,
  // and what remains is copied for the task's queue.
  unsigned long const command = packet.Command();
  char const* const name = mncp::CommandName(command);
  int const id = LinkID();
  unsigned char const myBit = SlaveIDtoMySlaveIDbitMask(id);
  bool const forMe = packet.IsBroadcast() || (packet.DestID() & myBit) != 0;
  bool const myBitSet = (packet.DestID() & myBit) != 0;
  // The tag tells apart units that have the same link ID. A grant or a duplicate notice counts
  // only for the unit whose current tag it repeats, and a tag of 0 matches nobody.
  bool const myTag = packet.UniqueTag() != 0 && packet.UniqueTag() == UniqueTag();
  char dest[9];
  DisplayDestIDBinaryFormat(packet.DestID(), dest);
  std::string const from = Dotted(packet.PeerAddress());
  Printf(MORVU_MNCDebug3Flag, "NetworkLinkPacket::Process(1): duplicateIDdisableFlag=%u",
         static_cast<unsigned>(duplicateIDdisable.load()));

  // A master takes its slaves' ID requests and status, nothing else of theirs.
  if (IsMaster() && MasterHears(packet)) return;

  // While its ID is in conflict the unit does three things: it answers a scan with an ID request,
  // takes a grant with its own tag, and acknowledges a further duplicate notice. Everything else
  // ends at the return below.
  if (DuplicateIDdisableFlag()) {
    if (packet.IsBroadcast() && command == mncp::kScanAllSlaves) {
      Printf("NLNK: Received a Scan All Slaves");
      if (IsMaster())
        Printf("Master ignores the SCAN_ALL_SLAVES packet");
      else if (packet.PacketSize() == packet.StreamCount() + 1)
        RequestSlaveID(packet.PeerAddress(), packet.PeerPort());
      else
        Printf("Unknown SCAN_ALL_SLAVES format");
    } else if (myBitSet && myTag && command == mncp::kGrantSlaveID) {
      // A grant from a second master is refused while the first one is still within its lease, so
      // two masters cannot both drive the unit.
      if (!GrantAvailableTo(packet.PeerAddress())) {
        Printf("MNC: Slave ID grant from %s refused: link ID %02d is held by the master at %s",
               from.c_str(), id, Dotted(GrantedMaster()).c_str());
        return;
      }
      Printf("MNC: Ok, duplicate ID resolved (command = %s, dest slaves=%s, local slaveID=%02d)",
             name, dest, id);
      {
        std::lock_guard<std::mutex> guard(grantLock);
        grantHolder = packet.PeerAddress();
        grantHeard = RTXSystem::Time();
      }
      // Cleared after the holder has been recorded and before the acknowledgement goes out, so a
      // master that reacts to the acknowledgement finds the unit ready.
      duplicateIDdisable.store(0);
      SendAck(mncp::kGrantSlaveID, packet.PeerAddress(), packet.PeerPort());
    } else if (myBitSet && myTag && command == mncp::kDuplicateSlaveID) {
      if (!GrantAvailableTo(packet.PeerAddress())) return;
      Printf(
          "MNC: We still have a duplicate ID (command = %s, dest slaves=%s, local "
          "slaveID=%02d)",
          name, dest, id);
      SendAck(mncp::kDuplicateSlaveID, packet.PeerAddress(), packet.PeerPort());
    } else if (myBitSet && myTag) {
      Printf(
          "MNC: We have a duplicate ID, to resolve this we must be sent a GRANT_SLAVE_ID with "
          "matching ID and uniqueTag (command = %s, dest slaves=%s, local slaveID=%02d)",
          name, dest, id);
    } else if (!packet.IsBroadcast()) {
      Printf(
          "MNC: We have a duplicate ID and incoming UDP packet not for us. (command = %s, "
          "dest slaves=%s, local slaveID=%02d)",
          name, dest, id);
    }
    return;
  }

  // A slave of a machine link takes no network commands. It only goes on answering the polls of
  // the master that holds its grant.
  if (machineLinkSlave.load() != 0) {
    if (command == mncp::kPollSlaves && forMe && FromGrantHolder(packet)) RespondToPoll(packet);
    return;
  }

  if (!forMe) {
    // fetch_add returns the old count, hence the + 1. A poll fails the first test before the
    // counter is touched, so the second branch counts it, silently. Either way a packet is counted
    // once.
    if (command != mncp::kPollSlaves && Worth(counts.notForUs.fetch_add(1) + 1))
      Printf(
          "MNC incoming UDP packet not for us. (command = %s, dest slaves=%s, local "
          "slaveID=%02d)",
          name, dest, id);
    else if (command == mncp::kPollSlaves)
      counts.notForUs.fetch_add(1);
    return;
  }

  if (MORVU_MNCDebug3Flag != 0) {
    char title[48];
    std::snprintf(title, sizeof title, "NetworkLinkPacket::Process(): Len=%04d",
                  packet.PacketSize());
    packet.Dump(title);
    Printf("NetworkLinkPacket::Process() command=%s", name);
  }
  switch (command) {
    case mncp::kGrantSlaveID:
      if (!myBitSet || !myTag) return;
      if (!GrantAvailableTo(packet.PeerAddress())) {
        Printf("MNC: Slave ID grant from %s refused: link ID %02d is held by the master at %s",
               from.c_str(), id, Dotted(GrantedMaster()).c_str());
        return;
      }
      Printf("MNC: Slave ID granted (command = %s, dest slaves=%s, local slaveID=%02d)", name, dest,
             id);
      {
        std::lock_guard<std::mutex> guard(grantLock);
        grantHolder = packet.PeerAddress();
        grantHeard = RTXSystem::Time();
      }
      duplicateIDdisable.store(0);
      SendAck(mncp::kGrantSlaveID, packet.PeerAddress(), packet.PeerPort());
      return;
    case mncp::kDuplicateSlaveID:
      if (!myBitSet || !myTag || !GrantAvailableTo(packet.PeerAddress())) return;
      Printf("MNC: Duplicate ID detected (command = %s, dest slaves=%s, local slaveID=%02d)", name,
             dest, id);
      // From here on the branch for duplicate IDs handles everything that comes in, until a grant
      // with the unit's own tag resolves the conflict.
      duplicateIDdisable.store(1);
      {
        // A duplicate ID is nobody's grant.
        std::lock_guard<std::mutex> guard(grantLock);
        grantHolder = 0;
      }
      SendAck(mncp::kDuplicateSlaveID, packet.PeerAddress(), packet.PeerPort());
      return;
    case mncp::kPollSlaves:
      // Calling FromGrantHolder also renews the lease, so regular polling is enough to keep a
      // grant without any commands.
      if (!FromGrantHolder(packet)) {
        if (Worth(counts.notGranted.fetch_add(1) + 1))
          Printf("MNC: poll from %s ignored: the master holding link ID %02d has not granted it",
                 from.c_str(), id);
        return;
      }
      counts.polls.fetch_add(1);
      RespondToPoll(packet);
      return;
    default: break;
  }
  // A scan only makes the unit announce itself; every other command is the
  // grant holder's alone.
  if (command != mncp::kScanAllSlaves && !FromGrantHolder(packet)) {
    if (Worth(counts.notGranted.fetch_add(1) + 1))
      Printf("MNC COMMAND ERROR: %s from %s refused: it does not hold the grant of link ID %02d",
             name, from.c_str(), id);
    return;
  }
  counts.commands.fetch_add(1);
  // Set before the packet is queued. Set afterwards, it could overwrite the final status that the
  // task stores in Handle.
  status.store(kStatusInProgress);
  Printf(MORVU_MNCDebug3Flag,
         "NetworkLinkPacket::Process():  Command status set to COMMAND_IN_PROGRESS");
  // The task works on the packet after this function has returned, so it needs a heap copy. A
  // result of 0 from PreQueueEvent means that nobody has taken the copy over.
  auto* copy = new NetworkLinkPacket(packet);
  if (PreQueueEvent(copy, 0) == 0) delete copy;
}

// ---- replies ----------------------------------------------------------------

int NetworkLinkTask::Transmit(NetworkLinkPacket* packet) {
  // Takes the packet over in either case: the transmitter owns it once queued, otherwise it is
  // counted as lost and deleted. Callers must not touch it after the call.
  if (theNetworkLinkTransmitter != nullptr && theNetworkLinkTransmitter->QueueEvent(packet, 0) != 0)
    return 1;
  counts.queueFull.fetch_add(1);
  delete packet;
  return 0;
}

void NetworkLinkTask::SendAck(unsigned long command, uint32_t address, unsigned short port) {
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(0, mncp::kSlaveAck, UniqueTag());
  packet->SetData8(static_cast<unsigned char>(LinkID()));
  packet->SetData32(command);
  packet->Peer(address, port);
  Printf(MORVU_MNCDebug3Flag, "NetworkLinkPacket::Process(): MNCP VERSION = %02u.%02u",
         mncp::kMajorVersion, mncp::kMinorVersion);
  Transmit(packet);
}

int NetworkLinkTask::SendReturnData(NetworkLinkPacket* packet) {
  // Consumes the packet. The 1 tells only that there was one to send, as Transmit's own result is
  // not passed on.
  if (packet == nullptr) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  Transmit(packet);
  return 1;
}

int NetworkLinkTask::SendReturnData(unsigned long command, unsigned long type, void const* data,
                                    int length) {
  // Empty data and types other than 1 and 2 are turned away before a packet is allocated. A
  // finished packet goes to the master that holds the grant, not to the sender of a particular
  // request.
  if (length <= 0 || data == nullptr) return 0;
  if (type != 1 && type != 2) {
    Printf("NetworkLinkPacket::SendReturnData(): Error, unsupported data type (%04lu)", type);
    return 0;
  }
  auto* packet = new NetworkLinkPacket(0, mncp::kSlaveReturnData, UniqueTag());
  packet->SetData8(static_cast<unsigned char>(LinkID()));
  packet->SetData32(command);
  packet->SetData32(type);
  packet->SetData(data, length);
  if (packet->ErrorFlag()) {
    // More bytes than a packet holds: nothing half sent.
    delete packet;
    return 0;
  }
  packet->Peer(GrantedMaster(), 0);
  return SendReturnData(packet);
}

void NetworkLinkTask::RequestSlaveID(uint32_t address, unsigned short port) {
  RTXSemaphoreBlock hold(syncSem, 0);
  idPeer.store(address);
  // The request must carry a non-zero tag, because the grant that answers it is recognised by
  // repeating that tag.
  if (UniqueTag() == 0) DrawUniqueTag();
  auto* packet = new NetworkLinkPacket(0, mncp::kRequestSlaveID, UniqueTag());
  packet->SetData8(static_cast<unsigned char>(LinkID()));
  packet->Peer(address, port);
  Printf("Requesting Slave ID=%02d Tag=%04xH", LinkID(), static_cast<unsigned>(UniqueTag()));
  Transmit(packet);
}

// ---- queuing and batches ----------------------------------------------------

int NetworkLinkTask::QueueEvent(NetworkLinkPacket* packet, int limit) {
  // A result of 0 leaves the packet with the caller, 1 hands it to the task. A limit of 0 sets no
  // bound beyond the capacity of the queue.
  if (packet == nullptr) return 0;
  if (limit != 0 && commandQueue->MessageCount() >= limit) return 0;
  RTXMessage message;
  PacketMessage(&message, packet, kMessagePacket);
  if (RTXQueue::SendMessage(commandQueue, message, kNoWait) != 0) {
    counts.queueFull.fetch_add(1);
    // The debug flag is raised only around the dump of the packet that found no room, and then
    // gets its former value back.
    int32_t const saved = MORVU_linkCommDebugFlag;
    MORVU_linkCommDebugFlag += 2;
    if (Worth(counts.queueFull.load())) packet->Dump("NLNK: Command Queue Full");
    MORVU_linkCommDebugFlag = saved;
    return 0;
  }
  // Signalled after the message is in the queue, so the woken task finds it there.
  queueWake->Signal();
  return 1;
}

size_t NetworkLinkTask::BatchSize() const {
  std::lock_guard<std::mutex> guard(batchLock);
  return batchList.size();
}

void NetworkLinkTask::DeleteBatchPacketList() {
  // The list owns its packets, so clearing it frees them too. The lock keeps this apart from the
  // batch thread, which copies entries under the same lock.
  std::lock_guard<std::mutex> guard(batchLock);
  batchList.clear();
}

void NetworkLinkTask::AckBatchCommand(unsigned long command, unsigned long result,
                                      NetworkLinkPacket const& from) {
  auto* packet = new NetworkLinkPacket(0, mncp::kSlaveReturnData, UniqueTag());
  packet->SetData8(static_cast<unsigned char>(LinkID()));
  packet->SetData32(command);
  packet->SetData32(1);
  packet->SetData32(4);
  packet->SetData32(result);
  packet->Peer(from.PeerAddress(), from.PeerPort());
  SendReturnData(packet);
}

void NetworkLinkTask::SendBatchCommandProgress(unsigned long command, unsigned long position,
                                               unsigned long count) {
  Printf("Command sent -> %s cur %lu num %lu", mncp::CommandName(command), position, count);
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(0, mncp::kBatchProgress, 0);
  packet->SetData8(static_cast<unsigned char>(UnitID()));
  packet->SetData16(UniqueTag());
  packet->SetData32(command);
  packet->SetData32(position);
  packet->SetData32(count);
  packet->ComputeChecksum();
  // Progress goes to the peer that started the batch, remembered by kRunBatch, and not to the
  // grant holder.
  packet->Peer(batchPeer, batchPeerPort);
  Transmit(packet);
}

namespace {

int32 BatchThreadEntry(void* data) {
  static_cast<NetworkLinkTask*>(data)->ProcessBatchedCommands();
  return 0;
}

}  // namespace

void NetworkLinkTask::StartBatchThread() {
  // A thread that finished by itself has still left its ID behind. This collects it before
  // batchThread is overwritten.
  EndBatchThread();
  batchStop.store(false);
  // A signal left over from an earlier abort must not cut the first wait.
  while (batchWake->Wait(-1) == 0) {
  }
  // Raised before the thread exists, so that a second run request arriving before the thread gets
  // going is already refused.
  batchRunning.store(true);
  thread_id const thread = spawn_thread(BatchThreadEntry, "NetLinkBatchThread", 10, this);
  if (thread <= 0 || resume_thread(thread) != B_OK) {
    batchRunning.store(false);
    // A new batch can be opened only when the list is empty, so a thread that fails to start has
    // to give up the list as well.
    DeleteBatchPacketList();
    return;
  }
  batchThread = thread;
}

void NetworkLinkTask::EndBatchThread() {
  if (batchThread <= 0) return;
  // The flag goes up before the signal. The other way round, the thread could wake, find no stop
  // request and go on to the next command.
  batchStop.store(true);
  batchWake->Signal();
  status_t exitValue = 0;
  wait_for_thread(batchThread, &exitValue);
  batchThread = -1;
}

void NetworkLinkTask::ProcessBatchedCommands() {
  batchRunning.store(true);
  // The count is taken once and serves as the total in each progress report. The check against the
  // list's size inside the loop covers a list that has become shorter meanwhile.
  size_t const count = BatchSize();
  for (size_t i = 0; i < count && !batchStop.load(); ++i) {
    std::unique_ptr<NetworkLinkPacket> copy;
    {
      // The lock covers only the copying, not the sending and the wait of half a second. The task
      // frees its packet after use, so it gets the copy while the original stays in the list.
      std::lock_guard<std::mutex> guard(batchLock);
      if (i >= batchList.size()) break;
      copy = std::make_unique<NetworkLinkPacket>(*batchList[i]);
    }
    SendBatchCommandProgress(copy->Command(), i + 1, count);
    // Ownership passes on only when the queue took the packet. Otherwise the unique_ptr frees the
    // copy and the loop moves on to the next command.
    if (QueueEvent(copy.get(), 0) != 0) copy.release();
    // Half a second between commands; an abort ends the wait at once.
    batchWake->Wait(500000);
  }
  // Emptied before the running flag falls, so a new batch that finds the thread finished also
  // finds the list empty.
  DeleteBatchPacketList();
  batchRunning.store(false);
}

int NetworkLinkTask::PreQueueEvent(NetworkLinkPacket* packet, int limit) {
  // Returns 0 only when the packet is still the caller's. Batch control packets are used up here
  // through owned, and packets for an open batch go to the list. Both give 1.
  unsigned long const command = packet->Command();
  bool const open = batchOpen.load();
  bool const running = batchRunning.load();
  std::unique_ptr<NetworkLinkPacket> owned;
  switch (command) {
    case mncp::kNewBatch: {
      owned.reset(packet);
      // A new batch needs a clean start: none open, none running, and no commands left from a
      // batch that was completed but not run.
      bool const ok = !open && !running && BatchSize() == 0;
      if (ok) {
        batchOpen.store(true);
        batchPeer = packet->PeerAddress();
        batchPeerPort = packet->PeerPort();
      }
      AckBatchCommand(command, ok ? 0 : kBatchRefused, *packet);
      return 1;
    }
    case mncp::kBatchComplete: {
      owned.reset(packet);
      bool const ok = open && !running;
      // Closing keeps the collected commands. They wait in the list until kRunBatch starts them or
      // kAbortBatch drops them.
      if (ok) batchOpen.store(false);
      AckBatchCommand(command, ok ? 0 : kBatchRefused, *packet);
      return 1;
    }
    case mncp::kRunBatch: {
      owned.reset(packet);
      bool const ok = !open && !running;
      // Acknowledged before the thread starts, so the answer is queued ahead of the first progress
      // report. An empty batch is also acknowledged with 0, but starts no thread.
      AckBatchCommand(command, ok ? 0 : kBatchRefused, *packet);
      if (ok && BatchSize() > 0) {
        batchPeer = packet->PeerAddress();
        batchPeerPort = packet->PeerPort();
        StartBatchThread();
      }
      return 1;
    }
    case mncp::kAbortBatch: {
      owned.reset(packet);
      // Works in any state: it closes an open batch, stops a running one and empties the list. The
      // answer is 0 only if one was running, judged by the value read on entry, since the flag
      // itself has been cleared by now.
      batchOpen.store(false);
      EndBatchThread();
      batchRunning.store(false);
      DeleteBatchPacketList();
      AckBatchCommand(command, running ? 0 : kBatchRefused, *packet);
      return 1;
    }
    default: break;
  }
  if (open) {
    Printf("Adding a command %s", mncp::CommandName(command));
    // Read before the list takes the packet over, because from then on it belongs to the list and
    // must not be used through this pointer.
    unsigned char const flags = packet->Flags();
    uint32_t const address = packet->PeerAddress();
    unsigned short const port = packet->PeerPort();
    {
      std::lock_guard<std::mutex> guard(batchLock);
      batchList.emplace_back(packet);
    }
    if ((flags & (mncp::kFlagAck | mncp::kFlagReturnData)) != 0) SendAck(command, address, port);
    return 1;
  }
  return QueueEvent(packet, limit);
}

// ---- the task ---------------------------------------------------------------

namespace {

// The task's tick; it also wakes the idle loop.
class WakingQueueTimer : public RTXQueueTimer {
 public:
  WakingQueueTimer(RTXQueue* queue, RTXMessage const& message, int ticks, RTXEvent* wake)
      : RTXQueueTimer(queue, message, ticks, 1, 1), wake(wake) {}
  void Tick() override {
    // The tick is queued first and the event signalled second, so the loop does not wake to an
    // empty queue and go back to sleep without it.
    RTXQueueTimer::Tick();
    wake->Signal();
  }

 private:
  // Belongs to NetworkLinkTask. Main destroys the timer when it returns, and the destructor
  // deletes the event only after waiting for the task.
  RTXEvent* wake;
};

}  // namespace

bool NetworkLinkTask::Step() {
  RTXMessage message;
  // The command queue is looked at only when the timer queue gave nothing, the same precedence as
  // in Main. Unlike Main, this never sleeps: false means that neither queue had a message.
  if (RTXQueue::ReceiveMessage(timerQueue, message, kNoWait) != 0 &&
      RTXQueue::ReceiveMessage(commandQueue, message, kNoWait) != 0)
    return false;
  Handle(message);
  return true;
}

void NetworkLinkTask::Handle(RTXMessage const& message) {
  unsigned const kind = MessageKind(message);
  if (kind == kMessagePacket) {
    NetworkLinkPacket* packet = MessagePacket(message);
    if (MORVU_MNCDebug3Flag != 0)
      packet->Dump("NetworkLink::Main(): NETWORKLINK_PACKET event received");
    // The command is carried out here, on the thread that took the message. The outcome becomes
    // the status that Process set to in progress, with a separate value for a successful
    // kWaitForSlaves.
    int const failed = ProcessPacket(packet);
    status.store(failed != 0                                 ? kStatusFailed
                 : packet->Command() == mncp::kWaitForSlaves ? kStatusWaitDone
                                                             : kStatusCompleted);
    Printf(MORVU_MNCDebug3Flag, "NetworkLink::ProcessPacket():  Command status=%u",
           static_cast<unsigned>(status.load()));
    // The end of the packet that Process copied or the batch thread passed on. It has to come
    // after the status, which still reads the packet's command.
    delete packet;
  } else if (kind == kMessageTick) {
    Tick();
  } else if (kind != 0) {
    Printf("NetworkLink::Main(): Unknown Event received");
  }
}

void NetworkLinkTask::Main() {
  // With this switch set the task ends at once, and neither the tick nor the command loop runs.
  if (MORVU_machineLinkFlag != 0) return;
  SelectIdleMode();
  RTXMessage tick;
  PacketMessage(&tick, nullptr, kMessageTick);
  std::unique_ptr<RTXQueueTimer> timer(
      new WakingQueueTimer(timerQueue, tick, RTXSystem::FreqToTicks(1, 1), queueWake));
  RTXTimer::Schedule(timer.get());
  timer->Start();
  while (StopFlag() == 0) {
    RTXMessage message;
    // Either queue, the timer's first; a kind-0 message only wakes the loop.
    // Idle, the task sleeps until a post wakes it rather than looking every
    // 3 ms: every post signals the wake event, and so does the destructor
    // after raising the stop flag.
    int st = RTXQueue::ReceiveMessage(timerQueue, message, kNoWait);
    // B_WOULD_BLOCK means only that a queue is empty. Another error ends the loop below, as it
    // would otherwise come back at once on every round.
    if (st == B_WOULD_BLOCK) st = RTXQueue::ReceiveMessage(commandQueue, message, kNoWait);
    if (st == B_WOULD_BLOCK) {
      queueWake->Wait(0);
      continue;
    }
    if (st != 0) break;
    Handle(message);
  }
  timer->Stop();
}

int NetworkLinkTask::Tick() {
  NetworkLinkPlayers& players = NetworkLinkPlayers::Get();
  if (cdLoop.load() && players.HasCompleted()) {
    Printf("Looping the CD player back to start");
    players.PlayFrom(1);
  }
  // The clip the peer started: its progress every second, 100 once when it
  // has ended.
  if (clipPlaying.load()) {
    // The position is read before the test for the end, and is replaced by 100 if the clip has
    // stopped. Clearing clipPlaying in the same step is what makes the 100 go out just once.
    int percent = players.SoundProgress();
    if (!players.SoundPlaying()) {
      Printf("Clip finished");
      players.UnMute();
      players.StopSound();
      clipPlaying.store(false);
      percent = 100;
    }
    Printf("Clip Playing percent complete %d", percent);
    auto* packet = new NetworkLinkPacket(0, mncp::kClipProgress, 0);
    packet->SetData8(static_cast<unsigned char>(UnitID()));
    packet->SetData16(UniqueTag());
    packet->SetData32(static_cast<unsigned long>(percent));
    packet->ComputeChecksum();
    packet->Peer(GrantedMaster(), 0);
    RTXSemaphoreBlock hold(syncSem, 0);
    Transmit(packet);
  }
  // The players above need no controller. Everything below reads it, so it is skipped until there
  // is one.
  if (theController == nullptr) return 0;
  linkID.store(theController->Prefs()->MorvuLinkID());
  // Derived afresh on each tick, so the flag that AcceptIncomingPacket can only raise falls again
  // once the machine link is off or the unit is no longer its slave.
  machineLinkSlave.store(
      theController->MorvuLinkFlag() != 0 && ControllerLink::Get().IsSlave() ? 1 : 0);
  // A pending delayed start counts as busy too, although the transport itself is still stopped at
  // that time.
  transportBusy.store(theController->State() != Controller::kStopped ||
                              (theQD6 != nullptr && theQD6->DelayedGoFlag() != 0)
                          ? 1
                          : 0);
  SuperviseArchiver();
  return 0;
}
