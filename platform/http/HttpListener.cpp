// HTTP library facade: the listener and the handler it hands requests to.
#include "platform/http/HttpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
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
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string remote;
  HTTPHandler* handler = nullptr;
  hp::http_parser parser{};
  // The request being received: its headers go in as they complete, the
  // buffers below (and the request's) are kept from one request to the next.
  std::unique_ptr<HTTPRequest> request;
  std::string url;
  std::string field;
  std::string value;
  bool inValue = false;
  std::string body;
  const char* method = "";
  int major = 1;
  int minor = 0;
  size_t headBytes = 0;
  bool headDone = false;
  bool complete = false;
  int refuse = 0;          // the status to answer with when the request is refused
  bool keepAlive = false;  // the request lets the connection stay open
  std::string pending;     // bytes after the complete request
  uint64_t id = 0;
  bool busy = false;      // a worker serves it (the listener's lock)
  bool again = false;     // an event came while it was served (the listener's lock)
  bool drained = true;    // the last read took all there was
  bool answered = false;  // the last turn answered a request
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
    if (size_t(c->request->CountHeaders()) >= HTTPListener::kMaxHeaders) return false;
    c->request->AddHeader(c->field, c->value);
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
  Of(p)->keepAlive = hp::http_should_keep_alive(p) != 0;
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
  // Event keys other than a connection's id.
  static constexpr uint64_t kWakeKey = 0;
  static constexpr uint64_t kListenKey = 1;

  HTTPListener* owner = nullptr;
  int listenFd = -1;
  int wakeFd = -1;
  int epollFd = -1;
  std::vector<std::thread> workers;
  std::thread keeper;
  std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;  // guarded by lock
  uint64_t nextId = 2;    // guarded by lock
  // Every open connection by id; one a worker serves is busy, any other
  // waits in the poll set for its next bytes. Guarded by lock.
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> open;

  // Workers waiting for an event.
  std::atomic<int> idle{0};

  void Work();
  void Keep();
  void Accept();
  void Arm(uint64_t key, int fd, int op);
  // False when the connection is done with (refused, gone, or answered
  // without keep-alive); true when it waits for more bytes.
  bool Serve(Connection* c);
  // A worker's own poll set for lingering: it holds the connection the
  // worker lingers on while that one is the worker's, so that requests
  // answered in turn are waited for without a new registration each time.
  struct LingerSet {
    int fd = -1;
    uint64_t id = 0;  // the connection registered, 0 for none
  };
  // Waits a little on a connection that was just answered, for its next
  // request; false when none came or another worker may need the thread.
  bool Linger(Connection* c, LingerSet* set);
  // Takes the connection out of the set before the worker lets it go: once
  // let go, another thread may close its descriptor and the number be given
  // to another file.
  static void Unlinger(Connection* c, LingerSet* set);
  // Feeds bytes to the parser, keeping what follows a complete request.
  void Feed(Connection* c, const char* data, size_t size);
  // Answers the complete request; false when the connection ends with it.
  bool Answer(Connection* c);
};

namespace {

void ResetRequest(Connection* c) {
  c->url.clear();
  c->field.clear();
  c->value.clear();
  c->inValue = false;
  c->request->Clear();
  c->body.clear();
  c->method = "";
  c->headBytes = 0;
  c->headDone = false;
  c->complete = false;
  c->keepAlive = false;
  hp::http_parser_pause(&c->parser, 0);
}

}  // namespace

void HTTPListener::Impl::Arm(uint64_t key, int fd, int op) {
  epoll_event ev{};
  // The listening socket and each connection are handed to one worker at a
  // time, so no other worker wakes for a connection being served; re-arming
  // tells at once of bytes that came meanwhile.
  ev.events = key == kListenKey ? EPOLLIN | EPOLLONESHOT : EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.u64 = key;
  epoll_ctl(epollFd, op, fd, &ev);
}

void HTTPListener::Impl::Accept() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int const fd =
        ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->remote = Remote(addr);
    c->request = std::make_unique<HTTPRequest>(fd, c->remote);
    hp::http_parser_init(&c->parser, hp::HTTP_REQUEST);
    c->parser.data = c.get();
    c->handler = owner->handler_->NewCopy();
    if (c->handler != nullptr) c->handler->ConnectionOpened(c->remote.c_str());
    std::unique_ptr<Connection> dropped;
    {
      std::lock_guard<std::mutex> g(lock);
      size_t const maxOpen = size_t(owner->maxcon_) * kMaxOpenFactor;
      if (open.size() >= maxOpen) {
        // The waiting connection idle longest makes room.
        auto oldest = open.end();
        for (auto it = open.begin(); it != open.end(); ++it)
          if (!it->second->busy &&
              (oldest == open.end() || it->second->lastActive < oldest->second->lastActive))
            oldest = it;
        if (oldest != open.end()) {
          epoll_ctl(epollFd, EPOLL_CTL_DEL, oldest->second->fd, nullptr);
          dropped = std::move(oldest->second);
          open.erase(oldest);
        }
      }
      uint64_t const id = nextId++;
      c->id = id;
      Arm(id, fd, EPOLL_CTL_ADD);
      open.emplace(id, std::move(c));
    }
  }
  Arm(kListenKey, listenFd, EPOLL_CTL_MOD);
}

void HTTPListener::Impl::Feed(Connection* c, const char* data, size_t size) {
  size_t const used = hp::http_parser_execute(&c->parser, &kSettings, data, size);
  if (!c->headDone) c->headBytes += used;
  if (c->complete) {
    // Pipelined bytes wait for the next request.
    c->pending.assign(data + used, size - used);
    return;
  }
  if (c->refuse == 0 && static_cast<hp::http_errno>(c->parser.http_errno) != hp::HPE_OK)
    c->refuse = 400;
  if (c->refuse == 0 && !c->headDone && c->headBytes > kMaxHead) c->refuse = 431;
}

bool HTTPListener::Impl::Answer(Connection* c) {
  HTTPRequest& request = *c->request;
  request.SetRequest(c->method, c->url, c->major, c->minor);
  if (!c->body.empty()) request.SetBody(std::move(c->body));
  request.SetKeepAlive(c->keepAlive);
  if (c->handler != nullptr) c->handler->MessageReceived(&request);
  if (!request.ResponseSent()) request.SendHTMLMessage(500);
  return request.KeepAlive() && !request.SendFailed();
}

bool HTTPListener::Impl::Serve(Connection* c) {
  char buffer[16384];
  c->answered = false;
  for (;;) {
    if (c->complete) {
      if (!Answer(c)) {
        ::shutdown(c->fd, SHUT_WR);
        return false;
      }
      c->answered = true;
      ResetRequest(c);
      c->lastActive = SteadyClock::now();
      if (!c->pending.empty()) {
        std::string const rest = std::move(c->pending);
        c->pending.clear();
        Feed(c, rest.data(), rest.size());
        continue;
      }
      // The last read took all there was: a client that waited for this
      // answer has sent nothing since, so the next bytes are waited for (by
      // the lingering worker, or a new event) rather than read for at once.
      if (c->drained) return true;
      continue;
    }
    if (c->refuse != 0) {
      SendRefusal(c->fd, c->refuse);
      ::shutdown(c->fd, SHUT_WR);
      return false;
    }
    ssize_t const n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      c->drained = true;
      return true;
    }
    if (n <= 0) return false;  // the peer went away
    c->drained = size_t(n) < sizeof buffer;
    c->lastActive = SteadyClock::now();
    Feed(c, buffer, size_t(n));
  }
}

bool HTTPListener::Impl::Linger(Connection* c, LingerSet* set) {
  // A client that answers a response with its next request at once (most
  // keep-alive clients) is served by the same thread, without a round
  // through the poll set.
  if (!c->answered || idle.load(std::memory_order_relaxed) == 0) return false;
  if (set->fd >= 0 && set->id != c->id) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = c->id;
    if (epoll_ctl(set->fd, EPOLL_CTL_ADD, c->fd, &ev) == 0) set->id = c->id;
  }
  if (set->fd < 0 || set->id != c->id) {
    pollfd p{c->fd, POLLIN | POLLRDHUP, 0};
    for (;;) {
      int const n = ::poll(&p, 1, kLingerMs);
      if (n < 0 && errno == EINTR) continue;
      return n > 0;
    }
  }
  for (;;) {
    epoll_event ev{};
    int const n = epoll_wait(set->fd, &ev, 1, kLingerMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void HTTPListener::Impl::Unlinger(Connection* c, LingerSet* set) {
  if (set->id != c->id) return;
  epoll_ctl(set->fd, EPOLL_CTL_DEL, c->fd, nullptr);
  set->id = 0;
}

void HTTPListener::Impl::Work() {
  // A peer that goes away in the middle of a file sent with sendfile (which
  // takes no MSG_NOSIGNAL) makes it fail with EPIPE here, not end the
  // process: the signal stays blocked on the workers.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  LingerSet lingerSet;
  lingerSet.fd = epoll_create1(EPOLL_CLOEXEC);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } const closer{lingerSet.fd};
  for (;;) {
    epoll_event ev{};
    idle.fetch_add(1, std::memory_order_relaxed);
    int const n = epoll_wait(epollFd, &ev, 1, -1);
    idle.fetch_sub(1, std::memory_order_relaxed);
    if (n < 0 && errno != EINTR) return;
    if (n <= 0) continue;
    if (ev.data.u64 == kWakeKey) return;  // left readable: every worker sees it
    if (ev.data.u64 == kListenKey) {
      Accept();
      continue;
    }
    Connection* c = nullptr;
    {
      std::lock_guard<std::mutex> g(lock);
      // epoll_event is packed: its key is copied out, never bound by reference.
      uint64_t const key = ev.data.u64;
      auto const it = open.find(key);
      if (it == open.end()) continue;  // closed meanwhile
      c = it->second.get();
      if (c->busy) {
        // Re-armed before its worker let go: that worker looks again.
        c->again = true;
        continue;
      }
      c->busy = true;
    }
    std::unique_ptr<Connection> done;
    for (;;) {
      bool alive = Serve(c);
      while (alive && Linger(c, &lingerSet)) alive = Serve(c);
      Unlinger(c, &lingerSet);
      // Re-armed while still busy: neither the keeper nor a new connection
      // can close it under the call.
      if (alive) Arm(c->id, c->fd, EPOLL_CTL_MOD);
      std::lock_guard<std::mutex> g(lock);
      if (alive && c->again) {
        c->again = false;
        c->drained = false;
        continue;
      }
      c->busy = false;
      c->again = false;
      if (!alive) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
        auto const it = open.find(c->id);
        done = std::move(it->second);
        open.erase(it);
      }
      break;
    }
  }
}

void HTTPListener::Impl::Keep() {
  std::unique_lock<std::mutex> g(lock);
  while (!stopping) {
    stopped.wait_for(g, std::chrono::seconds(1));
    auto const now = SteadyClock::now();
    std::vector<std::unique_ptr<Connection>> idle;
    for (auto it = open.begin(); it != open.end();) {
      if (!it->second->busy && now - it->second->lastActive > std::chrono::seconds(kIdleSeconds)) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, it->second->fd, nullptr);
        idle.push_back(std::move(it->second));
        it = open.erase(it);
      } else {
        ++it;
      }
    }
    // Closed outside the lock: the handler logs.
    g.unlock();
    idle.clear();
    g.lock();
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
  error_.clear();
  if (handler_ == nullptr || port_ < 0 || port_ > 65535) {
    error_ = "no such port";
    return status_ = B_BAD_VALUE;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16(port_));
  if (inet_pton(AF_INET, BindAddress().c_str(), &addr.sin_addr) != 1) {
    error_ = "the address " + BindAddress() + " is no IPv4 address";
    return status_ = B_BAD_VALUE;
  }
  int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return status_ = B_ERROR;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    int const e = errno;
    ::close(fd);
    error_ = std::strerror(e);
    return status_ = e == EADDRINUSE ? B_NAME_IN_USE : e == EACCES ? B_PERMISSION_DENIED : B_ERROR;
  }
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
  impl_ = new Impl;
  impl_->owner = this;
  impl_->listenFd = fd;
  impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = Impl::kWakeKey;
  epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, impl_->wakeFd, &wake);
  impl_->Arm(Impl::kListenKey, fd, EPOLL_CTL_ADD);
  for (int32 i = 0; i < maxcon_; ++i) impl_->workers.emplace_back([this] { impl_->Work(); });
  impl_->keeper = std::thread([this] { impl_->Keep(); });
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
  impl_->stopped.notify_all();
  impl_->keeper.join();
  for (auto& w : impl_->workers) w.join();
  impl_->open.clear();
  ::close(impl_->epollFd);
  ::close(impl_->listenFd);
  ::close(impl_->wakeFd);
  delete impl_;
  impl_ = nullptr;
}
