// Application-kit facade: BMessage, as far as the recorder uses it.
#include "platform/app/Message.h"

#include <cstring>
#include <string>

#include "platform/storage/File.h"

namespace {

// A flattened message read from a file is at most this long; anything
// longer is a damaged length, not a message worth reading into memory.
constexpr uint32 kMaxFileMessage = 16u << 20;

}  // namespace

status_t BMessage::AddData(const char* name, uint32 type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32) {
  // Checked before the cast, which would turn -1 into the largest size_t.
  if (numBytes < 0) return B_BAD_VALUE;
  return AddItem(name, type, data, size_t(numBytes), isFixedSize);
}

// On success *data points into the message's own storage, so it holds only until that item is
// replaced or removed, or the message changes or goes away.
status_t BMessage::FindData(const char* name, uint32 type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  size_t size = 0;
  status_t rc = FindItem(name, type, index, data, &size);
  if (rc == B_OK && numBytes != nullptr) *numBytes = ssize_t(size);
  return rc;
}

status_t BMessage::ReplaceData(const char* name, uint32 type, int32 index, const void* data,
                               ssize_t numBytes) {
  if (numBytes < 0) return B_BAD_VALUE;
  // ReplaceItem refuses a new size for a field of fixed-size items, so such data can only be
  // swapped for data of equal length.
  return ReplaceItem(name, type, index, data, size_t(numBytes));
}

bool BMessage::HasData(const char* name, uint32 type, int32 index) const {
  return FindItem(name, type, index, nullptr, nullptr) == B_OK;
}

// Each use defines Add, Find, Replace and Has for one value type. Items hold the value's raw
// bytes, and memcpy reads them back without relying on their alignment. The size check matters
// because AddData and Unflatten accept any size under any type code: a 2-byte item marked
// B_INT32_TYPE gives B_BAD_DATA instead of a read past its end. Has checks only name, type and
// index, so it can be true where Find fails.
#define MORVU_MESSAGE_TYPED(Name, T, TYPE)                                       \
  status_t BMessage::Add##Name(const char* name, T value) {                      \
    return AddItem(name, TYPE, &value, sizeof value, true);                      \
  }                                                                              \
  status_t BMessage::Find##Name(const char* name, int32 index, T* value) const { \
    const void* data;                                                            \
    size_t size;                                                                 \
    status_t rc = FindItem(name, TYPE, index, &data, &size);                     \
    if (rc != B_OK) return rc;                                                   \
    if (size != sizeof(T)) return B_BAD_DATA;                                    \
    if (value != nullptr) memcpy(value, data, sizeof(T));                        \
    return B_OK;                                                                 \
  }                                                                              \
  status_t BMessage::Replace##Name(const char* name, int32 index, T value) {     \
    return ReplaceItem(name, TYPE, index, &value, sizeof value);                 \
  }                                                                              \
  bool BMessage::Has##Name(const char* name, int32 index) const {                \
    return FindItem(name, TYPE, index, nullptr, nullptr) == B_OK;                \
  }
MORVU_MESSAGE_TYPED(Bool, bool, B_BOOL_TYPE)
MORVU_MESSAGE_TYPED(Int8, int8, B_INT8_TYPE)
MORVU_MESSAGE_TYPED(Int16, int16, B_INT16_TYPE)
MORVU_MESSAGE_TYPED(Int32, int32, B_INT32_TYPE)
MORVU_MESSAGE_TYPED(Int64, int64, B_INT64_TYPE)
MORVU_MESSAGE_TYPED(Float, float, B_FLOAT_TYPE)
MORVU_MESSAGE_TYPED(Double, double, B_DOUBLE_TYPE)
#undef MORVU_MESSAGE_TYPED

status_t BMessage::AddString(const char* name, const char* string) {
  if (string == nullptr) return B_BAD_VALUE;
  // The terminator is stored too, because FindString insists on it: "abc" takes 4 bytes. Not being
  // fixed-size lets strings of different lengths share a field.
  return AddItem(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
  const void* data;
  size_t size;
  status_t rc = FindItem(name, B_STRING_TYPE, index, &data, &size);
  if (rc != B_OK) return rc;
  // Only a terminated item is handed out as a string.
  if (size == 0 || static_cast<const char*>(data)[size - 1] != '\0') return B_BAD_DATA;
  // Hands out the message's own text, not a copy; the caller must not free it or use it after the
  // item changes.
  if (string != nullptr) *string = static_cast<const char*>(data);
  return B_OK;
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string) {
  if (string == nullptr) return B_BAD_VALUE;
  // A field made by AddString takes a replacement of any length, since its items are not
  // fixed-size.
  return ReplaceItem(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

bool BMessage::HasString(const char* name, int32 index) const {
  return FindItem(name, B_STRING_TYPE, index, nullptr, nullptr) == B_OK;
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  // The core's Flatten is named in full because the overloads in BMessage hide it. The item is a
  // snapshot with its own header and checksum, so later changes to the added message do not reach
  // it.
  std::string flat = message->Message::Flatten();
  return AddItem(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  const void* data;
  size_t size;
  status_t rc = FindItem(name, B_MESSAGE_TYPE, index, &data, &size);
  if (rc != B_OK) return rc;
  // Tested after the lookup, so a missing field or wrong type is reported ahead of the null
  // target.
  if (message == nullptr) return B_BAD_VALUE;
  // The target is overwritten only when the stored bytes pass every check; on failure it keeps its
  // old contents.
  return message->Message::Unflatten(data, size);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  std::string flat = message->Message::Flatten();
  return ReplaceItem(name, B_MESSAGE_TYPE, index, flat.data(), flat.size());
}

bool BMessage::HasMessage(const char* name, int32 index) const {
  return FindItem(name, B_MESSAGE_TYPE, index, nullptr, nullptr) == B_OK;
}

status_t BMessage::GetInfo(const char* name, uint32* typeFound, int32* countFound) const {
  return FieldInfo(name, typeFound, countFound, nullptr);
}

status_t BMessage::GetInfo(const char* name, uint32* typeFound, bool* fixedSize) const {
  return FieldInfo(name, typeFound, nullptr, fixedSize);
}

status_t BMessage::GetInfo(uint32 type, int32 index, char** nameFound, uint32* typeFound,
                           int32* countFound) const {
  for (int32 i = 0; i < CountFields(); ++i) {
    const Field& f = FieldAt(i);
    if (type != B_ANY_TYPE && f.type != type) continue;
    // The index counts down over matching fields only. With fields int32, string, int32 and a
    // request for B_INT32_TYPE at index 1, the first field lowers the index to 0 and is passed
    // over, the string does not match, and the third field is reported.
    if (index-- > 0) continue;
    // The cast only fits the parameter's type; the caller must neither write to the name nor free
    // it.
    if (nameFound != nullptr) *nameFound = const_cast<char*>(f.name.c_str());
    if (typeFound != nullptr) *typeFound = f.type;
    if (countFound != nullptr) *countFound = int32(f.items.size());
    return B_OK;
  }
  return B_BAD_INDEX;
}

// Counts fields, not items: one field holding five strings adds 1.
int32 BMessage::CountNames(uint32 type) const {
  int32 n = 0;
  for (int32 i = 0; i < CountFields(); ++i)
    if (type == B_ANY_TYPE || FieldAt(i).type == type) ++n;
  return n;
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  if (buffer == nullptr) return B_BAD_VALUE;
  std::string flat = Message::Flatten();
  // The sign is tested before the cast, and a buffer that is too small is left untouched.
  if (size < 0 || size_t(size) < flat.size()) return B_NO_MEMORY;
  memcpy(buffer, flat.data(), flat.size());
  return B_OK;
}

status_t BMessage::Flatten(BFile* file, ssize_t* size) const {
  if (file == nullptr) return B_BAD_VALUE;
  std::string flat = Message::Flatten();
  ssize_t done = file->Write(flat.data(), flat.size());
  if (done < 0) return status_t(done);
  if (size != nullptr) *size = done;
  // A short write is an error even though the file took some bytes; *size already tells how many.
  return size_t(done) == flat.size() ? B_OK : B_IO_ERROR;
}

status_t BMessage::Unflatten(BFile* file, std::string* why) {
  if (file == nullptr) return B_BAD_VALUE;
  char head[8];
  // The first 8 bytes hold the magic and the total length, enough to know how much more to read
  // without going past this message.
  ssize_t got = file->Read(head, sizeof head);
  if (got < 0) return status_t(got);
  // Keeps only what arrived; with fewer than 8 bytes the core's Unflatten answers "cut short".
  std::string bytes(head, size_t(got));
  if (got == ssize_t(sizeof head) && memcmp(head, "MFM1", 4) == 0) {
    // The length is little-endian, and the uint8 casts keep a signed char from spreading its sign
    // bit. Bytes 2C 01 00 00 give 300, so 292 more are read after the head.
    uint32 total = uint32(uint8(head[4])) | (uint32(uint8(head[5])) << 8) |
                   (uint32(uint8(head[6])) << 16) | (uint32(uint8(head[7])) << 24);
    if (total > kMaxFileMessage) {
      if (why != nullptr) *why = "bad length";
      return B_BAD_DATA;
    }
    // A total of 8 or less reads nothing more and is left for the core to refuse as a bad length.
    if (total > sizeof head) {
      bytes.resize(total);
      got = file->Read(bytes.data() + sizeof head, total - sizeof head);
      if (got < 0) return status_t(got);
      // Shrinks to the bytes really read, so a file that ends early fails the core's length check
      // instead of being parsed with zero padding.
      bytes.resize(sizeof head + size_t(got));
    }
  }
  return Message::Unflatten(bytes.data(), bytes.size(), why);
}
