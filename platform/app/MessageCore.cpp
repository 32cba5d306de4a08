// The message core: a command code (`what`) and a map of named, typed fields.
#include "platform/app/MessageCore.h"

#include <array>
#include <cstring>

namespace platform::app {

namespace {

// A flattened message starts with the magic at offset 0, the total length at 4, `what` at 8 and
// the field count at 12. Then come the field records, each followed by its name and items, and
// last a checksum over everything before it. Numbers in this framing are little-endian.
constexpr char kMagic[4] = {'M', 'F', 'M', '1'};
constexpr size_t kHeaderSize = 16;  // magic, total length, what, field count
constexpr size_t kCrcSize = 4;
// Offsets in the record: name length 0, type 2, flags 6, reserved 7, item count 8.
constexpr size_t kFieldHeaderSize = 12;  // name length, type, flags, reserved, count
constexpr uint8 kFixedSizeFlag = 0x01;

// Writes byte by byte, low byte first, so the result does not depend on the machine's byte order.
void PutU16(std::string& out, uint16 v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}
void PutU32(std::string& out, uint32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
// Overwrites four bytes that must already be in the string.
void SetU32(std::string& out, size_t at, uint32 v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}
uint16 GetU16(const uint8* p) { return uint16(p[0] | (p[1] << 8)); }
uint32 GetU32(const uint8* p) {
  // Widened before shifting, since a top byte of 0x80 or more would not fit a signed int after a
  // shift by 24.
  return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// Reads forward through the bytes before the checksum; every step checks
// that what it takes is there.
struct Reader {
  const uint8* p;
  size_t left;
  bool Take(size_t n, const uint8** at) {
    // Compares against what is left before moving p, so a huge n cannot push the pointer past the
    // end; a refused Take changes nothing.
    if (n > left) return false;
    *at = p;
    p += n;
    left -= n;
    return true;
  }
};

status_t Bad(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return B_BAD_DATA;
}

}  // namespace

uint32 Crc32(const void* data, size_t size) {
  // Built once, on the first call; later calls share the table.
  static const std::array<uint32, 256> table = [] {
    std::array<uint32, 256> t{};
    for (uint32 i = 0; i < 256; ++i) {
      uint32 c = i;
      // The usual reflected CRC-32, low bit first: each entry is what a byte value becomes after
      // eight shifts.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32 crc = 0xFFFFFFFFu;
  const uint8* p = static_cast<const uint8*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  // With the all-ones start this final inversion gives the standard CRC-32; empty input yields 0.
  return crc ^ 0xFFFFFFFFu;
}

// AddItem and Unflatten keep names unique, so the first match is the only one. The pointer does
// not survive adding or removing fields.
Message::Field* Message::FindField(const char* name) {
  for (auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

const Message::Field* Message::FindField(const char* name) const {
  for (auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

status_t Message::AddItem(const char* name, uint32 type, const void* data, size_t size,
                          bool fixedSize) {
  // The flattened form stores the name length in 16 bits, and Unflatten refuses an empty name.
  if (name == nullptr || name[0] == '\0' || strlen(name) > 0xffff) return B_BAD_VALUE;
  if (data == nullptr && size != 0) return B_BAD_VALUE;
  // Item sizes are stored in 32 bits, and Unflatten refuses fixed-size items of length 0, so
  // neither may get in here.
  if (size > 0xffffffffu || (fixedSize && size == 0)) return B_BAD_VALUE;
  Field* f = FindField(name);
  if (f == nullptr) {
    // The first item settles the field's type and whether its size is fixed; later items have to
    // fit those.
    fields_.push_back(Field{name, type, fixedSize, {}});
    f = &fields_.back();
  } else if (f->type != type) {
    return B_BAD_TYPE;
  } else if (f->fixedSize && f->items[0].size() != size) {
    // Fixed-size items share one stored size: after a 4-byte item an 8-byte one is refused.
    // items[0] exists because no field is kept without items.
    return B_BAD_VALUE;
  }
  f->items.emplace_back(static_cast<const char*>(data), size);
  return B_OK;
}

status_t Message::FindItem(const char* name, uint32 type, int32 index, const void** data,
                           size_t* size) const {
  if (name == nullptr) return B_BAD_VALUE;
  const Field* f = FindField(name);
  if (f == nullptr) return B_NAME_NOT_FOUND;
  if (type != kAnyType && f->type != type) return B_BAD_TYPE;
  if (index < 0 || size_t(index) >= f->items.size()) return B_BAD_INDEX;
  const std::string& item = f->items[size_t(index)];
  // Points into the stored item without copying, so it is good only while that item stays
  // unchanged.
  if (data != nullptr) *data = item.data();
  if (size != nullptr) *size = item.size();
  return B_OK;
}

status_t Message::ReplaceItem(const char* name, uint32 type, int32 index, const void* data,
                              size_t size) {
  if (name == nullptr || (data == nullptr && size != 0)) return B_BAD_VALUE;
  Field* f = FindField(name);
  if (f == nullptr) return B_NAME_NOT_FOUND;
  if (type != kAnyType && f->type != type) return B_BAD_TYPE;
  if (index < 0 || size_t(index) >= f->items.size()) return B_BAD_INDEX;
  // Holds even for a field with a single item: its size was settled when it was added.
  if (f->fixedSize && f->items[size_t(index)].size() != size) return B_BAD_VALUE;
  f->items[size_t(index)].assign(static_cast<const char*>(data), size);
  return B_OK;
}

status_t Message::RemoveItem(const char* name, int32 index) {
  if (name == nullptr) return B_BAD_VALUE;
  Field* f = FindField(name);
  if (f == nullptr) return B_NAME_NOT_FOUND;
  if (index < 0 || size_t(index) >= f->items.size()) return B_BAD_INDEX;
  f->items.erase(f->items.begin() + index);
  // An emptied field must go, because AddItem, Flatten and FlattenedSize read items[0] of a
  // fixed-size field unchecked.
  if (f->items.empty()) return RemoveField(name);
  return B_OK;
}

status_t Message::RemoveField(const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if (it->name == name) {
      fields_.erase(it);
      return B_OK;
    }
  }
  return B_NAME_NOT_FOUND;
}

status_t Message::FieldInfo(const char* name, uint32* type, int32* count, bool* fixedSize) const {
  if (name == nullptr) return B_BAD_VALUE;
  const Field* f = FindField(name);
  if (f == nullptr) return B_NAME_NOT_FOUND;
  if (type != nullptr) *type = f->type;
  if (count != nullptr) *count = int32(f->items.size());
  if (fixedSize != nullptr) *fixedSize = f->fixedSize;
  return B_OK;
}

// Has to mirror what Flatten writes. A fixed-size field "id" with three 4-byte items gives 20 for
// header and checksum, 12 + 2 for record and name, and 4 + 12 for size and items: 50 bytes.
size_t Message::FlattenedSize() const {
  size_t n = kHeaderSize + kCrcSize;
  for (auto& f : fields_) {
    n += kFieldHeaderSize + f.name.size();
    if (f.fixedSize) {
      n += 4 + f.items.size() * f.items[0].size();
    } else {
      for (auto& item : f.items) n += 4 + item.size();
    }
  }
  return n;
}

std::string Message::Flatten() const {
  std::string out;
  out.reserve(FlattenedSize());
  out.append(kMagic, 4);
  PutU32(out, 0);  // total length, set below
  PutU32(out, what);
  PutU32(out, uint32(fields_.size()));
  for (auto& f : fields_) {
    PutU16(out, uint16(f.name.size()));
    PutU32(out, f.type);
    out.push_back(char(f.fixedSize ? kFixedSizeFlag : 0));
    out.push_back(0);
    PutU32(out, uint32(f.items.size()));
    out += f.name;
    if (f.fixedSize) {
      // Fixed-size items state their size once for the field; the others each carry their own.
      PutU32(out, uint32(f.items[0].size()));
      for (auto& item : f.items) out += item;
    } else {
      for (auto& item : f.items) {
        PutU32(out, uint32(item.size()));
        out += item;
      }
    }
  }
  // The total counts the checksum that is still to come, and is set first because the checksum
  // covers it.
  SetU32(out, 4, uint32(out.size() + kCrcSize));
  PutU32(out, Crc32(out.data(), out.size()));
  return out;
}

// Parses into local variables and stores them only at the end, so a failure leaves the message as
// it was.
status_t Message::Unflatten(const void* data, size_t size, std::string* why) {
  const uint8* bytes = static_cast<const uint8*>(data);
  // Magic and length take 8 bytes, the least that can be judged.
  if (data == nullptr || size < 8) return Bad(why, "cut short");
  if (memcmp(bytes, kMagic, 4) != 0) return Bad(why, "bad magic");
  uint32 total = GetU32(bytes + 4);
  // A smaller total would make the subtractions below wrap around. Bytes beyond the total are
  // ignored.
  if (total < kHeaderSize + kCrcSize) return Bad(why, "bad length");
  if (total > size) return Bad(why, "cut short");
  if (Crc32(bytes, total - kCrcSize) != GetU32(bytes + total - kCrcSize))
    return Bad(why, "bad checksum");

  Reader r{bytes + kHeaderSize, total - kHeaderSize - kCrcSize};
  uint32 newWhat = GetU32(bytes + 8);
  uint32 count = GetU32(bytes + 12);
  // Every field needs at least its 12-byte record, so 120 bytes left allow at most 10 fields. This
  // bounds the reserve below before the count is relied on.
  if (count > r.left / kFieldHeaderSize) return Bad(why, "bad field count");
  std::vector<Field> fields;
  fields.reserve(count);
  for (uint32 i = 0; i < count; ++i) {
    const uint8* h;
    if (!r.Take(kFieldHeaderSize, &h)) return Bad(why, "bad field record");
    Field f;
    uint16 nameLength = GetU16(h);
    f.type = GetU32(h + 2);
    f.fixedSize = (h[6] & kFixedSizeFlag) != 0;
    uint32 items = GetU32(h + 8);
    const uint8* name;
    if (nameLength == 0 || items == 0 || !r.Take(nameLength, &name))
      return Bad(why, "bad field record");
    f.name.assign(reinterpret_cast<const char*>(name), nameLength);
    // Lookups take C strings, so a name with an inner terminator could never be found.
    if (f.name.find('\0') != std::string::npos) return Bad(why, "bad field name");
    for (auto& other : fields)
      if (other.name == f.name) return Bad(why, "field named twice");
    if (f.fixedSize) {
      const uint8* sz;
      if (!r.Take(4, &sz)) return Bad(why, "bad field record");
      // 64 bits wide so the product below cannot wrap: 65536 items of 65536 bytes would come to 0
      // in 32 bits.
      uint64 itemSize = GetU32(sz);
      // Empty fixed-size items would let a count of billions cost nothing to state.
      if (itemSize == 0 || itemSize * items > r.left) return Bad(why, "bad field record");
      for (uint32 k = 0; k < items; ++k) {
        const uint8* item = nullptr;
        if (!r.Take(size_t(itemSize), &item)) return Bad(why, "bad field record");
        f.items.emplace_back(reinterpret_cast<const char*>(item), size_t(itemSize));
      }
    } else {
      // Each item needs at least its 4-byte size, which limits the count before the loop starts.
      if (items > r.left / 4) return Bad(why, "bad field record");
      for (uint32 k = 0; k < items; ++k) {
        const uint8 *sz, *item;
        // The order matters: sz is read only once the first Take has succeeded.
        if (!r.Take(4, &sz) || !r.Take(GetU32(sz), &item)) return Bad(why, "bad field record");
        f.items.emplace_back(reinterpret_cast<const char*>(item), GetU32(sz));
      }
    }
    fields.push_back(std::move(f));
  }
  // Leftover bytes mean the field count and the total length disagree.
  if (r.left != 0) return Bad(why, "bad length");
  what = newWhat;
  fields_ = std::move(fields);
  return B_OK;
}

}  // namespace platform::app
