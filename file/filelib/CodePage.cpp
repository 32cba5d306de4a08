/*
 * Turns UTF-8 text into ISO 8859-1 or Mac Roman bytes. convert_from_utf8 walks the source, letting
 * Decode take one sequence at a time and Encode look up the byte for its code point. Neither
 * helper writes output: they report failure as -1, and the caller then writes the substitute.
 * There is no state between calls, so the returned source length is what tells a caller where to
 * resume.
 */
#include "file/filelib/CodePage.h"

#include <cstdint>

#include "platform/kernel/Errors.h"

namespace {

// Unicode of the Mac Roman bytes 0x80 to 0xFF.
uint16_t const M_MacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The byte of a code point, or -1 when the code page has none.
int Encode(unsigned long conversion, uint32_t code) {
  // ASCII is the same in both code pages, so the table holds the upper half only. For example, the
  // euro sign 0x20AC is at index 91 and gives 0x80 + 91 = 0xDB, while ISO 8859-1 has no byte for
  // it.
  if (code < 0x80) return static_cast<int>(code);
  if (conversion == B_ISO1_CONVERSION) return code < 0x100 ? static_cast<int>(code) : -1;
  for (int i = 0; i < 128; ++i)
    if (M_MacRoman[i] == code) return 0x80 + i;
  // Greek capital delta shares the increment sign's byte.
  if (code == 0x0394) return 0xC6;
  return -1;
}

// Decodes one sequence: its length (0 when incomplete at the end, -1 when
// invalid) and the code point.
int Decode(unsigned char const* s, long available, uint32_t* code) {
  unsigned char const b = s[0];
  int length = 0;
  uint32_t value = 0;
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  // The lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte
  // forms; that is why the later range check covers lengths 3 and 4 only.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    value = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    value = b & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (i >= available) return 0;
    if ((s[i] & 0xC0) != 0x80) return -1;
    // E2 82 AC builds up as 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (s[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return -1;
  *code = value;
  return length;
}

}  // namespace

int convert_from_utf8(unsigned long conversion, char const* source, long* sourceLength,
                      char* destination, long* destinationLength, long*, char substitute) {
  if (source == nullptr || sourceLength == nullptr || destination == nullptr ||
      destinationLength == nullptr)
    return B_BAD_VALUE;
  if (conversion != B_ISO1_CONVERSION && conversion != B_MAC_ROMAN_CONVERSION) return B_BAD_VALUE;
  auto const* in = reinterpret_cast<unsigned char const*>(source);
  long const inSize = *sourceLength;
  long const outSize = *destinationLength;
  long i = 0;
  long o = 0;
  while (i < inSize && o < outSize) {
    uint32_t code = 0;
    int const n = Decode(in + i, inSize - i, &code);
    if (n == 0) break;
    if (n < 0) {
      destination[o++] = substitute;
      // Only one byte is skipped, so a valid character right after a broken lead byte survives: E2
      // 41 gives the substitute and then "A".
      ++i;
      continue;
    }
    int const byte = Encode(conversion, code);
    destination[o++] = byte < 0 ? substitute : static_cast<char>(byte);
    i += n;
  }
  *sourceLength = i;
  *destinationLength = o;
  return B_OK;
}
