// The library and connection records, the error texts, error reports and
// debug lines.
#include "file/ftp/FtpLibrary.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__GLIBC__)
#endif

#include "RTXDebug.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/kernel/Process.h"

namespace {

// Texts of the codes -100 to -199, in order.
char const* const kErrorTexts[100] = {
    "gethostname() failed",                                                             // -100
    "hostname does not include domain name",                                            // -101
    "could not set linger mode",                                                        // -102
    "could not set type of service",                                                    // -103
    "could not enable out-of-band data inline",                                         // -104
    "unknown host",                                                                     // -105
    "could not get a new stream socket",                                                // -106
    "could not duplicate a socket",                                                     // -107
    "fdopen for reading failed",                                                        // -108
    "fdopen for writing failed",                                                        // -109
    "getsockname failed",                                                               // -110
    "could not bind the data socket",                                                   // -111
    "could not listen on the data socket",                                              // -112
    "passive mode failed",                                                              // -113
    "server sent bogus port number",                                                    // -114
    "could not connect data socket",                                                    // -115
    "could not accept data socket",                                                     // -116
    "could not set restart point",                                                      // -117
    "could not connect to remote host",                                                 // -118
    "could not connect to remote host, but can try again",                              // -119
    "remote host refused connection",                                                   // -120
    "bad transfer type",                                                                // -121
    "invalid directory parameter",                                                      // -122
    "malloc failed",                                                                    // -123
    "PWD failed",                                                                       // -124
    "remote chdir failed",                                                              // -125
    "remote rmdir failed",                                                              // -126
    "bad line list",                                                                    // -127
    "unimplemented option",                                                             // -128
    "unimplemented function",                                                           // -129
    "remote directory listing failed",                                                  // -130
    "could not retrieve remote file",                                                   // -131
    "could not send file to remote host",                                               // -132
    "file write error",                                                                 // -133
    "file read error",                                                                  // -134
    "socket write error",                                                               // -135
    "socket read error",                                                                // -136
    "could not open file",                                                              // -137
    "bad magic number in FTP library structure",                                        // -138
    "bad parameter given to library",                                                   // -139
    "remote mkdir failed",                                                              // -140
    "remote cd .. failed",                                                              // -141
    "remote chmod failed",                                                              // -142
    "remote umask failed",                                                              // -143
    "remote delete failed",                                                             // -144
    "remote file size inquiry failed",                                                  // -145
    "remote file timestamp inquiry failed",                                             // -146
    "remote transfer type change failed",                                               // -147
    "file size inquiries not understood by remote server",                              // -148
    "file timestamp inquiries not understood by remote server",                         // -149
    "could not rename remote file",                                                     // -150
    "could not do remote wildcard expansion",                                           // -151
    "could not set keepalive option",                                                   // -152
    "remote host disconnected during login",                                            // -153
    "username was not accepted for login",                                              // -154
    "username and/or password was not accepted for login",                              // -155
    "login failed",                                                                     // -156
    "invalid reply from server",                                                        // -157
    "remote host closed control connection",                                            // -158
    "not connected",                                                                    // -159
    "could not start data transfer",                                                    // -160
    "data transfer failed",                                                             // -161
    "PORT failed",                                                                      // -162
    "PASV failed",                                                                      // -163
    "UTIME failed",                                                                     // -164
    "utime requests not understood by remote server",                                   // -165
    "HELP failed",                                                                      // -166
    "file deletion on local host failed",                                               // -167
    "lseek failed",                                                                     // -168
    "data transfer aborted by local user",                                              // -169
    "SYMLINK failed",                                                                   // -170
    "symlink requests not understood by remote server",                                 // -171
    "no match",                                                                         // -172
    "server features request failed",                                                   // -173
    "no valid files were specified",                                                    // -174
    "file transfer buffer has not been allocated",                                      // -175
    "will not overwrite local file with older remote file",                             // -176
    "will not overwrite remote file with older local file",                             // -177
    "local file appears to be the same as the remote file, download is not necessary",  // -178
    "could not get extended directory information (MLSD)",                              // -179
    "could not get extended file or directory information (MLST)",                      // -180
    "could not parse extended file or directory information",                           // -181
    "server does not support extended file or directory information",                   // -182
    "server does not support extended directory information",                           // -183
    "could not get information about specified file",                                   // -184
    "server does not support file or directory information",                            // -185
    "could not get directory information about specified file",                         // -186
    "server does not support directory information",                                    // -187
    "no such file or directory",                                                        // -188
    "server provides no way to determine file existence",                               // -189
    "item exists, but cannot tell if it is a file or directory",                        // -190
    "not a directory",                                                                  // -191
    "directory recursion limit reached",                                                // -192
    "timed out while waiting for server response",                                      // -193
    "data transfer timed out",                                                          // -194
    "canceled by user",                                                                 // -195
    "no remote host was specified",                                                     // -196
    "remote file appears to be the same as the local file, upload is not necessary",    // -197
    "data connection did not originate from same IP address as control connection to server",  // -198
    "data connection did not originate from correct port number",  // -199
};

// The default anonymous password: a mail address without its host part.
constexpr char kDefaultAnonymousPassword[] = "morvu@";

void Emit(FILE* stream, char const* text) {
  std::fputs(text, stream);
  std::fflush(stream);
}

}  // namespace

int32_t MORVU_ftpDebugFlag = 0;
int32_t MORVU_ftpStallSeconds = 60;

namespace ftp {

int CheckRecord(FtpConnectionRecord const* connection) {
  if (connection == nullptr) return kErrBadParameter;
  if (std::strncmp(connection->magic, kLibraryMagic, sizeof connection->magic) != 0)
    return kErrBadMagic;
  return kNoErr;
}

int Fail(FtpConnectionRecord* connection, int code) {
  if (connection != nullptr) connection->lastErrorCode = code;
  return code;
}

bool FormatCommand(FtpConnectionRecord* c, char* line, size_t size, char const* format,
                   va_list args) {
  int const n = std::vsnprintf(line, size, format, args);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    std::memset(line, 0, size);
    FTPLogError(c, 0, "Refused a command longer than %zu characters.\n", size - 1);
    Fail(c, kErrBadParameter);
    return false;
  }
  if (std::strpbrk(line, "\r\n") != nullptr) {
    std::memset(line, 0, size);
    FTPLogError(c, 0, "Refused a command with a line break in it.\n");
    Fail(c, kErrBadParameter);
    return false;
  }
  return true;
}

FtpReply* NewReply(FtpConnectionRecord* c) {
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    Fail(c, kErrMallocFailed);
  }
  return reply;
}

char const* FirstLine(FtpReply const* reply) {
  char const* line = LineAt(reply, 0);
  return line != nullptr ? line : "";
}

char const* LineAt(FtpReply const* reply, int index) {
  if (reply == nullptr) return nullptr;
  TextLine const* node = reply->lines.first;
  for (int i = 0; node != nullptr && i < index; ++i) node = node->next;
  return node != nullptr ? node->line : nullptr;
}

int NeedTransferBuffer(FtpConnectionRecord* c) {
  if (c->buf == nullptr) {
    FTPLogError(c, 0, "Transfer buffer not allocated.\n");
    return Fail(c, kErrTransferBufferNotAllocated);
  }
  return kNoErr;
}

void AskServerBufferSize(FtpConnectionRecord* c) {
  if (c->downloadCount == 0 && c->dataRecvBufferBytes != 0) {
    unsigned long const size = c->dataRecvBufferBytes;
    if (c->canSiteRetrBufSize == 1)
      FTPCmd(c, "SITE RETRBUFSIZE %lu", size);
    else if (c->canSiteRBufSiz == 1)
      FTPCmd(c, "SITE RBUFSIZ %lu", size);
    else if (c->canSiteRBufSz == 1)
      FTPCmd(c, "SITE RBUFSZ %lu", size);
    else if (c->canSiteBufSize == 1)
      FTPCmd(c, "SITE BUFSIZE %lu", static_cast<unsigned long>(c->dataSendBufferBytes));
  }
}

bool IsAnonymousUser(char const* user) {
  return std::strcmp(user, "anonymous") == 0 || std::strcmp(user, "ftp") == 0;
}

}  // namespace ftp

extern "C" {

int FTPInitLibrary(FtpLibraryRecord* library) {
  if (library == nullptr) return kErrBadParameter;
  std::memset(library, 0, sizeof *library);
  unsigned int port = ServiceNameToPortNumber("ftp", 't');
  library->ftpServicePort = port != 0 ? port : 21;
  library->initialized = 1;
  Strncpy(library->magic, kLibraryMagic, sizeof library->magic);
  return kNoErr;
}

int FTPInitConnectionInfo(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                          uint32_t bufSize) {
  return FTPInitConnectionInfo2(library, connection, nullptr, bufSize);
}

int FTPInitConnectionInfo2(FtpLibraryRecord* library, FtpConnectionRecord* c, unsigned char* buf,
                           uint32_t bufSize) {
  if (library == nullptr || c == nullptr || bufSize == 0) return kErrBadParameter;
  std::memset(c, 0, sizeof *c);
  if (std::strncmp(library->magic, kLibraryMagic, sizeof library->magic) != 0) return kErrBadMagic;
  c->bufSize = bufSize;
  c->buf = buf;
  c->ownsTransferBuffer = buf == nullptr ? 1 : 0;
  Strncpy(c->magic, kLibraryMagic, sizeof c->magic);
  Strncpy(c->user, "anonymous", sizeof c->user);
  c->port = library->ftpServicePort;
  c->proxyPort = library->ftpServicePort;
  InitLineList(&c->lastReplyLines);
  c->transferTimeout = 600;
  c->connectTimeout = 30;
  c->controlTimeout = 135;
  c->abortReplyTimeout = 10;
  c->dialLimit = 3;
  c->redialSpacing = 20;
  c->dataConnectMode = kFallbackToSendPortMode;
  c->libraryRecord = library;
  for (int32_t* feature : {&c->canPasv,
                           &c->canSize,
                           &c->canMdtm,
                           &c->canRest,
                           &c->canNlstA,
                           &c->canNlstD,
                           &c->canFeat,
                           &c->canMlsd,
                           &c->canMlst,
                           &c->canClnt,
                           &c->canHelpSite,
                           &c->canSiteUtime,
                           &c->canSiteRetrBufSize,
                           &c->canSiteRBufSiz,
                           &c->canSiteRBufSz,
                           &c->canSiteStorBufSize,
                           &c->canSiteSBufSiz,
                           &c->canSiteSBufSz,
                           &c->STATfileParamWorks,
                           &c->NLSTfileParamWorks})
    *feature = -1;
  c->canSiteBufSize = 0;
  c->controlReadSocket = c->controlWriteSocket = c->dataConnSocket = -1;
  c->controlLineReader.fd = -1;
  // firstLogTime stays zero: the first open writes the version lines.
  return kNoErr;
}

int FTPAllocateHost(FtpConnectionRecord* c) {
  if (c->buf != nullptr) {
    std::memset(c->buf, 0, c->bufSize);
    return kNoErr;
  }
  if (!c->ownsTransferBuffer) return kErrBadParameter;
  c->buf = static_cast<unsigned char*>(std::calloc(1, c->bufSize));
  if (c->buf == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  return kNoErr;
}

void FTPDeallocateHost(FtpConnectionRecord* c) {
  if (c == nullptr) return;
  if (c->buf != nullptr) {
    std::memset(c->buf, 0, c->bufSize);
    if (c->ownsTransferBuffer) {
      std::free(c->buf);
      c->buf = nullptr;
    }
  }
  StrFree(&c->loginDirectory);
  DisposeSReadlineInfo(&c->controlLineReader);
  DisposeLineListContents(&c->lastReplyLines);
}

void FTPInitializeAnonPassword(FtpLibraryRecord* library) {
  if (library == nullptr || std::strncmp(library->magic, kLibraryMagic, sizeof library->magic) != 0)
    return;
  if (library->anonymousPassword[0] == '\0')
    Strncpy(library->anonymousPassword, kDefaultAnonymousPassword,
            sizeof library->anonymousPassword);
}

void FTPInitialLogEntry(FtpConnectionRecord* c) {
  bool const first = c->firstLogTime.tv_sec == 0 && c->firstLogTime.tv_usec == 0;
  auto const now = std::chrono::system_clock::now().time_since_epoch();
  auto const micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  c->firstLogTime.tv_sec = static_cast<time_t>(micros / 1000000);
  c->firstLogTime.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  if (!first) return;
  PrintF(c, "%s compiled for %s\n", kLibraryVersion + 5, "beos");
  std::string const host = platform::process::SystemSummary();
  if (!host.empty()) PrintF(c, "Uname: %s\n", host.c_str());
  PrintF(c, "Glibc: %s (%s)\n", platform::process::LibraryVersion().c_str(),
         platform::process::LibraryRelease().c_str());
}

char const* FTPStrError(int code) {
  if (code == kErrGeneric) return "miscellaneous error";
  if (code == kNoErr) return "no error";
  int n = code < 0 ? -code : code;
  if (n >= 100 && n <= 199) return kErrorTexts[n - 100];
  return "unrecognized error number";
}

char* FTPStrError2(TextLineList const* lines, int code, char* buf, size_t bufSize, int serverCode) {
  if (buf == nullptr || bufSize == 0) return nullptr;
  if (code == serverCode && code != 0) {
    Strncpy(buf, "Server said:", bufSize);
    for (TextLine const* node = lines != nullptr ? lines->first : nullptr; node != nullptr;
         node = node->next) {
      Strncat(buf, " ", bufSize);
      Strncat(buf, node->line, bufSize);
    }
  } else {
    Strncpy(buf, FTPStrError(code), bufSize);
  }
  return buf;
}

void FTPPerror(FtpConnectionRecord* c, int code, int serverCode, char const* s1, char const* s2) {
  if (c == nullptr || code == 0) return;
  bool const has1 = s1 != nullptr && s1[0] != '\0';
  bool const has2 = s2 != nullptr && s2[0] != '\0';
  if (code == serverCode) {
    if (has1 && has2)
      std::fprintf(stderr, "%s %s: server said: %s\n", s1, s2, c->lastReplyText);
    else if (has1 || has2)
      std::fprintf(stderr, "%s: server said: %s\n", has2 ? s2 : s1, c->lastReplyText);
    else
      std::fprintf(stderr, "server said: %s\n", c->lastReplyText);
    return;
  }
  char const* text = FTPStrError(c->lastErrorCode);
  if (has1 && has2)
    std::fprintf(stderr, "%s %s: %s.\n", s1, s2, text);
  else if (has1 || has2)
    std::fprintf(stderr, "%s: %s.\n", has2 ? s2 : s1, text);
  else
    std::fprintf(stderr, "%s.\n", text);
}

void FTPLogError(FtpConnectionRecord* c, int withSystemError, char const* format, ...) {
  int const savedErrno = errno;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (withSystemError) {
    // "Text.\n" becomes "Text: <system text>.\n".
    size_t len = std::strlen(text);
    bool newline = false;
    bool stop = false;
    if (len > 2) {
      if (text[len - 1] == '\n') {
        newline = true;
        text[--len] = '\0';
        if (text[len - 1] == '.') {
          stop = true;
          text[--len] = '\0';
        }
      } else if (text[len - 1] == '.') {
        stop = true;
        text[--len] = '\0';
      }
    }
    char system[128];
    char const* reason = strerror_r(savedErrno, system, sizeof system);
    Strncat(text, ": ", sizeof text);
    Strncat(text, reason, sizeof text);
    if (stop) Strncat(text, ".", sizeof text);
    if (newline) Strncat(text, "\n", sizeof text);
  }
  errno = savedErrno;
  if (c == nullptr) return;
  if (c->errorStream != nullptr) Emit(c->errorStream, text);
  if (c->debugStream != nullptr && c->debugStream != c->errorStream &&
      !(c->errorStream == stderr && c->debugStream == stdout))
    Emit(c->debugStream, text);
  if (c->errorHandler != nullptr) c->errorHandler(c, text);
  if (c->debugHandler != nullptr && c->debugHandler != c->errorHandler) c->debugHandler(c, text);
}

void PrintF(FtpConnectionRecord* c, char const* format, ...) {
  if (c == nullptr) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (MORVU_ftpDebugFlag) {
    // One log line: the program's log ends its lines itself.
    size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == '\n') --n;
    Printf("%.*s", static_cast<int>(n), line);
  }
  if (c->debugStream != nullptr) Emit(c->debugStream, line);
  if (c->debugHandler != nullptr) c->debugHandler(c, line);
}

void CloseFile(FILE** stream) {
  if (stream == nullptr || *stream == nullptr) return;
  if (*stream != stdin && *stream != stdout && *stream != stderr) std::fclose(*stream);
  *stream = nullptr;
}

}  // extern "C"
