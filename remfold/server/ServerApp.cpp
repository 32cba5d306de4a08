// The application object of remfold_server.
#include "remfold/server/ServerApp.h"

#include <climits>

#include "platform/app/AppDefs.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/PortExport.h"
#include "remfold/server/Global.h"
#include "remfold/server/UsfsServer.h"

// Runs the usfs service on a thread of its own beside the application's message loop. When the
// service ends, the thread asks the application to quit, and QuitRequested lets it go only after
// the quit command agrees and the thread has ended.
FileSystemFactory* gFSFactory = nullptr;

status_t server_thread(void*) {
  run_usfs_server_etc(USFS_NAME, 1000);
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  return 0;
}

Server::Server(const char* signature) : BApplication(signature), fServerThread(-1) {
  // Its request port and its clients' reply ports live in other processes.
  platform::kernel::ExportPorts(true);
  gLock = Global::Instance()->Lock();
  gFSFactory = new FileSystemFactory;
  // A spawned thread does not run until it is resumed, so fServerThread is set before
  // server_thread starts.
  fServerThread = spawn_thread(server_thread, "server_thread", B_NORMAL_PRIORITY, nullptr);
  if (fServerThread < 0)
    PostMessage(B_QUIT_REQUESTED);
  else
    resume_thread(fServerThread);
}

std::string QuitCommandPath() {
  std::string path = platform::files::ProgramFile();
  if (!path.empty()) {
    // "/a/b/prog" gives "/a/b/" plus the command; without a slash, npos + 1 is 0 and the prefix is
    // empty.
    path = path.substr(0, path.rfind('/') + 1) + USFS_QUIT_COMMAND;
    if (platform::files::CanRun(path)) return path;
  }
  return USFS_QUIT_COMMAND;
}

bool Server::QuitRequested() {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  platform::Command command(QuitCommandPath());
  command.Arg(std::to_string(platform::process::Self()));
  platform::RunResult const result = platform::CommandRunner::Run(command, options);
  if (!result.Succeeded()) return false;
  if (fServerThread >= 0) {
    status_t ignored;
    wait_for_thread(fServerThread, &ignored);
  }
  return true;
}
