// The FTP client's socket layer: connect and accept within a time limit,
// reads and writes that give up after a number of seconds, a buffered line
// reader, readiness waits, a timed close, socket options and the
// conversions between host names, services, ports and address texts.
//
// Results: a count or 0 on success, -1 on an error with errno set, -2 on a
// time-out with errno ETIMEDOUT; invalid arguments give -1 with EINVAL.
// Time limits are whole seconds. A peer that goes away shows up as an error
// result, never as a broken-pipe signal.
#pragma once

#include <cstddef>

#include "platform/kernel/SocketTypes.h"

// Flags of SRead and SWrite.
enum : int {
  kFullBufferRequired = 1,
  kFullBufferRequiredExceptLast = 2,
  kNoFirstSelect = 8,  // the caller has just waited for readiness
};

struct SocketLineReader {
  char* buf;
  char* readCursor;  // next unread byte
  char* readLimit;   // end of the valid bytes
  int curSize;       // bytes of the last refill
  size_t bufSize;
  int ownsBuffer;
  int fd;
  int timeout;      // seconds for each refill
  int needLineEnd;  // a line ends only at its newline; the overflow is dropped
};

extern "C" {

int SConnect(int sock, sockaddr_in const* addr, int tlen);
int SAccept(int sock, sockaddr_in* addr, int tlen);
int SSetFIONBIO(int sock, int on);

int SRead(int sock, void* buf, size_t size, int tlen, int flags);
int SWrite(int sock, void const* buf, size_t size, int tlen, int flags);
// 1 ready (or an exceptional condition), 0 otherwise; tlen <= 0 waits
// without limit.
int SWaitUntilReadyForReading(int sock, int tlen);
int SWaitUntilReadyForWriting(int sock, int tlen);

int InitSReadlineInfo(SocketLineReader* info, int fd, char* buf, size_t bufSize, int tlen,
                      int needLineEnd);
// The line's length (its line feed included when it fit), 0 at the end of
// the stream, or the negative result of the refill.
int SReadline(SocketLineReader* info, char* line, size_t size);
void FlushSReadlineInfo(SocketLineReader* info);
void DisposeSReadlineInfo(SocketLineReader* info);

// Closes, waiting at most tlen seconds for lingering data to go out.
int SClose(int sock, int tlen);
int SCloseSocket(int sock);
typedef void (*SioSignalHandler)(int);
SioSignalHandler SSignal(int signal, SioSignalHandler handler);

int GetSocketBufSize(int sock, size_t* recvBytes, size_t* sendBytes);
int SetSocketBufSize(int sock, size_t recvBytes, size_t sendBytes);
int GetSocketKeepAlive(int sock);
int SetSocketKeepAlive(int sock, int on);
int GetSocketNagleAlgorithm(int sock);
int SetSocketNagleAlgorithm(int sock, int value);
int GetSocketInlineOutOfBandData(int sock);
int SetSocketInlineOutOfBandData(int sock, int on);
int GetSocketTypeOfService(int sock);
int SetSocketTypeOfService(int sock, int tos);
int GetSocketLinger(int sock, int* seconds);
int SetSocketLinger(int sock, int on, int seconds);

// The port of a service name or number (proto 0, 't' or 'u'), 0 when none.
unsigned int ServiceNameToPortNumber(char const* name, int proto);
// 1 with the service's name, 0 with the number in decimal.
int ServicePortNumberToName(unsigned int port, char* buf, size_t bufSize, int proto);
void InetNtoA(char* dst, in_addr const* addr, size_t dstSize);
// 0, -4 (no port) or -5 (host not found).
int AddrStrToAddr(char const* text, sockaddr_in* addr, int ftpServicePort);
// "%h" host, "%p" port, "%s"/"%t"/"%u" service names, "%%" (default
// "%h:%p").
char* AddrToAddrStr(char* dst, size_t dstSize, sockaddr_in const* addr, int useDNS,
                    char const* format);
int GetHostByName(hostent* entry, char const* name, char* scratch, size_t scratchSize);
int GetHostByAddr(hostent* entry, void const* addr, int addrLen, int family, char* scratch,
                  size_t scratchSize);
int GetHostEntry(hostent* entry, char const* host, in_addr* address, char* scratch,
                 size_t scratchSize);
// How this machine's qualified name was found (2 to 10), or -1, -2, -3.
int GetOurHostName(char* dst, size_t dstSize);

}  // extern "C"
