// The FTP client library: the caller-owned library and connection records,
// the library's error codes with their texts, and the operations the file
// buffers and the network volume use.
//
// Every operation that takes a connection record checks it first: a missing
// record gives -139, one whose magic text is wrong -138. Failures are
// negative codes from -100 to -199 (and -1), also stored in the record's
// lastErrorCode; 0 is success. Nothing is thrown.
//
// FTPOpenHost connects (with redialling), logs in and learns the server's
// features; until a record is open every request that needs the server fails
// as "not connected" (-159), and the transfer buffer, which an open
// allocates, is not present (-175 for transfers). Data connections are
// active (PORT) or passive; a passive one always goes to the control
// connection's peer, whatever address the server's reply names.
#pragma once

#include <netinet/in.h>
#include <time.h>

#include <cstdint>
#include <cstdio>

inline constexpr char kLibraryMagic[] = "LibNcFTP 3.1.8";

// Error codes of the library; FTPStrError gives their texts.
enum : int {
  kNoErr = 0,
  kErrGeneric = -1,
  kErrUnknownHost = -105,
  kErrNewStreamSocket = -106,
  kErrGetSockName = -110,
  kErrBindDataSocket = -111,
  kErrListenDataSocket = -112,
  kErrPassiveModeFailed = -113,
  kErrConnectDataSocket = -115,
  kErrAcceptDataSocket = -116,
  kErrSetStartPoint = -117,
  kErrConnectMiscErr = -118,
  kErrConnectRetryableErr = -119,
  kErrConnectRefused = -120,
  kErrBadTransferType = -121,
  kErrMallocFailed = -123,
  kErrRETRFailed = -131,
  kErrSTORFailed = -132,
  kErrWriteFailed = -133,
  kErrSocketWriteFailed = -135,
  kErrSocketReadFailed = -136,
  kErrBadMagic = -138,
  kErrBadParameter = -139,
  kErrSIZEFailed = -145,
  kErrMDTMFailed = -146,
  kErrTYPEFailed = -147,
  kErrSIZENotAvailable = -148,
  kErrRemoteHostClosedConnectionDuringLogin = -153,
  kErrBadRemoteUser = -154,
  kErrBadRemoteUserOrPassword = -155,
  kErrLoginFailed = -156,
  kErrInvalidReplyFromServer = -157,
  kErrRemoteHostClosedConnection = -158,
  kErrNotConnected = -159,
  kErrCouldNotStartDataTransfer = -160,
  kErrDataTransferFailed = -161,
  kErrPORTFailed = -162,
  kErrPASVFailed = -163,
  kErrDataTransferAborted = -169,
  kErrTransferBufferNotAllocated = -175,
  kErrNoSpaceLeft = -192,  // the server's reply 452 to a data command or PORT
  kErrControlTimedOut = -193,
  kErrDataTimedOut = -194,
  kErrNoHostSpecified = -196,
  kErrProxyDataConnectionsDisabled = -198,
  kErrDataConnOriginatedFromBadPort = -199,
};

// Transfer types (the TYPE command's argument).
enum : int { kTypeBinary = 'I', kTypeAscii = 'A' };

// Data command directions.
enum : int { kNetReading = 65, kNetWriting = 64 };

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
// mode 1 at the start of a transfer, 2 while it runs, 3 at its end.
typedef void (*FtpProgressHandler)(FtpConnectionRecord* connection, int mode);

// Bytes of the control connection's line reader.
inline constexpr int kControlLineBufferSize = 768;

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
  int32_t canSize;     // -1 not yet known, 0 absent, 1 present
  unsigned char* buf;  // the transfer buffer
  uint32_t bufSize;
  int32_t ownsTransferBuffer;
  int controlReadSocket;
  int controlWriteSocket;
  int dataConnSocket;
  int32_t downloadCount;
  int32_t uploadCount;

  // Peers and own ends of the control and data connections (IPv4).
  sockaddr_in serverControlAddress;
  sockaddr_in localControlAddress;
  sockaddr_in serverDataAddress;
  sockaddr_in localDataAddress;
  char hostAddressText[32];  // the dotted address connected to
  // Server features: -1 not yet known, 0 absent, 1 present.
  int32_t canPasv;
  int32_t canRest;
  int32_t canFeat;
  int32_t canHelpSite;
  int32_t canSiteRetrBufSize;
  int32_t canSiteRBufSiz;
  int32_t canSiteRBufSz;
  int32_t canSiteStorBufSize;
  int32_t canSiteSBufSiz;
  int32_t canSiteSBufSz;
  int32_t canSiteBufSize;
  int32_t keepPassword;        // else a named login overwrites the password
  int32_t allowProxyForPORT;   // accept active data connections from elsewhere
  int32_t require20;           // active data connections come from port 20
  int32_t abortConsumedReply;  // an abort read the data command's final reply
  int32_t dataSocketConnected;
  // Shut the unused direction of a data socket down once it is connected.
  int32_t shutdownUnusedSideOfSockets;
  int32_t dataTimeouts;
  int32_t stalledSeconds;
  char const* asciiSuffixList;  // "|.txt|.htm|": ASCII type by extension
  // Transfer timing and progress.
  int32_t progressOn;
  FtpProgressHandler progressHandler;
  timespec transferStart;
  double elapsedSeconds;
  double rateKilobytes;
  double secondsLeft;
  int32_t percentDone;
  timespec nextProgressAt;
  // The control connection's line reader.
  char controlLineBuffer[kControlLineBufferSize];
  int32_t controlLineStart;
  int32_t controlLineEnd;
};

// One reply of the server: its code, class (the code's first digit) and
// text lines without the code.
struct FtpReply {
  int32_t replyClass;
  int32_t code;
  int32_t printStyle;   // 2: kept out of the last-reply fields
  int32_t eofAccepted;  // the server may close instead of replying (QUIT)
  int32_t sawEof;
  int32_t lineCount;
  char** lines;
};

// The FTP debugging switch of the run-time options: the library's debug
// lines also go to the program's log.
extern int32_t MORVU_ftpDebugFlag;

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

// The library's debug output: the program's log (MORVU_ftpDebugFlag), the
// connection's debug stream and its debug procedure (at most 255
// characters). Never fails.
void PrintF(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));

// Connects to host and port (redialling up to dialLimit times,
// redialSpacing seconds apart), logs in with user and password and learns
// the server's features.
int FTPOpenHost(FtpConnectionRecord* connection);
// QUIT, then closes the control connection and frees the transfer buffer.
int FTPCloseHost(FtpConnectionRecord* connection);

// Replies and commands. A PASS command's argument never reaches a log.
FtpReply* InitResponse();
int GetResponse(FtpConnectionRecord* connection, FtpReply* reply);
void DoneWithResponse(FtpConnectionRecord* connection, FtpReply* reply);
int FTPSendCommand(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));
// Command and reply: the reply's class, or a negative code.
int FTPCmd(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));
int RCmd(FtpConnectionRecord* connection, FtpReply* reply, char const* format, ...)
    __attribute__((format(printf, 3, 4)));

// Data connections.
int FTPSetTransferType(FtpConnectionRecord* connection, int type);
int OpenDataConnection(FtpConnectionRecord* connection, int mode);
int AcceptDataConnection(FtpConnectionRecord* connection);
void CloseDataConnection(FtpConnectionRecord* connection);
int FTPSetStartOffset(FtpConnectionRecord* connection, long long offset);
int FTPSendPort(FtpConnectionRecord* connection, sockaddr_in* address);
void FTPAbortDataTransfer(FtpConnectionRecord* connection);
void FTPCheckForRestartModeAvailability(FtpConnectionRecord* connection);
void FTPSetUploadSocketBufferSize(FtpConnectionRecord* connection);
void AutomaticallyUseASCIIModeDependingOnExtension(FtpConnectionRecord* connection,
                                                   char const* path, int* type);
// 1 when the data socket is ready (or a cancel request came), 0 after 60
// seconds without.
int WaitForRemoteInput(FtpConnectionRecord* connection);
int WaitForRemoteOutput(FtpConnectionRecord* connection);
// Bytes moved, -2 on time-out, -1 on failure (errno set).
int SRead(int socket, void* buffer, size_t size, int timeoutSeconds, int flags);
int SWrite(int socket, void const* data, size_t size, int timeoutSeconds, int flags);
void FTPInitIOTimer(FtpConnectionRecord* connection);
void FTPStartIOTimer(FtpConnectionRecord* connection);
void FTPUpdateIOTimer(FtpConnectionRecord* connection);
void FTPStopIOTimer(FtpConnectionRecord* connection);

// Starts a data command (kNetReading or kNetWriting) on a data connection
// of the connection's mode, from startOffset (-1 or 0: the start); ends it,
// reading the final reply when asked.
int FTPStartDataCmd(FtpConnectionRecord* connection, int direction, int type, long long startOffset,
                    char const* format, ...) __attribute__((format(printf, 5, 6)));
int FTPEndDataCmd(FtpConnectionRecord* connection, int readReply);

// The size of a remote file (-1 when it cannot be told), in the transfer
// type given.
int FTPFileSize(FtpConnectionRecord* connection, char const* path, long long* size, int type);

// Streaming transfers: start, one buffer at a time, end. Only one transfer
// runs on a connection at a time.
// The received buffer written to a local descriptor (not used by the file
// buffers).
int FTPGetOneFWrite(FtpConnectionRecord* connection, unsigned char const* data,
                    unsigned long length, int descriptor);
int FTPStartGetOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    long long expectedSize, long modTime, int resume, int append, int deleteFlag,
                    void* resumeProc);
// The count read, 0 at the end of the remote file, or a negative code.
int FTPGetOneFBuf(FtpConnectionRecord* connection, unsigned char* buffer, unsigned long size);
int FTPEndGetOneF(FtpConnectionRecord* connection);
int FTPStartPutOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    int append, char const* prefix, char const* suffix, int resume, int deleteFlag,
                    void* resumeProc, long long size);
// Sends everything or fails: 0 or a negative code.
int FTPWriteOneBuf(FtpConnectionRecord* connection, unsigned char const* data,
                   unsigned long length);
int FTPEndPutOneF(FtpConnectionRecord* connection);

}  // extern "C"
