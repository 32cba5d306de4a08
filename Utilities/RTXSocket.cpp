// Network endpoints over the host's BSD sockets: one IPv4 socket.
#include "RTXSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXException.h"
#include "RTXMutex.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Sockets.h"
#include "platform/kernel/Waitable.h"

int RTXSOCKET_DebugFlag = 0;

static_assert(sizeof(platform::sockets::IPv4) <= 32, "an IPv4 address must fit the 32-byte layout");

namespace {

// Long waits are cut into slices of this many milliseconds, and between slices the wait objects
// are checked again.
constexpr unsigned long kSliceMs = 500;
// One value with two readings: MultipleObjectsWait takes it as a poll that returns at once, while
// EventWait, through Forever, takes it as no limit.
constexpr unsigned long kNoWait = static_cast<unsigned long>(-1);

// A socket time-out of -1 in either width means no limit.
bool Forever(unsigned long ms) { return ms >= 0xFFFFFFFFUL; }

// Widening through long sign-extends a negative status, a form that ConvertOSError accepts.
[[noreturn]] void ThrowStatus(status_t st) {
  throw RTXNetworkException(ConvertOSError(static_cast<unsigned long>(static_cast<long>(st))));
}

[[noreturn]] void ThrowErrno(int err) { ThrowStatus(platform_status_from_errno(err)); }

[[noreturn]] void ThrowCode(long code) { throw RTXNetworkException(code); }

// An interrupted call counts as well, because the answer is the same: go back and wait again.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

namespace sockets = platform::sockets;

// The address bytes are viewed in place as the platform's IPv4 structure, so writes through this
// pointer change the SocketAddr itself. The static_assert above keeps the structure within those
// bytes.
sockets::IPv4* Raw(SocketAddr* a) { return static_cast<sockets::IPv4*>(a->SockAddrPtr()); }
sockets::IPv4 const* Raw(SocketAddr const* a) {
  return static_cast<sockets::IPv4 const*>(const_cast<SocketAddr*>(a)->SockAddrPtr());
}

// Only looks at the count and takes nothing, so the signal stays for whoever waits on the event.
// An event whose query fails counts as not signalled.
bool Signalled(RTXEvent* event) {
  int32 n = 0;
  return get_sem_count(event->ID(), &n) == B_OK && n > 0;
}

// ---- the multiple-object wait's bookkeeping -------------------------------------

// Who waits on what, under one recursive lock. Made on first use and kept for
// the whole process, so no wait can outlive it at exit.
struct SyncState {
  RTXMutex syncListLock;
  SList<RTXEventItem> syncEventList{10};
  SList<RTXSyncItem> syncWaitList{10};
};

SyncState& Sync() {
  // Initialisation of a local static is thread-safe, so two threads making their first wait at
  // once still share one state.
  static SyncState* state = new SyncState;
  return *state;
}

// Removes the calling thread's items: its `count` wait items, which follow
// one another, and its trigger item.
void RemoveOwnItems(SyncState& s, thread_id self, long count) {
  // The caller must hold syncListLock. The block removal relies on a thread adding all its items
  // within one hold of the lock: with items A, B, B, B, C, thread B and count 3, indexes 1 to 3
  // go.
  for (long i = 0; i < s.syncWaitList.CountItems(); ++i) {
    if (s.syncWaitList.GetItem(i).thread == self) {
      s.syncWaitList.RemoveItems(i, count);
      break;
    }
  }
  for (long i = 0; i < s.syncEventList.CountItems(); ++i) {
    if (s.syncEventList.GetItem(i).thread == self) {
      s.syncEventList.RemoveItem(i);
      break;
    }
  }
}

// Polls the events' ready descriptors (the trigger first) until one of the
// events is signalled: 0 and its index in *seen (-1 for the trigger),
// B_TIMED_OUT, or -1.
long WaitForAny(RTXEvent* trigger, RTXEvent** events, long count, unsigned long t, long* seen) {
  // A poll needs no look of its own, because the caller has already found that no event was
  // signalled. Otherwise 0 is unlimited and other values are microseconds.
  if (t == kNoWait || t == 0xFFFFFFFFUL) return B_TIMED_OUT;
  bigtime_t deadline = t == 0 ? B_INFINITE_TIMEOUT
                              : platform::Clock::Get().DeadlineIn(
                                    static_cast<bigtime_t>(std::min<unsigned long>(t, LLONG_MAX)));
  std::vector<pollfd> fds;
  try {
    // Done before any descriptor is opened, so a failure here leaves nothing to close.
    fds.resize(static_cast<size_t>(count) + 1);
  } catch (std::bad_alloc const&) {
    throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  }
  long status = 0;
  for (long i = 0; i <= count; ++i) {
    RTXEvent* e = i == 0 ? trigger : events[i - 1];
    // Slot 0 belongs to the trigger and slot i to events[i - 1]. A failure is noted but does not
    // stop the loop, so every slot is filled by the time the closing loop runs.
    fds[static_cast<size_t>(i)] = {platform::SemaphoreReadyFd(e->ID()), POLLIN, 0};
    if (fds[static_cast<size_t>(i)].fd < 0) status = -1;
  }
  while (status == 0) {
    int r = platform::PollFds(fds.data(), static_cast<int>(fds.size()), deadline);
    if (r < 0) {
      status = -1;
      break;
    }
    if (r == 0) {
      status = B_TIMED_OUT;
      break;
    }
    // -2 stands for nothing found, since -1 already means the trigger. The events are tried in
    // order, so the lowest signalled index wins, and the trigger counts only when no event does.
    long found = -2;
    for (long i = 0; i < count && found == -2; ++i)
      if (Signalled(events[i])) found = i;
    if (found == -2 && Signalled(trigger)) found = -1;
    if (found != -2) {
      *seen = found;
      break;
    }
    // Nothing signalled: the signal was taken meanwhile (its descriptor is
    // quiet again), or an event was deleted, which fails the wait.
    int32 n;
    // Only descriptors that reported something are queried. A count that can still be read means
    // the signal was merely taken, and the poll resumes with the same deadline.
    for (long i = 0; i <= count; ++i) {
      RTXEvent* e = i == 0 ? trigger : events[i - 1];
      if (fds[static_cast<size_t>(i)].revents != 0 && get_sem_count(e->ID(), &n) != B_OK)
        status = -1;
    }
  }
  // The loop above is left by break rather than return, so the descriptors are closed after
  // success, time-out and failure alike.
  for (pollfd const& p : fds) sockets::Close(p.fd);
  return status;
}

long WaitForAll(RTXEvent** events, long count, unsigned long t) {
  // Translates to the convention of RTXEvent::Wait, where -1 polls and 0 is unlimited; larger
  // values are clipped to INT_MAX. The limit covers the first event only, as the others are waited
  // for without one.
  int first = t == kNoWait || t == 0xFFFFFFFFUL
                  ? -1
                  : static_cast<int>(std::min<unsigned long>(t, INT_MAX));
  int st = events[0]->Wait(first);
  if (st != 0) return st;
  for (long i = 1; i < count; ++i) {
    if (events[i]->Wait(0) == -1) {
      // A wait for all takes signals as it goes, so on failure the ones already taken are given
      // back, event 0 included.
      for (long j = i - 1; j >= 1; --j) events[j]->Signal(2, 1);
      events[0]->Signal(2, 1);
      return -1;
    }
  }
  return 0;
}

}  // namespace

// Waiting for any event returns its index and leaves the signal in place; waiting for all takes
// one signal from each and returns 0. Otherwise the result is -2 for an empty list, B_TIMED_OUT,
// or -1 for a failure or a null entry. Running out of memory throws.
long MultipleObjectsWait(RTXEvent** events, long count, bool waitAll, unsigned long t) {
  // Without events the call is a plain sleep. Here 0 returns at once, although with events it
  // means no limit.
  if (count <= 0) {
    if (t != 0 && t != kNoWait && t != 0xFFFFFFFFUL)
      snooze(static_cast<bigtime_t>(std::min<unsigned long>(t, LLONG_MAX)));
    return -2;
  }
  if (events == nullptr) return -1;
  for (long i = 0; i < count; ++i)
    if (events[i] == nullptr) return -1;
  if (waitAll) return WaitForAll(events, count, t);

  RTXEvent* trigger = new (std::nothrow) RTXEvent("MultipleObjectWait() trigger");
  if (trigger == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  // The constructor does not throw when its semaphore cannot be made, so the id has to be checked.
  if (trigger->ID() < 0) {
    delete trigger;
    throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  }
  Printf(RTXSOCKET_DebugFlag, "MultipleObjectsWait(): count=%d, waitAll=%d",
         static_cast<int>(count), waitAll ? 1 : 0);

  SyncState& s = Sync();
  if (s.syncListLock.Lock() != 0) {
    delete trigger;
    return -1;
  }
  thread_id self = find_thread(nullptr);
  bool anySignalled = false;
  try {
    // The trigger and all wait items go in under one hold of the lock, which keeps them adjacent.
    // Each item also records whether its event was signalled at that moment.
    s.syncEventList.AddTail(RTXEventItem{self, trigger});
    for (long i = 0; i < count; ++i) {
      bool on = Signalled(events[i]);
      s.syncWaitList.AddTail(RTXSyncItem{self, events[i], static_cast<int32_t>(i), on});
      anySignalled = anySignalled || on;
    }
  } catch (...) {
    // The failure may have come half-way, so the items really added are counted; removing the full
    // count would take items of other threads.
    long added = 0;
    for (long i = 0; i < s.syncWaitList.CountItems(); ++i)
      if (s.syncWaitList.GetItem(i).thread == self) ++added;
    RemoveOwnItems(s, self, added);
    s.syncListLock.Unlock();
    delete trigger;
    throw;
  }
  // The lock is given up before sleeping, so that other threads can start and finish their own
  // waits.
  s.syncListLock.Unlock();

  long seen = -1;
  long status = 0;
  if (!anySignalled) {
    try {
      status = WaitForAny(trigger, events, count, t, &seen);
    } catch (...) {
      // The items must leave the lists before the exception goes on, since they point to the
      // trigger deleted below.
      if (s.syncListLock.Lock() == 0) {
        RemoveOwnItems(s, self, count);
        s.syncListLock.Unlock();
      }
      delete trigger;
      throw;
    }
  }

  if (s.syncListLock.Lock() != 0) {
    delete trigger;
    return -1;
  }
  long result = -1;
  if (status == 0) {
    // Finds the start of this thread's block again, as its position may have moved while other
    // threads removed theirs.
    for (long i = 0; i < s.syncWaitList.CountItems() && result < 0; ++i) {
      RTXSyncItem item = s.syncWaitList.GetItem(i);
      if (item.thread != self) continue;
      for (long k = 0; k < count && i + k < s.syncWaitList.CountItems(); ++k) {
        RTXSyncItem mine = s.syncWaitList.GetItem(i + k);
        // Events signalled on entry win in list order: with events 1 and 2 of three set, the
        // result is 1. If none was set, the index found by the poll decides.
        if (mine.signalled || (!anySignalled && mine.index == seen)) {
          result = mine.index;
          break;
        }
      }
      break;
    }
  }
  // The list still points to the trigger, so the items go first and the trigger is deleted after
  // them, both under the lock.
  RemoveOwnItems(s, self, count);
  delete trigger;
  s.syncListLock.Unlock();
  return status == 0 ? result : status;
}

// ---- file-level helpers ----------------------------------------------------------

void M_CloseSocket(int fd) { sockets::Close(fd); }

// Returns 1 when the text was parsed and 0 for bad text or a null argument. Only the address field
// is written, not family or port.
int M_InetPtoN(char* text, SocketAddr* addr) {
  if (text == nullptr || addr == nullptr) return 0;
  return sockets::ParseDotted(text, &Raw(addr)->address) ? 1 : 0;
}

char* M_InetNtoP(SocketAddr* addr, char* buffer) {
  if (buffer == nullptr) return buffer;
  // Set first, so a null address yields an empty text. The buffer needs 16 bytes: fifteen for the
  // longest dotted address and one for the terminator.
  buffer[0] = 0;
  if (addr != nullptr) std::snprintf(buffer, 16, "%s", sockets::Dotted(addr->Addr()).c_str());
  return buffer;
}

// ---- SocketAddr -----------------------------------------------------------------

SocketAddr::SocketAddr() { std::memset(bytes, 0, sizeof bytes); }
SocketAddr::~SocketAddr() = default;

void* SocketAddr::AddrPtr() { return &Raw(this)->address; }

unsigned short SocketAddr::Family() const { return Raw(this)->family; }
void SocketAddr::Family(unsigned short family) { Raw(this)->family = family; }
// Holds the port in network byte order without converting; callers use NetworkOrder16 and
// HostOrder16.
unsigned short SocketAddr::Port() const { return Raw(this)->port; }
void SocketAddr::Port(unsigned short p) { Raw(this)->port = p; }
unsigned int SocketAddr::Addr() const { return Raw(this)->address; }
void SocketAddr::Addr(unsigned int a) { Raw(this)->address = a; }

// ---- the wait objects of one socket wait ---------------------------------------

namespace {

// The wait objects copied for one wait, with their ready descriptors behind
// the socket's own in one poll set: a signal ends a slice at once.
class WaitSet {
 public:
  // Copies the pointers, not the events, so a later change to the socket's list does not disturb
  // this wait, but the events themselves must outlive it.
  explicit WaitSet(SList<RTXEvent*> const& objects) : n(objects.CountItems()) {
    if (n == 0) return;
    events.reset(new (std::nothrow) RTXEvent*[static_cast<size_t>(n)]);
    if (!events) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    for (long i = 0; i < n; ++i) events[static_cast<size_t>(i)] = objects.GetItem(i);
  }
  ~WaitSet() {
    // Starts at 1 because slot 0 holds the socket's own descriptor, which is only borrowed.
    for (size_t i = 1; i < fds.size(); ++i) sockets::Close(fds[i].fd);
  }
  WaitSet(WaitSet const&) = delete;
  WaitSet& operator=(WaitSet const&) = delete;

  // Throws RTXEventException with the first signalled wait object.
  void Check() {
    if (n == 0) return;
    // Polls without sleeping, and a time-out or failure is simply no signal. The signal is not
    // taken, so the next check throws again until someone else consumes it.
    long r = MultipleObjectsWait(events.get(), n, false, kNoWait);
    if (r >= 0) throw RTXEventException(events[static_cast<size_t>(r)]);
  }

  // Waits until fd is ready for `what` (true) or the deadline passes
  // (false); a wait object signalled meanwhile throws.
  bool WaitReady(int fd, short what, bigtime_t deadline) {
    Prepare();
    // Set anew on every call, as fd and the awaited condition are the caller's; the event slots
    // behind it are kept between calls.
    fds[0] = {fd, what, 0};
    for (;;) {
      for (pollfd& p : fds) p.revents = 0;
      int r = platform::PollFds(fds.data(), static_cast<int>(fds.size()), deadline);
      if (r < 0) ThrowStatus(r);
      if (r == 0) return false;
      // Any reported condition counts, an error or hang-up included: the socket call that follows
      // then gets the actual error. When an event is ready too, the socket goes first and the
      // event waits for the next check.
      if (fds[0].revents != 0) return true;
      Check();
      // Not signalled after all: taken by its owner meanwhile, or deleted
      // (its descriptor stays ready: leave it out from now on).
      for (size_t i = 1; i < fds.size(); ++i) {
        int32 c;
        if (fds[i].revents != 0 && get_sem_count(events[i - 1]->ID(), &c) != B_OK) {
          sockets::Close(fds[i].fd);
          // poll skips negative descriptors, so the deleted event no longer wakes the loop at
          // once, again and again.
          fds[i].fd = -1;
        }
      }
    }
  }

 private:
  void Prepare() {
    // The descriptors are opened on the first real wait and then reused, so a set that is only
    // checked opens none. Even without wait objects there is one slot, for the socket.
    if (!fds.empty()) return;
    try {
      fds.resize(static_cast<size_t>(n) + 1);
    } catch (std::bad_alloc const&) {
      throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    }
    for (long i = 0; i < n; ++i)
      fds[static_cast<size_t>(i) + 1] = {
          platform::SemaphoreReadyFd(events[static_cast<size_t>(i)]->ID()), POLLIN, 0};
  }

  long n;
  std::unique_ptr<RTXEvent*[]> events;
  std::vector<pollfd> fds;
};

}  // namespace

// ---- RTXSocket ------------------------------------------------------------------

RTXSocket::RTXSocket() : RTXSocket(static_cast<unsigned short>(0)) {}

// A new socket counts as closed, so waiting on it throws until a connection or listen attempt
// clears the flag. The time-out of 30000 ms is used for receiving from an unconnected datagram
// socket.
RTXSocket::RTXSocket(unsigned short p)
    : notOwner(false),
      listening(false),
      connected(false),
      closed(true),
      replyToPeer(false),
      timeout(30000),
      protocol(RTXPROTOCOL_IP),
      communication(RTXCOMM_STREAM),
      port(p),
      sock(-1),
      addrLen(32),
      connSock(-1),
      sockAddr(new SocketAddr),
      peerAddr(new SocketAddr),
      waitObjects(10) {}

// Builds an empty socket first, because CopyIt begins by closing what the object holds. The
// const_cast is needed since copying changes the source.
RTXSocket::RTXSocket(RTXSocket const& other) : RTXSocket() {
  CopyIt(const_cast<RTXSocket&>(other));
}

RTXSocket& RTXSocket::operator=(RTXSocket const& other) {
  if (this != &other) CopyIt(const_cast<RTXSocket&>(other));
  return *this;
}

// The main socket is shared and the accepted connection is moved. If other has sock 5 and connSock
// 7, this object gets both but does not own 5, and other is left with connSock -1. Whoever owns
// the main socket must keep it open while the copy uses it.
void RTXSocket::CopyIt(RTXSocket& other) {
  if (this == &other) return;
  // Must come first: notOwner and sock still describe the old connection here.
  CloseConnection();
  notOwner = true;
  listening = other.listening.load();
  connected = other.connected;
  closed = other.closed;
  replyToPeer = other.replyToPeer;
  timeout = other.timeout;
  protocol = other.protocol;
  communication = other.communication;
  address = other.address;
  port = other.port;
  sock = other.sock;
  addrLen = other.addrLen;
  *sockAddr = *other.sockAddr;
  *peerAddr = *other.peerAddr;
  connSock = other.connSock;
  waitObjects = other.waitObjects;
  // Taken from the source so that only one of the two objects closes the accepted connection.
  other.connSock = -1;
}

RTXSocket::~RTXSocket() {
  RTXSocket::CloseConnection();
  delete sockAddr;
  delete peerAddr;
}

void RTXSocket::UseProtocol(RTXProtocol prot, ZString addr, RTXCommunication comm) {
  // Closes the old socket before InitializeProtocol overwrites its descriptor.
  CloseConnection();
  protocol = prot;
  communication = comm;
  address = addr;
  if (prot != RTXPROTOCOL_IP && prot != RTXPROTOCOL_IP_ALT) {
    Printf("RTXSocket::UseProtocol(): Bad protocol argument");
    ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  }
  InitializeProtocol(addr);
}

// Expects "host:port" and opens a fresh socket for it, without binding or connecting yet. "*:80"
// gives port 80 on all local addresses.
void RTXSocket::InitializeProtocol(ZString addr) {
  sockets::Kind kind = sockets::kStream;
  if (communication == RTXCOMM_DATAGRAM) {
    kind = sockets::kDatagram;
    // Set after the closing step in UseProtocol, which clears it. SendData then goes to the peer
    // address instead of a connection.
    replyToPeer = true;
  }
  int fd = sockets::Open(kind);
  if (fd < 0) ThrowErrno(errno);
  sock = fd;
  notOwner = false;  // a socket made here is this object's own
  long colon = addr.Find(':');
  if (colon < 0) {
    M_CloseSocket(sock);
    sock = -1;
    ThrowCode(RTX_ERR_INVALID_INDEX);
  }
  ZString host = addr.Left(colon);
  // atoi gives 0 for text that is not a number, and the cast keeps the low 16 bits.
  port = static_cast<unsigned short>(std::atoi(addr.Mid(colon + 1)));
  // The lookup may throw. The new socket is then already stored in sock and is closed with this
  // object or by the next CloseConnection.
  ZString dotted = GetAddressFromName(host);
  *sockAddr = SocketAddr();
  sockAddr->Family(sockets::IPv4Family());
  sockAddr->Port(sockets::NetworkOrder16(port));
  M_InetPtoN(const_cast<char*>(dotted.StringData()), sockAddr);
  addrLen = sockAddr->Size();
  Printf(RTXSOCKET_DebugFlag, "RTXSocket::InitializeProtocol(): sockAddr = (%s:%u)",
         dotted.StringData(), static_cast<unsigned>(port));
}

// Stored as given, without the byte-order conversion that ports get below.
void RTXSocket::SetSocketAddress(unsigned long a) { sockAddr->Addr(static_cast<unsigned int>(a)); }

void RTXSocket::SetClientSocketAddress(unsigned long* family, unsigned long* p, unsigned long* a) {
  // A null family selects IPv4, while a null port or address leaves the present value alone. For a
  // socket in reply mode this sets where SendData sends.
  peerAddr->Family(family != nullptr ? static_cast<unsigned short>(*family)
                                     : sockets::IPv4Family());
  if (p != nullptr) peerAddr->Port(sockets::NetworkOrder16(static_cast<unsigned short>(*p)));
  if (a != nullptr) peerAddr->Addr(static_cast<unsigned int>(*a));
}

void RTXSocket::GetClientSocketAddress(unsigned long* family, unsigned long* p, unsigned long* a,
                                       char* text) {
  // Each output is optional. The port comes back in host order and the address as stored; text
  // needs room for 16 characters.
  if (family != nullptr) *family = peerAddr->Family();
  if (p != nullptr) *p = sockets::HostOrder16(peerAddr->Port());
  if (a != nullptr) *a = peerAddr->Addr();
  if (text != nullptr) M_InetNtoP(peerAddr, text);
}

// The first call binds and starts listening, and later calls only wait for the next client. For a
// stream, EventWait accepts the client and puts its descriptor in connSock.
int RTXSocket::ListenForConnection() {
  closed = false;
  if (!listening) {
    Printf("RTXSocket::ListenForConnection(): Attempting to bind to port %d", port);
    if (sockets::Bind(sock, Raw(sockAddr), static_cast<size_t>(addrLen)) < 0) {
      // Saved before Printf, which may change errno.
      int err = errno;
      Printf("RTXSocket::ListenForConnection(): Unable to bind to port %d", port);
      ThrowErrno(err);
    }
    Printf("RTXSocket::ListenForConnection(): Successfully bound to port %d", port);
    // Reads the bound address back, so that after binding to port 0 sockAddr holds the port the
    // system chose.
    GetSockName(sock);
    char dotted[16];
    Printf("RTXSocket::ListenForConnection(): GetSockName: (%s:%u)", M_InetNtoP(sockAddr, dotted),
           static_cast<unsigned>(sockets::HostOrder16(sockAddr->Port())));
  }
  if (communication == RTXCOMM_DATAGRAM) {
    listening = true;
    Printf("RTXSocket::ListenForConnection(): Now listening on port %d", port);
    // Datagrams have no accept: the call returns once data is waiting, and the listening socket
    // itself then serves as the connection.
    EventWait(sock, 2, kNoWait);
    connSock = sock;
  } else {
    if (!listening) {
      if (sockets::Listen(sock, 32) < 0) {
        int err = errno;
        Printf("RTXSocket::ListenForConnection(): Unable to listen on port %d", port);
        ThrowErrno(err);
      }
      Printf("RTXSocket::ListenForConnection(): Now listening on port %d", port);
      listening = true;
    }
    EventWait(sock, 1, kNoWait);
  }
  // Marks connSock as a descriptor obtained by accepting, which CloseConnection closes in addition
  // to the listening socket.
  connected = false;
  return connSock;
}

int RTXSocket::CreateConnection() {
  closed = false;
  if (sockets::Connect(sock, Raw(sockAddr), static_cast<size_t>(addrLen)) < 0) {
    // Not connected: the socket stays without a connection.
    int err = errno;
    Printf("RTXSocket: connection failed");
    // Makes later waits on this socket throw as closed.
    closed = true;
    ThrowErrno(err);
  }
  Printf("RTXSocket: connection created");
  connected = true;
  // Both members name the same descriptor from here on, which the closing code checks so as not to
  // close it twice.
  connSock = sock;
  return connSock;
}

void RTXSocket::CloseConnection() {
  // An accepted connection is closed even in a copy, because CopyIt moved it there. The main
  // socket below is closed only by its owner.
  if (communication != RTXCOMM_DATAGRAM && connSock >= 0 && !connected && connSock != sock)
    M_CloseSocket(connSock);
  if (sock >= 0 && !notOwner) M_CloseSocket(sock);
  sock = -1;
  connSock = -1;
  listening = false;
  connected = false;
  // The closed flag is left alone; the descriptors are now -1, and EventWait refuses those as
  // well.
  replyToPeer = false;
}

// Ends one conversation but keeps a listening socket open for further clients. Only when the
// connection is the main socket itself is that one closed, and then only by its owner.
void RTXSocket::DropConnection() {
  if (connSock >= 0) {
    if (connSock != sock) {
      M_CloseSocket(connSock);
    } else if (!notOwner) {
      M_CloseSocket(sock);
      sock = -1;
    }
  }
  connSock = -1;
}

// count holds the room on entry and the bytes received on return, which may be fewer. The time-out
// member applies only to the unconnected datagram path; elsewhere the wait has no limit.
void RTXSocket::ReceiveData(void* buffer, unsigned long* count) {
  if (count == nullptr || (buffer == nullptr && *count != 0)) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  if (*count == 0) return;  // an empty buffer takes nothing, and is no end of stream
  if (communication != RTXCOMM_DATAGRAM || connected) {
    for (;;) {
      EventWait(connSock, 2, kNoWait);
      // Readiness can be gone again by the time of this call. Not blocking here sends the thread
      // back to EventWait, where wait objects are still heeded.
      ssize_t n = sockets::Receive(connSock, buffer, *count, sockets::kDontWait);
      if (n > 0) {
        *count = static_cast<unsigned long>(n);
        return;
      }
      if (n < 0) {
        if (WouldBlock(errno)) continue;
        ThrowErrno(errno);
      }
      if (communication == RTXCOMM_DATAGRAM) continue;  // an empty datagram, not an end
      // End of stream. With closed set, the next round's EventWait throws RTX_ERR_SOCKET_CLOSED,
      // which is how this loop ends.
      DropConnection();
      closed = true;
      Printf("RTXSocket::ReceiveData(): Socket closed.");
    }
  }
  for (;;) {
    EventWait(connSock, 2, timeout);
    size_t len = static_cast<size_t>(peerAddr->Size());
    ssize_t n =
        sockets::ReceiveFrom(connSock, buffer, *count, sockets::kDontWait, Raw(peerAddr), &len);
    if (n > 0) {
      *count = static_cast<unsigned long>(n);
      // The sender's address is now in peerAddr, so a following SendData answers that sender.
      replyToPeer = true;
      return;
    }
    if (n == 0) {
      Printf("RTXSocket::ReceiveData(): recv()=0, connSock=%d.", connSock);
      // An empty datagram is skipped and the wait starts over with the full time-out.
      continue;
    }
    if (WouldBlock(errno)) continue;
    ThrowErrno(errno);
  }
}

// Works like the shorter overload but also refreshes the peer address for a stream and traces the
// sender. The last argument is unused.
void RTXSocket::ReceiveData(void* buffer, unsigned long* count, void*) {
  if (count == nullptr || (buffer == nullptr && *count != 0)) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  if (*count == 0) return;
  char dotted[16];
  if (communication != RTXCOMM_DATAGRAM || connected) {
    for (;;) {
      Printf(RTXSOCKET_DebugFlag, "RTXSocket::ReceiveData(): Waiting for a PSW_READ event.");
      EventWait(connSock, 2, kNoWait);
      Printf(RTXSOCKET_DebugFlag,
             "RTXSocket::ReceiveData(): Received a PSW_READ event or timed out.");
      ssize_t n = sockets::Receive(connSock, buffer, *count, sockets::kDontWait);
      if (n > 0) {
        *count = static_cast<unsigned long>(n);
        size_t len = static_cast<size_t>(peerAddr->Size());
        // Receiving on a stream does not report the sender, so it is asked for separately. If that
        // fails the call throws, although data has already been copied to buffer.
        if (sockets::PeerAddress(connSock, Raw(peerAddr), &len) < 0) ThrowErrno(errno);
        Printf(RTXSOCKET_DebugFlag,
               "TCP data received (%d bytes) from address=(%s : %u) = (%u : %u)",
               static_cast<int>(n), M_InetNtoP(peerAddr, dotted),
               static_cast<unsigned>(sockets::HostOrder16(peerAddr->Port())), peerAddr->Addr(),
               static_cast<unsigned>(peerAddr->Port()));
        return;
      }
      if (n < 0) {
        if (WouldBlock(errno)) continue;
        ThrowErrno(errno);
      }
      if (communication == RTXCOMM_DATAGRAM) continue;
      DropConnection();
      closed = true;
      Printf("RTXSocket::ReceiveData(): Socket closed.");
      ThrowCode(RTX_ERR_SOCKET_CLOSED);
    }
  }
  for (;;) {
    Printf(RTXSOCKET_DebugFlag, "RTXSocket::ReceiveData(): Waiting for a PSW_READ event.");
    EventWait(connSock, 2, timeout);
    Printf(RTXSOCKET_DebugFlag,
           "RTXSocket::ReceiveData(): Received a PSW_READ event or timed out.");
    size_t len = static_cast<size_t>(peerAddr->Size());
    ssize_t n =
        sockets::ReceiveFrom(connSock, buffer, *count, sockets::kDontWait, Raw(peerAddr), &len);
    if (n > 0) {
      *count = static_cast<unsigned long>(n);
      replyToPeer = true;
      Printf(RTXSOCKET_DebugFlag, "UDP data received from address=(%s : %u) = (%u : %u)",
             M_InetNtoP(peerAddr, dotted),
             static_cast<unsigned>(sockets::HostOrder16(peerAddr->Port())), peerAddr->Addr(),
             static_cast<unsigned>(peerAddr->Port()));
      return;
    }
    if (n == 0) {
      Printf("RTXSocket::ReceiveData(): recv()=0, connSock=%d.", connSock);
      continue;
    }
    if (WouldBlock(errno)) continue;
    ThrowErrno(errno);
  }
}

unsigned long RTXSocket::SendData(void const* data, unsigned long count) {
  if (data == nullptr && count != 0) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  if (replyToPeer) {
    // One datagram per call, sent on the main socket to peerAddr. An empty one is allowed here,
    // unlike on a stream, where a count of 0 returns early.
    ssize_t n;
    do n = sockets::SendTo(sock, data, count, Raw(peerAddr), static_cast<size_t>(peerAddr->Size()));
    while (n < 0 && errno == EINTR);
    if (n < 0) ThrowErrno(errno);
    return static_cast<unsigned long>(n);
  }
  if (count == 0) return 0;  // nothing to send is no sign of a closed peer
  for (;;) {
    // Kind 3 does not wait for room to send: it only throws if the socket is closed or a wait
    // object is signalled.
    EventWait(connSock, 3, 0);
    ssize_t n = sockets::Send(connSock, data, count);
    // May be less than count, so callers must send the remainder themselves, as SendLine does.
    if (n > 0) return static_cast<unsigned long>(n);
    if (n == 0) {
      closed = true;
      // The next EventWait sees closed and throws, so the loop does not spin.
      continue;
    }
    if (WouldBlock(errno)) continue;
    ThrowErrno(errno);
  }
}

// The argument list must end with a null RTXEvent pointer. The events are not owned and must stay
// alive while they are in the list.
void RTXSocket::AddWaitObjects(RTXEvent* event, ...) {
  va_list args;
  va_start(args, event);
  try {
    for (RTXEvent* e = event; e != nullptr; e = va_arg(args, RTXEvent*)) waitObjects.AddTail(e);
  } catch (...) {
    // va_end has to run on the failing path too, if the list cannot grow.
    va_end(args);
    throw;
  }
  va_end(args);
}

void RTXSocket::RemoveWaitObjects(RTXEvent* event, ...) {
  va_list args;
  va_start(args, event);
  for (RTXEvent* e = event; e != nullptr; e = va_arg(args, RTXEvent*))
    if (waitObjects.CountItems() > 0) waitObjects.FindAndRemoveItem(e);
  va_end(args);
}

void RTXSocket::SetWaitObjects(RTXSocket const* other) {
  // Replaces the whole list rather than adding to it; a null socket leaves it as it is.
  if (other != nullptr) waitObjects = other->waitObjects;
}

ZString RTXSocket::GetObjectAddress(bool withPort) {
  if (protocol != RTXPROTOCOL_IP) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  // The text as given to UseProtocol, not a resolved address: "host:80" comes back whole, or as
  // "host" without the port.
  if (withPort) return address;
  long colon = address.Find(':');
  return colon < 0 ? address : address.Left(colon);
}

ZString RTXSocket::GetAddressFromName(ZString host) {
  if (protocol != RTXPROTOCOL_IP && protocol != RTXPROTOCOL_IP_ALT)
    ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  // The wildcard and the broadcast address are answered without a lookup.
  if (host == "*") return ZString("0.0.0.0");
  if (host == "255.255.255.255") return host;
  std::string dotted;
  // errno is meaningful only for the kResolveSystem result, so it is consulted in that case alone;
  // the other results map to fixed statuses.
  int r = sockets::ResolveDotted(host.StringData(), &dotted);
  if (r != 0)
    ThrowStatus(r == sockets::kResolveSystem   ? platform_status_from_errno(errno)
                : r == sockets::kResolveMemory ? B_NO_MEMORY
                                               : B_NAME_NOT_FOUND);
  return ZString(dotted.c_str());
}

ZString RTXSocket::GetNameFromAddress(ZString dotted) {
  if (protocol != RTXPROTOCOL_IP) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  uint32_t address = 0;
  if (!sockets::ParseDotted(dotted.StringData(), &address)) ThrowStatus(B_BAD_VALUE);
  std::string name;
  int r = sockets::NameOfAddress(address, &name);
  if (r != 0)
    ThrowStatus(r == sockets::kResolveSystem   ? platform_status_from_errno(errno)
                : r == sockets::kResolveMemory ? B_NO_MEMORY
                                               : B_NAME_NOT_FOUND);
  return ZString(name.c_str());
}

ZString RTXSocket::GetConnectedAddress(bool withPort) {
  if (protocol != RTXPROTOCOL_IP) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  // A stream or connected socket asks the system for its peer. An unconnected datagram socket uses
  // the address left by the last receive or by SetClientSocketAddress.
  if (communication != RTXCOMM_DATAGRAM || connected) {
    size_t len = static_cast<size_t>(peerAddr->Size());
    if (sockets::PeerAddress(connSock, Raw(peerAddr), &len) < 0) ThrowErrno(errno);
  }
  char dotted[16];
  M_InetNtoP(peerAddr, dotted);
  ZString text(dotted);
  if (withPort) {
    ZString p;
    p.Format(":%u", static_cast<unsigned>(sockets::HostOrder16(peerAddr->Port())));
    text += p;
  }
  return text;
}

void RTXSocket::GetSockName(int fd) {
  // len is both the room offered and the size returned, so it is set anew for each call.
  size_t len = static_cast<size_t>(sockAddr->Size());
  if (sockets::LocalAddress(fd, Raw(sockAddr), &len) < 0) ThrowErrno(errno);
}

// Kind 1 accepts a client into connSock, kind 2 waits until fd is readable, and any other kind
// only checks the wait objects. It returns on success and throws for a closed socket, a time-out
// in milliseconds, or a signalled wait object.
void RTXSocket::EventWait(int fd, unsigned long kind, unsigned long timeoutMs) {
  // No descriptor at all is as closed as a closed socket.
  if (closed || fd < 0) ThrowCode(RTX_ERR_SOCKET_CLOSED);
  WaitSet waits(waitObjects);
  bool const forever = Forever(timeoutMs);
  unsigned long left = timeoutMs;
  platform::Clock& clock = platform::Clock::Get();

  if (kind == 1) {
    bool was = false;
    // Accepting must not block, since a client can vanish between the wake-up and the call. The
    // previous mode is kept in was and put back on every way out.
    if (!sockets::SetNonBlocking(fd, true, &was)) ThrowErrno(errno);
    bool restored = false;
    auto restore = [&] {
      // Set even if the call fails, so the handler below does not try a second time.
      restored = true;
      return sockets::SetNonBlocking(fd, was) ? 0 : -1;
    };
    try {
      for (;;) {
        size_t len = static_cast<size_t>(peerAddr->Size());
        int c = sockets::Accept(fd, Raw(peerAddr), &len);
        if (c >= 0) {
          connSock = c;
          Printf("RTXSocket::EventWait(): Successfully accepted connection");
          if (restore() < 0) ThrowErrno(errno);
          return;
        }
        int err = errno;
        // A client that gave up before being accepted is no failure of the listening socket, so
        // the next one is tried.
        if (err == EINTR || err == ECONNABORTED) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) ThrowErrno(err);
        // No client yet: sleep until one knocks (or a wait object fires)
        // rather than trying again and again.
        unsigned long slice = forever ? kSliceMs : std::min(left, kSliceMs);
        // Tested after the accept attempt, so even a limit of 0 gets one try. With 1200 the slices
        // are 500, 500 and 200, and a fourth failed attempt throws.
        if (slice == 0) ThrowCode(RTX_ERR_TIMEOUT);
        waits.Check();
        waits.WaitReady(fd, POLLIN, clock.DeadlineIn(static_cast<bigtime_t>(slice) * 1000));
        if (!forever) left -= slice;
      }
    } catch (...) {
      if (!restored) restore();
      throw;
    }
  }

  if (kind == 2) {
    for (;;) {
      // Checked ahead of the data, so an object signalled beforehand ends the wait even when bytes
      // are ready.
      waits.Check();
      unsigned long slice = forever ? kSliceMs : std::min(left, kSliceMs);
      if (waits.WaitReady(fd, POLLIN, clock.DeadlineIn(static_cast<bigtime_t>(slice) * 1000)))
        return;
      if (forever) continue;
      // left never wraps below zero, as slice is at most left. With 1200 it goes 700, 200, 0 and
      // throws; with 0 there is a single poll before the throw.
      left -= slice;
      if (left == 0) ThrowCode(RTX_ERR_TIMEOUT);
    }
  }

  waits.Check();
}

// ---- RTXLineSocket --------------------------------------------------------------

RTXLineSocket::RTXLineSocket()
    : eolCode("\r\n"),
      maxLineLength(0x100000),
      lineBuffer(nullptr),
      bufferCapacity(0),
      bytesBuffered(0) {}

RTXLineSocket::RTXLineSocket(RTXLineSocket const& other) : RTXLineSocket() {
  CopyIt(const_cast<RTXLineSocket&>(other));
}

RTXLineSocket& RTXLineSocket::operator=(RTXLineSocket const& other) {
  if (this != &other) CopyIt(const_cast<RTXLineSocket&>(other));
  return *this;
}

void RTXLineSocket::CopyIt(RTXLineSocket& other) {
  if (this == &other) return;
  // The buffer is copied before anything in this object changes, so running out of memory leaves
  // it as it was. Both sockets then hold the same unread bytes.
  char* copy = nullptr;
  if (other.bufferCapacity > 0) {
    copy = new (std::nothrow) char[static_cast<size_t>(other.bufferCapacity)];
    if (copy == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    std::memcpy(copy, other.lineBuffer, static_cast<size_t>(other.bytesBuffered));
  }
  RTXSocket::CopyIt(other);
  eolCode = other.eolCode;
  maxLineLength = other.maxLineLength;
  delete[] lineBuffer;
  lineBuffer = copy;
  bufferCapacity = other.bufferCapacity;
  bytesBuffered = other.bytesBuffered;
}

RTXLineSocket::~RTXLineSocket() { delete[] lineBuffer; }

void RTXLineSocket::SetEOLCode(ZString code) {
  // An empty code would match at the start of the buffer and use up nothing, so ReceiveLine would
  // return empty lines for ever.
  if (code.GetByteLength() == 0) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  eolCode = code;
}

void RTXLineSocket::ReceiveData(void* buffer, unsigned long* count) {
  if (count == nullptr || (buffer == nullptr && *count != 0)) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  unsigned long want = *count;
  // Bytes left over from ReceiveLine are served first, and the socket is read only for what is
  // missing. With 10 buffered, a request for 4 is met from the buffer; one for 20 takes the 10 and
  // waits for more, so if 3 arrive count becomes 13.
  unsigned long served = std::min(want, static_cast<unsigned long>(bytesBuffered));
  if (served > 0) {
    std::memcpy(buffer, lineBuffer, served);
    bytesBuffered -= static_cast<int32_t>(served);
    std::memmove(lineBuffer, lineBuffer + served, static_cast<size_t>(bytesBuffered));
  }
  if (served == want) {
    *count = served;
    return;
  }
  unsigned long rest = want - served;
  try {
    RTXSocket::ReceiveData(static_cast<char*>(buffer) + served, &rest);
  } catch (...) {
    // Nothing served is lost: the bytes go back in front of the buffer.
    if (served > 0) {
      // Moves what is left up first to make room in front. The bytes came out of this buffer, so
      // they fit back in.
      std::memmove(lineBuffer + served, lineBuffer, static_cast<size_t>(bytesBuffered));
      std::memcpy(lineBuffer, buffer, served);
      bytesBuffered += static_cast<int32_t>(served);
    }
    throw;
  }
  *count = served + rest;
}

// Returns the text before the next end-of-line code and drops the code. Bytes behind it stay
// buffered for the next call.
ZString RTXLineSocket::ReceiveLine() {
  long const codeLen = eolCode.GetByteLength();
  char const* code = eolCode.StringData();
  long scanFrom = 0;
  for (;;) {
    // Every start position is tried, so a code byte that breaks a partial
    // match can still begin the real one ("\r\r\n").
    for (long start = scanFrom; start + codeLen <= bytesBuffered; ++start) {
      if (std::memcmp(lineBuffer + start, code, static_cast<size_t>(codeLen)) != 0) continue;
      ZString line;
      char* text = line.GetBufferSetLength(start);
      if (start > 0) std::memcpy(text, lineBuffer, static_cast<size_t>(start));
      line.ReleaseBuffer(start);
      long used = start + codeLen;
      bytesBuffered -= static_cast<int32_t>(used);
      std::memmove(lineBuffer, lineBuffer + used, static_cast<size_t>(bytesBuffered));
      return line;
    }
    // The last codeLen - 1 bytes may be the start of a code cut off by the block's end, so they
    // are scanned again. With "\r\n" and 10 bytes buffered, the search resumes at 9.
    scanFrom = std::max(0L, bytesBuffered - (codeLen - 1));

    char block[256];
    unsigned long got = sizeof block;
    // Calls the base class on purpose: this class's own ReceiveData would serve the bytes already
    // in lineBuffer, and they would be appended again.
    RTXSocket::ReceiveData(block, &got);
    if (static_cast<long>(got) > bufferCapacity - bytesBuffered) {
      long grown = static_cast<long>(bufferCapacity) + static_cast<long>(got);
      // The limit applies to the buffer's capacity, not to the length of one line, and 0 means
      // none. The default of 0x100000 allows 1048576 bytes.
      if (maxLineLength != 0 && static_cast<long>(maxLineLength) < grown)
        ThrowCode(RTX_ERR_BUFFER_TOO_SMALL);
      char* bigger = new (std::nothrow) char[static_cast<size_t>(grown)];
      if (bigger == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
      if (bytesBuffered > 0) std::memcpy(bigger, lineBuffer, static_cast<size_t>(bytesBuffered));
      delete[] lineBuffer;
      lineBuffer = bigger;
      bufferCapacity = static_cast<int32_t>(grown);
    }
    std::memcpy(lineBuffer + bytesBuffered, block, got);
    bytesBuffered += static_cast<int32_t>(got);
  }
}

void RTXLineSocket::SendLine(ZString text) {
  ZString line = text + eolCode;
  char const* data = line.StringData();
  unsigned long left = static_cast<unsigned long>(line.GetByteLength());
  // SendData may take only part: if 60 of 100 bytes go out, the next round sends the remaining 40.
  while (left > 0) {
    unsigned long sent = SendData(data, left);
    data += sent;
    left -= sent;
  }
}

// ---- RTXProxySocket -------------------------------------------------------------

RTXProxySocket::RTXProxySocket() : enabled(true), proxyType(RTXPROXY_HTTP) {}

RTXProxySocket::RTXProxySocket(RTXProxySocket const& other)
    : RTXLineSocket(other), enabled(true), proxyType(RTXPROXY_HTTP) {
  CopyProxy(other);
}

RTXProxySocket& RTXProxySocket::operator=(RTXProxySocket const& other) {
  if (this != &other) {
    RTXLineSocket::operator=(other);
    CopyProxy(other);
  }
  return *this;
}

// Covers only the proxy fields; the connection and the line buffer are copied by the base class in
// both callers.
void RTXProxySocket::CopyProxy(RTXProxySocket const& other) {
  enabled = other.enabled;
  proxyType = other.proxyType;
  proxyAddress = other.proxyAddress;
  target = other.target;
}

RTXProxySocket::~RTXProxySocket() { RTXProxySocket::CloseConnection(); }

void RTXProxySocket::SetProxyServer(RTXProxyType type, ZString hostPort) {
  proxyType = type;
  proxyAddress = hostPort;
}

// Connects to the proxy, asks it for a tunnel to the address set by UseProtocol, and returns once
// it has agreed. With enabled off it connects directly.
int RTXProxySocket::CreateConnection() {
  if (!enabled) return RTXSocket::CreateConnection();
  // The destination text goes into the request line: a line break in it
  // would add request lines of its own.
  if (address.Find('\r') >= 0 || address.Find('\n') >= 0) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  // Must precede UseProtocol, which replaces address with the proxy's; target keeps the real
  // destination for the request.
  target.CopyIt(*this);
  UseProtocol(RTXPROTOCOL_IP, proxyAddress, RTXCOMM_STREAM);
  RTXSocket::CreateConnection();
  if (proxyType != RTXPROXY_HTTP) ThrowCode(RTX_ERR_INVALID_ARGUMENT);
  SendLine(ZString("CONNECT ") + target.address + " HTTP/1.0");
  // An empty line ends the request, and the proxy answers only after it.
  SendLine(ZString(""));
  bool accepted = false;
  for (;;) {
    ZString line = ReceiveLine();
    // The reply is read up to its empty line even once accepted, so that the next bytes the caller
    // receives come from the destination and not from the proxy's headers.
    if (line.GetByteLength() == 0) break;
    // The 13 characters include the space after the status code.
    if (std::strncmp(line.StringData(), "HTTP/1.0 200 ", 13) == 0) accepted = true;
  }
  if (!accepted) ThrowCode(RTX_ERR_CONNECTION_REJECTED);
  return connSock;
}

// Closes the proxy connection and whatever target still holds. A descriptor that target merely
// shares is forgotten there, not closed a second time.
void RTXProxySocket::CloseConnection() {
  RTXLineSocket::CloseConnection();
  target.CloseConnection();
}
