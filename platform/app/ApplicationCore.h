// The application: the looper of the program's main thread. Run delivers the
// program's arguments (when there are more than its name), then ready-to-run,
// then handles messages until Quit; while it runs, SIGINT and SIGTERM become
// quit requests to it, as if posted.
#pragma once

#include <string>
#include <vector>

#include "platform/app/LooperCore.h"

namespace platform::app {

class Application : public virtual Looper {
 public:
  // args: the program's command line, its name first.
  Application(const char* signature, std::vector<std::string> args);
  ~Application() override;

  // On the calling thread; returns it when the loop has ended. B_BAD_VALUE
  // when it runs already.
  thread_id Run() override;
  // Ends Run's loop (after what is queued when called from another thread);
  // the application is not deleted.
  void Quit() override;

  static constexpr int32 kPortCapacity = 200;

  const char* Signature() const { return signature_.c_str(); }
  // The application that is running or was made last, or null.
  static Application* Current();

  // The command line of this process (/proc/self/cmdline).
  static std::vector<std::string> ProcessArguments();

 protected:
  virtual void OnArgv(int32 argc, char** argv) {
    (void)argc;
    (void)argv;
  }
  virtual void OnReadyToRun() {}

 private:
  std::string signature_;
  std::vector<std::string> args_;
  bool running_ = false;
};

}  // namespace platform::app
