// The application object of remfold_server. The quit command
// ("remfold_quit_server", found beside the program, else on the PATH) is
// asked before the application quits; its exit status 0 lets it go.
#pragma once

#include <string>

#include "platform/app/Application.h"

#define USFS_NAME "REMFOLD"
#define USFS_ADDON_NAME "ftp"
#define USFS_QUIT_COMMAND "remfold_quit_server"
#define USFS_APP_SIG "application/vnd.kx.remfold-server"

class FileSystemFactory {
 public:
  virtual ~FileSystemFactory() = default;
};

extern FileSystemFactory* gFSFactory;

status_t server_thread(void*);

class Server : public BApplication {
 public:
  explicit Server(const char* signature);
  ~Server() override = default;
  bool QuitRequested() override;

 private:
  thread_id fServerThread;
};

// The quit command's path: beside this program when it is there.
std::string QuitCommandPath();
