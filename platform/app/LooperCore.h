// The messaging core: handlers, loopers (a thread with a port that hands each
// message to a handler) and local messengers, over platform/kernel's threads
// and ports.
//
// A message travels as a heap copy: the port carries its pointer and the
// token of the handler it is for, so posting costs one copy and nothing is
// flattened inside the process. A looper's thread holds the looper's lock
// while it handles a message.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/app/MessageCore.h"
#include "platform/kernel/OS.h"
#include "platform/support/Locker.h"

namespace platform::app {

class Looper;

// The platform's quit-requested code ('_QRQ'): a looper asks AskQuit and
// quits when it answers true.
constexpr uint32 kQuitRequested = 0x5F515251;

class Handler {
 public:
  explicit Handler(const char* name = nullptr);
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;
  // Leaves its looper.
  virtual ~Handler();

  void SetHandlerName(const char* name) { name_ = name != nullptr ? name : ""; }
  const char* HandlerName() const { return name_.c_str(); }
  int32 Token() const { return token_; }
  // The looper it was added to, or null.
  Looper* OwnerLooper() const { return looper_; }

 protected:
  // A message for this handler, on its looper's thread, the looper locked.
  virtual void Receive(Message* message) { (void)message; }

 private:
  friend class Looper;
  std::string name_;
  int32 token_;
  Looper* looper_ = nullptr;
};

class Looper : public virtual Handler {
 public:
  // Without arguments the looper has no port until Open (facades, whose
  // subclasses should not have to name this virtual base).
  Looper() : Looper(nullptr, 0, 0) {}
  Looper(const char* name, int32 priority, int32 portCapacity);
  // Not while its thread runs (Quit ends it and deletes the looper); messages
  // still queued are dropped.
  ~Looper() override;

  // Starts the looper's thread: its id, or a negative status (B_BAD_VALUE
  // when it runs already, or the port could not be made).
  virtual thread_id Run();
  // Ends the loop and deletes the looper: at once when it never ran; after
  // the message in hand when called on its thread; otherwise once the queued
  // messages are handled, the caller waiting for the thread (a lock the
  // caller holds is given up first).
  virtual void Quit();

  // Posts a copy to the target (null: the looper itself), which must be one
  // of this looper's handlers: B_MISMATCHED_VALUES otherwise.
  status_t Post(const Message& message, Handler* target = nullptr);
  status_t Post(uint32 what, Handler* target = nullptr);
  // Posts a quit request to the looper itself without ever waiting: when
  // the port is full, the loop takes the request after the message in hand.
  void PostQuitRequest();

  bool Lock() { return lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }
  bool IsLocked() const { return lock_.IsLocked(); }

  // B_BAD_VALUE for null or a handler of another looper.
  status_t AddHandler(Handler* handler);
  bool RemoveHandler(Handler* handler);
  int32 CountHandlers() const;

  // The message being handled, or null.
  Message* CurrentMessage() const { return current_; }
  thread_id Thread() const { return thread_; }
  port_id Port() const { return port_; }
  const char* LooperName() const { return name_.c_str(); }

  // Sends the heap message (taken over, deleted on failure) to the handler
  // of that token on the port; B_BAD_PORT_ID when that looper is gone.
  static status_t Deliver(port_id port, int32 token, Message* message, bigtime_t timeout);
  // The token that stands for a looper's own (preferred) handler.
  static constexpr int32 kPreferredToken = -1;

 protected:
  // Hands the message to the target; a quit request to the looper itself
  // asks AskQuit first.
  virtual void Dispatch(Message* message, Handler* target);
  virtual bool AskQuit() { return true; }
  // A new message of the kind this looper's handlers expect.
  virtual Message* NewMessage(uint32 what) const { return new Message(what); }

  // Makes the port, unless there is one already.
  void Open(const char* name, int32 priority, int32 portCapacity);
  // The loop on the calling thread, until Quit; each message under the lock.
  void Loop();
  // Makes the loop end after the message in hand.
  void EndLoop() { quitting_ = true; }
  void ClearEndLoop() { quitting_ = false; }
  // Posts the code that ends the loop once what is queued is handled.
  status_t PostEndLoop();
  void SetThread(thread_id thread) { thread_ = thread; }

 private:
  static status_t ThreadMain(void* looper);
  Handler* HandlerFor(int32 token);

  std::string name_;
  int32 priority_;
  port_id port_;
  // Set by Run and the application's run on its thread, read by any poster.
  std::atomic<thread_id> thread_{-1};
  BLocker lock_;
  std::vector<Handler*> handlers_;  // guarded by lock_
  Message* current_ = nullptr;
  std::atomic<bool> quitting_{false};
  std::atomic<bool> quitAsked_{false};
};

// A local address of a handler: its looper's port and its token. Valid for
// as long as that looper exists; sends after that fail cleanly.
class Messenger {
 public:
  Messenger() = default;
  // The handler (in its looper), or the looper's own handler when handler is
  // null. B_BAD_HANDLER for a handler in no looper, B_BAD_VALUE for neither.
  Messenger(const Handler* handler, const Looper* looper, status_t* result = nullptr);
  // The target of that port and token, as a message field carried it.
  Messenger(port_id port, int32 token) : port_(port), token_(token) {}

  bool IsValid() const;
  // Sends a copy. B_BAD_PORT_ID when the looper is gone, B_TIMED_OUT or
  // B_WOULD_BLOCK when its port stays full, B_NO_INIT for an empty messenger.
  status_t Send(const Message& message, bigtime_t timeout = B_INFINITE_TIMEOUT) const;
  port_id Port() const { return port_; }
  int32 Token() const { return token_; }

 private:
  port_id port_ = -1;
  int32 token_ = Looper::kPreferredToken;
};

}  // namespace platform::app
