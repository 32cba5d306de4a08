// Application-kit facade: BHandler, over the messaging core (LooperCore.h).
#pragma once

#include "platform/app/LooperCore.h"
#include "platform/app/Message.h"

class BLooper;

class BHandler : public virtual platform::app::Handler {
 public:
  explicit BHandler(const char* name = nullptr) : Handler(name) { SetHandlerName(name); }
  ~BHandler() override = default;

  // Messages no subclass takes end here, unhandled.
  virtual void MessageReceived(BMessage* message) { (void)message; }
  BLooper* Looper() const;
  const char* Name() const { return HandlerName(); }

 protected:
  void Receive(platform::app::Message* message) override;
};
