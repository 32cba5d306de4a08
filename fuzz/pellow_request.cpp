// Feeds the web server what a client sends. The first input byte chooses:
//   0, 1: the rest is a request on a loopback connection to a listener
//         with pellow's connection handler (request line, headers, body,
//         the URI and its escapes, the host, the resource walk), whose
//         answer, if any, is an HTTP status line;
//   2:    the rest is a URI path unescaped in place, as the handler does,
//         which never grows and never holds a NUL;
//   3:    the rest is an Authorization value checked against a realm's
//         Basic credentials (user "olen", a crypt hash of "plain words"),
//         which only that pair passes.
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzTemp.h"
#include "platform/http/HttpListener.h"
#include "platform/http/HttpRealm.h"
#include "platform/http/HttpText.h"
#include "platform/storage/HostPaths.h"
#include "web/PWServer.h"
#include "web/VHost.h"

namespace {

struct Server {
  Server() {
    std::string const root = fuzzsupport::MakeTempFolder("pellow");
    setenv("MORVU_BOOT", root.c_str(), 1);
    setenv("MORVU_HTTP_ADDRESS", "127.0.0.1", 1);
    platform::HostPaths::SetRoot("");
    std::filesystem::create_directories(root + "/www/secret");
    std::ofstream(root + "/www/hello.txt") << "hello\n";
    std::ofstream(root + "/www/secret/plan.txt") << "the plan\n";
    // Few rounds: every check hashes the password it is given.
    struct crypt_data work {};
    char const* hash = crypt_r("plain words", "$6$rounds=1000$fuzzsalt$", &work);
    if (hash == nullptr || hash[0] != '$') std::abort();
    realm = new HTTPRealm("Vault", "olen", hash);
    realm->AddPattern("secret/*");
    auto* host = new VHost;
    host->SetHost(kDEFAULT_HOST);
    host->SetWebroot("/boot/www/");
    auto* vres = new VResource;
    vres->AddPattern("*");
    vres->SetMimeType("application/x-vnd.PWV.404");
    host->AddVRes(vres);
    host->Realms()->AddRealm(new HTTPRealm("Vault", "olen", hash));
    hosts = new VHostsList;
    hosts->AddVHost(host);
    handler = new PWServer(hosts);
    listener = new HTTPListener(handler, 0, 2);
    if (listener->Start() != B_OK) std::abort();
    if (!realm->Authenticates("Basic b2xlbjpwbGFpbiB3b3Jkcw==")) std::abort();
  }

  // The request on a new connection, the write side closed after it; the
  // answer until the server closes (or two seconds pass).
  std::string Exchange(uint8_t const* data, size_t size) const {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(listener->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Closed with a reset: thousands of connections a second would hold
    // every local port in TIME_WAIT.
    linger const reset{1, 0};
    int fd = -1;
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) std::abort();
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
      ::close(fd);
      // The listener must take a connection again soon.
      if (std::chrono::steady_clock::now() > give_up) std::abort();
      ::usleep(1000);
    }
    size_t sent = 0;
    while (sent < size) {
      ssize_t const n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  HTTPRealm* realm = nullptr;
  VHostsList* hosts = nullptr;
  PWServer* handler = nullptr;
  HTTPListener* listener = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static Server* server = new Server;
  if (size == 0) return 0;
  std::string const rest(reinterpret_cast<char const*>(data + 1), size - 1);
  switch (data[0] & 3) {
    case 0:
    case 1: {
      std::string const answer = server->Exchange(data + 1, size - 1);
      if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) std::abort();
      break;
    }
    case 2: {
      // At most a request target's length, as the listener passes it on.
      std::string const path = rest.substr(0, HTTPListener::kMaxRequestTarget);
      if (path.find('\0') != std::string::npos) break;
      std::vector<char> text(path.begin(), path.end());
      text.push_back(0);
      int32 const n = uri_unescape_str(text.data(), text.data(), text.size());
      if (n >= 0 && (static_cast<size_t>(n) > path.size() ||
                     std::strlen(text.data()) != static_cast<size_t>(n)))
        std::abort();
      break;
    }
    case 3: {
      if (rest.find('\0') != std::string::npos) break;
      if (server->realm->Authenticates(rest.c_str()) &&
          rest.find("b2xlbjpwbGFpbiB3b3Jkcw") == std::string::npos)
        std::abort();
      break;
    }
  }
  return 0;
}
