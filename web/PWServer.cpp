// The connection handler of one web server: logs each connection and request.
#include "web/PWServer.h"

#include <cstring>
#include <ctime>
#include <string>

#include "platform/support/FoldedText.h"
#include "web/HModule.h"
#include "web/PWApp.h"

// Turns a parsed request into the parameter block the request modules work from. MessageReceived
// decodes the path, turns away paths that could climb out of the web root, picks the virtual host
// and gives the block to HModuleRoster::HandleRequest; a request that fails a step is answered
// there and reaches no module. Copies of a handler share one hosts list, but each has its own
// serial number and web root. Log text is built only while PW_LogWanted says someone listens.
extern char** environ;

std::atomic<int32> PWServer::nextSerial_{0};

namespace {

constexpr const char* kDATE_FORMAT = "%a, %d %b %Y %H:%M:%S";

std::string Now() {
  // The time zone is read once; localtime_r does not read it again.
  static bool const zoneRead = (tzset(), true);
  (void)zoneRead;
  std::lock_guard<std::mutex> g(brTimeLock);
  std::time_t const t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64] = "";
  std::strftime(text, sizeof text, kDATE_FORMAT, &local);
  return text;
}

// Headers that carry credentials: their values never reach the log.
bool Secret(const char* line) {
  static const char* const kNames[] = {
      "Authorization:", "Proxy-Authorization:", "Cookie:", "Set-Cookie:"};
  // Each name includes its colon, so "Cookie2:" is no match for "Cookie:", and the caller can rely
  // on finding a colon in a line that matched.
  for (const char* name : kNames)
    if (platform::CompareFolded(line, name, std::strlen(name)) == 0) return true;
  return false;
}

}  // namespace

PWServer::PWServer(VHostsList* hosts) : PWServer(std::shared_ptr<VHostsList>(hosts)) {}

PWServer::PWServer(std::shared_ptr<VHostsList> hosts)
    : hosts_(std::move(hosts)), serial_(nextSerial_.fetch_add(1)) {}

PWServer::~PWServer() = default;

// The copy shares the hosts list, which lives until the last handler holding it is gone, and draws
// a new serial.
HTTPHandler* PWServer::NewCopy() { return new PWServer(hosts_); }

void PWServer::ConnectionOpened(const char* address) {
  if (PW_LogWanted()) log_printf("%ld Open: %s %s\n", long(serial_), address, Now().c_str());
}

void PWServer::ConnectionClosed(long status) {
  (void)status;
  if (PW_LogWanted()) log_printf("%ld Close: %s\n", long(serial_), Now().c_str());
}

bool PWServer::MessageReceived(HTTPRequest* request) {
  if (PW_LogWanted()) {
    // A line over 1023 characters is left out of the log whole, not cut.
    if (std::strlen(request->GetRequestLine()) <= 1023)
      log_printf("%ld Request-Line: %s\n", long(serial_), request->GetRequestLine());
    for (int32 i = 0; i < request->CountHeaders(); ++i) {
      const char* const line = request->HeaderAt(i);
      if (std::strlen(line) > 1023) continue;
      if (Secret(line)) {
        // The name tells a credential came; the value stays out.
        std::string const name(line, size_t(std::strchr(line, ':') - line));
        log_printf("%ld Header: %s: (not logged)\n", long(serial_), name.c_str());
      } else {
        log_printf("%ld Header: %s\n", long(serial_), line);
      }
    }
  }

  brokenURI uri;
  if (request->ParseURI(&uri) != B_OK) {
    request->SendHTMLMessage(400);
    return true;
  }
  // Decoding comes before the checks below, so "%2e%2e" is already ".." when they look for it.
  if (uri_unescape_str(uri.path, uri.path, sizeof uri.path) < 0) {
    // A malformed escape, or one that decodes to NUL, names no file.
    request->SendHTMLMessage(400);
    return true;
  }
  size_t const length = std::strlen(uri.path);
  // "index.html" has 10 characters: a folder path of up to 4085 gets it, a longer one stays as it
  // is.
  if ((length == 0 || uri.path[length - 1] == '/') && length + 10 <= 4095)
    std::strcat(uri.path, "index.html");
  if (std::strstr(uri.path, "..") != nullptr || std::strstr(uri.path, "./") != nullptr) {
    request->SendHTMLMessage(403);
    return true;
  }

  char hostName[65] = "";
  strxcpy(hostName, uri.host, sizeof hostName);
  // A host in the request's URI wins over the Host header. "example.org:8080" becomes
  // "example.org", while a bracketed address such as "[::1]:80" is kept whole.
  if (hostName[0] == '\0') {
    if (const char* header = request->FindHeader(kHEAD_HOST)) {
      strxcpy(hostName, header, sizeof hostName);
      // The port is no part of the host's name.
      if (char* colon = std::strrchr(hostName, ':');
          colon != nullptr && std::strchr(hostName, ']') == nullptr)
        *colon = '\0';
    }
  }
  if (hostName[0] == '\0') strxcpy(hostName, kDEFAULT_HOST, sizeof hostName);
  VHost* host = hosts_->FindVHost(hostName);
  if (host == nullptr) host = hosts_->FindVHost(kDEFAULT_HOST);
  if (host == nullptr) {
    request->SendHTMLMessage(500, "500 No default web directory!");
    return false;
  }

  // The B_NO_INIT test covers the first request, where an empty web root would equal the still
  // empty webrootText_.
  if (webrootMade_.InitCheck() == B_NO_INIT || webrootText_ != host->GetWebroot()) {
    webrootText_ = host->GetWebroot();
    webrootMade_.SetTo(webrootText_.c_str());
  }
  webroot_ = webrootMade_;
  if (webroot_.InitCheck() != B_OK) {
    request->SendHTMLMessage(500, "500 No default web directory!");
    return false;
  }
  // Fields not set here start as null or zero. The block and uri live on this stack frame, so
  // pointers to them end with this call.
  RequestPB pb{};
  pb.request = request;
  pb.webroot = &webroot_;
  pb.vhost = host;
  pb.realms = host->Realms();
  pb.uri = &uri;
  pb.environ = environ;
  pb.resourceFlag = true;
  pb.connection = serial_;
  pb.reserved = 0;
  // No module ran (404, 501): the request counts as handled.
  pb.moduleResult = true;
  HModuleRoster::HandleRequest(&pb);
  return !pb.moduleResult;
}
