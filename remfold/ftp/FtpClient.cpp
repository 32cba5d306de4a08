// remfold_server's own FTP client: one control connection per mounted volume.
#include "remfold/ftp/FtpClient.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/Sockets.h"
#include "platform/support/UTF8.h"
#include "remfold/ftp/DirectoryTransfer.h"

const char kEOL[] = "\r\n";

namespace {

constexpr bigtime_t kDefaultTimeout = 30 * 1000000LL;
std::atomic<bigtime_t> gTimeout{kDefaultTimeout};
std::atomic<FtpClient::TryAgainQuestion> gQuestion{nullptr};
// A login that ends in 421 again is tried this often before the command
// fails.
constexpr int32 kMaxLoginsFor421 = 3;

// The priority of background work that no one watches.
int32 OfflinePriority() { return B_LOW_PRIORITY; }

bool InRange(int code, int low, int high) { return code >= low && code <= high; }

bool IsPassLine(const char* line, size_t size) { return size >= 4 && memcmp(line, "PASS", 4) == 0; }

// The data connection's block, and how many of them one receive takes.
constexpr size_t kBlockSize = 1024;
constexpr size_t kBlocksAReceive = 256;

// A transfer to or from a local file: the client takes the file's thread,
// which is not handed on when the mode could not be set.
template <class Transfer>
status_t WithFileThread(const FtpClient& client, const char* localPath, Transfer transfer) {
  auto* t = new FileTransferThread(localPath);
  status_t const status = transfer(t);
  if (status != 0 && client.GetTransferMode() != kTransferBinary) delete t;
  return status;
}

}  // namespace

// ---- DataTransferThread ----------------------------------------------------

status_t DataTransferThread::Transfer() {
  status_t result = -1;
  Begin();
  BNetEndpoint* endpoint = fEndpoint;
  if (endpoint != nullptr) endpoint->SetTimeout(FtpClient::Timeout());
  if (endpoint == nullptr) {
    result = -1;
  } else if (fDirection == kReceive) {
    // Received many blocks at a time: a receive, a write and a wake-up of
    // the readers a block cost more than the bytes themselves.
    std::vector<char> blocks(kBlockSize * kBlocksAReceive);
    for (;;) {
      int32 const n = ReceiveWithTimeout(blocks.data(), blocks.size(), 0);
      if (n > 0) {
        if (Write(blocks.data(), size_t(n)) != ssize_t(n)) {
          result = -1;
          break;
        }
        continue;
      }
      if (n < 0) {
        fprintf(stderr, "FTP-Client: Receive returns with %d (%s)\n", endpoint->Error(),
                endpoint->ErrorStr());
      }
      // The end of the data connection, for whatever reason, is the end of
      // the data: the final reply tells whether it was all.
      result = 0;
      break;
    }
  } else {
    // Sent many blocks at a time too: a read of the copy and a send a
    // block held an upload to a fraction of the connection's speed.
    std::vector<char> blocks(kBlockSize * kBlocksAReceive);
    for (;;) {
      ssize_t const n = Read(blocks.data(), blocks.size());
      if (n <= 0) {
        result = 0;
        break;
      }
      size_t sent = 0;
      while (sent < size_t(n)) {
        int32 const m = SendWithTimeout(blocks.data() + sent, size_t(n) - sent, 0);
        if (m <= 0) break;
        sent += size_t(m);
      }
      if (sent != size_t(n)) {
        result = -1;
        break;
      }
    }
  }
  End(result);
  delete this;
  if (endpoint != nullptr) {
    endpoint->Close();
    delete endpoint;
  }
  return result;
}

int32 DataTransferThread::SendWithTimeout(const void* data, size_t size, int flags) {
  return FtpClient::SendWithTimeout(fEndpoint, data, size, flags);
}

int32 DataTransferThread::ReceiveWithTimeout(void* buffer, size_t size, int flags) {
  return FtpClient::ReceiveWithTimeout(fEndpoint, buffer, size, flags);
}

// ---- construction and login -------------------------------------------------

// The steps of one command sequence: entering it dials again when the
// connection has gone since the last login; inside it nothing dials.
class FtpClient::Sequence {
 public:
  explicit Sequence(FtpClient* client) : fClient(client) {
    fReady = client->Redial() == 0;
    ++client->fDepth;
  }
  ~Sequence() { --fClient->fDepth; }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  bool Ready() const { return fReady; }

 private:
  FtpClient* fClient;
  bool fReady;
};

FtpClient::FtpClient(const char* host, int port, const char* user, const char* password,
                     bool rfcConform, int verbose)
    : fRFCConform(rfcConform), fVerbose(verbose) {
  ControlConnect(host, port, user, password);
}

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() { CloseControl(); }

void FtpClient::SetTryAgainQuestion(TryAgainQuestion question) { gQuestion = question; }
void FtpClient::SetTimeout(bigtime_t timeout) { gTimeout = timeout; }
bigtime_t FtpClient::Timeout() { return gTimeout.load(); }

void FtpClient::Log(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
  fflush(stdout);
}

void FtpClient::CloseControl() {
  if (fControl != nullptr) fControl->Close();
  fControl.reset();
  fBufferedCount = 0;
  fReadIndex = 0;
}

void FtpClient::DropControl() {
  if (fControl == nullptr) return;
  if (fVerbose > 0) Log("Control connection dropped\n");
  CloseControl();
  if (fStatus == 0) fStatus = 1;
}

// A server that went away or hung is dialled again at the next command, so
// that the volume works again once the server answers; until then each
// command fails on its own.
status_t FtpClient::Redial() {
  if (fDepth > 0) return 0;
  // Between commands the server says nothing: a connection that reads as
  // ended (the server went away or was started again) or holds words
  // nobody asked for (a 421 on closing) is dropped before it fails the
  // next command.
  if (fControl != nullptr && fReadIndex >= fBufferedCount) {
    if (platform::sockets::ReadableNow(fControl->Socket())) DropControl();
  }
  if (fControl != nullptr) return 0;
  if (!fEverLoggedIn) return -1;
  if (fVerbose > 0) Log("Dialling %s again\n", fHost.c_str());
  ++fDepth;
  status_t const status = LoginAgain(fTransferMode);
  --fDepth;
  return status;
}

status_t FtpClient::ControlConnect(const char* host, int port, const char* user,
                                   const char* password) {
  fHost = host != nullptr ? host : "";
  fPort = port;
  fUser = user != nullptr ? user : "";
  fPassword = password != nullptr ? password : "";
  fStatus = 1;
  fTransferMode = kTransferUnknown;
  CloseControl();
  ++fDepth;
  status_t const status = Login();
  --fDepth;
  return status;
}

status_t FtpClient::Login() {
  BNetAddress address;
  if (fPort < 0 || fPort > 65535 || address.SetTo(fHost.c_str(), (unsigned short)fPort) != B_OK)
    return -1;
  fControl = std::make_unique<BNetEndpoint>();
  if (fControl->InitCheck() != B_OK) {
    CloseControl();
    return -1;
  }
  fControl->SetTimeout(Timeout());
  if (fControl->Connect(address) != B_OK) {
    CloseControl();
    return -1;
  }
  int code = 0;
  if (ControlReceiveReply(&code, true) != 0 || code != 220) {
    CloseControl();
    fStatus = 1;
    return -1;
  }
  std::string line = "USER " + fUser + kEOL;
  if (ControlSend(line.c_str()) != 0 || ControlReceiveReply(&code, true) != 0) {
    fStatus = 2;
    CloseControl();
    return -1;
  }
  bool loggedIn = code == 230;
  if (code == 331) {
    line = "PASS " + fPassword + kEOL;
    loggedIn =
        ControlSend(line.c_str()) == 0 && ControlReceiveReply(&code, true) == 0 && code == 230;
    // The line held the password: it goes no further than the socket.
    std::fill(line.begin(), line.end(), '\0');
  }
  if (!loggedIn) {
    fStatus = 3;
    CloseControl();
    return -1;
  }
  fStatus = 0;
  fEverLoggedIn = true;
  SetTransferMode(kTransferASCII);
  return 0;
}

// Logs in with the stored values and sets the transfer mode held before.
status_t FtpClient::LoginAgain(TransferMode restore) {
  status_t status = ControlConnect(fHost.c_str(), fPort, fUser.c_str(), fPassword.c_str());
  if (status != 0) return status;
  if (restore != kTransferUnknown) return SetTransferMode(restore);
  return 0;
}

status_t FtpClient::ControlReconnect() { return LoginAgain(fTransferMode); }

status_t FtpClient::Reconnect() {
  if (fStatus != 0) return 0;
  TransferMode const mode = fTransferMode;
  CloseControl();
  return LoginAgain(mode);
}

// ---- the control connection -------------------------------------------------

status_t FtpClient::ControlSynch() {
  static const unsigned char kDM = 242;
  return ControlRawSend(&kDM, 1, 0);
}

status_t FtpClient::ControlIP() {
  static const unsigned char kIP[] = {255, 244, 255};
  return ControlRawSend(kIP, sizeof kIP, 0);
}

status_t FtpClient::ControlSend(const char* line) {
  if (fDepth == 0 && Redial() != 0) return -1;
  size_t const size = strlen(line);
  if (fVerbose > 0) {
    if (IsPassLine(line, size))
      Log("ControlSend PASS <password>\n");
    else
      Log("ControlSend %s", line);
  }
  if (fRFCConform) {
    status_t status = ControlIP();
    if (status != 0) return status;
    status = ControlSynch();
    if (status != 0) return status;
  }
  return ControlRawSend(line, size, 0);
}

status_t FtpClient::ControlRawSend(const void* data, size_t size, int flags) {
  auto const* bytes = static_cast<const char*>(data);
  if (fVerbose > 0 && !IsPassLine(bytes, size)) {
    std::string dump;
    char hex[8];
    for (size_t i = 0; i < size; ++i) {
      snprintf(hex, sizeof hex, "%2.2x ", static_cast<unsigned char>(bytes[i]));
      dump += hex;
    }
    Log("%s\n", dump.c_str());
  }
  int32 sent = fControl != nullptr ? SendWithTimeout(fControl.get(), data, size, flags) : -1;
  if (sent == int32(size)) return 0;
  if (fVerbose > 0) {
    Log("ControlRawSend Error %d '%s'\nBytes sent %d, should be %d\n",
        fControl != nullptr ? fControl->Error() : 0,
        fControl != nullptr ? fControl->ErrorStr() : "not connected", int(sent), int(size));
  }
  bool const wasLoggedIn = fStatus == 0;
  TransferMode const mode = fTransferMode;
  CloseControl();
  if (!wasLoggedIn) return -1;
  fStatus = 1;
  // A step of a sequence is not sent alone to a new session: the sequence
  // fails, and its next command dials again.
  if (fDepth > 0) return -1;
  status_t status = LoginAgain(mode);
  if (status != 0) return status;
  sent = SendWithTimeout(fControl.get(), data, size, flags);
  return sent == int32(size) ? 0 : -1;
}

status_t FtpClient::ControlReadByte(char* c) {
  if (fReadIndex >= fBufferedCount) {
    if (fControl == nullptr) return -1;
    int32 const n = ReceiveWithTimeout(fControl.get(), fReceiveBuffer, sizeof fReceiveBuffer, 0);
    if (fVerbose > 0) {
      Log("ControlReadByte Receive %d\n", int(n));
      if (n > 0) Log("ControlReadByte received '%*.*s'\n", int(n), int(n), fReceiveBuffer);
    }
    if (n <= 0) return -1;
    fBufferedCount = n;
    fReadIndex = 0;
  }
  *c = fReceiveBuffer[fReadIndex++];
  return 0;
}

status_t FtpClient::ControlReceive(std::string* line, bool checkHostType) {
  line->clear();
  bool afterCR = false;
  for (;;) {
    char c = 0;
    if (ControlReadByte(&c) != 0 || (afterCR && c != '\n')) {
      DropControl();
      return -1;
    }
    line->push_back(c);
    if (afterCR) break;
    afterCR = c == '\r';
  }
  if (checkHostType) CheckHostType(*line);
  return 0;
}

bool FtpClient::CheckHostType(const std::string& line) {
  if (line.find("Remote system type is AMIGA") != std::string::npos ||
      line.find("FTP server (Amiga") != std::string::npos) {
    fHostType = kAmigaHost;
    return true;
  }
  return false;
}

int FtpClient::DecodeReplyCode(const std::string& line, bool* more) {
  if (*more && !line.empty() && line[0] == ' ') return 0;
  if (line.size() < 3) return -1;
  for (int i = 0; i < 3; ++i)
    if (line[size_t(i)] < '0' || line[size_t(i)] > '9') return -1;
  *more = line.size() > 3 && line[3] == '-';
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

status_t FtpClient::ControlReceiveReply(int* code, bool checkHostType) {
  std::string line;
  bool more = false;
  if (ControlReceive(&line, checkHostType) != 0) return -1;
  int const first = DecodeReplyCode(line, &more);
  if (first < 0) {
    DropControl();
    return -1;
  }
  while (more) {
    if (ControlReceive(&line, checkHostType) != 0) return -1;
    if (DecodeReplyCode(line, &more) < 0) {
      DropControl();
      return -1;
    }
  }
  *code = first;
  if (fVerbose > 0) Log("ControlReceiveReply: %d\n", first);
  if (first == 421) {
    CloseControl();
    fStatus = 1;
  }
  return 0;
}

// ---- commands ----------------------------------------------------------------

status_t FtpClient::SendSimpleCommand(const char* line) {
  std::string escaped;
  Escape(line, &escaped);
  for (;;) {
    status_t status = ControlSend(escaped.c_str());
    if (status != 0) return status;
    int code = 0;
    status = ControlReceiveReply(&code, false);
    if (status != 0) return status;
    if (InRange(code, 100, 399)) {
      fLoginsFor421 = 0;
      return 0;
    }
    if (code != 421 || !fReconnectOn421) return -1;
    // The server closed the connection: log in again and repeat.
    if (++fLoginsFor421 > kMaxLoginsFor421) {
      fLoginsFor421 = 0;
      return -1;
    }
    TransferMode const mode = fTransferMode;
    status = LoginAgain(mode);
    if (status != 0) {
      fLoginsFor421 = 0;
      return status;
    }
  }
}

status_t FtpClient::SendSimpleCommand(const char* verb, const char* argument) {
  std::string line = verb;
  std::string encoded;
  Encode(argument, &encoded);
  line += encoded;
  line += kEOL;
  return SendSimpleCommand(line.c_str());
}

status_t FtpClient::SetTransferMode(TransferMode mode) {
  if (mode == fTransferMode) return 0;
  if (mode != kTransferBinary && mode != kTransferASCII) return -1;
  status_t const status = SendSimpleCommand(mode == kTransferBinary ? "TYPE I\r\n" : "TYPE A\r\n");
  if (status == 0) fTransferMode = mode;
  return status;
}

status_t FtpClient::ChangeWD(const char* path) { return SendSimpleCommand("CWD ", path); }
status_t FtpClient::MkDir(const char* path) { return SendSimpleCommand("MKD ", path); }
status_t FtpClient::RmDir(const char* path) { return SendSimpleCommand("RMD ", path); }
status_t FtpClient::Delete(const char* path) { return SendSimpleCommand("DELE ", path); }
status_t FtpClient::Noop() { return SendSimpleCommand("NOOP\r\n"); }

status_t FtpClient::Rename(const char* from, const char* to) {
  Sequence sequence(this);
  if (!sequence.Ready()) return -1;
  std::string encoded;
  Encode(from, &encoded);
  std::string line = "RNFR " + encoded + kEOL;
  std::string escaped;
  Escape(line.c_str(), &escaped);
  if (ControlSend(escaped.c_str()) != 0) return -1;
  int code = 0;
  if (ControlReceiveReply(&code, false) != 0 || !InRange(code, 300, 399)) return -1;
  return SendSimpleCommand("RNTO ", to);
}

status_t FtpClient::Restart(long long offset) {
  if (offset == 0) return 0;
  char line[48];
  snprintf(line, sizeof line, "REST %lld\r\n", offset);
  return SendSimpleCommand(line);
}

status_t FtpClient::GetWD(std::string* dir) {
  if (ControlSend("PWD\r\n") != 0) return -1;
  std::string line;
  if (ControlReceive(&line, false) != 0) return -1;
  bool more = false;
  if (DecodeReplyCode(line, &more) != 257) return -1;
  size_t const first = line.find('"');
  size_t const last = line.rfind('"');
  // A single quote names no directory.
  if (first == std::string::npos || last == first) return -1;
  Decode(line.substr(first + 1, last - first - 1).c_str(), dir);
  return 0;
}

status_t FtpClient::NameList(DirectoryEntryNameListener* listener, const char* path) {
  return List(listener, path);
}

status_t FtpClient::List(DirectoryListener* listener, const char* path) {
  Sequence sequence(this);
  if (!sequence.Ready()) return -1;
  bool const detailed = dynamic_cast<DirectoryEntryListener*>(listener) != nullptr;
  // The names tell where each detailed line's name begins. A name listing
  // that failed may hold only some of them, and a line whose name it lacks
  // would be dropped: the details are then read without it.
  ::NameList names;
  bool const named = detailed && List(&names, path) == 0;
  if (fTransferMode != kTransferASCII) {
    status_t const status = SendSimpleCommand("TYPE A\r\n");
    if (status != 0) return status;
    fTransferMode = kTransferASCII;
  }
  auto* t = new DirectoryTransferThread(listener);
  if (named) t->SetNameList(&names);
  t->SetEncoding(fEncoding);
  t->SetHostType(fHostType);
  std::string command = detailed ? "LIST" : "NLST";
  if (path != nullptr && path[0] != '\0') {
    command += " ";
    command += path;
  }
  command += kEOL;
  return StartDataTransfer(command.c_str(), kReceive, t, 0, false, nullptr);
}

status_t FtpClient::DataTransfer(Direction d, const char* remotePath, DataTransferThread* t,
                                 long long offset, bool async, thread_id* thread) {
  // Without a connection the steps fail as they would on a broken one, so
  // the transfer object is handed on or not as the mode step decides.
  Sequence sequence(this);
  status_t const status = SetTransferMode(kTransferBinary);
  if (status != 0) return status;
  std::string encoded;
  Encode(remotePath, &encoded);
  std::string const command = (d == kSend ? "STOR " : "RETR ") + encoded + kEOL;
  return StartDataTransfer(command.c_str(), d, t, offset, async, thread);
}

status_t FtpClient::Retrieve(const char* remotePath, DataTransferThread* t, long long offset,
                             bool async, thread_id* thread) {
  return DataTransfer(kReceive, remotePath, t, offset, async, thread);
}

status_t FtpClient::Store(DataTransferThread* t, const char* remotePath, long long offset,
                          bool async, thread_id* thread) {
  return DataTransfer(kSend, remotePath, t, offset, async, thread);
}

status_t FtpClient::Retrieve(const char* remotePath, const char* localPath, long long offset,
                             bool async, thread_id* thread) {
  return WithFileThread(*this, localPath, [&](FileTransferThread* t) {
    return Retrieve(remotePath, t, offset, async, thread);
  });
}

status_t FtpClient::Store(const char* localPath, const char* remotePath, long long offset,
                          bool async, thread_id* thread) {
  return WithFileThread(*this, localPath, [&](FileTransferThread* t) {
    return Store(t, remotePath, offset, async, thread);
  });
}

status_t FtpClient::Abort(AbortResult* result) {
  status_t const status = AbortAsync();
  if (status != 0) return status;
  return WaitForAbort(result);
}

// An abort belongs to the transfer it stops: never to a new session.
status_t FtpClient::AbortAsync() {
  ++fDepth;
  status_t const status = ControlSend("ABOR\r\n");
  --fDepth;
  return status;
}

status_t FtpClient::WaitForAbort(AbortResult* result) {
  int first = 0;
  int second = 0;
  if (ControlReceiveReply(&first, false) != 0) return -1;
  if (fVerbose > 0) Log("Abort result %d\n", first);
  if (ControlReceiveReply(&second, false) != 0) return -1;
  if (fVerbose > 0) Log("Abort result2 %d\n", second);
  if (result != nullptr) *result = first == 426 ? kAborted : kNotAborted;
  return 0;
}

// ---- data connections --------------------------------------------------------

BNetEndpoint* FtpClient::ConnectPassiveMode(const char* command, long long offset) {
  if (ControlSend("PASV\r\n") != 0) return nullptr;
  std::string line;
  if (ControlReceive(&line, false) != 0) return nullptr;
  bool more = false;
  if (DecodeReplyCode(line, &more) != 227) return nullptr;
  size_t const open = line.find('(');
  size_t const close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return nullptr;
  std::string const inner = line.substr(open + 1, close - open - 1);
  int n[6] = {};
  if (sscanf(inner.c_str(), "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
    return nullptr;
  uint32_t named = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&named);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(n[i] & 0xFF);
  auto const port = static_cast<unsigned short>(256 * (n[4] & 0xFF) + (n[5] & 0xFF));
  // The data connection goes to the server the control connection reached,
  // at the port the reply names: a reply naming another host would have us
  // connect to a third party on the server's word (and a server behind an
  // address translation names one we cannot reach).
  platform::sockets::IPv4 server;
  size_t length = sizeof server;
  if (fControl == nullptr ||
      platform::sockets::PeerAddress(fControl->Socket(), &server, &length) != 0 ||
      server.family != platform::sockets::IPv4Family())
    return nullptr;
  if (server.address != named && fVerbose > 0)
    Log("PASV named another host than the server's; connecting to the server\n");
  BNetAddress address(platform::sockets::Dotted(server.address).c_str(), port);
  auto* endpoint = new BNetEndpoint();
  // A port that never takes the connection fails the transfer in time.
  endpoint->SetTimeout(Timeout());
  int code = 0;
  if (endpoint->InitCheck() != B_OK || endpoint->Connect(address) != B_OK || Restart(offset) != 0 ||
      ControlSend(command) != 0 || ControlReceiveReply(&code, false) != 0 ||
      !InRange(code, 100, 199)) {
    endpoint->Close();
    delete endpoint;
    return nullptr;
  }
  return endpoint;
}

status_t FtpClient::DataListen() {
  fListen = std::make_unique<BNetEndpoint>();
  // Listening before PORT goes out: a server may connect as soon as it
  // reads the command.
  if (fListen->InitCheck() != B_OK || fListen->Bind(0) != B_OK || fListen->Listen(5) != B_OK)
    return -1;
  in_addr address = {};
  unsigned short port = 0;
  if (fListen->LocalAddr().GetAddr(address, &port) != B_OK) return -1;
  // Bound to every interface: announce the one the server reaches us on.
  if (address.s_addr == 0 && fControl != nullptr) fControl->LocalAddr().GetAddr(address, nullptr);
  auto const* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
  char line[64];
  snprintf(line, sizeof line, "PORT %d,%d,%d,%d,%d,%d%s", b[0], b[1], b[2], b[3], port >> 8,
           port & 0xFF, kEOL);
  if (ControlSend(line) != 0) return -1;
  int code = 0;
  if (ControlReceiveReply(&code, false) != 0 || code != 200) return -1;
  return 0;
}

BNetEndpoint* FtpClient::DataAccept() {
  if (fListen == nullptr) return nullptr;
  // The server said it connects; one that never does must not hold the
  // volume for ever, so the wait ends with the control time-out.
  bigtime_t const timeout = Timeout();
  return fListen->Accept(timeout == B_INFINITE_TIMEOUT ? -1 : int32(timeout / 1000));
}

void FtpClient::DataClose() {
  if (fListen != nullptr) fListen->Close();
  fListen.reset();
}

BNetEndpoint* FtpClient::ConnectActiveMode(const char* command, long long offset) {
  BNetEndpoint* endpoint = nullptr;
  int code = 0;
  if (DataListen() == 0 && Restart(offset) == 0 && ControlSend(command) == 0 &&
      ControlReceiveReply(&code, false) == 0 && InRange(code, 100, 199)) {
    endpoint = DataAccept();
  }
  DataClose();
  return endpoint;
}

int32 FtpClient::DataSend(BNetEndpoint* endpoint, const void* data, size_t size) {
  return endpoint->Send(data, size, 0);
}

int32 FtpClient::DataReceive(BNetEndpoint* endpoint, void* buffer, size_t size) {
  return endpoint->Receive(buffer, size, 0);
}

status_t FtpClient::_data_transfer_thread(void* data) {
  return static_cast<DataTransferThread*>(data)->Transfer();
}

status_t FtpClient::TransferSynchronous(DataTransferThread* t) {
  if (fVerbose > 0) Log("TransferSynchronous\n");
  status_t const result = t->Transfer();
  int code = 0;
  if (result != 0) {
    // The server still ends the command with a reply; read it so that the
    // next command gets its own.
    ControlReceiveReply(&code, false);
    return result;
  }
  if (ControlReceiveReply(&code, false) != 0) return -1;
  return InRange(code, 200, 299) ? 0 : -1;
}

status_t FtpClient::TransferAsynchronous(DataTransferThread* t, thread_id* thread) {
  thread_id const id =
      spawn_thread(_data_transfer_thread, "data_transfer_thread", OfflinePriority(), t);
  if (id < 0) return id;
  resume_thread(id);
  if (thread != nullptr) *thread = id;
  return 0;
}

status_t FtpClient::StartDataTransfer(const char* command, Direction direction,
                                      DataTransferThread* t, long long offset, bool async,
                                      thread_id* thread) {
  Sequence sequence(this);
  std::string escaped;
  Escape(command, &escaped);
  t->fDirection = direction;
  BNetEndpoint* endpoint = fPassive != 0 ? ConnectPassiveMode(escaped.c_str(), offset)
                                         : ConnectActiveMode(escaped.c_str(), offset);
  if (endpoint != nullptr) {
    t->fEndpoint = endpoint;
    if (!async) return TransferSynchronous(t);
    if (TransferAsynchronous(t, thread) == 0) return 0;
    endpoint->Close();
    delete endpoint;
  }
  t->fEndpoint = nullptr;
  t->End(-1);
  delete t;
  if (fVerbose > 0) Log("StartDataTransfer failed!\n");
  return -1;
}

// ---- time-outs ---------------------------------------------------------------

bool FtpClient::TryAgain() {
  TryAgainQuestion const question = gQuestion.load();
  int const index = question != nullptr && question() ? 1 : 0;
  fprintf(stderr, "TryAgain %d\n", index);
  return index == 1;
}

int32 FtpClient::SendWithTimeout(BNetEndpoint* endpoint, const void* data, size_t size, int flags) {
  for (;;) {
    int32 const n = endpoint->Send(data, size, flags);
    if (n >= 0) return n;
    if (endpoint->Error() != B_TIMED_OUT || !TryAgain()) return n;
  }
}

int32 FtpClient::ReceiveWithTimeout(BNetEndpoint* endpoint, void* buffer, size_t size, int flags) {
  for (;;) {
    int32 const n = endpoint->Receive(buffer, size, flags);
    if (n >= 0) return n;
    if (endpoint->Error() != B_TIMED_OUT || !TryAgain()) return n;
  }
}

// ---- names -------------------------------------------------------------------

const char* FtpClient::Escape(const char* text, std::string* out) {
  if (text == nullptr) return nullptr;
  out->clear();
  for (const char* p = text; *p != '\0'; ++p) {
    out->push_back(*p);
    if (static_cast<unsigned char>(*p) == 255) out->push_back(*p);
  }
  return out->c_str();
}

const char* FtpClient::Unescape(const char* text, std::string* out) {
  if (text == nullptr) return nullptr;
  out->clear();
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) != 255) {
      out->push_back(*p);
      continue;
    }
    if (p[1] == '\0') break;
    if (static_cast<unsigned char>(p[1]) == 255) out->push_back(*p);
    ++p;
  }
  return out->c_str();
}

const char* FtpClient::Encode(const char* local, std::string* remote) const {
  return ::Encode(fEncoding, local, remote);
}

const char* FtpClient::Decode(const char* remote, std::string* local) const {
  return ::Decode(fEncoding, remote, local);
}

namespace {

// Converts in steps of at most 255 output bytes until every input byte is
// consumed; a step that makes no progress passes one byte on as the
// substitute.
template <typename Step>
void ConvertInSteps(const char* text, std::string* out, Step step) {
  size_t const length = strlen(text);
  size_t done = 0;
  int32 state = 0;
  char buffer[255];
  while (done < length) {
    int32 in = int32(length - done);
    int32 produced = int32(sizeof buffer);
    if (step(text + done, &in, buffer, &produced, &state) != B_OK || (in == 0 && produced == 0)) {
      out->push_back(B_SUBSTITUTE);
      ++done;
      continue;
    }
    out->append(buffer, size_t(produced));
    done += size_t(in);
  }
}

}  // namespace

const char* ToUTF8(unsigned long encoding, const char* text, std::string* out) {
  if (text == nullptr) return nullptr;
  ConvertInSteps(text, out, [&](const char* s, int32* sl, char* d, int32* dl, int32* st) {
    return convert_to_utf8(uint32(encoding), s, sl, d, dl, st, B_SUBSTITUTE);
  });
  return out->c_str();
}

const char* FromUTF8(unsigned long encoding, const char* text, std::string* out) {
  if (text == nullptr) return nullptr;
  ConvertInSteps(text, out, [&](const char* s, int32* sl, char* d, int32* dl, int32* st) {
    return convert_from_utf8(uint32(encoding), s, sl, d, dl, st, B_SUBSTITUTE);
  });
  return out->c_str();
}

const char* Decode(unsigned long encoding, const char* remote, std::string* local) {
  if (remote == nullptr) return nullptr;
  std::string utf8;
  if (uint32(encoding) == 0xFFFFFFFF)
    utf8 = remote;
  else
    ToUTF8(encoding, remote, &utf8);
  local->clear();
  for (char c : utf8) {
    if (c == ':')
      *local += "\\c";
    else if (c == '@')
      *local += "\\a";
    else if (c == '\\')
      *local += "\\\\";
    else
      local->push_back(c);
  }
  return local->c_str();
}

const char* Encode(unsigned long encoding, const char* local, std::string* remote) {
  if (local == nullptr) return nullptr;
  std::string plain;
  for (const char* p = local; *p != '\0'; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      plain.push_back(*p);
      continue;
    }
    ++p;
    if (*p == 'a')
      plain.push_back('@');
    else if (*p == 'c')
      plain.push_back(':');
    else
      plain.push_back(*p);  // two backslashes give one; any other byte is kept
  }
  if (uint32(encoding) == 0xFFFFFFFF)
    *remote = plain;
  else
    FromUTF8(encoding, plain.c_str(), remote);
  return remote->c_str();
}
