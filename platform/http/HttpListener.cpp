#include "platform/http/HttpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
// The parser's own http_method would clash with the library's.
namespace hp {
#include <http_parser.h>
}  // namespace hp

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string remote;
  HTTPHandler* handler = nullptr;
  hp::http_parser parser{};
  std::string url;
  std::string field;
  std::string value;
  bool inValue = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string method;
  int major = 1;
  int minor = 0;
  size_t headBytes = 0;
  bool headDone = false;
  bool complete = false;
  int refuse = 0;  // the status to answer with when the request is refused
  SteadyClock::time_point lastActive = SteadyClock::now();

  ~Connection() {
    if (fd >= 0) ::close(fd);
    if (handler != nullptr) {
      handler->ConnectionClosed(0);
      delete handler;
    }
  }
};

Connection* Of(hp::http_parser* p) { return static_cast<Connection*>(p->data); }

int Refuse(hp::http_parser* p, int status) {
  Of(p)->refuse = status;
  return 1;
}

bool PushHeader(Connection* c) {
  if (!c->field.empty() || !c->value.empty()) {
    if (c->headers.size() >= HTTPListener::kMaxHeaders) return false;
    c->headers.emplace_back(std::move(c->field), std::move(c->value));
  }
  c->field.clear();
  c->value.clear();
  c->inValue = false;
  return true;
}

int OnUrl(hp::http_parser* p, const char* at, size_t n) {
  Connection* c = Of(p);
  if (c->url.size() + n > HTTPListener::kMaxRequestTarget) return Refuse(p, 414);
  c->url.append(at, n);
  return 0;
}

int OnField(hp::http_parser* p, const char* at, size_t n) {
  Connection* c = Of(p);
  if (c->inValue && !PushHeader(c)) return Refuse(p, 431);
  if (c->field.size() + n > HTTPListener::kMaxHeaderLine) return Refuse(p, 431);
  c->field.append(at, n);
  return 0;
}

int OnValue(hp::http_parser* p, const char* at, size_t n) {
  Connection* c = Of(p);
  c->inValue = true;
  if (c->field.size() + c->value.size() + n > HTTPListener::kMaxHeaderLine) return Refuse(p, 431);
  c->value.append(at, n);
  return 0;
}

// Here 1 and 2 mean "no body"; anything else stops the parser.
constexpr int kStopAtHead = 3;

int OnHeadersComplete(hp::http_parser* p) {
  Connection* c = Of(p);
  if (!PushHeader(c)) return Refuse(p, 431) * kStopAtHead;
  c->headDone = true;
  c->method = hp::http_method_str(static_cast<enum hp::http_method>(p->method));
  c->major = p->http_major;
  c->minor = p->http_minor;
  if (p->content_length != ULLONG_MAX && p->content_length > HTTPListener::kMaxBody)
    return Refuse(p, 413) * kStopAtHead;
  return 0;
}

int OnBody(hp::http_parser* p, const char* at, size_t n) {
  Connection* c = Of(p);
  if (c->body.size() + n > HTTPListener::kMaxBody) return Refuse(p, 413);
  c->body.append(at, n);
  return 0;
}

int OnComplete(hp::http_parser* p) {
  Of(p)->complete = true;
  hp::http_parser_pause(p, 1);
  return 0;
}

hp::http_parser_settings MakeSettings() {
  hp::http_parser_settings s;
  std::memset(&s, 0, sizeof s);
  s.on_url = OnUrl;
  s.on_header_field = OnField;
  s.on_header_value = OnValue;
  s.on_headers_complete = OnHeadersComplete;
  s.on_body = OnBody;
  s.on_message_complete = OnComplete;
  return s;
}

const hp::http_parser_settings kSettings = MakeSettings();

void SendRefusal(int fd, int status) {
  HTTPRequest request(fd, std::string());
  request.SetRequest("GET", "/", 1, 0);
  request.SendHTMLMessage(status);
}

std::string Remote(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  else if (addr.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

struct HTTPListener::Impl {
  HTTPListener* owner = nullptr;
  int listenFd = -1;
  int wakeFd = -1;
  std::thread poller;
  std::vector<std::thread> workers;
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::unique_ptr<Connection>> jobs;   // guarded by lock
  bool stopping = false;                          // guarded by lock
  std::vector<std::unique_ptr<Connection>> open;  // the poll thread's own

  void Poll();
  void Work();
  void Accept();
  // False when the connection is done with (answered, refused or gone).
  bool Read(Connection* c);
};

void HTTPListener::Impl::Accept() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int const fd =
        ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    size_t const maxOpen = size_t(owner->maxcon_) * kMaxOpenFactor;
    if (open.size() >= maxOpen) {
      // The connection idle longest makes room.
      size_t oldest = 0;
      for (size_t i = 1; i < open.size(); ++i)
        if (open[i]->lastActive < open[oldest]->lastActive) oldest = i;
      open.erase(open.begin() + long(oldest));
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->remote = Remote(addr);
    hp::http_parser_init(&c->parser, hp::HTTP_REQUEST);
    c->parser.data = c.get();
    c->handler = owner->handler_->NewCopy();
    if (c->handler != nullptr) c->handler->ConnectionOpened(c->remote.c_str());
    open.push_back(std::move(c));
  }
}

bool HTTPListener::Impl::Read(Connection* c) {
  char buffer[16384];
  for (;;) {
    ssize_t const n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // the peer went away before a whole request
    c->lastActive = SteadyClock::now();
    size_t const used = hp::http_parser_execute(&c->parser, &kSettings, buffer, size_t(n));
    if (!c->headDone) c->headBytes += used;
    if (c->complete) return false;
    if (c->refuse == 0 && static_cast<hp::http_errno>(c->parser.http_errno) != hp::HPE_OK)
      c->refuse = 400;
    if (c->refuse == 0 && !c->headDone && c->headBytes > kMaxHead) c->refuse = 431;
    if (c->refuse != 0) {
      SendRefusal(c->fd, c->refuse);
      return false;
    }
  }
}

void HTTPListener::Impl::Poll() {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wakeFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (auto const& c : open) fds.push_back({c->fd, POLLIN, 0});
    int const n = ::poll(fds.data(), fds.size(), 1000);
    {
      std::lock_guard<std::mutex> g(lock);
      if (stopping) break;
    }
    if (n < 0 && errno != EINTR) break;
    auto const now = SteadyClock::now();
    std::vector<std::unique_ptr<Connection>> keep;
    for (size_t i = 0; i < open.size(); ++i) {
      std::unique_ptr<Connection>& c = open[i];
      short const revents = fds[i + 2].revents;
      bool alive = true;
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) alive = Read(c.get());
      if (alive && now - c->lastActive > std::chrono::seconds(kIdleSeconds)) alive = false;
      if (alive) {
        keep.push_back(std::move(c));
      } else if (c->complete) {
        std::lock_guard<std::mutex> g(lock);
        jobs.push_back(std::move(c));
        ready.notify_one();
      }
    }
    open.swap(keep);
    if ((fds[1].revents & POLLIN) != 0) Accept();
  }
  open.clear();
}

void HTTPListener::Impl::Work() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock<std::mutex> g(lock);
      ready.wait(g, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) return;
      c = std::move(jobs.front());
      jobs.pop_front();
    }
    // A reader that takes nothing holds the worker for at most this long.
    int const flags = fcntl(c->fd, F_GETFL);
    fcntl(c->fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{kIdleSeconds, 0};
    setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    HTTPRequest request(c->fd, c->remote);
    request.SetRequest(c->method, c->url, c->major, c->minor);
    for (auto& h : c->headers) request.AddHeader(std::move(h.first), std::move(h.second));
    request.SetBody(std::move(c->body));
    if (c->handler != nullptr) c->handler->MessageReceived(&request);
    if (!request.ResponseSent()) request.SendHTMLMessage(500);
    ::shutdown(c->fd, SHUT_WR);
  }
}

HTTPListener::HTTPListener(HTTPHandler* handler, int32 port, int32 maxcon)
    : handler_(handler),
      port_(port),
      maxcon_(maxcon < 1             ? 1
              : maxcon > kMaxWorkers ? kMaxWorkers
                                     : maxcon) {}

HTTPListener::~HTTPListener() { Stop(); }

std::string HTTPListener::BindAddress() {
  const char* const env = std::getenv("MORVU_HTTP_ADDRESS");
  return env != nullptr && env[0] != '\0' ? env : "0.0.0.0";
}

status_t HTTPListener::Start() {
  if (impl_ != nullptr) return B_ERROR;
  if (handler_ == nullptr || port_ < 0 || port_ > 65535) return status_ = B_BAD_VALUE;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16(port_));
  if (inet_pton(AF_INET, BindAddress().c_str(), &addr.sin_addr) != 1) return status_ = B_BAD_VALUE;
  int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return status_ = B_ERROR;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    int const e = errno;
    ::close(fd);
    return status_ = e == EADDRINUSE ? B_NAME_IN_USE : e == EACCES ? B_PERMISSION_DENIED : B_ERROR;
  }
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
  impl_ = new Impl;
  impl_->owner = this;
  impl_->listenFd = fd;
  impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  for (int32 i = 0; i < maxcon_; ++i) impl_->workers.emplace_back([this] { impl_->Work(); });
  impl_->poller = std::thread([this] { impl_->Poll(); });
  return status_ = B_OK;
}

void HTTPListener::Stop() {
  if (impl_ == nullptr) return;
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->stopping = true;
  }
  uint64_t one = 1;
  ssize_t const n = ::write(impl_->wakeFd, &one, sizeof one);
  (void)n;
  impl_->ready.notify_all();
  impl_->poller.join();
  for (auto& w : impl_->workers) w.join();
  impl_->jobs.clear();
  ::close(impl_->listenFd);
  ::close(impl_->wakeFd);
  delete impl_;
  impl_ = nullptr;
}
