// HTTP library facade: a request as a connection received it.
#include "platform/http/HttpRequest.h"

#include <strings.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Holds one parsed request per connection and turns a response into bytes on its socket. The
// connection calls Clear, SetRequest and AddHeader to fill the request; a handler then prepares a
// response with a body in memory or in a file and passes it to SendResponse. That builds the head
// in a reused buffer and picks one of several ways to send the body, all resting on loops that
// resume after partial writes. The sent flag allows one answer until Clear resets it.
struct MethodName {
  const char* name;
  http_method method;
};
constexpr MethodName kMethods[] = {
    {"GET", METHOD_GET},     {"HEAD", METHOD_HEAD},     {"POST", METHOD_POST},
    {"PUT", METHOD_PUT},     {"DELETE", METHOD_DELETE}, {"OPTIONS", METHOD_OPTIONS},
    {"TRACE", METHOD_TRACE},
};

// Works in a single pass over the input, so the ampersand that starts an entity just added is not
// escaped a second time. The text must not be null.
std::string HtmlEscaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

// A reader that takes nothing holds the sender for at most this long.
constexpr int kSendLimitMs = 30000;

// Waits until the socket takes bytes again; false at the limit or an error.
bool Writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    int const n = ::poll(&p, 1, kSendLimitMs);
    if (n < 0 && errno == EINTR) continue;
    // A zero result is the timeout. A socket reporting only an error or hang-up wakes the poll
    // without POLLOUT, which also ends the wait as a failure.
    return n > 0 && (p.revents & POLLOUT) != 0;
  }
}

// Sends both parts whole (the socket may be non-blocking); more: further
// bytes follow at once.
bool WriteAll(int fd, const char* head, size_t headSize, const char* body, size_t bodySize,
              bool more = false) {
  // The kernel may take less than was offered, so each pass offers what is left. With a head of
  // 100 bytes, a body of 50 and 120 taken, fromHead is 100, the remaining 20 advance the body, and
  // the next pass sends its last 30 bytes alone.
  while (headSize + bodySize > 0) {
    iovec io[2];
    int count = 0;
    if (headSize > 0) io[count++] = {const_cast<char*>(head), headSize};
    if (bodySize > 0) io[count++] = {const_cast<char*>(body), bodySize};
    msghdr m{};
    m.msg_iov = io;
    m.msg_iovlen = size_t(count);
    // MSG_NOSIGNAL turns a closed peer into an error return; without it the write could raise
    // SIGPIPE and end the process.
    ssize_t const n = ::sendmsg(fd, &m, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Writable(fd)) return false;
      continue;
    }
    if (n <= 0) return false;
    size_t done = size_t(n);
    size_t const fromHead = done < headSize ? done : headSize;
    head += fromHead;
    headSize -= fromHead;
    done -= fromHead;
    body += done;
    bodySize -= done;
  }
  return true;
}

// Sends size bytes of the file from its start.
bool SendFile(int fd, int file, uint64 size) {
  off_t at = 0;
  while (uint64(at) < size) {
    // The call advances the local offset itself, which is what moves the loop on. The descriptor's
    // own file position stays untouched, so a lent descriptor can serve later requests from the
    // start again.
    ssize_t const n = ::sendfile(fd, file, &at, size_t(size - uint64(at)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Writable(fd)) return false;
      continue;
    }
    if (n <= 0) return false;  // an error, or the file shrank
  }
  return true;
}

// The number in decimal, as std::to_string writes it, without a string of its own.
template <typename Number>
void AppendDecimal(std::string* out, Number n) {
  if (uint64(n) < 10) {  // a negative number is not below 10 here
    *out += char('0' + n);
    return;
  }
  // The longest 64-bit value needs 20 characters, sign included, so the conversion cannot run out
  // of room.
  char digits[24];
  auto const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out->append(digits, size_t(end - digits));
}

// File bodies up to this go out with the head in one send.
constexpr uint64 kSmallFile = 65536;

}  // namespace

const char* HTTPResponse::Reason(int32 code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // An unlisted code still gets a phrase by its range: 206 reads "OK", 502 reads "Error".
    default: return code < 400 ? "OK" : "Error";
  }
}

void HTTPResponse::SetHTMLMessage(int32 code, const char* text) {
  code_ = code;
  // Only a caller's text needs escaping; the fallback is built from the number and a fixed phrase,
  // as in "404 Not Found".
  std::string const shown =
      text != nullptr ? HtmlEscaped(text) : std::to_string(code) + " " + Reason(code);
  body_ =
      "<html><head><title>" + shown + "</title></head><body><h1>" + shown + "</h1></body></html>\n";
  SetContentType("text/html");
}

void HTTPResponse::SetHeader(const char* name, const char* value) {
  // Header names compare without regard to case. A replaced header keeps its place and its first
  // spelling, and no second line of that name arises.
  for (auto& h : headers_) {
    if (strcasecmp(h.first.c_str(), name) == 0) {
      h.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

HTTPResponse::~HTTPResponse() {
  if (ownsBodyFd_) ::close(bodyFd_);
}

void HTTPResponse::SetBodyFile(int fd, uint64 size) {
  // The lending call must come first: it closes a file owned earlier and resets the ownership
  // flag, which is then set for the new descriptor. A negative descriptor means no file and is not
  // owned.
  LendBodyFile(fd, size);
  ownsBodyFd_ = fd >= 0;
}

void HTTPResponse::LendBodyFile(int fd, uint64 size) {
  if (ownsBodyFd_) ::close(bodyFd_);
  ownsBodyFd_ = false;
  bodyFd_ = fd;
  bodySize_ = size;
  body_.clear();
}

const char* HTTPResponse::FindHeader(const char* name) const {
  for (auto const& h : headers_)
    if (strcasecmp(h.first.c_str(), name) == 0) return h.second.c_str();
  return nullptr;
}

HTTPRequest::HTTPRequest(int fd, std::string remote) : fd_(fd), remote_(std::move(remote)) {}

void HTTPRequest::Clear() {
  methodName_.clear();
  method_ = METHOD_UNKNOWN;
  uri_.clear();
  requestLine_.clear();
  // Only the count is reset. The header entries stay in the vector with their string buffers, and
  // AddHeader overwrites them for the next request.
  headerCount_ = 0;
  body_.clear();
  major_ = 1;
  minor_ = 0;
  sent_ = false;
  keepAlive_ = false;
  failed_ = false;
}

void HTTPRequest::SetRequest(std::string_view methodName, std::string_view uri, int major,
                             int minor) {
  methodName_.assign(methodName);
  uri_.assign(uri);
  method_ = METHOD_UNKNOWN;
  for (auto const& m : kMethods) {
    // The comparison respects case, so "get" stays METHOD_UNKNOWN, while the name as received
    // remains available to the caller.
    if (methodName_ == m.name) {
      method_ = m.method;
      break;
    }
  }
  major_ = major;
  minor_ = minor;
  requestLine_.clear();
  requestLine_ += methodName_;
  requestLine_ += ' ';
  requestLine_ += uri_;
  requestLine_ += " HTTP/";
  AppendDecimal(&requestLine_, major);
  requestLine_ += '.';
  AppendDecimal(&requestLine_, minor);
}

void HTTPRequest::AddHeader(std::string_view name, std::string_view value) {
  // The vector grows only when a request has more headers than any before it on this connection.
  // After one with 12 headers, a request with 8 reuses the first 8 entries.
  if (headerCount_ == headers_.size()) headers_.emplace_back();
  Header& h = headers_[headerCount_++];
  h.line.clear();
  h.line.reserve(name.size() + value.size() + 2);
  h.line += name;
  h.line += ": ";
  h.line += value;
  h.nameSize = name.size();
}

const char* HTTPRequest::FindHeader(const char* name) const {
  size_t const size = std::strlen(name);
  for (size_t i = 0; i < headerCount_; ++i) {
    Header const& h = headers_[i];
    // Comparing the lengths first keeps a search for "Accept" from matching "Accept-Encoding". For
    // "Host: a" the name size is 4, so the value starts at offset 6. The pointer leads into the
    // stored line and does not outlast that entry's next change.
    if (h.nameSize == size && strncasecmp(h.line.c_str(), name, size) == 0)
      return h.line.c_str() + size + 2;
  }
  return nullptr;
}

status_t HTTPRequest::ParseURI(brokenURI* uri) const {
  if (uri == nullptr) return B_BAD_VALUE;
  // Every field is a string: emptied, not the 8 KB cleared at each request.
  uri->scheme[0] = uri->host[0] = uri->port[0] = uri->path[0] = uri->query[0] = '\0';
  std::string rest = uri_;
  size_t const hash = rest.find('#');
  // The fragment goes first, so that it ends up in neither the query nor the path.
  if (hash != std::string::npos) rest.erase(hash);
  if (strncasecmp(rest.c_str(), "http://", 7) == 0) {
    strxcpy(uri->scheme, "http", sizeof uri->scheme);
    rest.erase(0, 7);
    size_t const slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t const at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    size_t const colon = authority.rfind(':');
    // A closing bracket marks an IPv6 literal, whose own colons must not be taken for the port
    // separator; such an authority stays whole in the host field.
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
      strxcpy(uri->port, authority.c_str() + colon + 1, sizeof uri->port);
      authority.erase(colon);
    }
    strxcpy(uri->host, authority.c_str(), sizeof uri->host);
  } else if (rest.empty() || rest[0] != '/') {
    return B_BAD_VALUE;
  }
  size_t const q = rest.find('?');
  if (q != std::string::npos) {
    strxcpy(uri->query, rest.c_str() + q + 1, sizeof uri->query);
    rest.erase(q);
  }
  strxcpy(uri->path, rest.c_str() + 1, sizeof uri->path);
  return B_OK;
}

status_t HTTPRequest::SendResponse(HTTPResponse* response) {
  if (sent_ || response == nullptr) return B_ERROR;
  // Set before anything is written, because a failed attempt may already have put part of an
  // answer on the wire, and a second answer after it would garble the stream.
  sent_ = true;
  // Kept with the request: a connection's answers build their heads in one buffer.
  std::string& head = head_;
  head.clear();
  head += "HTTP/1.1 ";
  AppendDecimal(&head, response->Status());
  head += ' ';
  head += HTTPResponse::Reason(response->Status());
  head += "\r\n";
  for (auto const& h : response->Headers()) {
    // These two are written below from the real body size and the keep-alive state; a copy set by
    // the handler could contradict them and make the peer misjudge where the answer ends.
    if (strcasecmp(h.first.c_str(), "Content-Length") == 0 ||
        strcasecmp(h.first.c_str(), "Connection") == 0)
      continue;
    // A header value never carries a line break into the answer.
    if (h.second.find_first_of("\r\n") != std::string::npos) continue;
    head += h.first;
    head += ": ";
    head += h.second;
    head += "\r\n";
  }
  // Taken before the method is looked at, so an answer to HEAD announces the length that the body
  // would have had.
  uint64 const size = response->BodySize();
  head += "Content-Length: ";
  AppendDecimal(&head, size);
  head += "\r\n";
  // HTTP/1.1 keeps the connection by default; 1.0 only when asked.
  if (!keepAlive_)
    head += "Connection: close\r\n";
  else if (major_ == 1 && minor_ == 0)
    head += "Connection: keep-alive\r\n";
  head += "\r\n";
  bool ok;
  int const file = response->BodyFile();
  if (method_ == METHOD_HEAD || size == 0) {
    ok = WriteAll(fd_, head.data(), head.size(), nullptr, 0);
  } else if (file < 0) {
    ok = WriteAll(fd_, head.data(), head.size(), response->Body().data(), size);
  } else if (size <= kSmallFile) {
    // Kept by the thread: no allocation for each small file.
    thread_local std::string body;
    // The buffer grows once to the full 65536 bytes and then serves every small file on this
    // thread, whatever its size.
    if (body.size() < size) body.resize(size_t(kSmallFile));
    ssize_t const n = ::pread(file, body.data(), size, 0);
    // The file is read before the head goes out. If it has become shorter than announced, the send
    // fails with nothing written, rather than after a promised length that cannot be met.
    ok = n == ssize_t(size) && WriteAll(fd_, head.data(), head.size(), body.data(), size);
  } else {
    // The head is marked as having more to follow, so the kernel can join it with the first file
    // bytes instead of sending a small packet of its own.
    ok = WriteAll(fd_, head.data(), head.size(), nullptr, 0, true) && SendFile(fd_, file, size);
  }
  failed_ = !ok;
  return ok ? B_OK : B_ERROR;
}

status_t HTTPRequest::SendHTMLMessage(int32 code, const char* text) {
  HTTPResponse response;
  response.SetHTMLMessage(code, text);
  return SendResponse(&response);
}
