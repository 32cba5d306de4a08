// The control connection: connecting and reading the greeting, commands
// (the password kept out of every log) and replies, the last reply, closing.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sockets.h"
#include "platform/support/FoldedText.h"

namespace {

struct ServerKindLabel {
  int kind;
  char const* label;
};

char const* ServerLabel(int kind) {
  static ServerKindLabel const labels[] = {
      {kServerTypeWuFTPd, "wu-ftpd"},
      {kServerTypeNcFTPd, "NcFTPd Server"},
      {kServerTypeProFTPD, "ProFTPD"},
      {kServerTypeMicrosoftFTP, "Microsoft FTP Service"},
      {kServerTypeWarFTPd, "WarFTPd"},
      {kServerTypeServ_U, "Serv-U FTP-Server"},
      {kServerTypeWFTPD, "WFTPD"},
      {kServerTypeVFTPD, "VFTPD"},
      {kServerTypeFTP_Max, "FTP-Max"},
      {kServerTypeRoxen, "Roxen"},
      {kServerTypeNetWareFTP, "NetWare FTP Service"},
      {kServerTypeWS_FTP, "WS_FTP Server"},
      {kServerTypeDguxFTP, "DG/UX FTP Service"},
      {kServerTypeIBMFTPCS, "IBM FTP CS Server"},
      {kServerTypePyramid, "Pyramid DC/OSx FTP Service"},
  };
  for (ServerKindLabel const& l : labels)
    if (l.kind == kind) return l.label;
  return nullptr;
}

bool Begins(char const* text, char const* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}
bool Has(char const* text, char const* word) { return std::strstr(text, word) != nullptr; }

// The server software named by the greeting's first two lines.
int RecogniseServer(char const* first, char const* second) {
  if (Has(first, "Version wu-")) return kServerTypeWuFTPd;
  if (Has(first, "NcFTPd")) return kServerTypeNcFTPd;
  if (Begins(first, "ProFTPD")) return kServerTypeProFTPD;
  if (Has(first, "Microsoft FTP Service")) return kServerTypeMicrosoftFTP;
  if (Has(first, "(NetWare ")) return kServerTypeNetWareFTP;
  if (Has(first, "(DG/UX ")) return kServerTypeDguxFTP;
  if (Has(first, "IBM FTP CS ")) return kServerTypeIBMFTPCS;
  if (Has(first, "DC/OSx")) return kServerTypePyramid;
  if (Begins(first, "WFTPD")) return kServerTypeWFTPD;
  if (Begins(first, "Serv-U FTP")) return kServerTypeServ_U;
  if (Has(first, "VFTPD")) return kServerTypeVFTPD;
  if (Begins(first, "FTP-Max")) return kServerTypeFTP_Max;
  if (Has(first, "Roxen")) return kServerTypeRoxen;
  if (Has(first, "WS_FTP")) return kServerTypeWS_FTP;
  if (second != nullptr && Has(second, "WarFTP")) return kServerTypeWarFTPd;
  return kServerTypeUnknown;
}

int TimedOutReading(FtpConnectionRecord* c) {
  FTPLogError(c, 0, "Could not read reply from control connection -- timed out.\n");
  FTPShutdownHost(c);
  return ftp::Fail(c, kErrControlTimedOut);
}

int ClosedReading(FtpConnectionRecord* c, FtpReply* reply) {
  reply->sawEof = 1;
  if (!reply->eofAccepted) FTPLogError(c, 0, "Remote host has closed the connection.\n");
  FTPShutdownHost(c);
  return ftp::Fail(c, kErrRemoteHostClosedConnection);
}

int FailedReading(FtpConnectionRecord* c) {
  FTPLogError(c, 1, "Could not read reply from control connection");
  FTPShutdownHost(c);
  return ftp::Fail(c, kErrInvalidReplyFromServer);
}

int VSendCommand(FtpConnectionRecord* c, char const* format, va_list args) {
  if (c->controlWriteSocket < 0) return ftp::Fail(c, kErrNotConnected);
  char command[512];
  if (!ftp::FormatCommand(c, command, sizeof command - 2, format, args)) return kErrBadParameter;
  // No password reaches a log, whoever logs in.
  if (platform::CompareFolded(command, "PASS", 4) == 0)
    PrintF(c, "Cmd: %s\n", "PASS xxxxxxxx");
  else
    PrintF(c, "Cmd: %s\n", command);
  std::strcat(command, "\r\n");
  c->lastReplyText[0] = '\0';
  c->lastReplyCode = -1;
  size_t const length = std::strlen(command);
  int const sent =
      SWrite(c->controlWriteSocket, command, length, static_cast<int>(c->controlTimeout), 0);
  std::memset(command, 0, sizeof command);
  if (sent != static_cast<int>(length)) {
    FTPLogError(c, 1, "Could not write to control stream.\n");
    return ftp::Fail(c, kErrSocketWriteFailed);
  }
  return kNoErr;
}

int VRCmd(FtpConnectionRecord* c, FtpReply* reply, char const* format, va_list args) {
  int rc = VSendCommand(c, format, args);
  if (rc < 0) return rc;
  rc = GetResponse(c, reply);
  return rc < 0 ? rc : reply->replyClass;
}

// Reads one control line into line without its line feed: the raw result
// of SReadline (0 at the end of the stream, negative on failure); *length
// is the text's length, *cut tells a line too long for the buffer.
int ReadLine(FtpConnectionRecord* c, char* line, size_t size, int* length, bool* cut) {
  int const n = SReadline(&c->controlLineReader, line, size);
  *cut = false;
  *length = n > 0 ? n : 0;
  if (n > 0) {
    if (line[n - 1] == '\n')
      line[--*length] = '\0';
    else
      *cut = true;
  }
  return n;
}

}  // namespace

extern "C" {

int GetSocketAddress(FtpConnectionRecord* c, int sock, sockaddr_in* address) {
  size_t len = sizeof *address;
  if (platform::sockets::LocalAddress(sock, address, &len) < 0) {
    FTPLogError(c, 1, "Could not get socket name.\n");
    return ftp::Fail(c, kErrGetSockName);
  }
  return kNoErr;
}

int OpenControlConnection(FtpConnectionRecord* c, char const* host, unsigned int port) {
  if (c->proxyLoginType != 0) {
    host = c->proxyHost;
    port = c->proxyPort;
  }
  if (port == 0) port = c->libraryRecord != nullptr ? c->libraryRecord->ftpServicePort : 21;
  std::memset(&c->serverControlAddress, 0, sizeof c->serverControlAddress);
  c->serverControlAddress.sin_family = platform::sockets::IPv4Family();
  c->serverControlAddress.sin_port = platform::sockets::NetworkOrder16(static_cast<uint16_t>(port));

  hostent entry;
  char scratch[2048];
  in_addr single;
  in_addr addresses[16];
  int count = 0;
  char const* officialName = nullptr;
  if (GetHostEntry(&entry, host, &single, scratch, sizeof scratch) < 0) {
    if (single.s_addr == 0xFFFFFFFFu) {
      FTPLogError(c, 0, "%s: unknown host.\n", host);
      return ftp::Fail(c, kErrUnknownHost);
    }
    addresses[count++] = single;  // a dotted address without a name
  } else {
    officialName = entry.h_name;
    for (char** a = entry.h_addr_list; *a != nullptr && count < 16; ++a)
      std::memcpy(&addresses[count++], *a, sizeof(in_addr));
  }

  int fd = -1;
  int connectError = 0;
  for (int i = 0; i < count && fd < 0; ++i) {
    int s = platform::sockets::Open(platform::sockets::kStream);
    if (s < 0) {
      FTPLogError(c, 1, "Could not get a socket.\n");
      return ftp::Fail(c, kErrNewStreamSocket);
    }
    SetSocketBufSize(s, c->controlRecvBufferBytes, c->controlSendBufferBytes);
    c->serverControlAddress.sin_addr = addresses[i];
    if (SConnect(s, &c->serverControlAddress, static_cast<int>(c->connectTimeout)) == 0) {
      fd = s;
    } else {
      connectError = errno;
      SClose(s, 3);
    }
  }
  if (fd < 0) {
    errno = connectError;
    switch (connectError) {
      case ETIMEDOUT:
      case ENETDOWN:
      case ENETUNREACH:
      case ECONNABORTED:
      case ECONNRESET:
        FTPLogError(c, 1, "Could not connect to %s -- try again later.\n", host);
        return ftp::Fail(c, kErrConnectRetryableErr);
      case ECONNREFUSED:
        FTPLogError(c, 1, "Could not connect to %s.\n", host);
        return ftp::Fail(c, kErrConnectRefused);
      default:
        FTPLogError(c, 1, "Could not connect to %s.\n", host);
        return ftp::Fail(c, kErrConnectMiscErr);
    }
  }

  auto fail = [&](int code, FtpReply* greeting) {
    if (greeting != nullptr) DoneWithResponse(c, greeting);
    if (c->controlReadSocket >= 0) {
      FTPCloseControlConnection(c);
    } else if (fd >= 0) {
      SClose(fd, 3);
    }
    c->controlReadSocket = c->controlWriteSocket = -1;
    return code;
  };
  int rc = GetSocketAddress(c, fd, &c->localControlAddress);
  if (rc < 0) return fail(rc, nullptr);
  SetSocketInlineOutOfBandData(fd, 1);
  SetSocketKeepAlive(fd, 1);
  SetSocketLinger(fd, 0, 0);
  SetSocketTypeOfService(fd, platform::sockets::kLowDelayService);
  c->controlReadSocket = c->controlWriteSocket = fd;
  if (InitSReadlineInfo(&c->controlLineReader, fd, c->controlLineBuffer,
                        sizeof c->controlLineBuffer, static_cast<int>(c->controlTimeout), 1) < 0) {
    FTPLogError(c, 1, "Could not fdopen.\n");
    return fail(ftp::Fail(c, kErrFdopenW), nullptr);
  }
  InetNtoA(c->hostAddressText, &c->serverControlAddress.sin_addr, sizeof c->hostAddressText);
  Strncpy(c->resolvedHostName, officialName != nullptr ? officialName : host,
          sizeof c->resolvedHostName);

  FtpReply* greeting = ftp::NewReply(c);
  if (greeting == nullptr) return fail(kErrMallocFailed, nullptr);
  rc = GetResponse(c, greeting);
  if (rc < 0) return fail(rc, greeting);
  if (greeting->lines.first != nullptr) {
    c->serverKind = RecogniseServer(ftp::FirstLine(greeting), ftp::LineAt(greeting, 1));
    if (char const* label = ServerLabel(c->serverKind))
      PrintF(c, "Remote server is running %s.\n", label);
    if (greeting->replyClass <= 3 && c->greetingHandler != nullptr)
      c->greetingHandler(c, &greeting->lines);
  }
  if (greeting->replyClass > 3) {
    FTPLogError(c, 0, "Server hungup immediately after connect.\n");
    return fail(ftp::Fail(c, kErrConnectRetryableErr), greeting);
  }
  DoneWithResponse(c, greeting);
  c->connected = 1;
  return kNoErr;
}

FtpReply* InitResponse() {
  FtpReply* reply = static_cast<FtpReply*>(std::calloc(1, sizeof(FtpReply)));
  if (reply != nullptr) InitLineList(&reply->lines);
  return reply;
}

int GetResponse(FtpConnectionRecord* c, FtpReply* reply) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (reply == nullptr) return ftp::Fail(c, kErrBadParameter);
  if (c->controlReadSocket < 0 || c->controlLineReader.buf == nullptr)
    return ftp::Fail(c, kErrNotConnected);
  // The time-out in force now, also when it changed since the open.
  if (c->controlTimeout > 0) c->controlLineReader.timeout = static_cast<int>(c->controlTimeout);
  char line[512];
  int length = 0;
  bool cut = false;
  for (;;) {
    if (c->dataTimeouts > 0 && WaitResponse(c, 0) <= 0) return TimedOutReading(c);
    int const n = ReadLine(c, line, sizeof line, &length, &cut);
    if (n == -2) return TimedOutReading(c);
    if (n < 0) return FailedReading(c);
    if (n == 0) return ClosedReading(c, reply);
    if (length == 0) {
      FTPLogError(c, 0, "Protocol violation by server: blank line on control.\n");
      continue;
    }
    break;
  }
  if (cut) PrintF(c, "Warning: Remote line was too long: [%s]\n", line);
  if (!(line[0] >= '0' && line[0] <= '9')) {
    FTPLogError(c, 0, "Invalid reply: \"%s\"\n", line);
    return ftp::Fail(c, kErrInvalidReplyFromServer);
  }
  reply->replyClass = line[0] - '0';
  bool more = length > 3 && line[3] == '-';
  char codeText[4] = {line[0], length > 1 ? line[1] : '\0', length > 2 ? line[2] : '\0', '\0'};
  reply->code = std::atoi(codeText);
  if (AddLine(&reply->lines, length > 4 ? line + 4 : "") == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  while (more) {
    int const n = ReadLine(c, line, sizeof line, &length, &cut);
    if (n == -2) return TimedOutReading(c);
    if (n < 0) return FailedReading(c);
    if (n == 0) return ClosedReading(c, reply);
    char const* text = line;
    if (length >= 3 && std::strncmp(line, codeText, 3) == 0) {
      if (length > 3 && line[3] == '-') {
        text = line + 4;
      } else {
        text = length > 4 ? line + 4 : "";
        more = false;
      }
    }
    if (AddLine(&reply->lines, text) == nullptr) {
      FTPLogError(c, 0, "Malloc failed.\n");
      return ftp::Fail(c, kErrMallocFailed);
    }
  }
  if (reply->code == 421) return ClosedReading(c, reply);
  return kNoErr;
}

void TraceResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (c == nullptr || reply == nullptr || reply->lines.first == nullptr) return;
  PrintF(c, "%3d: %s\n", reply->code, reply->lines.first->line);
  for (TextLine* node = reply->lines.first->next; node != nullptr; node = node->next)
    PrintF(c, "     %s\n", node->line);
}

void PrintResponse(FtpConnectionRecord* c, TextLineList* lines) {
  if (lines == nullptr) return;
  for (TextLine* node = lines->first; node != nullptr; node = node->next)
    PrintF(c, "%s\n", node->line);
}

void SaveLastResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (c == nullptr) return;
  if (reply != nullptr && reply->lines.first != nullptr) {
    Strncpy(c->lastReplyText, reply->lines.first->line, sizeof c->lastReplyText);
    c->lastReplyCode = reply->code;
    DisposeLineListContents(&c->lastReplyLines);
    c->lastReplyLines = reply->lines;  // the reply gives its lines up
    InitLineList(&reply->lines);
  } else {
    c->lastReplyText[0] = '\0';
    c->lastReplyCode = reply != nullptr ? reply->code : -1;
    DisposeLineListContents(&c->lastReplyLines);
  }
}

namespace {
void FinishResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (c != nullptr) {
    TraceResponse(c, reply);
    bool const quiet = (reply->printStyle & 2) != 0;
    if (!quiet && c->replyHandler != nullptr) c->replyHandler(c, reply);
    if (quiet)
      DisposeLineListContents(&reply->lines);
    else
      SaveLastResponse(c, reply);
  }
  DisposeLineListContents(&reply->lines);
}
}  // namespace

void DoneWithResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (reply == nullptr) return;
  FinishResponse(c, reply);
  std::free(reply);
}

void ReInitResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (reply == nullptr) return;
  FinishResponse(c, reply);
  std::memset(reply, 0, sizeof *reply);
  InitLineList(&reply->lines);
}

int FTPSendCommand(FtpConnectionRecord* c, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  va_list args;
  va_start(args, format);
  rc = VSendCommand(c, format, args);
  va_end(args);
  return rc;
}

int FTPCmd(FtpConnectionRecord* c, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  va_list args;
  va_start(args, format);
  rc = VRCmd(c, reply, format, args);
  va_end(args);
  DoneWithResponse(c, reply);
  return rc;
}

int FTPCmdNoResponse(FtpConnectionRecord* c, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  va_list args;
  va_start(args, format);
  rc = VSendCommand(c, format, args);
  va_end(args);
  return rc;
}

int RCmd(FtpConnectionRecord* c, FtpReply* reply, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (reply == nullptr) return ftp::Fail(c, kErrBadParameter);
  va_list args;
  va_start(args, format);
  rc = VRCmd(c, reply, format, args);
  va_end(args);
  return rc;
}

int WaitResponse(FtpConnectionRecord* c, unsigned int seconds) {
  if (c == nullptr || c->controlReadSocket < 0) return -1;
  // Bytes the line reader already holds are a reply waiting.
  if (c->controlLineReader.buf != nullptr &&
      c->controlLineReader.readCursor < c->controlLineReader.readLimit)
    return 1;
  for (;;) {
    int n = platform::sockets::WaitReady(c->controlReadSocket, platform::sockets::kReadable,
                                         static_cast<int>(seconds) * 1000);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

void FTPCloseControlConnection(FtpConnectionRecord* c) {
  if (c == nullptr) return;
  if (c->controlReadSocket >= 0) SClose(c->controlReadSocket, 3);
  if (c->controlWriteSocket >= 0 && c->controlWriteSocket != c->controlReadSocket)
    SClose(c->controlWriteSocket, 3);
  c->controlReadSocket = c->controlWriteSocket = -1;
  DisposeSReadlineInfo(&c->controlLineReader);
  c->connected = 0;
  c->loggedIn = 0;
}

void FTPShutdownHost(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr) return;
  if (c->dataConnSocket >= 0) SetSocketLinger(c->dataConnSocket, 0, 0);
  CloseDataConnection(c);
  FTPCloseControlConnection(c);
  FTPDeallocateHost(c);
}

void HangupOnServer(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr) return;
  FTPCloseControlConnection(c);
  CloseDataConnection(c);
}

int BufferGets(char* line, size_t lineSize, int fd, char* buf, char** readCursor, char** readLimit,
               size_t bufSize) {
  if (line == nullptr || lineSize == 0 || buf == nullptr || readCursor == nullptr ||
      readLimit == nullptr)
    return -1;
  size_t used = 0;
  bool any = false;
  for (;;) {
    if (*readCursor >= *readLimit) {
      ssize_t n = platform::files::Read(fd, buf, bufSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) {
        line[used] = '\0';
        return any ? static_cast<int>(used) : -1;
      }
      *readCursor = buf;
      *readLimit = buf + n;
    }
    char const ch = *(*readCursor)++;
    any = true;
    if (ch == '\r') continue;
    if (ch == '\n') break;
    line[used++] = ch;
    if (used >= lineSize - 1) break;
  }
  line[used] = '\0';
  return static_cast<int>(used);
}

}  // extern "C"
