// The Support Kit's text conversions between UTF-8 and the platform's
// character sets (the conversion codes below), over iconv. A character that
// cannot be converted is replaced by the substitute byte.
#pragma once

#include "platform/kernel/OS.h"

constexpr char B_SUBSTITUTE = 0x1a;

enum {
  B_ISO1_CONVERSION = 0,
  B_ISO2_CONVERSION,
  B_ISO3_CONVERSION,
  B_ISO4_CONVERSION,
  B_ISO5_CONVERSION,
  B_ISO6_CONVERSION,
  B_ISO7_CONVERSION,
  B_ISO8_CONVERSION,
  B_ISO9_CONVERSION,
  B_ISO10_CONVERSION,
  B_MAC_ROMAN_CONVERSION,
  B_SJIS_CONVERSION,
  B_EUC_CONVERSION,
  B_JIS_CONVERSION,
  B_MS_WINDOWS_CONVERSION,
  B_UNICODE_CONVERSION,
  B_KOI8R_CONVERSION,
  B_MS_WINDOWS_1251_CONVERSION,
  B_MS_DOS_866_CONVERSION,
  B_MS_DOS_CONVERSION,
  B_EUC_KR_CONVERSION,
  B_ISO13_CONVERSION,
  B_ISO14_CONVERSION,
  B_ISO15_CONVERSION,
};

// On entry *srcLen and *dstLen are the sizes; on return the bytes consumed
// and written. The state is carried from one call to the next (start with
// 0). B_BAD_VALUE for an unknown conversion.
status_t convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen, char* dst,
                         int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);
status_t convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen, char* dst,
                           int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);
