// The host's network: its adapters and the socket calls of our socket layers.
#include "platform/kernel/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace platform::sockets {

// Puts the host's IPv4 socket, resolver, poll and adapter calls behind the header's own types. The
// assertions here tie those types and numbers to the host's at compile time, so addresses, service
// types and readiness events pass through unconverted. Options, send flags and directions are
// numbered differently and are mapped on the way. No state is kept between calls: the descriptor
// carries it, and errno is left for the caller to read.
static_assert(sizeof(IPv4) == sizeof(sockaddr_in) &&
                  offsetof(IPv4, port) == offsetof(sockaddr_in, sin_port) &&
                  offsetof(IPv4, address) == offsetof(sockaddr_in, sin_addr),
              "IPv4 must be laid out as the host's sockaddr_in");
static_assert(IPv4{}.family == AF_INET, "IPv4's family must be the host's");
static_assert(kThroughputService == IPTOS_THROUGHPUT && kLowDelayService == IPTOS_LOWDELAY,
              "the service types must be the host's");
// WaitReady and WaitAnyReady hand these bits to poll and back as they are.
static_assert(kReadable == POLLIN && kUrgent == POLLPRI && kWritable == POLLOUT &&
                  kFailed == POLLERR && kHungUp == POLLHUP,
              "the readiness events must be the host's");

namespace {

sockaddr* Raw(void* address) { return static_cast<sockaddr*>(address); }
sockaddr const* Raw(void const* address) { return static_cast<sockaddr const*>(address); }

// The bits must be mapped: on Linux kUrgentData (2) passed raw would mean MSG_PEEK, and kDontWait
// (1) would mean MSG_OOB.
int Flagged(int flags) {
  return ((flags & kDontWait) != 0 ? MSG_DONTWAIT : 0) | ((flags & kUrgentData) != 0 ? MSG_OOB : 0);
}

bool LevelOf(Option option, int* level, int* name) {
  switch (option) {
    case kKeepAlive: *level = SOL_SOCKET, *name = SO_KEEPALIVE; return true;
    case kNoDelay: *level = IPPROTO_TCP, *name = TCP_NODELAY; return true;
    case kInlineUrgent: *level = SOL_SOCKET, *name = SO_OOBINLINE; return true;
    case kTypeOfService: *level = IPPROTO_IP, *name = IP_TOS; return true;
    case kReceiveBuffer: *level = SOL_SOCKET, *name = SO_RCVBUF; return true;
    case kSendBuffer: *level = SOL_SOCKET, *name = SO_SNDBUF; return true;
  }
  // A value outside the enumeration ends here, so GetOption and SetOption fail with errno set, as
  // a refused call does.
  errno = EINVAL;
  return false;
}

// Only EAI_SYSTEM leaves its reason in errno. An unknown name and a temporary resolver failure
// both become kResolveUnknown.
int Resolved(int r) {
  if (r == 0) return 0;
  if (r == EAI_SYSTEM) return kResolveSystem;
  if (r == EAI_MEMORY) return kResolveMemory;
  return kResolveUnknown;
}

// A call that takes a socket address length in and out.
template <typename Call>
int WithLength(size_t* length, Call call) {
  // socklen_t is narrower than size_t on 64-bit hosts, so the call writes to a local and not
  // through the caller's pointer. *length changes only on success, and may then exceed the room
  // given if the address was cut short.
  socklen_t n = static_cast<socklen_t>(*length);
  int const r = call(&n);
  if (r >= 0) *length = n;
  return r;
}

}  // namespace

uint16_t NetworkOrder16(uint16_t value) { return htons(value); }
uint32_t NetworkOrder32(uint32_t value) { return htonl(value); }
uint16_t HostOrder16(uint16_t value) { return ntohs(value); }
uint32_t HostOrder32(uint32_t value) { return ntohl(value); }
uint16_t IPv4Family() { return AF_INET; }

bool ParseDotted(char const* text, uint32_t* address) {
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
  *address = a.s_addr;
  return true;
}

std::string Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr a{};
  a.s_addr = address;
  if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr) return std::string();
  return text;
}

// Dotted text is answered without asking the resolver; anything else goes through getaddrinfo.
// *dotted is written only on success.
int ResolveDotted(char const* host, std::string* dotted) {
  uint32_t a = 0;
  if (ParseDotted(host, &a)) {
    *dotted = Dotted(a);
    return 0;
  }
  addrinfo hints{};
  // Restricting the family to IPv4 is what makes the cast of ai_addr to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  int const r = getaddrinfo(host, nullptr, &hints, &found);
  if (r != 0 || found == nullptr) {
    // Freeing the list may change errno, which the caller reads after kResolveSystem.
    int const err = errno;
    if (found != nullptr) freeaddrinfo(found);
    errno = err;
    return r != 0 ? Resolved(r) : kResolveUnknown;
  }
  *dotted = Dotted(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return 0;
}

int NameOfAddress(uint32_t address, std::string* name) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  char text[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail; otherwise its dotted text would come back as
  // if it were the name.
  int const r = getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, text, sizeof text, nullptr,
                            0, NI_NAMEREQD);
  if (r != 0) return Resolved(r);
  *name = text;
  return 0;
}

// The entry's pointers lead into scratch, so scratch must live as long as the entry is used. The
// host can return 0 and still find nothing, hence the second test. Scratch that is too small also
// gives false.
bool HostEntryByName(hostent* entry, char const* name, char* scratch, size_t scratchSize) {
  hostent* found = nullptr;
  int error = 0;
  return ::gethostbyname_r(name, entry, scratch, scratchSize, &found, &error) == 0 &&
         found != nullptr;
}

bool HostEntryByAddress(hostent* entry, void const* address, int length, int family, char* scratch,
                        size_t scratchSize) {
  hostent* found = nullptr;
  int error = 0;
  return ::gethostbyaddr_r(address, static_cast<socklen_t>(length), family, entry, scratch,
                           scratchSize, &found, &error) == 0 &&
         found != nullptr;
}

// Setting close-on-exec in the call itself leaves no moment in which another thread's fork and
// exec could inherit the socket.
int Open(Kind kind) {
  return ::socket(AF_INET, (kind == kDatagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
}

// Not repeated on EINTR: Linux has released the number by then, and another thread may already
// hold it.
bool Close(int fd) { return fd >= 0 && ::close(fd) == 0; }

int Bind(int fd, void const* address, size_t length) {
  return ::bind(fd, Raw(address), static_cast<socklen_t>(length));
}

int Connect(int fd, void const* address, size_t length) {
  int r;
  // A non-blocking socket leaves the loop with EINPROGRESS. The caller then waits for kWritable
  // and asks PendingError how the connect ended.
  do r = ::connect(fd, Raw(address), static_cast<socklen_t>(length));
  while (r < 0 && errno == EINTR);
  return r;
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog); }

// On Linux the new socket does not inherit the listener's non-blocking mode; a caller that needs
// it calls SetNonBlocking.
int Accept(int fd, void* address, size_t* length) {
  return WithLength(length,
                    [&](socklen_t* n) { return ::accept4(fd, Raw(address), n, SOCK_CLOEXEC); });
}

int LocalAddress(int fd, void* address, size_t* length) {
  return WithLength(length, [&](socklen_t* n) { return ::getsockname(fd, Raw(address), n); });
}

int PeerAddress(int fd, void* address, size_t* length) {
  return WithLength(length, [&](socklen_t* n) { return ::getpeername(fd, Raw(address), n); });
}

// Takes effect at bind time, so it has to come before Bind.
bool ShareAddress(int fd) {
  int const on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool SetNonBlocking(int fd, bool on, bool* was) {
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if (was != nullptr) *was = (flags & O_NONBLOCK) != 0;
  // F_SETFL replaces the whole set of flags, so the ones read above are written back with just
  // this bit changed. Duplicates of the descriptor share the mode and switch with it.
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// MSG_NOSIGNAL turns a broken connection into EPIPE. The count returned can be less than size,
// which leaves the rest to the caller.
ssize_t Send(int fd, void const* data, size_t size, int flags) {
  return ::send(fd, data, size, MSG_NOSIGNAL | Flagged(flags));
}

ssize_t SendTo(int fd, void const* data, size_t size, void const* address, size_t length) {
  return ::sendto(fd, data, size, MSG_NOSIGNAL, Raw(address), static_cast<socklen_t>(length));
}

ssize_t Receive(int fd, void* buffer, size_t size, int flags) {
  return ::recv(fd, buffer, size, Flagged(flags));
}

// Does the length exchange itself because WithLength returns int, which would narrow the byte
// count.
ssize_t ReceiveFrom(int fd, void* buffer, size_t size, int flags, void* address, size_t* length) {
  socklen_t n = static_cast<socklen_t>(*length);
  ssize_t const r = ::recvfrom(fd, buffer, size, Flagged(flags), Raw(address), &n);
  if (r >= 0) *length = n;
  return r;
}

int Shutdown(int fd, Direction direction) {
  return ::shutdown(fd, direction == kStopReading   ? SHUT_RD
                        : direction == kStopWriting ? SHUT_WR
                                                    : SHUT_RDWR);
}

// Reading SO_ERROR also clears it, so a second call gives 0. If the query itself fails, its errno
// is the answer.
int PendingError(int fd) {
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) return errno;
  return error;
}

bool GetOption(int fd, Option option, int* value) {
  int level = 0, name = 0;
  if (!LevelOf(option, &level, &name)) return false;
  socklen_t len = sizeof *value;
  return ::getsockopt(fd, level, name, value, &len) == 0;
}

// Linux doubles a buffer size it is given: setting 65536, where the host's limit allows it, makes
// GetOption report 131072.
bool SetOption(int fd, Option option, int value) {
  int level = 0, name = 0;
  if (!LevelOf(option, &level, &name)) return false;
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool GetLinger(int fd, bool* on, int* seconds) {
  linger l = {0, 0};
  socklen_t len = sizeof l;
  if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) < 0) return false;
  *on = l.l_onoff != 0;
  *seconds = l.l_linger;
  return true;
}

// On with 0 seconds makes Close reset a stream connection and drop its unsent data.
bool SetLinger(int fd, bool on, int seconds) {
  linger l = {on ? 1 : 0, seconds};
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

unsigned ServicePort(char const* name, char const* protocol) {
  servent result;
  servent* found = nullptr;
  char scratch[1024];
  if (::getservbyname_r(name, protocol, &result, scratch, sizeof scratch, &found) != 0 ||
      found == nullptr)
    return 0;
  // s_port is an int holding 16 bits in network order. On a little-endian host port 21 is stored
  // as 5376 (0x1500), and ntohs gives 21 back.
  return ntohs(static_cast<uint16_t>(found->s_port));
}

std::string ServiceName(unsigned port, char const* protocol) {
  servent result;
  servent* found = nullptr;
  char scratch[1024];
  if (::getservbyport_r(static_cast<int>(htons(static_cast<uint16_t>(port))), protocol, &result,
                        scratch, sizeof scratch, &found) != 0 ||
      found == nullptr || found->s_name == nullptr)
    return std::string();
  // The name lies in scratch, which ends with this call; the returned string is a copy.
  return found->s_name;
}

// Returns 1 when ready, 0 on timeout and -1 on failure, EINTR included. kFailed and kHungUp can be
// reported without being asked for.
int WaitReady(int fd, short events, int timeoutMs, short* happened) {
  pollfd p = {fd, events, 0};
  int const n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (happened != nullptr) *happened = p.revents;
  return n;
}

int WaitAnyReady(Watch* watches, int count, int timeoutMs) {
  static_assert(sizeof(Watch) == sizeof(pollfd) &&
                    offsetof(Watch, events) == offsetof(pollfd, events) &&
                    offsetof(Watch, happened) == offsetof(pollfd, revents),
                "a watch must be laid out as the host's pollfd");
  // Cast in place, so poll writes each result straight into the caller's happened field.
  return ::poll(reinterpret_cast<pollfd*>(watches), static_cast<nfds_t>(count),
                timeoutMs < 0 ? -1 : timeoutMs);
}

bool ReadableNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Timeout 0 never blocks. An error on the descriptor also counts as readable; a failed poll
  // gives false.
  return ::poll(&p, 1, 0) > 0;
}

// The host lists an adapter once per address family, so a first pass finds name and IPv4 address,
// and a second finds the hardware address under the same name.
bool FirstAdapter(Adapter* adapter) {
  *adapter = Adapter{};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, ip, sizeof ip);
    adapter->name = a->ifa_name;
    adapter->address = ip;
    break;
  }
  // With no name from the first pass this loop does not run, and the result is true with an empty
  // adapter.
  for (ifaddrs* a = list; !adapter->name.empty() && a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (adapter->name != a->ifa_name) continue;
    auto const* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
    // A hardware address shorter than six bytes leaves mac empty.
    if (ll->sll_halen < 6) break;
    unsigned char const* b = ll->sll_addr;
    char mac[20];
    // Bytes 00 1a 2b 3c 4d 5e become "001a.2b3c.4d5e", 14 characters and the terminator.
    std::snprintf(mac, sizeof mac, "%02x%02x.%02x%02x.%02x%02x", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    adapter->mac = mac;
    break;
  }
  // Freed only now, since both passes read names and addresses inside the list; the adapter holds
  // copies.
  freeifaddrs(list);
  return true;
}

}  // namespace platform::sockets
