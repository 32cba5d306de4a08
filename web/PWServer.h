// The connection handler of one web server: logs each connection and
// request, finds the virtual host and hands the request to the roster.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/http/HttpListener.h"
#include "platform/storage/Path.h"
#include "web/VHost.h"

class PWServer : public HTTPHandler {
 public:
  // Takes the hosts list over; the copies of NewCopy share it.
  explicit PWServer(VHostsList* hosts);
  bool MessageReceived(HTTPRequest* request) override;
  HTTPHandler* NewCopy() override;
  void ConnectionOpened(const char* address) override;
  void ConnectionClosed(long status) override;
  ~PWServer() override;

  int32 Serial() const { return serial_; }
  VHostsList* Hosts() const { return hosts_.get(); }

 private:
  PWServer(std::shared_ptr<VHostsList> hosts);
  static std::atomic<int32> nextSerial_;
  std::shared_ptr<VHostsList> hosts_;
  int32 serial_;
  // The web root of the host served last, made again only when the host's
  // text differs, and the copy of it each request is handed (a module may
  // change that one).
  std::string webrootText_;
  BPath webrootMade_;
  BPath webroot_;
};
