// The messaging core: handlers, loopers (a thread with a port that hands each message.
#include "platform/app/LooperCore.h"

#include <algorithm>
#include <cstring>

namespace platform::app {

namespace {

// Port codes: a message envelope, or the end of the loop.
constexpr int32 kEnvelopeCode = 0x706D7367;  // 'pmsg'
constexpr int32 kEndLoopCode = 0x70717569;   // 'pqui'

// Only the pointer goes through the port, so whoever reads the envelope owns the message and has
// to delete it.
struct Envelope {
  Message* message;
  int32 token;
};

// Counts up from 1, which keeps ordinary tokens apart from kPreferredToken (-1).
std::atomic<int32> nextToken{1};

}  // namespace

Handler::Handler(const char* name) : name_(name != nullptr ? name : ""), token_(nextToken++) {}

Handler::~Handler() {
  // ~Looper clears looper_ in each handler still on its list, itself included, so this runs for a
  // handler deleted while its looper still exists.
  if (looper_ != nullptr && looper_ != this) looper_->RemoveHandler(this);
}

Looper::Looper(const char* name, int32 priority, int32 portCapacity)
    : priority_(priority), port_(-1), lock_("looper lock") {
  // The looper is its own first handler: CountHandlers includes it and RemoveHandler refuses to
  // take it out.
  handlers_.push_back(this);
  looper_ = this;
  if (portCapacity > 0) Open(name, priority, portCapacity);
}

void Looper::Open(const char* name, int32 priority, int32 portCapacity) {
  if (port_ >= 0) return;
  name_ = name != nullptr ? name : "";
  priority_ = priority;
  // A failed create_port leaves its negative status in port_; Run returns that status, and a later
  // Open may try again.
  port_ = create_port(portCapacity, name_.empty() ? "looper port" : name_.c_str());
}

Looper::~Looper() {
  // Close first, so a late sender fails instead of leaking its message.
  if (port_ >= 0) {
    close_port(port_);
    Envelope e;
    int32 code;
    // The zero timeout ends the drain as soon as the port is empty. Only an envelope carries a
    // pointer to delete; the end code leaves e unfilled.
    while (read_port_etc(port_, &code, &e, sizeof e, B_RELATIVE_TIMEOUT, 0) >= 0) {
      if (code == kEnvelopeCode) delete e.message;
    }
    delete_port(port_);
  }
  // Handlers can outlive the looper; without this their destructors would call RemoveHandler on a
  // deleted object.
  for (Handler* h : handlers_) h->looper_ = nullptr;
}

thread_id Looper::Run() {
  if (port_ < 0) return port_;
  if (thread_ >= 0) return B_BAD_VALUE;
  thread_id t =
      spawn_thread(&Looper::ThreadMain, name_.empty() ? "looper" : name_.c_str(), priority_, this);
  if (t < 0) return t;
  // A spawned thread stays suspended until resumed, so the id is stored before Loop, or a Post
  // from its own thread, can compare against it.
  thread_ = t;
  status_t rc = resume_thread(t);
  // Returns the local t, not thread_: once resumed, the loop may already have ended and deleted
  // the looper.
  return rc == B_OK ? t : rc;
}

status_t Looper::ThreadMain(void* p) {
  Looper* looper = static_cast<Looper*>(p);
  looper->Loop();
  // Once the thread runs it owns the looper, and deletes it whatever ended the loop.
  delete looper;
  return B_OK;
}

void Looper::Quit() {
  if (thread_ < 0) {
    delete this;
    return;
  }
  if (thread_ == find_thread(nullptr)) {
    // Loop is still on the stack here, so this only sets the flag; ThreadMain deletes the looper
    // after Loop returns.
    EndLoop();
    return;
  }
  // The loop needs the lock for what is still queued.
  while (lock_.IsLocked()) lock_.Unlock();
  // Copied first, because the looper may be deleted as soon as its thread reads the end code.
  thread_id t = thread_;
  if (PostEndLoop() == B_OK) {
    status_t ignored;
    wait_for_thread(t, &ignored);
  }
}

status_t Looper::PostEndLoop() { return write_port(port_, kEndLoopCode, nullptr, 0); }

status_t Looper::Deliver(port_id port, int32 token, Message* message, bigtime_t timeout) {
  Envelope e{message, token};
  status_t rc = timeout == B_INFINITE_TIMEOUT ? write_port(port, kEnvelopeCode, &e, sizeof e)
                                              : write_port_etc(port, kEnvelopeCode, &e, sizeof e,
                                                               B_RELATIVE_TIMEOUT, timeout);
  // A failed write leaves no reader to take the pointer over, so it is deleted here. Callers must
  // not touch the message after this call, whatever it returns.
  if (rc != B_OK) delete message;
  return rc;
}

status_t Looper::Post(const Message& message, Handler* target) {
  int32 token = kPreferredToken;
  if (target != nullptr && target != this) {
    if (target->looper_ != this) return B_MISMATCHED_VALUES;
    // The token travels instead of the handler's address, so a handler removed before delivery is
    // simply not found by HandlerFor.
    token = target->token_;
  }
  // Our own thread must not wait for room only it can make.
  bigtime_t timeout = thread_ == find_thread(nullptr) ? 0 : B_INFINITE_TIMEOUT;
  return Deliver(port_, token, message.Clone(), timeout);
}

status_t Looper::Post(uint32 what, Handler* target) {
  Message* m = NewMessage(what);
  // Post clones the message again, so this one is deleted on success and failure alike.
  status_t rc = Post(*m, target);
  delete m;
  return rc;
}

void Looper::PostQuitRequest() {
  Message* m = NewMessage(kQuitRequested);
  // When the port is full the loop still has a message to read, and it checks this flag after
  // handling it.
  if (Deliver(port_, kPreferredToken, m, 0) != B_OK) quitAsked_ = true;
}

status_t Looper::AddHandler(Handler* handler) {
  if (handler == nullptr) return B_BAD_VALUE;
  Lock();
  status_t rc = B_OK;
  // Adding a handler twice to the same looper returns B_OK and leaves a single entry.
  if (handler->looper_ == nullptr) {
    handler->looper_ = this;
    handlers_.push_back(handler);
  } else if (handler->looper_ != this) {
    rc = B_BAD_VALUE;
  }
  Unlock();
  return rc;
}

bool Looper::RemoveHandler(Handler* handler) {
  if (handler == nullptr || handler == this) return false;
  Lock();
  auto it = std::find(handlers_.begin(), handlers_.end(), handler);
  bool found = it != handlers_.end();
  if (found) {
    handlers_.erase(it);
    handler->looper_ = nullptr;
  }
  Unlock();
  return found;
}

int32 Looper::CountHandlers() const { return int32(handlers_.size()); }

// Walks handlers_, so the caller holds the lock, as Loop does.
Handler* Looper::HandlerFor(int32 token) {
  if (token == kPreferredToken) return this;
  for (Handler* h : handlers_)
    if (h->token_ == token) return h;
  return nullptr;
}

void Looper::Dispatch(Message* message, Handler* target) {
  if (message->what == kQuitRequested && target == this) {
    // A false answer drops the request. On the looper's own thread Quit only sets the flag, so
    // returning into Loop is fine.
    if (AskQuit()) Quit();
    return;
  }
  target->Receive(message);
}

void Looper::Loop() {
  while (!quitting_) {
    Envelope e;
    int32 code;
    // Waits without the lock, so other threads can take it between messages.
    ssize_t n = read_port(port_, &code, &e, sizeof e);
    if (n < 0 || code == kEndLoopCode) break;
    if (code != kEnvelopeCode || n != ssize_t(sizeof e)) continue;
    Lock();
    // A message for a handler removed meanwhile is dropped.
    if (Handler* target = HandlerFor(e.token)) {
      current_ = e.message;
      Dispatch(e.message, target);
      current_ = nullptr;
    }
    Unlock();
    // The loop owns the message, whether or not a target was found; a handler that wants to keep
    // it must clone it.
    delete e.message;
    // The exchange folds several overflowed requests into one, and none is asked once the message
    // in hand has ended the loop.
    if (quitAsked_.exchange(false) && !quitting_) {
      Message* request = NewMessage(kQuitRequested);
      Lock();
      Dispatch(request, this);
      Unlock();
      delete request;
    }
  }
}

Messenger::Messenger(const Handler* handler, const Looper* looper, status_t* result) {
  status_t rc = B_OK;
  if (handler != nullptr) {
    const Looper* owner = handler->OwnerLooper();
    if (owner == nullptr || (looper != nullptr && owner != looper)) {
      rc = B_BAD_HANDLER;
    } else {
      port_ = owner->Port();
      // The looper itself is addressed by the preferred token, as in Post. On failure port_ stays
      // -1, and Send then answers B_NO_INIT.
      token_ = handler == owner ? Looper::kPreferredToken : handler->Token();
    }
  } else if (looper != nullptr) {
    port_ = looper->Port();
  } else {
    rc = B_BAD_VALUE;
  }
  if (result != nullptr) *result = rc;
}

bool Messenger::IsValid() const {
  // Asks about the port alone; a handler removed from a living looper still leaves the messenger
  // valid.
  port_info info;
  return port_ >= 0 && get_port_info(port_, &info) == B_OK;
}

status_t Messenger::Send(const Message& message, bigtime_t timeout) const {
  if (port_ < 0) return B_NO_INIT;
  return Looper::Deliver(port_, token_, message.Clone(), timeout);
}

}  // namespace platform::app
