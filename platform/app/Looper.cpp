// Application-kit facade: BLooper, over the messaging core (LooperCore.h).
#include "platform/app/Looper.h"

status_t BLooper::PostMessage(BMessage* message, BHandler* handler) {
  if (message == nullptr) return B_BAD_VALUE;
  return Post(*message, handler);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
  platform::app::Looper::Dispatch(message, handler);
}

BMessage* BLooper::CurrentMessage() const {
  return static_cast<BMessage*>(platform::app::Looper::CurrentMessage());
}

void BLooper::Dispatch(platform::app::Message* message, platform::app::Handler* target) {
  // Everything a facade looper queues is a BMessage (posted copies and
  // NewMessage); a core message is carried over rather than cast.
  BMessage* m = dynamic_cast<BMessage*>(message);
  BMessage copy;
  if (m == nullptr) {
    static_cast<platform::app::Message&>(copy) = *message;
    m = &copy;
  }
  BHandler* handler = dynamic_cast<BHandler*>(target);
  if (handler == nullptr) {
    platform::app::Looper::Dispatch(m, target);
    return;
  }
  DispatchMessage(m, handler);
}
