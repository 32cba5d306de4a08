// Application-kit facade: BMessenger, a local address of a handler, over the
// messaging core (LooperCore.h). Replies are not carried: the recorder's
// messages expect none.
#pragma once

#include "platform/app/Looper.h"

class BMessenger {
 public:
  BMessenger() = default;
  // The handler in its looper, or the looper itself when handler is null.
  explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                      status_t* result = nullptr);
  BMessenger(const BMessenger&) = default;
  BMessenger& operator=(const BMessenger&) = default;

  bool IsValid() const { return core_.IsValid(); }
  status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
  // B_BAD_VALUE for a null message or a reply handler (not supported).
  status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;

 private:
  platform::app::Messenger core_;
};
