// The connection handler of one web server: logs each connection and
// request, finds the virtual host and hands the request to the roster.
#pragma once

#include <atomic>
#include <memory>

#include "platform/http/HttpListener.h"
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
};
