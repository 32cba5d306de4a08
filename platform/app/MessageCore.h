// The message core: a command code (`what`) and a map of named, typed fields,
// each holding one or more items, in the order they were added. Its flattened
// form is our "MFM1" format (docs/flattened-message.md), used for settings
// files and for messages between processes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"

namespace platform::app {

class Message {
 public:
  struct Field {
    std::string name;
    uint32 type = 0;
    bool fixedSize = false;          // every item has the same size
    std::vector<std::string> items;  // the items' bytes, in order
  };

  // Matches any type in FindItem and FieldInfo.
  static constexpr uint32 kAnyType = 0x414E5954;  // 'ANYT', as B_ANY_TYPE

  explicit Message(uint32 what = 0) : what(what) {}
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;
  virtual ~Message() = default;

  // A copy of the same dynamic kind (the facade's subclasses override it).
  virtual Message* Clone() const { return new Message(*this); }

  // Adds an item to the field, creating the field. B_BAD_VALUE for an empty
  // name, an empty fixed-size item or (fixed-size field) an item of another size, B_BAD_TYPE when
  // the field exists with another type.
  status_t AddItem(const char* name, uint32 type, const void* data, size_t size, bool fixedSize);
  // B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX; else points at the stored bytes.
  status_t FindItem(const char* name, uint32 type, int32 index, const void** data,
                    size_t* size) const;
  // Replaces an existing item; the same failures as FindItem, and
  // B_BAD_VALUE for a fixed-size item of another size.
  status_t ReplaceItem(const char* name, uint32 type, int32 index, const void* data, size_t size);
  // Removes one item (the field too when it was its last) or the whole field.
  status_t RemoveItem(const char* name, int32 index);
  status_t RemoveField(const char* name);
  // The field's type, item count and kind; B_NAME_NOT_FOUND.
  status_t FieldInfo(const char* name, uint32* type, int32* count, bool* fixedSize) const;

  int32 CountFields() const { return int32(fields_.size()); }
  const Field& FieldAt(int32 i) const { return fields_[size_t(i)]; }
  bool IsEmpty() const { return fields_.empty(); }
  void MakeEmpty() { fields_.clear(); }

  // ---- MFM1 ----------------------------------------------------------------
  size_t FlattenedSize() const;
  std::string Flatten() const;
  // Replaces what and the fields with those of the flattened message at data
  // (size bytes available; bytes after its total length are not looked at).
  // B_BAD_DATA for a bad magic, length, checksum or field record, with the
  // reason in *why; the message is left as it was then.
  status_t Unflatten(const void* data, size_t size, std::string* why = nullptr);

  uint32 what;

 private:
  Field* FindField(const char* name);
  const Field* FindField(const char* name) const;

  std::vector<Field> fields_;
};

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320).
uint32 Crc32(const void* data, size_t size);

}  // namespace platform::app
