// What the system asks of the host's network: the adapter the recorder is
// reached through, and the socket calls of the code that is itself a socket
// layer (the runtime's socket class, Utilities/RTXSocket.h, the network
// link, remfold's FTP client). An address goes in and out as the bytes of
// the host's own socket address (address, length), as those layers keep it;
// IPv4 builds one of them. Calls answer as the host does: -1 (or false) with
// errno set on failure.
#pragma once

#include <sys/types.h>  // ssize_t

#include <cstddef>
#include <cstdint>
#include <string>

struct hostent;

namespace platform::sockets {

// An IPv4 socket address, byte for byte the host's own; port and address
// in network order.
struct IPv4 {
  uint16_t family = 2;  // the host's IPv4 family (checked where it is defined)
  uint16_t port = 0;
  uint32_t address = 0;
  uint8_t zero[8] = {};
};

// Network order from the host's and back.
uint16_t NetworkOrder16(uint16_t value);
uint32_t NetworkOrder32(uint32_t value);
uint16_t HostOrder16(uint16_t value);
uint32_t HostOrder32(uint32_t value);
// The host's IPv4 family number, for an address kept as its raw bytes.
uint16_t IPv4Family();

// A dotted IPv4 text into *address (network order); false when it is none.
bool ParseDotted(char const* text, uint32_t* address);
// The dotted text of an address in network order ("" when it cannot be).
std::string Dotted(uint32_t address);
// The first IPv4 address of a host name or dotted text, as dotted text.
// 0, or the resolver's failure: kResolveSystem (errno tells), kResolveMemory
// or another (the name is not known).
enum { kResolveSystem = -1, kResolveMemory = -2, kResolveUnknown = -3 };
int ResolveDotted(char const* host, std::string* dotted);
// The host name an IPv4 address (network order) is known by; the same codes.
int NameOfAddress(uint32_t address, std::string* name);

// The host's entry for a name or an address (family, length), in the
// caller's scratch room; false when it has none.
bool HostEntryByName(hostent* entry, char const* name, char* scratch, size_t scratchSize);
bool HostEntryByAddress(hostent* entry, void const* address, int length, int family, char* scratch,
                        size_t scratchSize);

// A new IPv4 socket, closed on exec.
enum Kind { kStream, kDatagram };
int Open(Kind kind);
bool Close(int fd);

int Bind(int fd, void const* address, size_t length);
int Connect(int fd, void const* address, size_t length);  // retried when interrupted
int Listen(int fd, int backlog);
// A new connection (closed on exec); *length in: room, out: the size.
int Accept(int fd, void* address, size_t* length);
int LocalAddress(int fd, void* address, size_t* length);
int PeerAddress(int fd, void* address, size_t* length);
// Lets a second socket bind the same port (a more specific address).
bool ShareAddress(int fd);
// Switches the descriptor's non-blocking mode (*was, may be null: what it
// was before); false on failure.
bool SetNonBlocking(int fd, bool on, bool* was = nullptr);

// Stops one or both directions of a connection.
enum Direction { kStopReading, kStopWriting, kStopBoth };
int Shutdown(int fd, Direction direction);
// The error a non-blocking connect ended in (0 when it connected).
int PendingError(int fd);

// Integer options; false (errno set) when the host refuses.
enum Option { kKeepAlive, kNoDelay, kInlineUrgent, kTypeOfService, kReceiveBuffer, kSendBuffer };
// The types of service that ask for throughput (bulk data) and for a low
// delay (commands).
constexpr int kThroughputService = 0x08;
constexpr int kLowDelayService = 0x10;
bool GetOption(int fd, Option option, int* value);
bool SetOption(int fd, Option option, int value);
// Lingering on close: *on and *seconds; false when it cannot be read.
bool GetLinger(int fd, bool* on, int* seconds);
bool SetLinger(int fd, bool on, int seconds);

// The port (host order) of a named service over "tcp" or "udp", 0 when it
// is not known, and the name of a port's service, empty when none.
unsigned ServicePort(char const* name, char const* protocol);
std::string ServiceName(unsigned port, char const* protocol);

// Waits until the descriptor is ready for events (or hung up, or in error)
// for at most timeoutMs (negative: no limit): the host poll's result, with
// what happened in *happened (may be null).
enum Events : short { kReadable = 1, kUrgent = 2, kWritable = 4, kFailed = 8, kHungUp = 16 };
int WaitReady(int fd, short events, int timeoutMs, short* happened = nullptr);
// The same over several descriptors (negative ones are skipped).
struct Watch {
  int fd;
  short events;
  short happened;
};
int WaitAnyReady(Watch* watches, int count, int timeoutMs);

// Send and receive: a broken connection never raises a signal; kDontWait
// answers at once (EAGAIN when nothing is ready); kUrgentData sends out of
// band.
enum Flags { kDontWait = 1, kUrgentData = 2 };
ssize_t Send(int fd, void const* data, size_t size, int flags = 0);
ssize_t SendTo(int fd, void const* data, size_t size, void const* address, size_t length);
ssize_t Receive(int fd, void* buffer, size_t size, int flags = 0);
ssize_t ReceiveFrom(int fd, void* buffer, size_t size, int flags, void* address, size_t* length);
// Whether the descriptor has something to read (or has hung up) now.
bool ReadableNow(int fd);

struct Adapter {
  std::string name;
  std::string address;  // dotted IPv4
  std::string mac;      // "xxxx.xxxx.xxxx", empty when the host gives none
};

// The first adapter with an IPv4 address that is not the loopback. False
// when the host's list cannot be read; adapter->name empty when none is up.
bool FirstAdapter(Adapter* adapter);

}  // namespace platform::sockets
