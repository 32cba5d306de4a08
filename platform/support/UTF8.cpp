// The Support Kit's text conversions between UTF-8 and the platform's character sets (the.
#include "platform/support/UTF8.h"

#include <iconv.h>

#include <cerrno>

namespace {

// The platform's encoding number is the index into this table, so the order must not change and
// new names belong at the end.
const char* const kCharsets[] = {
    "ISO-8859-1", "ISO-8859-2",  "ISO-8859-3", "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8",  "ISO-8859-9", "ISO-8859-10", "MACINTOSH",   "SHIFT_JIS",
    "EUC-JP",     "ISO-2022-JP", "CP1252",     "UCS-2BE",     "KOI8-R",      "CP1251",
    "CP866",      "CP437",       "EUC-KR",     "ISO-8859-13", "ISO-8859-14", "ISO-8859-15",
};

// The length of the UTF-8 sequence that begins with b (1 for a stray byte).
size_t SequenceLength(unsigned char b) {
  // Stray continuation bytes and values from 0xF8 up count as one byte, so skipping still moves
  // forward.
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

status_t Convert(const char* to, const char* from, bool fromUTF8, const char* src, int32* srcLen,
                 char* dst, int32* dstLen, char substitute) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return B_BAD_VALUE;
  char* in = const_cast<char*>(src);
  // A negative length counts as zero, for the input here and for the output below.
  size_t inLeft = size_t(*srcLen > 0 ? *srcLen : 0);
  char* out = dst;
  size_t outLeft = size_t(*dstLen > 0 ? *dstLen : 0);
  while (inLeft > 0 && outLeft > 0) {
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1)) break;
    if (errno == EILSEQ) {
      // A character missing from the target set also ends up here. The euro sign, E2 82 AC, going
      // to ISO-8859-1 is skipped as three bytes and leaves one substitute, not three.
      size_t skip = fromUTF8 ? SequenceLength(static_cast<unsigned char>(*in)) : 1;
      // A sequence cut off by the end of the input must not carry the pointer past it.
      if (skip > inLeft) skip = inLeft;
      *out++ = substitute;
      --outLeft;
      in += skip;
      inLeft -= skip;
      continue;
    }
    // E2BIG: the output is full; EINVAL: the input ends inside a character.
    break;
  }
  iconv_close(cd);
  *srcLen = int32(in - src);
  *dstLen = int32(out - dst);
  // Stopping early is still B_OK; the caller learns from the two lengths how much was read and
  // written.
  return B_OK;
}

}  // namespace

status_t convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen, char* dst,
                         int32* dstLen, int32* /*state*/, char substitute) {
  // The encoding number is checked before it indexes the table.
  if (srcEncoding >= sizeof kCharsets / sizeof kCharsets[0]) return B_BAD_VALUE;
  return Convert("UTF-8", kCharsets[srcEncoding], false, src, srcLen, dst, dstLen, substitute);
}

status_t convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen, char* dst,
                           int32* dstLen, int32* /*state*/, char substitute) {
  if (dstEncoding >= sizeof kCharsets / sizeof kCharsets[0]) return B_BAD_VALUE;
  return Convert(kCharsets[dstEncoding], "UTF-8", true, src, srcLen, dst, dstLen, substitute);
}
