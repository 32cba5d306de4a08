#include "platform/app/ApplicationCore.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform::app {

namespace {

std::atomic<Application*> current{nullptr};

// The signal handler may only write(2); a watcher thread turns what it
// writes into a quit request.
int signalPipe[2] = {-1, -1};
constexpr char kSignalled = 'q';
constexpr char kStopWatching = 'x';

void OnQuitSignal(int) {
  int saved = errno;
  ssize_t ignored = write(signalPipe[1], &kSignalled, 1);
  (void)ignored;
  errno = saved;
}

// Quit signals for the span of one Run: the old handlers and mask come back.
class QuitSignals {
 public:
  explicit QuitSignals(Application* app) {
    if (pipe2(signalPipe, O_CLOEXEC) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = &OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &quit, &oldMask_);
    int readEnd = signalPipe[0];
    watcher_ = std::thread([readEnd, app] {
      char c;
      while (read(readEnd, &c, 1) == 1 && c == kSignalled) app->PostQuitRequest();
    });
    active_ = true;
  }
  ~QuitSignals() {
    if (!active_) return;
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    ssize_t ignored = write(signalPipe[1], &kStopWatching, 1);
    (void)ignored;
    watcher_.join();
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }

 private:
  bool active_ = false;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  sigset_t oldMask_{};
  std::thread watcher_;
};

}  // namespace

Application::Application(const char* signature, std::vector<std::string> args)
    : signature_(signature != nullptr ? signature : ""), args_(std::move(args)) {
  SetHandlerName(signature);
  Open(signature, B_DISPLAY_PRIORITY, kPortCapacity);
  current = this;
}

Application::~Application() {
  Application* self = this;
  current.compare_exchange_strong(self, nullptr);
}

Application* Application::Current() { return current; }

std::vector<std::string> Application::ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

thread_id Application::Run() {
  if (running_ || Port() < 0) return B_BAD_VALUE;
  running_ = true;
  SetThread(find_thread(nullptr));
  ClearEndLoop();
  {
    QuitSignals signals(this);
    if (args_.size() > 1) {
      std::vector<char*> argv;
      for (auto& a : args_) argv.push_back(a.data());
      argv.push_back(nullptr);
      Lock();
      OnArgv(int32(args_.size()), argv.data());
      Unlock();
    }
    Lock();
    OnReadyToRun();
    Unlock();
    Loop();
  }
  thread_id t = Thread();
  SetThread(-1);
  running_ = false;
  return t;
}

void Application::Quit() {
  if (running_ && Thread() == find_thread(nullptr)) {
    EndLoop();
  } else if (running_) {
    PostEndLoop();
  }
}

}  // namespace platform::app
