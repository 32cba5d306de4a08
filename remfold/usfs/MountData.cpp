// The mount data of a Remfold volume.
#include "remfold/usfs/MountData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/Errors.h"

// Packs strings and an options text into one block, unpacks such a block, and reads or escapes the
// values inside the options text. Null strings are packed as empty ones. The 7 bytes added here
// are the 4-byte length field and the 3 spare bytes, which the packing code subtracts again to get
// the stored length. The option parsers share FindValue, and both escaping directions share
// CopyOption.
size_t driver_marshalled_size(int count, const char* const strings[], const char* options) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += strlen(strings[i] != nullptr ? strings[i] : "") + 1;
  total += strlen(options != nullptr ? options : "") + 1;
  return total + 7;
}

void* driver_marshal_arguments(int count, const char* const strings[], const char* options) {
  size_t const length = driver_marshalled_size(count, strings, options) - 7;
  // The length field is a signed 32-bit number, so a longer total cannot be stored.
  if (length > size_t(INT32_MAX)) return nullptr;
  // Strings "a" and "" with options "x=1" give length 7 and a zeroed allocation of 15 bytes, one
  // more than driver_marshalled_size reports.
  auto* block = static_cast<uint8_t*>(calloc(1, length + 8));
  if (block == nullptr) return nullptr;
  for (int i = 0; i < 4; ++i) block[i] = uint8_t(uint32_t(length) >> (8 * i));
  size_t at = 4;
  for (int i = 0; i < count; ++i) {
    const char* s = strings[i] != nullptr ? strings[i] : "";
    size_t const n = strlen(s) + 1;
    memcpy(block + at, s, n);
    at += n;
  }
  const char* o = options != nullptr ? options : "";
  memcpy(block + at, o, strlen(o) + 1);
  return block;
}

int driver_unmarshal_arguments(const void* data, size_t length, int count, const char* pointers[],
                               const char** options) {
  // The block comes from outside: every string must end inside it.
  auto const* block = static_cast<const char*>(data);
  // The stored length is skipped and not consulted; the length argument alone bounds the reads.
  size_t at = 4;
  // The extra round, i equal to count, picks up the options text. On failure, pointers already
  // filled in stay set.
  for (int i = 0; i <= count; ++i) {
    if (block == nullptr || at >= length) return B_BAD_VALUE;
    const void* end = memchr(block + at, 0, length - at);
    if (end == nullptr) return B_BAD_VALUE;
    if (i < count)
      pointers[i] = block + at;
    else
      *options = block + at;
    at = size_t(static_cast<const char*>(end) - block) + 1;
  }
  return 0;
}

namespace {

// The value behind the first name directly followed by "=", or null.
const char* FindValue(const char* text, const char* name) {
  if (text == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  size_t const n = strlen(name);
  // For name "ro" in "root=1 ro=2", the hit in "root" is passed over because "o" follows it, and
  // the result points at "2".
  for (const char* at = strstr(text, name); at != nullptr; at = strstr(at + 1, name))
    if (at[n] == '=') return at + n + 1;
  return nullptr;
}

}  // namespace

bool parse_int_option(const char* text, const char* name, int* value) {
  const char* v = FindValue(text, name);
  if (v == nullptr) return false;
  bool const negative = v[0] == '-';
  const char* digits = negative ? v + 1 : v;
  if (digits[0] < '0' || digits[0] > '9') return false;
  long long result = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    result = result * 10 + (*digits - '0');
    // Testing after each digit keeps result far from overflowing. The sign is applied later, so
    // -2147483648 is refused too.
    if (result > INT32_MAX) return false;
  }
  *value = int(negative ? -result : result);
  return true;
}

bool parse_bool_option(const char* text, const char* name, bool* value) {
  const char* v = FindValue(text, name);
  if (v == nullptr) return false;
  if (strncmp(v, "true", 4) == 0) {
    *value = true;
    return true;
  }
  if (strncmp(v, "false", 5) == 0) {
    *value = false;
    return true;
  }
  return false;
}

bool parse_string_option(const char* text, const char* name, const char** start, size_t* length) {
  const char* v = FindValue(text, name);
  if (v == nullptr) return false;
  const char* at = v;
  while (*at != '\0' && *at != ' ') {
    if (*at == '\\') {
      if (at[1] == '\0') return false;
      ++at;
    }
    ++at;
  }
  *start = v;
  *length = size_t(at - v);
  return true;
}

namespace {

// Copies src while at least 2 bytes of room remain, escaping (a backslash
// before each backslash and space) or unescaping (a backslash dropped, the
// next character kept); true when all of src went in, terminated.
bool CopyOption(const char* src, char* dst, size_t size, bool escape) {
  size_t out = 0;
  // Two free bytes mean one for the character and one for the terminator, so out stays below a
  // nonzero size and the subtraction cannot wrap.
  for (; *src != '\0' && size - out >= 2; ++src) {
    if (escape && (*src == '\\' || *src == ' ')) {
      dst[out++] = '\\';
      if (size - out < 2) {
        // The backslash took the last place.
        dst[out] = '\0';
        return false;
      }
    } else if (!escape && *src == '\\') {
      ++src;
      if (*src == '\0') {
        dst[out] = '\0';
        return false;
      }
    }
    dst[out++] = *src;
  }
  // Reached with size 0, where not even a terminator fits and dst is left untouched.
  if (size - out < 1) return false;
  dst[out] = '\0';
  return *src == '\0';
}

}  // namespace

bool escape_option(const char* src, char* dst, size_t size) {
  return CopyOption(src, dst, size, true);
}

bool unescape_option(const char* src, char* dst, size_t size) {
  return CopyOption(src, dst, size, false);
}

namespace {

// Runs the buffer version on a temporary, so a failure leaves an empty string instead of a
// truncated one.
bool CopyOption(const char* src, std::string* out, size_t room, bool escape) {
  std::string buffer(room, '\0');
  if (!CopyOption(src, buffer.data(), buffer.size(), escape)) {
    out->clear();
    return false;
  }
  *out = buffer.c_str();
  return true;
}

}  // namespace

bool EscapeOption(const char* src, std::string* out) {
  // In the worst case each character gains a backslash, so twice the length plus the terminator is
  // enough.
  return CopyOption(src, out, strlen(src) * 2 + 1, true);
}

bool UnescapeOption(const char* src, std::string* out) {
  // Unescaping never lengthens the text, so this room suffices and failure means a trailing lone
  // backslash.
  return CopyOption(src, out, strlen(src) + 1, false);
}
