// HTTP library facade: a request as a connection received it, and the
// response sent back through it. The connection stays open after the answer
// when the request allows it (HTTP/1.1 without "Connection: close", 1.0 with
// "Connection: keep-alive"); the answer says which.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/HttpText.h"

enum http_method {
  METHOD_UNKNOWN = 0,
  METHOD_GET,
  METHOD_HEAD,
  METHOD_POST,
  METHOD_PUT,
  METHOD_DELETE,
  METHOD_OPTIONS,
  METHOD_TRACE,
};

class HTTPResponse {
 public:
  HTTPResponse() = default;
  // A complete answer: the status and a small HTML page holding the text
  // (the status line's reason when text is null).
  void SetHTMLMessage(int32 code, const char* text = nullptr);
  void SetStatus(int32 code) { code_ = code; }
  int32 Status() const { return code_; }
  // Replaces a header of that name.
  void SetHeader(const char* name, const char* value);
  const char* FindHeader(const char* name) const;
  void SetContentType(const char* type) { SetHeader("Content-Type", type); }
  void SetBody(std::string body) { body_ = std::move(body); }
  const std::string& Body() const { return body_; }
  // A body read from the open file: size bytes from its start, sent without
  // a copy. The response takes the descriptor over and closes it.
  void SetBodyFile(int fd, uint64 size);
  // The same from a descriptor the caller keeps open until the response is
  // sent and closes itself (one kept for later requests).
  void LendBodyFile(int fd, uint64 size);
  int BodyFile() const { return bodyFd_; }
  uint64 BodySize() const { return bodyFd_ >= 0 ? bodySize_ : body_.size(); }
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

  HTTPResponse(const HTTPResponse&) = delete;
  HTTPResponse& operator=(const HTTPResponse&) = delete;
  ~HTTPResponse();

  static const char* Reason(int32 code);

 private:
  int32 code_ = 200;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  int bodyFd_ = -1;
  bool ownsBodyFd_ = false;
  uint64 bodySize_ = 0;
};

class HTTPRequest {
 public:
  HTTPRequest(int fd, std::string remote);
  virtual ~HTTPRequest() = default;
  HTTPRequest(const HTTPRequest&) = delete;
  HTTPRequest& operator=(const HTTPRequest&) = delete;

  // "GET /x HTTP/1.1", as received.
  virtual const char* GetRequestLine() const { return requestLine_.c_str(); }
  virtual http_method GetMethod() const { return method_; }
  virtual const char* GetMethodName() const { return methodName_.c_str(); }
  virtual int32 CountHeaders() const { return int32(headerCount_); }
  // "Name: value"
  virtual const char* HeaderAt(int32 i) const { return headers_[size_t(i)].line.c_str(); }
  // The value of the first header of that name (any case), or null.
  virtual const char* FindHeader(const char* name) const;
  virtual const std::string& Body() const { return body_; }
  virtual const char* RemoteAddress() const { return remote_.c_str(); }
  // Takes the URI apart; its path is still escaped. B_BAD_VALUE for a URI
  // that is neither a path nor an absolute http URI.
  virtual status_t ParseURI(brokenURI* uri) const;
  // Sends the response (no body for HEAD); B_ERROR when one was sent
  // already or the peer is gone.
  virtual status_t SendResponse(HTTPResponse* response);
  virtual status_t SendHTMLMessage(int32 code, const char* text = nullptr);
  virtual bool ResponseSent() const { return sent_; }
  // Whether the connection stays open after the answer; a handler may end
  // it after this answer by setting false.
  virtual bool KeepAlive() const { return keepAlive_; }
  virtual void SetKeepAlive(bool keep) { keepAlive_ = keep; }
  // The answer could not be sent whole.
  virtual bool SendFailed() const { return failed_; }

  // Filled by the connection, which keeps one request for all it receives:
  // Clear makes it ready for the next, keeping what it has allocated.
  void Clear();
  void SetRequest(std::string_view methodName, std::string_view uri, int major, int minor);
  void AddHeader(std::string_view name, std::string_view value);
  void SetBody(std::string body) { body_ = std::move(body); }
  const std::string& Uri() const { return uri_; }

 private:
  // The line as received; the value follows the name and ": ".
  struct Header {
    std::string line;
    size_t nameSize = 0;
  };
  int fd_;
  std::string remote_;
  std::string methodName_;
  http_method method_ = METHOD_UNKNOWN;
  std::string uri_;
  std::string requestLine_;
  // The first headerCount_ are this request's; the rest keep their buffers.
  std::vector<Header> headers_;
  size_t headerCount_ = 0;
  std::string body_;
  std::string head_;  // the answer's head, built here
  int major_ = 1;
  int minor_ = 0;
  bool sent_ = false;
  bool keepAlive_ = false;
  bool failed_ = false;
};
