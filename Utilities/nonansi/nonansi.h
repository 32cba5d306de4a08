// The desktop C runtime's non-standard string and number helpers, which the
// C library here lacks. Plain 0-terminated byte strings; nothing allocates.
// Case folding touches only ASCII A-Z / a-z. A null text is taken as empty
// (in-place helpers return it unchanged); a radix outside 2..36 writes "".
#pragma once

// Splits "D:dir/name.ext" (separators '/' and '\'). Any output may be null.
// drive needs 3 bytes; dir, fname and ext 256 (longer parts are cut to 255).
void _splitpath(char const* path, char* drive, char* dir, char* fname, char* ext);

char* _strlwr(char* text);
char* _strupr(char* text);
int _strcmpi(char const* a, char const* b);
int _stricmp(char const* a, char const* b);
int strnicmp(char const* a, char const* b, int n);
char* _strrev(char* text);
char* _strset(char* text, int c);

// Replaces the first occurrence of pattern; returns the position after the
// replacement, text itself when pattern does not occur, null (text unchanged)
// when the result and its terminator would not fit in size bytes.
char* strrepl(char* text, unsigned long size, char const* pattern, char const* replacement);

// Digits '0'-'9', 'a'-'z'. A value that fits in 32 bits needs 33 bytes in
// radix 2 (plus one for a sign); wider values, and the 64-bit forms, need 65.
void xtoa(unsigned long val, char* buf, unsigned int radix, int is_neg);
char* _itoa(int value, char* buf, int radix);
char* _ltoa(long value, char* buf, int radix);
char* _ultoa(unsigned long value, char* buf, int radix);
void x64toa(unsigned long long val, char* buf, unsigned int radix, int is_neg);
char* _i64toa(long long value, char* buf, int radix);
char* _ui64toa(unsigned long long value, char* buf, int radix);

unsigned char BinToBCD(unsigned char b);
unsigned char BCDToBin(unsigned char b);

// Copies nBytes, swapping each byte pair; an odd last byte is not copied.
// src and dest may be the same buffer.
void _swab(char const* src, char* dest, int nBytes);
