// Network endpoints over the host's BSD sockets: one IPv4 socket, stream
// (TCP) or datagram (UDP), set up from a "host:port" text. Every failure
// throws (RTXNetworkException, RTXMemoryException, or RTXEventException when
// a registered wait object cancels a wait).
//
// Every blocking wait of a socket is cut into slices of at most 500 ms; a
// registered wait object (RTXEvent) that is signalled cancels the wait at
// once by throwing RTXEventException with that event. Waits follow
// platform::Clock, so Virtual time drives their time-outs.
//
// A socket object is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "SList.h"
#include "ZString.h"
#include "platform/kernel/OS.h"

class RTXEvent;

// Items of the multiple-object wait's bookkeeping.
struct RTXEventItem {
  thread_id thread;  // the waiting thread
  RTXEvent* trigger;
};

struct RTXSyncItem {
  thread_id thread;  // the waiting thread
  RTXEvent* event;
  int32_t index;  // of the event in the caller's array
  bool signalled;
};

// Module switch of the socket layer's debug lines (off).
extern int RTXSOCKET_DebugFlag;

// One IPv4 address in the host's socket-address layout, zero-padded to
// 32 bytes. Port and address are kept in network byte order.
class SocketAddr {
 public:
  SocketAddr();
  virtual ~SocketAddr();
  SocketAddr(SocketAddr const&) = default;
  SocketAddr& operator=(SocketAddr const&) = default;

  void* SockAddrPtr() { return bytes; }  // the whole address, for host calls
  void* AddrPtr();                       // the 32-bit address field
  int Size() const { return 32; }
  unsigned short Family() const;
  void Family(unsigned short family);
  unsigned short Port() const;
  void Port(unsigned short networkOrderPort);
  unsigned int Addr() const;
  void Addr(unsigned int networkOrderAddr);

 private:
  alignas(8) unsigned char bytes[32];
};

// Closes a descriptor.
void M_CloseSocket(int fd);
// Dotted IPv4 text into the address field; 1 when parsed, else 0.
int M_InetPtoN(char* text, SocketAddr* addr);
// The address as dotted text into a 16-byte buffer; returns the buffer.
char* M_InetNtoP(SocketAddr* addr, char* buffer);

class RTXSocket {
 public:
  // 0 or 1; any other value is refused by UseProtocol.
  enum RTXProtocol : int { RTXPROTOCOL_IP = 0, RTXPROTOCOL_IP_ALT = 1 };
  // 1 makes a datagram socket; 0 and anything else a stream socket.
  enum RTXCommunication : int { RTXCOMM_STREAM = 0, RTXCOMM_DATAGRAM = 1 };

  RTXSocket();
  explicit RTXSocket(unsigned short port);
  // The copy takes over the connection; the listening socket stays with the
  // source, which alone closes it.
  RTXSocket(RTXSocket const& other);
  RTXSocket& operator=(RTXSocket const& other);
  void CopyIt(RTXSocket& other);
  virtual ~RTXSocket();

  // Closes anything open, then creates a new socket for "host:port" ("*" for
  // any local address; port 0 lets the kernel choose when binding).
  void UseProtocol(RTXProtocol protocol, ZString address, RTXCommunication communication);
  void InitializeProtocol(ZString address);

  void SetTimeout(unsigned long milliseconds) { timeout = static_cast<uint32_t>(milliseconds); }
  void SetSocketAddress(unsigned long networkOrderAddr);
  RTXCommunication GetUseType() const { return communication; }
  RTXProtocol GetUseProtocol() const { return protocol; }
  bool GetListenInitialized() const { return listening; }
  unsigned short GetUsePort() const { return port; }

  // Peer address: family (AF_INET when none is given), port in host byte
  // order, address as stored (network order). Each may be null.
  void SetClientSocketAddress(unsigned long* family, unsigned long* port, unsigned long* addr);
  // The same back, and the dotted text into a 16-byte buffer.
  void GetClientSocketAddress(unsigned long* family, unsigned long* port, unsigned long* addr,
                              char* text);

  // Binds once, then: a stream socket listens and accepts one client (the
  // new connection); a datagram socket waits for its first datagram. Returns
  // the connection's descriptor.
  virtual int ListenForConnection();
  // Connects to the address; a refused connection throws.
  virtual int CreateConnection();
  virtual void CloseConnection();
  // *count: the buffer size on entry, the bytes received on return.
  virtual void ReceiveData(void* buffer, unsigned long* count);
  void ReceiveData(void* buffer, unsigned long* count, void* unused);
  virtual unsigned long SendData(void const* data, unsigned long count);

  // Null-terminated lists of events.
  void AddWaitObjects(RTXEvent* event, ...);
  void RemoveWaitObjects(RTXEvent* event, ...);
  void SetWaitObjects(RTXSocket const* other);

  ZString GetObjectAddress(bool withPort);
  ZString GetAddressFromName(ZString host);
  ZString GetNameFromAddress(ZString dotted);
  ZString GetConnectedAddress(bool withPort);
  void GetSockName(int fd);

  // kind 1 accept, 2 readable, 3 check the wait objects only. Time-out in
  // milliseconds; -1 (or 0xFFFFFFFF) is without limit.
  void EventWait(int fd, unsigned long kind, unsigned long timeoutMs);

 protected:
  friend class RTXProxySocket;

  // Closes the connection's descriptor (never the socket of another owner).
  void DropConnection();

  bool notOwner;
  // The receiving task starts the listening while the link's own task asks
  // for it.
  std::atomic<bool> listening;
  bool connected;
  bool closed;
  bool replyToPeer;
  uint32_t timeout;  // ms, datagram receives
  RTXProtocol protocol;
  RTXCommunication communication;
  ZString address;
  unsigned short port;
  int32_t sock;
  int32_t addrLen;
  int32_t connSock;
  SocketAddr* sockAddr;
  SocketAddr* peerAddr;
  SList<RTXEvent*> waitObjects;
};

// Line-oriented receiving and sending over a stream socket.
class RTXLineSocket : public RTXSocket {
 public:
  RTXLineSocket();
  RTXLineSocket(RTXLineSocket const& other);
  RTXLineSocket& operator=(RTXLineSocket const& other);
  void CopyIt(RTXLineSocket& other);
  ~RTXLineSocket() override;

  void SetEOLCode(ZString code);
  ZString GetEOLCode() const { return eolCode; }
  void SetMaxLineLength(unsigned long length) { maxLineLength = static_cast<uint32_t>(length); }
  unsigned long GetMaxLineLength() const { return maxLineLength; }

  using RTXSocket::ReceiveData;
  // Serves buffered bytes first.
  void ReceiveData(void* buffer, unsigned long* count) override;
  // The next line, without its end-of-line code.
  virtual ZString ReceiveLine();
  virtual void SendLine(ZString text);

 private:
  ZString eolCode;
  uint32_t maxLineLength;  // 0: no limit
  char* lineBuffer;
  int32_t bufferCapacity;
  int32_t bytesBuffered;
};

// A stream connection through an HTTP proxy (CONNECT request).
class RTXProxySocket : public RTXLineSocket {
 public:
  enum RTXProxyType : int { RTXPROXY_HTTP = 0 };

  RTXProxySocket();
  RTXProxySocket(RTXProxySocket const& other);
  RTXProxySocket& operator=(RTXProxySocket const& other);
  ~RTXProxySocket() override;

  void EnableProxy(bool on) { enabled = on; }
  bool IsEnabled() const { return enabled; }
  void SetProxyServer(RTXProxyType type, ZString hostPort);
  RTXProxyType GetProxyType() const { return proxyType; }
  ZString GetProxyAddress() const { return proxyAddress; }

  int CreateConnection() override;
  void CloseConnection() override;

 private:
  void CopyProxy(RTXProxySocket const& other);

  bool enabled;
  RTXProxyType proxyType;
  ZString proxyAddress;
  RTXLineSocket target;  // the real destination's settings while proxied
};

// Waits for any (waitAll false) or all of the events. Time-out in
// microseconds: 0 without limit, -1 no waiting (as RTXEvent::Wait).
// Any: returns the index of the first signalled event in array order, or a
// negative status (B_TIMED_OUT, -1); the signal stays with the event, whose
// owner takes it with Wait. All: takes a signal of each event (0), or
// returns the failure status with none taken. An empty set pauses for the
// time-out and returns -2.
long MultipleObjectsWait(RTXEvent** events, long count, bool waitAll, unsigned long timeoutUs);
