// HTTP library facade: the small text functions.
#include "platform/http/HttpText.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstring>

// Provides the text helpers for reading lines, splitting tokens and fields, matching wildcards and
// decoding URI escapes, along with a shared lock and a header name. The splitters return the
// position where they stopped, so a caller walks a string by passing the result back in. Output
// goes to buffers of the caller, whose sizes bound the writes.
std::mutex brTimeLock;
const char* const kHEAD_HOST = "Host";

int32 io_getline(FILE* file, char* buffer, int32 size, char delim) {
  if (file == nullptr || buffer == nullptr || size <= 0) return -1;
  int32 n = 0;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == delim) break;
    // Characters beyond size - 1 are still read but dropped, so the next call starts on a new
    // line.
    if (n < size - 1) buffer[n++] = char(c);
  }
  buffer[n] = '\0';
  // An empty line gives 0 and only a read that met the end at once gives -1, so a last line
  // without a delimiter still counts.
  return any ? n : -1;
}

int32 io_printf(FILE* file, const char* format, ...) {
  if (file == nullptr) return -1;
  va_list args;
  va_start(args, format);
  int const n = std::vfprintf(file, format, args);
  va_end(args);
  return n;
}

char* strxcpy(char* dest, const char* src, size_t size) {
  if (size == 0) return dest;
  size_t i = 0;
  for (; src != nullptr && src[i] != '\0' && i + 1 < size; ++i) dest[i] = src[i];
  dest[i] = '\0';
  return dest;
}

const char* get_next_token(char* token, const char* src, size_t size, const char* delims) {
  if (src == nullptr) return nullptr;
  while (*src == ' ' || *src == '\t') ++src;
  size_t n = 0;
  bool quoted = false;
  for (; *src != '\0'; ++src) {
    if (*src == '"') quoted = !quoted;
    // A delimiter between quotes is plain text: with ";" as delimiter, "b;c" in quotes stays one
    // token. An unclosed quote runs to the end. The result points at the delimiter, which the
    // caller must step over.
    if (!quoted && std::strchr(delims, *src) != nullptr) break;
    if (n + 1 < size) token[n++] = *src;
  }
  if (size > 0) token[n] = '\0';
  // Trailing blanks belong to no token.
  while (n > 0 && (token[n - 1] == ' ' || token[n - 1] == '\t')) token[--n] = '\0';
  return src;
}

const char* get_next_field(const char* src, char* name, size_t nameSize, char* value,
                           size_t valueSize) {
  if (src == nullptr) return nullptr;
  while (*src == ' ' || *src == '\t' || *src == '\r' || *src == '\n') ++src;
  if (*src == '\0') return nullptr;
  size_t n = 0;
  while (std::isalnum(static_cast<unsigned char>(*src)) || *src == '-' || *src == '_') {
    // A 32nd name character makes the field malformed. The name buffer may then hold an
    // unterminated part, so it is only to be read after a non-null return.
    if (n >= 31) return nullptr;
    if (n + 1 < nameSize) name[n] = *src;
    ++n;
    ++src;
  }
  if (n == 0 || *src != '=') return nullptr;
  name[n < nameSize ? n : nameSize - 1] = '\0';
  ++src;
  size_t v = 0;
  auto put = [&](char c) {
    if (v + 1 < valueSize) value[v++] = c;
  };
  if (*src == '"') {
    ++src;
    while (*src != '\0' && *src != '"') put(*src++);
    if (*src == '"') ++src;
  } else {
    while (*src != '\0' && *src != ' ' && *src != '\t' && *src != '\r' && *src != '\n') put(*src++);
  }
  if (valueSize > 0) value[v] = '\0';
  return src;
}

bool match_pattern(const char* pattern, const char* text) {
  // Iterative, with one backtrack point: linear enough for request paths.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // Lets the last star take one more character and tries again from there. With "*ab" against
      // "aab", "b" fails at the second "a"; the star then takes the first "a" and the rest
      // matches.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int32 uri_unescape_str(char* dest, const char* src, size_t size) {
  if (dest == nullptr || src == nullptr || size == 0) return -1;
  size_t n = 0;
  for (; *src != '\0'; ++src) {
    char c = *src;
    if (c == '%') {
      int const hi = Hex(src[1]);
      // The second digit is read only when the first is valid, so a "%" at the end of the text
      // does not lead past the terminator. "%41" gives 4 * 16 + 1 = 65, the letter "A".
      int const lo = hi < 0 ? -1 : Hex(src[2]);
      if (lo < 0) return -1;
      c = char(hi * 16 + lo);
      if (c == '\0') return -1;
      src += 2;
    }
    if (n + 1 >= size) return -1;
    dest[n++] = c;
  }
  dest[n] = '\0';
  return int32(n);
}

const char* FieldList::FindField(const char* name) const {
  for (auto const& f : fields_)
    if (strcasecmp(f.first.c_str(), name) == 0) return f.second.c_str();
  return nullptr;
}
