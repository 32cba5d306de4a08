// The running applications of the machine, as the roster broadcasts to
// them: each application, while it runs, has a datagram socket named by its
// pid in the applications folder ($MORVU_RUNTIME_DIR/apps, else the machine
// root's run/apps; the folder is the user's alone, mode 0700). A message
// travels flattened (MFM1) and is posted to the application's looper.
#pragma once

#include <string>
#include <thread>

#include "platform/app/Message.h"

class BLooper;

namespace platform::app {

std::string ApplicationsFolder();

// Receives what is sent to the application while it exists.
class AppEndpoint {
 public:
  explicit AppEndpoint(BLooper* application);
  ~AppEndpoint();
  AppEndpoint(const AppEndpoint&) = delete;
  AppEndpoint& operator=(const AppEndpoint&) = delete;

 private:
  void Receive();
  BLooper* application_;
  int fd_ = -1;
  int stopFd_ = -1;
  std::string path_;
  std::thread thread_;
};

// Sends a copy to every running application (this one too) without waiting
// for any; the count reached. Sockets whose application has gone are removed.
int32 BroadcastToApplications(const BMessage& message);

}  // namespace platform::app
