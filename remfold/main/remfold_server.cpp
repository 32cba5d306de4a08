// remfold_server: presents FTP servers as mounted volumes. Its work is the
// usfs request loop on the port "REMFOLD", on a thread of its own; the
// application only waits for the quit request.
#include "remfold/server/REMFOLD.h"
#include "remfold/server/ServerApp.h"

int main() {
  SetFileSystemConstructor(MakeREMFOLD);
  Server* server = new Server(USFS_APP_SIG);
  server->Run();
  delete server;
  return 0;
}
