// The FTP client library: the caller-owned library and connection records,
// the library's error codes with their texts, and the operations the file
// buffers and the network volume use.
//
// Every operation that takes a connection record checks it first: a missing
// record gives -139, one whose magic text is wrong -138. Failures are
// negative codes from -100 to -199 (and -1), also stored in the record's
// lastErrorCode; 0 is success. Nothing is thrown.
//
// The control connection is opened by FTPOpenHost, which is not part of this
// library yet: until it is, a connection record is never open, every request
// that needs the server fails as "not connected" (-159), and the transfer
// buffer, which an open allocates, is never present (-175 for transfers).
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr char kLibraryMagic[] = "LibNcFTP 3.1.8";

// Error codes of the library; FTPStrError gives their texts.
enum : int {
  kNoErr = 0,
  kErrGeneric = -1,
  kErrMallocFailed = -123,
  kErrRETRFailed = -131,
  kErrSTORFailed = -132,
  kErrWriteFailed = -133,
  kErrSocketWriteFailed = -135,
  kErrSocketReadFailed = -136,
  kErrBadMagic = -138,
  kErrBadParameter = -139,
  kErrSIZEFailed = -145,
  kErrSIZENotAvailable = -148,
  kErrRemoteHostClosedConnection = -158,
  kErrNotConnected = -159,
  kErrCouldNotStartDataTransfer = -160,
  kErrDataTransferFailed = -161,
  kErrPORTFailed = -162,
  kErrDataTransferAborted = -169,
  kErrTransferBufferNotAllocated = -175,
  kErrNoSpaceLeft = -192,  // the server's reply 452 to a data command or PORT
  kErrControlTimedOut = -193,
  kErrDataTimedOut = -194,
};

// Transfer types (the TYPE command's argument).
enum : int { kTypeBinary = 'I', kTypeAscii = 'A' };

// Data-connection modes.
enum : int { kSendPortMode = 0, kPassiveMode = 1, kFallbackToSendPortMode = 2 };

struct FtpLibraryRecord {
  char magic[16];
  int32_t initialized;
  uint32_t ftpServicePort;  // the "ftp" service's port, else 21
  char anonymousPassword[80];
};

struct FtpConnectionRecord;
typedef void (*FtpDebugHandler)(FtpConnectionRecord* connection, char const* text);

// Zero-filled and given its defaults by FTPInitConnectionInfo; fields in
// their declared order.
struct FtpConnectionRecord {
  char magic[16];
  char host[64];
  char user[64];
  char password[64];
  char account[64];
  uint32_t port;
  int32_t lastErrorCode;
  char lastReplyText[128];
  int32_t lastReplyCode;
  FILE* debugStream;
  FtpDebugHandler debugHandler;
  uint32_t transferTimeout;    // seconds: data socket reads and writes
  uint32_t connectTimeout;     // seconds: connect and accept
  uint32_t controlTimeout;     // seconds: replies and commands
  uint32_t abortReplyTimeout;  // seconds: the reply to ABOR
  int32_t dialLimit;
  int32_t redialSpacing;
  int32_t dataConnectMode;
  uint32_t controlRecvBufferBytes;
  uint32_t controlSendBufferBytes;
  uint32_t dataRecvBufferBytes;
  uint32_t dataSendBufferBytes;
  int64_t bytesDone;
  int64_t expectedBytes;  // -1 when not known
  int32_t remoteModTime;  // -1 when not known
  char const* remoteName;
  int32_t cancelRequest;  // above 0 aborts the running transfer
  int32_t abortRunning;
  int32_t connected;  // the control connection is open
  int32_t loggedIn;
  int32_t currentTypeCode;
  int64_t restartOffset;
  FILE* errorStream;
  FtpDebugHandler errorHandler;
  FtpLibraryRecord* libraryRecord;
  int32_t canSize;  // -1 not yet known, 0 absent, 1 present
  unsigned char* buf;  // the transfer buffer
  uint32_t bufSize;
  int32_t ownsTransferBuffer;
  int controlReadSocket;
  int controlWriteSocket;
  int dataConnSocket;
  int32_t downloadCount;
  int32_t uploadCount;
};

extern "C" {

// Zero-fills the record and stamps it; 0, or -139 for a missing record.
int FTPInitLibrary(FtpLibraryRecord* library);
// Defaults for a connection with a transfer buffer of bufSize bytes, which
// the library allocates itself when the connection opens.
int FTPInitConnectionInfo(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                          uint32_t bufSize);
// The same with a caller's buffer (null: the library allocates one).
int FTPInitConnectionInfo2(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                           unsigned char* buf, uint32_t bufSize);

// "miscellaneous error" for -1, "no error" for 0, the table's text for
// 100 to 199 of either sign, else "unrecognized error number".
char const* FTPStrError(int code);

// Reports an error to the connection's error stream and handlers (and its
// debug stream when that is another one); with withSystemError the text of
// the current errno is added.
void FTPLogError(FtpConnectionRecord* connection, int withSystemError, char const* format, ...)
    __attribute__((format(printf, 3, 4)));

// The size of a remote file (-1 when it cannot be told), in the transfer
// type given.
int FTPFileSize(FtpConnectionRecord* connection, char const* path, long long* size, int type);

// Streaming transfers: start, one buffer at a time, end. Only one transfer
// runs on a connection at a time.
int FTPStartGetOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    long long expectedSize, long modTime, int resume, int append, int deleteFlag,
                    void* resumeProc);
// The count read, 0 at the end of the remote file, or a negative code.
int FTPGetOneFBuf(FtpConnectionRecord* connection, unsigned char* buffer, unsigned long size);
int FTPEndGetOneF(FtpConnectionRecord* connection);
int FTPStartPutOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    int append, char const* prefix, char const* suffix, int resume,
                    int deleteFlag, void* resumeProc, long long size);
// Sends everything or fails: 0 or a negative code.
int FTPWriteOneBuf(FtpConnectionRecord* connection, unsigned char const* data,
                   unsigned long length);
int FTPEndPutOneF(FtpConnectionRecord* connection);

}  // extern "C"
