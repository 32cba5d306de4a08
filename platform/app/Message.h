// Application-kit facade: BMessage, as far as the recorder uses it, over the
// message core (MessageCore.h). Fields keep the order they were added in.
//
// Find* fail with B_NAME_NOT_FOUND (no such field), B_BAD_TYPE (a field of
// another type), B_BAD_INDEX (no such item) or B_BAD_DATA (an item of the
// wrong size, as a damaged file could hold); the value is left untouched then.
#pragma once

#include <sys/types.h>

#include "platform/app/AppDefs.h"
#include "platform/app/MessageCore.h"

class BFile;
class BMessenger;

class BMessage : public platform::app::Message {
 public:
  BMessage() : Message(0) {}
  explicit BMessage(uint32 what) : Message(what) {}
  BMessage(const BMessage& other) = default;
  BMessage& operator=(const BMessage& other) = default;
  ~BMessage() override = default;
  Message* Clone() const override { return new BMessage(*this); }

  status_t AddData(const char* name, uint32 type, const void* data, ssize_t numBytes,
                   bool isFixedSize = true, int32 count = 1);
  status_t FindData(const char* name, uint32 type, int32 index, const void** data,
                    ssize_t* numBytes) const;
  status_t FindData(const char* name, uint32 type, const void** data, ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
  }
  status_t ReplaceData(const char* name, uint32 type, int32 index, const void* data,
                       ssize_t numBytes);
  status_t ReplaceData(const char* name, uint32 type, const void* data, ssize_t numBytes) {
    return ReplaceData(name, type, 0, data, numBytes);
  }
  bool HasData(const char* name, uint32 type, int32 index = 0) const;

#define MORVU_MESSAGE_TYPED(Name, T)                                                           \
  status_t Add##Name(const char* name, T value);                                               \
  status_t Find##Name(const char* name, int32 index, T* value) const;                          \
  status_t Find##Name(const char* name, T* value) const { return Find##Name(name, 0, value); } \
  status_t Replace##Name(const char* name, int32 index, T value);                              \
  status_t Replace##Name(const char* name, T value) { return Replace##Name(name, 0, value); }  \
  bool Has##Name(const char* name, int32 index = 0) const;
  MORVU_MESSAGE_TYPED(Bool, bool)
  MORVU_MESSAGE_TYPED(Int8, int8)
  MORVU_MESSAGE_TYPED(Int16, int16)
  MORVU_MESSAGE_TYPED(Int32, int32)
  MORVU_MESSAGE_TYPED(Int64, int64)
  MORVU_MESSAGE_TYPED(Float, float)
  MORVU_MESSAGE_TYPED(Double, double)
#undef MORVU_MESSAGE_TYPED

  // Strings are kept with their terminator; a null string is B_BAD_VALUE.
  status_t AddString(const char* name, const char* string);
  status_t FindString(const char* name, int32 index, const char** string) const;
  status_t FindString(const char* name, const char** string) const {
    return FindString(name, 0, string);
  }
  status_t ReplaceString(const char* name, int32 index, const char* string);
  status_t ReplaceString(const char* name, const char* string) {
    return ReplaceString(name, 0, string);
  }
  bool HasString(const char* name, int32 index = 0) const;

  // A message item is the other message flattened.
  status_t AddMessage(const char* name, const BMessage* message);
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;
  status_t FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
  }
  status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
  status_t ReplaceMessage(const char* name, const BMessage* message) {
    return ReplaceMessage(name, 0, message);
  }
  bool HasMessage(const char* name, int32 index = 0) const;

  // A messenger travels as its port and token ('MSNG').
  status_t AddMessenger(const char* name, const BMessenger& messenger);
  status_t FindMessenger(const char* name, BMessenger* messenger) const;

  status_t GetInfo(const char* name, uint32* typeFound, int32* countFound = nullptr) const;
  status_t GetInfo(const char* name, uint32* typeFound, bool* fixedSize) const;
  // The index-th field of the type (B_ANY_TYPE: of any type): its name (the
  // message's own text), type and item count. B_BAD_INDEX past the last.
  status_t GetInfo(uint32 type, int32 index, char** nameFound, uint32* typeFound,
                   int32* countFound = nullptr) const;
  // Fields of the type (B_ANY_TYPE: all).
  int32 CountNames(uint32 type) const;
  status_t RemoveName(const char* name) { return RemoveField(name); }
  status_t RemoveData(const char* name, int32 index = 0) { return RemoveItem(name, index); }
  status_t MakeEmpty() {
    Message::MakeEmpty();
    return B_OK;
  }

  ssize_t FlattenedSize() const { return ssize_t(Message::FlattenedSize()); }
  // B_NO_MEMORY when the buffer is too small.
  status_t Flatten(char* buffer, ssize_t size) const;
  // At the file's position; *size gets the bytes written.
  status_t Flatten(BFile* file, ssize_t* size = nullptr) const;
  // Reads one flattened message at the file's position (and no further):
  // B_BAD_DATA when it is damaged or cut short, or the file's read status.
  // The reason of B_BAD_DATA goes to *why.
  status_t Unflatten(BFile* file, std::string* why = nullptr);
  status_t Unflatten(const char* data, size_t size, std::string* why = nullptr) {
    return Message::Unflatten(data, size, why);
  }
};
