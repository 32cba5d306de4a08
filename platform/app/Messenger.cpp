// Application-kit facade: BMessenger, a local address of a handler.
#include "platform/app/Messenger.h"

#include <cstring>

// Wraps the core messenger, turning down null messages and reply handlers before a send. An
// address also travels as a message field: AddMessenger stores port and token as two int32 values,
// and FindMessenger rebuilds the messenger from them through FromAddress.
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

BMessenger BMessenger::FromAddress(port_id port, int32 token) {
  BMessenger m;
  m.core_ = platform::app::Messenger(port, token);
  return m;
}

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
  int32 const address[2] = {messenger.Port(), messenger.Token()};
  return AddData(name, B_MESSENGER_TYPE, address, sizeof address);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
  if (messenger == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  status_t const rc = FindData(name, B_MESSENGER_TYPE, 0, &data, &size);
  if (rc != B_OK) return rc;
  // Port and token take 8 bytes; a shorter field would make the memcpy read past its end.
  // *messenger is written only after this check, so a failure leaves it alone.
  if (size != ssize_t(2 * sizeof(int32))) return B_BAD_DATA;
  int32 address[2];
  std::memcpy(address, data, sizeof address);
  *messenger = BMessenger::FromAddress(address[0], address[1]);
  return B_OK;
}
