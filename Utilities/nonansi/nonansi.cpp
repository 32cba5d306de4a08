// The desktop C runtime's non-standard string and number helpers, which the C library here lacks.
#include "nonansi.h"

#include <cstdint>
#include <cstring>

namespace {

// Longest part copied, terminator not counted: a caller's dir, fname or ext buffer needs up to 256
// bytes, and a longer part is cut without notice.
constexpr size_t M_MaxPart = 255;

void M_CopyPart(char* out, char const* from, size_t len) {
  if (out == nullptr) return;
  if (len > M_MaxPart) len = M_MaxPart;
  std::memcpy(out, from, len);
  out[len] = '\0';
}

// Going through unsigned char keeps bytes from 0x80 up positive, so they sort after ASCII and are
// never folded.
inline unsigned M_Fold(char c) {
  unsigned u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}

// Compares at most n characters (n above 0) with ASCII letters folded; a
// null text is empty.
int M_FoldCompare(char const* a, char const* b, size_t n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  unsigned ca, cb;
  // n is tested after the first pair, so an n of 0 would wrap round to a huge count; strnicmp
  // answers that case itself. Equal characters that are both 0 end the loop, so neither text is
  // read past its terminator.
  do {
    ca = M_Fold(*a++);
    cb = M_Fold(*b++);
  } while (--n > 0 && ca == cb && ca != 0);
  return static_cast<int>(ca) - static_cast<int>(cb);
}

// Writes '-' when minus, then the digits of the magnitude.
template <typename U>
void M_ToText(U val, char* buf, unsigned int radix, bool minus) {
  if (buf == nullptr) return;
  if (radix < 2 || radix > 36) {
    buf[0] = '\0';
    return;
  }
  char* p = buf;
  if (minus) *p++ = '-';
  char* first = p;
  // Digits come out lowest first. Testing val at the end makes 0 give "0" rather than an empty
  // text.
  do {
    unsigned d = static_cast<unsigned>(val % radix);
    val /= radix;
    *p++ = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
  } while (val != 0);
  *p-- = '\0';
  // Reverses the digits only; first lies behind the sign, so -120 goes from "-021" to "-120".
  while (first < p) {
    char t = *first;
    *first++ = *p;
    *p-- = t;
  }
}

}  // namespace

void _splitpath(char const* path, char* drive, char* dir, char* fname, char* ext) {
  if (path == nullptr) path = "";
  char const* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    if (drive != nullptr) {
      drive[0] = p[0];
      drive[1] = ':';
      drive[2] = '\0';
    }
    p += 2;
  } else if (drive != nullptr) {
    drive[0] = '\0';
  }

  char const* name = p;  // just after the last separator
  char const* dot = nullptr;
  char const* end = p;
  for (; *end != '\0'; ++end) {
    if (*end == '/' || *end == '\\')
      name = end + 1;
    else if (*end == '.')
      dot = end;
  }

  M_CopyPart(dir, p, static_cast<size_t>(name - p));
  // A dot in a directory name is no extension: "C:\a.b\file" gives "C:", "\a.b\", "file" and "".
  // The last dot of the name counts, so ".profile" has an empty fname and the ext ".profile".
  if (dot != nullptr && dot >= name) {
    M_CopyPart(fname, name, static_cast<size_t>(dot - name));
    M_CopyPart(ext, dot, static_cast<size_t>(end - dot));
  } else {
    M_CopyPart(fname, name, static_cast<size_t>(end - name));
    M_CopyPart(ext, end, 0);
  }
}

char* _strlwr(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return text;
}

char* _strupr(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return text;
}

int _strcmpi(char const* a, char const* b) { return M_FoldCompare(a, b, SIZE_MAX); }

int _stricmp(char const* a, char const* b) { return _strcmpi(a, b); }

int strnicmp(char const* a, char const* b, int n) {
  return n <= 0 ? 0 : M_FoldCompare(a, b, static_cast<size_t>(n));
}

char* _strrev(char* text) {
  if (text == nullptr) return nullptr;
  size_t len = std::strlen(text);
  // For an empty text, text + len - 1 would point before the buffer.
  if (len > 1) {
    for (char *l = text, *r = text + len - 1; l < r; ++l, --r) {
      char t = *l;
      *l = *r;
      *r = t;
    }
  }
  return text;
}

char* _strset(char* text, int c) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(c);
  return text;
}

// Replaces the first match only and returns the place just behind the replacement, or text itself
// when there is no match. A null return for lack of room leaves text unchanged.
char* strrepl(char* text, unsigned long size, char const* pattern, char const* replacement) {
  if (text == nullptr || pattern == nullptr || replacement == nullptr) return nullptr;
  char* at = std::strstr(text, pattern);
  if (at == nullptr) return text;
  size_t const lt = std::strlen(text), lp = std::strlen(pattern), lr = std::strlen(replacement);
  // Adding before subtracting keeps the unsigned sum from passing below zero. Replacing 1 byte of
  // "abc" by 2 needs 2 + 3 - 1 + 1 = 5 bytes.
  if (size < lr + lt - lp + 1) return nullptr;
  // The tail moves first, with its terminator, because a longer replacement would overwrite it.
  // The ranges may overlap, hence memmove.
  std::memmove(at + lr, at + lp, lt - static_cast<size_t>(at - text) - lp + 1);
  std::memmove(at, replacement, lr);
  return at + lr;
}

// Written for 32-bit longs: a negative value given as its 32-bit pattern is
// negated in 32 bits, a sign-extended one in full width.
void xtoa(unsigned long val, char* buf, unsigned int radix, int is_neg) {
  // Both 0xFFFFFFFB and its 64-bit sign-extended form become 5.
  if (is_neg) val = val <= UINT32_MAX ? uint32_t(0u - uint32_t(val)) : 0ul - val;
  M_ToText<unsigned long>(val, buf, radix, is_neg != 0);
}

char* _itoa(int value, char* buf, int radix) {
  // Only radix 10 shows a sign. Otherwise the cast to unsigned int stops sign extension, so -1 in
  // radix 16 is "ffffffff".
  if (radix == 10 && value < 0)
    xtoa(static_cast<unsigned long>(static_cast<long>(value)), buf, 10, 1);
  else
    xtoa(static_cast<unsigned int>(value), buf, static_cast<unsigned>(radix), 0);
  return buf;
}

char* _ltoa(long value, char* buf, int radix) {
  // In other radixes a negative value that fits 32 bits prints as its 32-bit pattern; one below
  // INT32_MIN prints in the full width of long.
  if (radix == 10 && value < 0)
    xtoa(static_cast<unsigned long>(value), buf, 10, 1);
  else if (value < 0 && value >= INT32_MIN)
    xtoa(static_cast<uint32_t>(value), buf, static_cast<unsigned>(radix), 0);
  else
    xtoa(static_cast<unsigned long>(value), buf, static_cast<unsigned>(radix), 0);
  return buf;
}

char* _ultoa(unsigned long value, char* buf, int radix) {
  xtoa(value, buf, static_cast<unsigned>(radix), 0);
  return buf;
}

void x64toa(unsigned long long val, char* buf, unsigned int radix, int is_neg) {
  // Unsigned negation is defined for the most negative value too, whose magnitude has the same bit
  // pattern.
  if (is_neg) val = 0ull - val;
  M_ToText<unsigned long long>(val, buf, radix, is_neg != 0);
}

char* _i64toa(long long value, char* buf, int radix) {
  x64toa(static_cast<unsigned long long>(value), buf, static_cast<unsigned>(radix),
         radix == 10 && value < 0);
  return buf;
}

char* _ui64toa(unsigned long long value, char* buf, int radix) {
  x64toa(value, buf, static_cast<unsigned>(radix), 0);
  return buf;
}

// Meant for 0 to 99: 59 becomes 5 * 16 + 9 = 0x59.
unsigned char BinToBCD(unsigned char b) {
  return static_cast<unsigned char>((b / 10) * 16 + b % 10);
}

// Nibbles are not checked for being decimal: 0x59 gives 59, but 0x1A gives 20.
unsigned char BCDToBin(unsigned char b) {
  return static_cast<unsigned char>((b >> 4) * 10 + (b & 0x0F));
}

void _swab(char const* src, char* dest, int nBytes) {
  if (src == nullptr || dest == nullptr) return;
  // An odd last byte is neither swapped nor copied.
  for (; nBytes >= 2; nBytes -= 2, src += 2, dest += 2) {
    // Both bytes are read before either is written, so src and dest may be the same buffer.
    char const first = src[0];
    char const second = src[1];
    dest[0] = second;
    dest[1] = first;
  }
}
