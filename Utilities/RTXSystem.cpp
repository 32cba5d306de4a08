// Start-up and shut-down of the runtime, around the application's own
// stages, which it registers as hooks.
#include "RTXSystem.h"

#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXException.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/kernel/OS.h"

namespace {

std::atomic<RTXSystem::StepObserver> M_observer{nullptr};
std::atomic<RTXSystem::StartupHook> M_startup{nullptr};
std::atomic<RTXSystem::ShutdownHook> M_shutdown{nullptr};

void Enter(char const* name) {
  RTXSystem::StepObserver observer = M_observer.load(std::memory_order_acquire);
  if (observer != nullptr) observer(name);
}

}  // namespace

void RTXSystem::ObserveSteps(StepObserver observer) {
  M_observer.store(observer, std::memory_order_release);
}

void RTXSystem::ApplicationHooks(StartupHook startup, ShutdownHook shutdown) {
  M_startup.store(startup, std::memory_order_release);
  M_shutdown.store(shutdown, std::memory_order_release);
}

void RTXSystem::Startup(int argc, char const** argv) {
  StartupHook hook = M_startup.load(std::memory_order_acquire);
  if (hook != nullptr) hook(argc, argv);
}

void RTXSystem::Shutdown() {
  ShutdownHook hook = M_shutdown.load(std::memory_order_acquire);
  if (hook != nullptr) hook();
}

void RTXSystem::Init() {
  shutdownFlag.store(0, std::memory_order_release);  // a runtime started again after a quit
  Enter("RTXDebug::Init");
  RTXDebug::Init();
  Enter("RTXDebug::Reset");
  RTXDebug::Reset();
  Enter("RTXSemaphore::Init");
  RTXSemaphore::Init();
  Enter("RTXEvent::Init");
  RTXEvent::Init();
  Enter("RTXQueue::Init");
  RTXQueue::Init();
  Enter("RTXTask::Init");
  RTXTask::Init();
  Enter("RTXTimer::Init");
  RTXTimer::Init();
  Enter("RTXCommPort::Init");
  RTXCommPort::Init();
  Enter("RTXException::Init");
  RTXException::Init();
  Enter("Startup");
  Startup(1, nullptr);
}

void RTXSystem::Quit() {
  Enter("shutdownFlag");
  shutdownFlag.store(1, std::memory_order_release);
  Enter("RTXTimer::StopAll");
  RTXTimer::StopAll();
  Enter("RTXTask::StopAll");
  RTXTask::StopAll(0);
  // The timer task goes on at once: with every countdown at 0 it only reads
  // ticks. Left suspended it could be parked inside the timer lock, and then
  // whoever destroys a timer before the timer service quits waits for ever.
  thread_id timerThread = find_thread("TMR:RTXTimer");
  if (timerThread >= 0) resume_thread(timerThread);
  Enter("Stopped everything");
  Printf("Stopped everything.\n");
  Enter("Shutdown");
  Shutdown();
  Enter("RTXCommPort::Quit");
  RTXCommPort::Quit();
  Enter("RTXTimer::Quit");
  RTXTimer::Quit();
  // Tasks still there are suspended, some inside waits nothing will end any
  // more; their threads end here, before the services they wait on go.
  Enter("RTXTask::EndAll");
  RTXTask::EndAll();
  Enter("RTXTask::Quit");
  RTXTask::Quit();
  Enter("RTXQueue::Quit");
  RTXQueue::Quit();
  Enter("RTXEvent::Quit");
  RTXEvent::Quit();
  Enter("RTXSemaphore::Quit");
  RTXSemaphore::Quit();
  Enter("RTXDebug::Quit");
  RTXDebug::Quit();
}
