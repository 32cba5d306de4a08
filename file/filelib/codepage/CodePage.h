// Text conversion between UTF-8, the recorder's internal form of every
// name, and the character sets numbered 0 to 20; and the 8.3 short names
// (aliases) of long names on FAT volumes.
//
// Converters: on entry *srcLen holds the source bytes and *dstLen the room
// in dst; on return the bytes consumed and written. 0 when at least one
// byte was written, else -1 (also for a null src or dst and for a number
// outside 0 to 20, with the lengths untouched). A conversion that stopped
// early (room, or a character cut at the end of the source) continues with
// the unconsumed rest. Only the JIS pair uses *state (its two-byte mode).
#pragma once

#include <cstdint>

enum : unsigned long {
  B_ISO1_CONVERSION = 0,  // to ISO 8859-10 at 9
  B_ISO2_CONVERSION,
  B_ISO3_CONVERSION,
  B_ISO4_CONVERSION,
  B_ISO5_CONVERSION,
  B_ISO6_CONVERSION,
  B_ISO7_CONVERSION,
  B_ISO8_CONVERSION,
  B_ISO9_CONVERSION,
  B_ISO10_CONVERSION,
  B_MAC_ROMAN_CONVERSION,  // 10
  B_SJIS_CONVERSION,
  B_EUC_CONVERSION,
  B_JIS_CONVERSION,
  B_MS_WINDOWS_CONVERSION,  // Windows-1252
  B_UNICODE_CONVERSION,     // UTF-16, big-endian
  B_KOI8R_CONVERSION,
  B_MS_WINDOWS_1251_CONVERSION,
  B_MS_DOS_866_CONVERSION,
  B_MS_DOS_CONVERSION,  // code page 437
  B_EUC_KR_CONVERSION,  // 20
};

// Statuses of the short-name functions besides 0 and -1.
constexpr int kCodePageBadValue = static_cast<int>(0x80000005u);
constexpr int kCodePageNoMemory = static_cast<int>(0x80000000u);
// JIS state while the text is in two-byte mode ("kanj").
constexpr long kJISTwoByteState = 0x6B616E6A;

int convert_to_utf8(unsigned long encoding, char const* src, long* srcLen, char* dst, long* dstLen,
                    long* state, char substitute);
int convert_from_utf8(unsigned long encoding, char const* src, long* srcLen, char* dst,
                      long* dstLen, long* state, char substitute);

// ---- the converters behind them ----
int one_to_utf8(uint16_t const* table, char const* src, long* srcLen, char* dst, long* dstLen,
                char substitute);
int utf8_to_one(uint16_t const* table, char const* src, long* srcLen, char* dst, long* dstLen,
                char substitute);
int sjis_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int utf8_to_sjis(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int euc_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int utf8_to_euc(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int jis_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, long* state,
                char substitute);
int utf8_to_jis(char const* src, long* srcLen, char* dst, long* dstLen, long* state,
                char substitute);
int unicode_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int utf8_to_unicode(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int euc_kr_to_utf8(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);
int utf8_to_euc_kr(char const* src, long* srcLen, char* dst, long* dstLen, char substitute);

unsigned short sjis_to_u(unsigned short code);
// Bytes of a JIS escape to skip (3 for "$" and "("), and the mode it sets.
int skip_jis_escape(char next, bool* twoByte);
int utf8_char_len(unsigned char first);
bool is_initial_sjis_byte(unsigned char c);
bool is_hankata_sjis_byte(unsigned char c);
bool is_initial_euc_set1_byte(unsigned char c);
bool is_initial_euc_set2_byte(unsigned char c);
bool is_hankata(unsigned short u);
bool is_unicode_japanese(unsigned short u);

// ---- long names and their aliases ----
// Big-endian UTF-16 of long-name entries (length bytes) to UTF-8.
int unicode_to_utf8(unsigned char const* utf16be, unsigned long length, unsigned char* utf8,
                    unsigned long room);
// A NUL-terminated UTF-8 name, NUL included, to little-endian UTF-16: the
// bytes written, or a negative status.
int utf8_to_unicode(char const* utf8, unsigned char* utf16le, unsigned long room);
bool requires_long_name(char const* utf8, unsigned char const* utf16le);
// The 11-byte alias; *encoding the character set it is in (19, or 11 for
// Japanese names).
int generate_short_name(unsigned char const* utf8, unsigned char const* utf16le,
                        unsigned long length, unsigned char* shortName, int* encoding);
int generate_short_name_msdos(unsigned char const* utf8, unsigned char const* utf16le,
                              unsigned long length, unsigned char* shortName);
int generate_short_name_sjis(unsigned char const* utf8, unsigned char const* utf16le,
                             unsigned long length, unsigned char* shortName);
// A "~n" suffix on the alias's base; the second form with n from the clock.
int munge_short_name1(unsigned char* shortName, int n, int encoding);
int munge_short_name2(unsigned char* shortName, int encoding);
int munge_short_name_english(unsigned char* shortName, int n);
int munge_short_name_sjis(unsigned char* shortName, int n);
// An 11-byte alias to "BASE.EXT" in UTF-8 through code page 437.
int msdos_to_utf8(unsigned char const* shortName, unsigned char* utf8, unsigned long room);
