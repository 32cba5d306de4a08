#include "platform/app/Messenger.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : core_(handler, looper, result) {}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
  BMessage message(command);
  return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const {
  if (message == nullptr || replyTo != nullptr) return B_BAD_VALUE;
  return core_.Send(*message, timeout);
}
