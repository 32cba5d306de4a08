// Application-kit facade: BHandler, over the messaging core (LooperCore.h).
#include "platform/app/Handler.h"

#include "platform/app/Looper.h"

BLooper* BHandler::Looper() const { return dynamic_cast<BLooper*>(OwnerLooper()); }

void BHandler::Receive(platform::app::Message* message) {
  MessageReceived(static_cast<BMessage*>(message));
}
