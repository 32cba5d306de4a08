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
  // The looper's port and the handler's token: what names the target.
  port_id Port() const { return core_.Port(); }
  int32 Token() const { return core_.Token(); }
  // A messenger to that port and token (as a message field carries it).
  static BMessenger FromAddress(port_id port, int32 token);
  status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
  // B_BAD_VALUE for a null message or a reply handler (not supported).
  status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;

 private:
  platform::app::Messenger core_;
};
