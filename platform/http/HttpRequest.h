// HTTP library facade: a request as a connection received it, and the
// response sent back through it. One request a connection: every response
// closes it ("Connection: close").
#pragma once

#include <string>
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
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

  static const char* Reason(int32 code);

 private:
  int32 code_ = 200;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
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
  virtual int32 CountHeaders() const { return int32(headers_.size()); }
  // "Name: value"
  virtual const char* HeaderAt(int32 i) const { return headerLines_[size_t(i)].c_str(); }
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

  // Filled by the connection.
  void SetRequest(std::string methodName, std::string uri, int major, int minor);
  void AddHeader(std::string name, std::string value);
  void SetBody(std::string body) { body_ = std::move(body); }
  const std::string& Uri() const { return uri_; }

 private:
  int fd_;
  std::string remote_;
  std::string methodName_;
  http_method method_ = METHOD_UNKNOWN;
  std::string uri_;
  std::string requestLine_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::string> headerLines_;
  std::string body_;
  bool sent_ = false;
};
