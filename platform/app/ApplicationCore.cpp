// The application: the looper of the program's main thread.
#include "platform/app/ApplicationCore.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/kernel/TextFields.h"

namespace platform::app {

namespace {

std::atomic<Application*> current{nullptr};

// SIGINT and SIGTERM are quit requests. The threads the platform makes
// block them (spawn_thread) and so does the loop's thread while it runs: a
// watcher thread takes them from a signal descriptor. A thread of another
// library that leaves them open gets them through the handler, which may
// only write(2) to the watcher. (Under the thread sanitizer a signal meant
// for a thread that waits in a raw futex call would wait with it.)
int signalPipe[2] = {-1, -1};
constexpr char kSignalled = 'q';
constexpr char kStopWatching = 'x';

void OnQuitSignal(int) {
  int saved = errno;
  ssize_t ignored = write(signalPipe[1], &kSignalled, 1);
  (void)ignored;
  errno = saved;
}

sigset_t QuitSet() {
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  return quit;
}

// Quit signals for the span of one Run: the old handlers and mask come back.
class QuitSignals {
 public:
  explicit QuitSignals(Application* app) {
    if (pipe2(signalPipe, O_CLOEXEC) != 0) return;
    sigset_t const quit = QuitSet();
    pthread_sigmask(SIG_BLOCK, &quit, &oldMask_);
    signals_ = signalfd(-1, &quit, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without a descriptor the handler is the only way in: open to it here.
    if (signals_ < 0) pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
    struct sigaction sa {};
    sa.sa_handler = &OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    int const readEnd = signalPipe[0], signals = signals_;
    // Made with the signals blocked, as the loop's thread has them now.
    watcher_ = std::thread([readEnd, signals, app] {
      pollfd fds[2] = {{readEnd, POLLIN, 0}, {signals, POLLIN, 0}};
      for (;;) {
        if (poll(fds, signals >= 0 ? 2 : 1, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
          signalfd_siginfo info;
          while (read(signals, &info, sizeof info) == sizeof info) app->PostQuitRequest();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
          char c;
          if (read(readEnd, &c, 1) != 1 || c != kSignalled) return;
          app->PostQuitRequest();
        }
      }
    });
    active_ = true;
  }
  ~QuitSignals() {
    if (!active_) return;
    ssize_t ignored = write(signalPipe[1], &kStopWatching, 1);
    (void)ignored;
    watcher_.join();
    // One that came after the watcher ended finds the loop gone: it was
    // answered by the quit already under way.
    sigset_t const quit = QuitSet();
    timespec const now{0, 0};
    while (sigtimedwait(&quit, nullptr, &now) > 0) {
    }
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    if (signals_ >= 0) close(signals_);
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }

 private:
  bool active_ = false;
  int signals_ = -1;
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
  return SplitFields(all, '\0');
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
