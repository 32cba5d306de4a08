// pellow: the small web server with virtual hosts, realms and request
// modules. Its settings are the file "pellow" of the user settings folder;
// its modules the folder "pellow" of the system add-ons folder.
#include "platform/kernel/Process.h"
#include "web/PWApp.h"

int main() {
  // Only a server installed set-user-id root gets the privileged port; any
  // other keeps its own user.
  if (setuid(0) != 0) {
  }
  auto* app = new PWApp;
  app->Run();
  int const status = app->ExitStatus();
  delete app;
  return status;
}
