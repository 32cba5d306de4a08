// The FTP client library: the caller-owned library and connection records,
// the library's error codes with their texts, and every operation on a
// connection: opening with redial and login, commands and replies, data
// connections, listings, whole-file and streaming transfers, file queries
// and remote file operations.
//
// Every operation that takes a connection record checks it first: a missing
// record gives -139, one whose magic text is wrong -138. Failures are
// negative codes from -100 to -199 (and -1), also stored in the record's
// lastErrorCode; 0 is success. Nothing is thrown.
//
// Until a record is open every request that needs the server fails as "not
// connected" (-159), and the transfer buffer, which an open allocates, is
// not present (-175 for transfers). No command line carries a carriage
// return or line feed taken from a name: such a request fails with -139
// before anything is sent. A passive reply that names another host than
// the control connection's peer is refused.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdio>

#include "file/ftp/FtpSocket.h"
#include "file/ftp/FtpStrings.h"
#include "platform/kernel/SocketTypes.h"

inline constexpr char kLibraryMagic[] = "LibNcFTP 3.1.8";
inline constexpr char kLibraryVersion[] = "@(#) LibNcFTP 3.1.8 (May 26, 2004)";
inline constexpr char kSocketLayerVersion[] = "@(#) libsio 6.2.0 (September 1, 2003)";

// Error codes of the library; FTPStrError gives their texts.
enum : int {
  kNoErr = 0,
  kErrGeneric = -1,
  kErrGetHostNameFailed = -100,
  kErrHostnameNoDomain = -101,
  kErrSetLinger = -102,
  kErrSetTypeOfService = -103,
  kErrSetOutOfBandInline = -104,
  kErrUnknownHost = -105,
  kErrNewStreamSocket = -106,
  kErrDupSocket = -107,
  kErrFdopenR = -108,
  kErrFdopenW = -109,
  kErrGetSockName = -110,
  kErrBindDataSocket = -111,
  kErrListenDataSocket = -112,
  kErrPassiveModeFailed = -113,
  kErrServerSentBogusPortNumber = -114,
  kErrConnectDataSocket = -115,
  kErrAcceptDataSocket = -116,
  kErrSetStartPoint = -117,
  kErrConnectMiscErr = -118,
  kErrConnectRetryableErr = -119,
  kErrConnectRefused = -120,
  kErrBadTransferType = -121,
  kErrInvalidDirParam = -122,
  kErrMallocFailed = -123,
  kErrPWDFailed = -124,
  kErrCWDFailed = -125,
  kErrRMDFailed = -126,
  kErrBadLineList = -127,
  kErrUnimplementedOption = -128,
  kErrUnimplemented = -129,
  kErrLISTFailed = -130,
  kErrRETRFailed = -131,
  kErrSTORFailed = -132,
  kErrWriteFailed = -133,
  kErrReadFailed = -134,
  kErrSocketWriteFailed = -135,
  kErrSocketReadFailed = -136,
  kErrOpenFailed = -137,
  kErrBadMagic = -138,
  kErrBadParameter = -139,
  kErrMKDFailed = -140,
  kErrCannotGoToPrevDir = -141,
  kErrChmodFailed = -142,
  kErrUmaskFailed = -143,
  kErrDELEFailed = -144,
  kErrSIZEFailed = -145,
  kErrMDTMFailed = -146,
  kErrTYPEFailed = -147,
  kErrSIZENotAvailable = -148,
  kErrMDTMNotAvailable = -149,
  kErrRenameFailed = -150,
  kErrGlobFailed = -151,
  kErrSetKeepAlive = -152,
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
  kErrUTIMEFailed = -164,
  kErrUTIMENotAvailable = -165,
  kErrHELPFailed = -166,
  kErrLocalDeleteFailed = -167,
  kErrLseekFailed = -168,
  kErrDataTransferAborted = -169,
  kErrSYMLINKFailed = -170,
  kErrSYMLINKNotAvailable = -171,
  kErrGlobNoMatch = -172,
  kErrFEATNotAvailable = -173,
  kErrNoValidFilesSpecified = -174,
  kErrTransferBufferNotAllocated = -175,
  kErrLocalSameAsRemote = -176,
  kErrLocalFileNewer = -177,
  kErrRemoteSameAsLocal = -178,
  kErrMLSDFailed = -179,
  kErrMLSTFailed = -180,
  kErrInvalidMLSTResponse = -181,
  kErrMLSTNotAvailable = -182,
  kErrMLSDNotAvailable = -183,
  kErrSTATFailed = -184,
  kErrSTATwithFileNotAvailable = -185,
  kErrNLSTFailed = -186,
  kErrNLSTwithFileNotAvailable = -187,
  kErrNoSuchFileOrDirectory = -188,
  kErrCantTellIfFileExists = -189,
  kErrFileExistsButCannotDetermineType = -190,
  kErrNotADirectory = -191,
  kErrRecursionLimitReached = -192,
  kErrNoSpaceLeft = -192,  // the server's reply 452 to a data command or PORT
  kErrControlTimedOut = -193,
  kErrDataTimedOut = -194,
  kErrUserCanceled = -195,
  kErrNoHostSpecified = -196,
  kErrRemoteSameAsLocalUpload = -197,
  kErrProxyDataConnectionsDisabled = -198,
  kErrDataConnOriginatedFromBadPort = -199,
};

// Transfer types (the TYPE command's argument).
enum : int { kTypeBinary = 'I', kTypeAscii = 'A', kTypeEbcdic = 'E' };

// Data command directions.
enum : int { kNetReading = 65, kNetWriting = 64 };

// Data-connection modes.
enum : int { kSendPortMode = 0, kPassiveMode = 1, kFallbackToSendPortMode = 2 };

// Server software recognised from the greeting.
enum : int {
  kServerTypeUnknown = 0,
  kServerTypeWuFTPd = 1,
  kServerTypeNcFTPd = 2,
  kServerTypeProFTPD = 3,
  kServerTypeMicrosoftFTP = 4,
  kServerTypeWarFTPd = 5,
  kServerTypeServ_U = 6,
  kServerTypeWFTPD = 7,
  kServerTypeVFTPD = 8,
  kServerTypeFTP_Max = 9,
  kServerTypeRoxen = 10,
  kServerTypeNetWareFTP = 11,
  kServerTypeWS_FTP = 12,
  kServerTypeDguxFTP = 13,
  kServerTypeIBMFTPCS = 14,
  kServerTypePyramid = 15,
};

// MLST facts a server offers (mlstFactMask).
enum : int {
  kMlsOptType = 1,
  kMlsOptSize = 2,
  kMlsOptModify = 4,
  kMlsOptUNIXmode = 8,
  kMlsOptUNIXowner = 16,
  kMlsOptUNIXgroup = 32,
  kMlsOptPerm = 64,
  kMlsOptUNIXuid = 128,
  kMlsOptUNIXgid = 256,
};

// Decisions of a whole-file transfer that meets an existing file.
enum : int {
  kConfirmResumeProcNotUsed = 0,
  kConfirmResumeProcSaidSkip = 1,
  kConfirmResumeProcSaidResume = 2,
  kConfirmResumeProcSaidOverwrite = 3,
  kConfirmResumeProcSaidAppend = 4,
  kConfirmResumeProcSaidBestGuess = 5,
  kConfirmResumeProcSaidCancel = 6,
};

// resumeFlag and appendFlag values of the whole-file transfers.
enum : int { kResumeNo = 0, kResumeYes = 1, kAppendNo = 0, kAppendYes = 1 };
enum : int { kDeleteNo = 0, kDeleteYes = 1 };
enum : int { kRecursiveNo = 0, kRecursiveYes = 1, kGlobNo = 0, kGlobYes = 1 };

struct FtpLibraryRecord {
  char magic[16];
  int32_t initialized;
  uint32_t ftpServicePort;  // the "ftp" service's port, else 21
  char anonymousPassword[80];
};

struct FtpConnectionRecord;
struct FtpReply;
typedef void (*FtpDebugHandler)(FtpConnectionRecord* connection, char const* text);
// mode 1 at the start of a transfer, 2 while it runs, 3 at its end.
typedef void (*FtpProgressHandler)(FtpConnectionRecord* connection, int mode);
typedef void (*FtpGreetingHandler)(FtpConnectionRecord* connection, TextLineList* lines);
// mode 0 before an attempt (value: the attempt from 0), 1 before a pause
// (value: seconds).
typedef void (*FtpRedialHandler)(FtpConnectionRecord* connection, int mode, int value);
typedef void (*FtpReplyHandler)(FtpConnectionRecord* connection, FtpReply* reply);
// Fills buffer (of size bytes) with a password.
typedef void (*FtpPasswordPrompter)(FtpConnectionRecord* connection, FtpReply* reply, char* buffer,
                                    size_t size);
// Chooses what a whole-file transfer does with an existing file.
typedef int (*FtpResumeDecision)(FtpConnectionRecord* connection, char const* localName,
                                 long long localSize, time_t localTime, char const* remoteName,
                                 long long remoteSize, time_t remoteTime, long long* startPoint);

// Bytes of the control connection's line reader.
inline constexpr int kControlLineBufferSize = 768;

// Zero-filled and given its defaults by FTPInitConnectionInfo; fields in
// their declared order.
struct FtpConnectionRecord {
  char magic[16];
  char host[64];
  char user[64];
  char password[64];  // asterisks after a named login, unless keepPassword
  char account[64];
  uint32_t port;
  int32_t lastErrorCode;
  char lastReplyText[128];
  TextLineList lastReplyLines;
  int32_t lastReplyCode;  // -1 when cleared
  FILE* debugStream;
  FtpDebugHandler debugHandler;
  uint32_t transferTimeout;    // seconds: data socket reads and writes
  uint32_t connectTimeout;     // seconds: connect and accept
  uint32_t controlTimeout;     // seconds: replies and commands
  uint32_t abortReplyTimeout;  // seconds: the reply to ABOR
  int32_t dialLimit;           // negative: no limit
  int32_t redialSpacing;       // seconds
  int32_t dataConnectMode;
  int32_t proxyLoginType;  // 0 direct, 1 to 9 through a firewall
  char proxyHost[64];
  char proxyUser[64];
  char proxyPassword[64];
  uint32_t proxyPort;
  uint32_t controlRecvBufferBytes;
  uint32_t controlSendBufferBytes;
  uint32_t dataRecvBufferBytes;
  uint32_t dataSendBufferBytes;
  char const* asciiSuffixList;  // "|.txt|.htm|": ASCII type by extension
  int32_t shutdownUnusedSide;
  uint16_t ephemeralPortLow;
  uint16_t ephemeralPortHigh;
  FtpGreetingHandler greetingHandler;
  FtpRedialHandler redialHandler;
  FtpReplyHandler replyHandler;
  FtpReplyHandler loginReplyHandler;
  FtpPasswordPrompter passwordPrompter;
  FtpProgressHandler progressHandler;
  // Transfer timing and progress.
  int64_t bytesDone;
  int32_t progressOn;
  timeval transferStart;
  double elapsedSeconds;  // -1 when not determined
  double secondsLeft;
  double rateKilobytes;
  double percentDone;
  int64_t expectedBytes;  // -1 when not known
  time_t remoteModTime;   // -1 when not known
  int32_t nextProgressAt;
  char const* remoteName;
  int32_t stalledSeconds;
  int32_t dataTimeouts;
  int32_t cancelRequest;  // above 0 aborts the running transfer
  int32_t abortRunning;
  int32_t abortConsumedReply;  // an abort read the data command's final reply
  char resolvedHostName[64];
  char hostAddressText[32];  // the dotted address connected to
  char* loginDirectory;
  int32_t connected;  // the control connection is open
  int32_t loggedIn;
  int32_t currentTypeCode;
  int64_t restartOffset;
  FILE* errorStream;
  FtpDebugHandler errorHandler;
  FtpLibraryRecord* libraryRecord;
  // Server features: -1 not yet known, 0 absent, 1 present.
  int32_t canPasv;
  int32_t canSize;
  int32_t canMdtm;
  int32_t canRest;
  int32_t canNlstA;
  int32_t canNlstD;
  int32_t canFeat;
  int32_t canMlsd;
  int32_t canMlst;
  int32_t mlstOptsDone;
  int32_t canClnt;
  int32_t canHelpSite;
  int32_t canSiteUtime;
  int32_t canSiteRetrBufSize;
  int32_t canSiteRBufSiz;
  int32_t canSiteRBufSz;
  int32_t canSiteStorBufSize;
  int32_t canSiteSBufSiz;
  int32_t canSiteSBufSz;
  int32_t canSiteBufSize;
  int32_t mlstFactMask;
  int32_t STATfileParamWorks;
  int32_t NLSTfileParamWorks;
  // Peers and own ends of the control and data connections (IPv4).
  sockaddr_in serverControlAddress;
  sockaddr_in serverDataAddress;
  sockaddr_in localControlAddress;
  sockaddr_in localDataAddress;
  unsigned char* buf;  // the transfer buffer
  uint32_t bufSize;
  int32_t ownsTransferBuffer;
  int controlReadSocket;
  int controlWriteSocket;
  int dataConnSocket;
  int32_t keepPassword;       // else a named login overwrites the password
  int32_t require20;          // active data connections come from the port below the control port
  int32_t allowProxyForPORT;  // accept active data connections from elsewhere
  int32_t serverKind;
  int32_t complianceLevel;
  int32_t dialsMade;
  timeval firstLogTime;
  int32_t downloadCount;
  int32_t uploadCount;
  int32_t doNotGetStartCWD;
  char const* featureOverrideText;
  char controlLineBuffer[kControlLineBufferSize];
  SocketLineReader controlLineReader;
};

// One reply of the server: its code, class (the code's first digit) and
// text lines without the code.
struct FtpReply {
  TextLineList lines;
  int32_t replyClass;
  int32_t code;
  int32_t printStyle;   // 2: kept out of the reply handler and the last-reply fields
  int32_t eofAccepted;  // the server may close instead of replying (QUIT)
  int32_t sawEof;
};

// The parsed fact line of one MLST or MLSD entry.
struct MlstFactSet {
  char name[512];
  char typeFact;  // '-' file, 'd' directory
  long long sizeFact;
  time_t modifyFact;
  int mode;  // the nine permission bits, -1 when not given
  int uid;
  int gid;
  char permFact[16];
  char owner[16];
  char group[16];
};

// One entry of a parsed directory listing.
struct RemoteFileEntry {
  RemoteFileEntry* prev;
  RemoteFileEntry* next;
  char* relativeName;
  char* remotePath;
  char* linkTarget;
  char* localPath;
  char* listingPrefix;  // the long-listing prefix ("-rw-r--r--   1 owner group")
  int type;             // '-', 'd' or 'l'
  time_t modifyTime;    // -1 when not known
  long long size;       // -1 when not known
  size_t relativeNameLength;
  int mode;
};

struct RemoteFileList {
  RemoteFileEntry* first;
  RemoteFileEntry* last;
  RemoteFileEntry** entryVector;
  size_t longestNameLength;
  size_t longestPrefixLength;
  int entryCount;
  int sortKey;
  int sortOrder;
};

// The FTP debugging switch of the run-time options: the library's debug
// lines also go to the program's log.
extern int32_t MORVU_ftpDebugFlag;
// Seconds a data socket may stay idle before the transfer counts as
// timed out (60).
extern int32_t MORVU_ftpStallSeconds;

extern "C" {

// ---- records, error texts and logging --------------------------------------

int FTPInitLibrary(FtpLibraryRecord* library);
// Defaults for a connection with a transfer buffer of bufSize bytes, which
// the library allocates itself when the connection opens.
int FTPInitConnectionInfo(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                          uint32_t bufSize);
// The same with a caller's buffer (null: the library allocates one).
int FTPInitConnectionInfo2(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                           unsigned char* buf, uint32_t bufSize);
int FTPAllocateHost(FtpConnectionRecord* connection);
void FTPDeallocateHost(FtpConnectionRecord* connection);
void FTPInitializeAnonPassword(FtpLibraryRecord* library);
void FTPInitialLogEntry(FtpConnectionRecord* connection);

// "miscellaneous error" for -1, "no error" for 0, the table's text for
// 100 to 199 of either sign, else "unrecognized error number".
char const* FTPStrError(int code);
char* FTPStrError2(TextLineList const* lines, int code, char* buf, size_t bufSize, int serverCode);
void FTPPerror(FtpConnectionRecord* connection, int code, int serverCode, char const* s1,
               char const* s2);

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
void CloseFile(FILE** stream);

// ---- the control connection --------------------------------------------------

int OpenControlConnection(FtpConnectionRecord* connection, char const* host, unsigned int port);
int GetSocketAddress(FtpConnectionRecord* connection, int sock, sockaddr_in* address);
FtpReply* InitResponse();
int GetResponse(FtpConnectionRecord* connection, FtpReply* reply);
void TraceResponse(FtpConnectionRecord* connection, FtpReply* reply);
void PrintResponse(FtpConnectionRecord* connection, TextLineList* lines);
void SaveLastResponse(FtpConnectionRecord* connection, FtpReply* reply);
void DoneWithResponse(FtpConnectionRecord* connection, FtpReply* reply);
void ReInitResponse(FtpConnectionRecord* connection, FtpReply* reply);
int FTPSendCommand(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));
// Command and reply: the reply's class, or a negative code.
int FTPCmd(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));
int FTPCmdNoResponse(FtpConnectionRecord* connection, char const* format, ...)
    __attribute__((format(printf, 2, 3)));
int RCmd(FtpConnectionRecord* connection, FtpReply* reply, char const* format, ...)
    __attribute__((format(printf, 3, 4)));
// 1 when a reply can be read within the seconds, 0 when not, -1 on error.
int WaitResponse(FtpConnectionRecord* connection, unsigned int seconds);
void FTPCloseControlConnection(FtpConnectionRecord* connection);
void FTPShutdownHost(FtpConnectionRecord* connection);
void HangupOnServer(FtpConnectionRecord* connection);
int BufferGets(char* line, size_t lineSize, int fd, char* buf, char** readCursor, char** readLimit,
               size_t bufSize);

// ---- opening, login and features ---------------------------------------------

// Connects to host and port (redialling up to dialLimit times,
// redialSpacing seconds apart), logs in with user and password and learns
// the server's features.
int FTPOpenHost(FtpConnectionRecord* connection);
int FTPLoginHost(FtpConnectionRecord* connection);
int FTPQueryFeatures(FtpConnectionRecord* connection);
void FTPExamineMlstFeatures(FtpConnectionRecord* connection, char const* factList);
void FTPManualOverrideFeatures(FtpConnectionRecord* connection);
int StrToBoolOrInt(char const* text);
// QUIT, then closes the control connection and frees the transfer buffer.
int FTPCloseHost(FtpConnectionRecord* connection);

// ---- data connections ----------------------------------------------------------

int OpenDataConnection(FtpConnectionRecord* connection, int mode);
int FTPSendPassive(FtpConnectionRecord* connection, sockaddr_in* address, int* outOfRange);
int BindToEphemeralPortNumber(int sock, sockaddr_in* address, int low, int high);
int AcceptDataConnection(FtpConnectionRecord* connection);
void CloseDataConnection(FtpConnectionRecord* connection);
void SendTelnetInterrupt(FtpConnectionRecord* connection);
void FTPAbortDataTransfer(FtpConnectionRecord* connection);
int FTPSetTransferType(FtpConnectionRecord* connection, int type);
int FTPSetStartOffset(FtpConnectionRecord* connection, long long offset);
void FTPCheckForRestartModeAvailability(FtpConnectionRecord* connection);
void FTPSetUploadSocketBufferSize(FtpConnectionRecord* connection);
void AutomaticallyUseASCIIModeDependingOnExtension(FtpConnectionRecord* connection,
                                                   char const* path, int* type);
int FilenameExtensionIndicatesASCII(char const* path, char const* list);
void FTPInitIOTimer(FtpConnectionRecord* connection);
void FTPStartIOTimer(FtpConnectionRecord* connection);
void FTPUpdateIOTimer(FtpConnectionRecord* connection);
void FTPStopIOTimer(FtpConnectionRecord* connection);
double Duration(timeval const* start);
// 1 when the data socket is ready (or a cancel request came), 0 after
// MORVU_ftpStallSeconds without.
int WaitForRemoteInput(FtpConnectionRecord* connection);
int WaitForRemoteOutput(FtpConnectionRecord* connection);

// ---- data commands and streaming transfers -----------------------------------

int FTPSendPort(FtpConnectionRecord* connection, sockaddr_in* address);
// Starts a data command (kNetReading or kNetWriting) on a data connection
// of the connection's mode, from startOffset (-1 or 0: the start); ends it,
// reading the final reply when asked.
int FTPStartDataCmd(FtpConnectionRecord* connection, int direction, int type, long long startOffset,
                    char const* format, ...) __attribute__((format(printf, 5, 6)));
int FTPEndDataCmd(FtpConnectionRecord* connection, int readReply);

// Streaming transfers: start, one buffer at a time, end. Only one transfer
// runs on a connection at a time.
int FTPStartGetOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    long long expectedSize, long modTime, int resume, int append, int deleteFlag,
                    void* resumeProc);
// The count read, 0 at the end of the remote file, or a negative code.
int FTPGetOneFBuf(FtpConnectionRecord* connection, unsigned char* buffer, unsigned long size);
// One received piece written to a local descriptor.
int FTPGetOneFWrite(FtpConnectionRecord* connection, unsigned char const* data,
                    unsigned long length, int descriptor);
int FTPEndGetOneF(FtpConnectionRecord* connection);
int FTPStartPutOneF(FtpConnectionRecord* connection, char const* path, int type, int descriptor,
                    int append, char const* prefix, char const* suffix, int resume, int deleteFlag,
                    void* resumeProc, long long size);
// Sends everything or fails: 0 or a negative code.
int FTPWriteOneBuf(FtpConnectionRecord* connection, unsigned char const* data,
                   unsigned long length);
int FTPEndPutOneF(FtpConnectionRecord* connection);

// ---- whole-file transfers --------------------------------------------------------

int FTPPutFileFromMemory(FtpConnectionRecord* connection, char const* remoteName, void const* data,
                         size_t length, int appendFlag);
// Downloads remoteName into localName (or the caller's descriptor fd when
// it is not negative). A new download is written to a temporary name beside
// localName and renamed only once complete.
int FTPGetOneF(FtpConnectionRecord* connection, char const* remoteName, char const* localName,
               int type, int fd, long long expectedBytes, time_t remoteModTime, int resumeFlag,
               int appendFlag, int deleteFlag, FtpResumeDecision resumeDecision);
int FTPPutOneF(FtpConnectionRecord* connection, char const* localName, char const* remoteName,
               int type, int fd, int appendFlag, char const* tmpPrefix, char const* tmpSuffix,
               int resumeFlag, int deleteFlag, FtpResumeDecision resumeDecision);

// ---- listings and their parsers ------------------------------------------------

int FTPListToMemory2(FtpConnectionRecord* connection, char const* pattern, TextLineList* lines,
                     char const* lsFlags, int keepBlankLines, int* tryMLSD);
int FTPListToMemory(FtpConnectionRecord* connection, char const* pattern, TextLineList* lines,
                    char const* lsFlags);
// 0, -1 (malformed) or -2 (the directory itself or its parent).
int UnMlsT(FtpConnectionRecord* connection, char const* factLine, MlstFactSet* item);
time_t UnMDTMDate(char const* text);
int GetUTCOffset2(int year, int month, int day, int hour, int minute);
int GetUTCOffset(int month, int day);
tm* Gmtime(time_t when, tm* result);
tm* Localtime(time_t when, tm* result);
int LsMonthNameToNum(char const* name);

void InitFileInfoList(RemoteFileList* list);
void InitFileInfo(RemoteFileEntry* entry);
RemoteFileEntry* AddFileInfo(RemoteFileList* list, RemoteFileEntry const* entry);
RemoteFileEntry* RemoveFileInfo(RemoteFileList* list, RemoteFileEntry* entry);
void DisposeFileInfoListContents(RemoteFileList* list);
int ConcatFileInfoList(RemoteFileList* dst, RemoteFileList const* src);
int ConcatFileToFileInfoList(RemoteFileList* dst, char const* remotePath);
int LineListToFileInfoList(TextLineList const* lines, RemoteFileList* list);
int LineToFileInfoList(TextLine const* line, RemoteFileList* list);
void VectorizeFileInfoList(RemoteFileList* list);
void UnvectorizeFileInfoList(RemoteFileList* list);
void SortFileInfoList(RemoteFileList* list, int key, int order);
// One long-listing line: 0 with the entry's fields, -1 for a line that is
// no entry.
int UnLslRLine(char* line, char const* currentDirectory, char* name, size_t nameSize,
               char* linkTarget, size_t linkTargetSize, char* prefix, size_t prefixSize,
               long long* size, time_t* modifyTime, time_t now, int thisYear, int* type);
// One DOS style line ("04-27-00  09:09PM  <DIR>  name", or a size in place
// of the mark): 0 with the entry's fields, -1 for a line that is no entry.
int UnDosLine(char* line, char* name, size_t nameSize, long long* size, time_t* modifyTime,
              int* type);
// The number of entries kept, -1 when there were lines but none could be
// used.
int UnLslR(FtpConnectionRecord* connection, RemoteFileList* list, TextLineList const* lines,
           int serverKind);
int UnMlsD(FtpConnectionRecord* connection, RemoteFileList* list, TextLineList const* lines);

// ---- file queries and remote file operations ---------------------------------

int FTPFileSize(FtpConnectionRecord* connection, char const* path, long long* size, int type);
int FTPFileModificationTime(FtpConnectionRecord* connection, char const* path, time_t* time);
int FTPFileSizeAndModificationTime(FtpConnectionRecord* connection, char const* path,
                                   long long* size, int type, time_t* time);
int FTPMListOneFile(FtpConnectionRecord* connection, char const* path, MlstFactSet* item);
void FTPRequestMlsOptions(FtpConnectionRecord* connection);
// 0 exists, -188 does not, -189 no method could tell.
int FTPFileExists2(FtpConnectionRecord* connection, char const* path, int tryMDTM, int trySIZE,
                   int tryMLST, int trySTAT, int tryNLST);
int FTPFileExists(FtpConnectionRecord* connection, char const* path);
int FTPFileExistsStat(FtpConnectionRecord* connection, char const* path);
int FTPFileExistsNlst(FtpConnectionRecord* connection, char const* path);
int FTPGetCWD(FtpConnectionRecord* connection, char* buf, size_t size);
int FTPChdir(FtpConnectionRecord* connection, char const* directory);
int FTPChdirAndGetCWD(FtpConnectionRecord* connection, char const* directory, char* buf,
                      size_t size);
int FTPMkdir(FtpConnectionRecord* connection, char const* directory);
int FTPRename(FtpConnectionRecord* connection, char const* oldName, char const* newName);
int FTPDelete(FtpConnectionRecord* connection, char const* pattern, int recurse, int doGlob);
int FTPRmdir(FtpConnectionRecord* connection, char const* pattern, int recurse, int doGlob);
int FTPRmdirRecursive(FtpConnectionRecord* connection, char const* directory);
int FTPRemoteGlob(FtpConnectionRecord* connection, TextLineList* names, char const* pattern,
                  int doGlob);
int PathContainsIntermediateDotDotSubDir(char const* path);

}  // extern "C"
