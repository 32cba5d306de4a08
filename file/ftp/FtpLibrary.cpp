#include "file/ftp/FtpLibrary.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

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

}  // namespace

int32_t MORVU_ftpDebugFlag = 0;

extern "C" {

int FTPInitLibrary(FtpLibraryRecord* library) {
  if (library == nullptr) return kErrBadParameter;
  std::memset(library, 0, sizeof *library);
  uint32_t port = 21;
  struct servent result;
  struct servent* found = nullptr;
  char scratch[1024];
  if (getservbyname_r("ftp", "tcp", &result, scratch, sizeof scratch, &found) == 0 &&
      found != nullptr)
    port = ntohs(static_cast<uint16_t>(found->s_port));
  library->ftpServicePort = port;
  library->initialized = 1;
  std::strncpy(library->magic, kLibraryMagic, sizeof library->magic - 1);
  return kNoErr;
}

int FTPInitConnectionInfo(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                          uint32_t bufSize) {
  return FTPInitConnectionInfo2(library, connection, nullptr, bufSize);
}

int FTPInitConnectionInfo2(FtpLibraryRecord* library, FtpConnectionRecord* connection,
                           unsigned char* buf, uint32_t bufSize) {
  if (library == nullptr || connection == nullptr || bufSize == 0) return kErrBadParameter;
  std::memset(connection, 0, sizeof *connection);
  if (std::strcmp(library->magic, kLibraryMagic) != 0) return kErrBadMagic;
  connection->bufSize = bufSize;
  connection->buf = buf;
  connection->ownsTransferBuffer = buf == nullptr ? 1 : 0;
  std::strncpy(connection->magic, kLibraryMagic, sizeof connection->magic - 1);
  std::strncpy(connection->user, "anonymous", sizeof connection->user - 1);
  connection->port = library->ftpServicePort;
  connection->lastReplyCode = 0;
  connection->transferTimeout = 600;
  connection->connectTimeout = 30;
  connection->controlTimeout = 135;
  connection->abortReplyTimeout = 10;
  connection->dialLimit = 3;
  connection->redialSpacing = 20;
  connection->dataConnectMode = kFallbackToSendPortMode;
  connection->libraryRecord = library;
  connection->canSize = -1;
  connection->controlReadSocket = -1;
  connection->controlWriteSocket = -1;
  connection->dataConnSocket = -1;
  connection->canPasv = -1;
  connection->canRest = -1;
  connection->canFeat = -1;
  connection->canHelpSite = -1;
  connection->canSiteRetrBufSize = -1;
  connection->canSiteRBufSiz = -1;
  connection->canSiteRBufSz = -1;
  connection->canSiteStorBufSize = -1;
  connection->canSiteSBufSiz = -1;
  connection->canSiteSBufSz = -1;
  connection->canSiteBufSize = -1;
  connection->expectedBytes = -1;
  connection->remoteModTime = -1;
  connection->progressOn = 1;
  return kNoErr;
}

char const* FTPStrError(int code) {
  if (code == kErrGeneric) return "miscellaneous error";
  if (code == kNoErr) return "no error";
  int n = code < 0 ? -code : code;
  if (n >= 100 && n <= 199) return kErrorTexts[n - 100];
  return "unrecognized error number";
}

void FTPLogError(FtpConnectionRecord* connection, int withSystemError, char const* format, ...) {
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
      }
      if (len > 0 && text[len - 1] == '.') {
        stop = true;
        text[--len] = '\0';
      }
    }
    char system[128];
    char const* reason = strerror_r(savedErrno, system, sizeof system);
    std::snprintf(text + len, sizeof text - len, ": %s%s%s", reason, stop ? "." : "",
                  newline ? "\n" : "");
  }
  if (connection == nullptr) return;
  if (connection->errorStream != nullptr) {
    std::fputs(text, connection->errorStream);
    std::fflush(connection->errorStream);
  }
  if (connection->debugStream != nullptr && connection->debugStream != connection->errorStream &&
      !(connection->errorStream == stderr && connection->debugStream == stdout)) {
    std::fputs(text, connection->debugStream);
    std::fflush(connection->debugStream);
  }
  if (connection->errorHandler != nullptr) connection->errorHandler(connection, text);
  if (connection->debugHandler != nullptr && connection->debugHandler != connection->errorHandler)
    connection->debugHandler(connection, text);
}

}  // extern "C"
