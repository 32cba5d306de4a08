// Feeds a server's control replies to remfold_server's own FTP client: a
// server on loopback answers each line the client sends with the next
// piece of the input (the pieces split at zero bytes, the empty ones skipped;
// the first is the greeting of each connection), and ends the connection
// when none is left.
// The client logs in (greeting, USER, PASS, TYPE), then runs the commands
// the input's op bytes name: PWD, CWD, MKD, RNFR/RNTO, REST, NOOP, TYPE, a
// listing and a retrieval through PASV, DELE, RMD, ABOR; a 421 makes it log
// in again, a garbled or cut reply drops the connection.
// The input: a flags byte (bit 0: the telnet interrupt before each
// command), an op count (up to 16) and the op bytes, then the pieces.
// Every command ends: the server's bytes run out, the client's time-out is
// short. The client is let reach only this server, so a PASV reply never
// sends it anywhere else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remfold/ftp/DirectoryTransfer.h"
#include "remfold/ftp/FtpClient.h"

namespace {

std::atomic<uint16_t> M_Port{0};

// Whether the server holds a connection, which it serves to its end.
std::mutex M_ServerMutex;
std::condition_variable M_ServerIdle;
bool M_Active = false;

void SetActive(bool active) {
  std::lock_guard<std::mutex> lock(M_ServerMutex);
  M_Active = active;
  M_ServerIdle.notify_all();
}

// Waits (a while) until the server holds no connection.
bool WaitIdle(std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> lock(M_ServerMutex);
  return M_ServerIdle.wait_for(lock, deadline, [] { return !M_Active; });
}

void Fail(char const* what) {
  std::fprintf(stderr, "remfold ftp fuzz: %s\n", what);
  std::abort();
}

// The pieces of the current input, taken in order across connections.
struct Script {
  std::mutex mutex;
  std::vector<std::string> pieces;
  size_t next = 0;
  // The next piece that holds a byte: an empty one would only keep the
  // client waiting.
  bool Take(std::string* piece) {
    std::lock_guard<std::mutex> lock(mutex);
    while (next < pieces.size() && pieces[next].empty()) ++next;
    if (next >= pieces.size()) return false;
    *piece = pieces[next++];
    return true;
  }
};
Script M_Script;

bool SendAll(int fd, std::string const& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t const n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// One connection: a piece at once, after each line the client sends, and
// when the client waits for more without a word (the next line of a reply,
// the second reply of an abort).
void Serve(int fd) {
  std::string piece;
  bool open = true;
  auto const next = [&] {
    open = M_Script.Take(&piece) && SendAll(fd, piece);
    if (!open) ::shutdown(fd, SHUT_WR);
  };
  next();
  char buffer[4096];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int const ready = ::poll(&p, 1, open ? 1 : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      next();
      continue;
    }
    ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && open; ++i)
      if (buffer[i] == '\n') next();
  }
  ::close(fd);
}

void StartServer() {
  int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) Fail("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("server not listening");
  M_Port = ntohs(address.sin_port);
  std::thread([listener] {
    for (;;) {
      int const fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int const one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      SetActive(true);
      Serve(fd);
      SetActive(false);
    }
  }).detach();
}

class Names : public DirectoryEntryNameListener {
 public:
  int EntryNameReceived(char const* name) override {
    sink += std::strlen(name);
    return 0;
  }
  size_t sink = 0;
};

class Sink : public DataTransferThread {
 public:
  ssize_t Write(void const* data, size_t size) override {
    if (size > 0) sink += static_cast<unsigned char const*>(data)[size - 1];
    return ssize_t(size);
  }
  size_t sink = 0;
};

}  // namespace

// The client's connections go to this server alone (and to local sockets),
// one at a time: a data connection while the control connection is open
// (a PASV reply naming the server's port) is refused; a control connection
// dialled again waits for the server to see the old one end.
extern "C" int connect(int fd, sockaddr const* address, socklen_t length) {
  if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    auto const* in = reinterpret_cast<sockaddr_in const*>(address);
    if (in->sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(in->sin_port) != M_Port.load() ||
        !WaitIdle(std::chrono::milliseconds(50))) {
      errno = ECONNREFUSED;
      return -1;
    }
  } else if (address == nullptr || address->sa_family != AF_UNIX) {
    errno = ECONNREFUSED;
    return -1;
  }
  if (address->sa_family == AF_INET) {
    // The client's commands go out in small sends (the telnet interrupt
    // first): without this each would wait for the server's delayed
    // acknowledgement.
    int const one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return int(::syscall(SYS_connect, fd, address, length));
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static bool const started = [] {
    StartServer();
    FtpClient::SetTimeout(200000);
    return true;
  }();
  (void)started;
  if (size < 2 || size > 16384) return 0;
  bool const rfcConform = (data[0] & 1) != 0;
  size_t const ops = std::min<size_t>(data[1], 16);
  if (size < 2 + ops) return 0;
  std::vector<uint8_t> const op(data + 2, data + 2 + ops);
  // The last input's connection ended before this input's pieces are laid.
  if (!WaitIdle(std::chrono::seconds(20))) Fail("the server never saw the client go");
  {
    std::lock_guard<std::mutex> lock(M_Script.mutex);
    M_Script.pieces.clear();
    M_Script.next = 0;
    std::string piece;
    for (size_t at = 2 + ops; at < size; ++at) {
      if (data[at] == 0) {
        M_Script.pieces.push_back(piece);
        piece.clear();
      } else {
        piece.push_back(char(data[at]));
      }
    }
    M_Script.pieces.push_back(piece);
  }

  FtpClient client("127.0.0.1", M_Port.load(), "user", "secret", rfcConform, 0);
  if (client.GetStatus() < 0 || client.GetStatus() > 3) Fail("status");
  for (uint8_t o : op) {
    switch (o % 14) {
      case 0: {
        std::string dir = "<none>";
        if (client.GetWD(&dir) != 0 && dir != "<none>") Fail("PWD failed but named a folder");
        break;
      }
      case 1: client.ChangeWD("/a b"); break;
      case 2: client.MkDir("new"); break;
      case 3: client.Rename("from", "to"); break;
      case 4: client.Restart(12345); break;
      case 5: client.Noop(); break;
      case 6: client.SetTransferMode(kTransferBinary); break;
      case 7: client.SetTransferMode(kTransferASCII); break;
      case 8: {
        Names names;
        client.NameList(&names, "dir");
        break;
      }
      case 9: {
        // Not handed on when the mode could not be set.
        auto* sink = new Sink;
        if (client.Retrieve("file", sink, 0, false, nullptr) != 0 &&
            client.GetTransferMode() != kTransferBinary)
          delete sink;
        break;
      }
      case 10: client.Delete("file"); break;
      case 11: client.RmDir("dir"); break;
      case 12: {
        AbortResult result = kNotAborted;
        client.Abort(&result);
        break;
      }
      default: {
        int code = -1;
        if (client.ControlReceiveReply(&code, true) == 0 && (code < 0 || code > 999))
          Fail("reply code");
        break;
      }
    }
    if (client.GetStatus() < 0 || client.GetStatus() > 3) Fail("status");
  }
  return 0;
}
