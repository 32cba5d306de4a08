// The mount data of a Remfold volume: one block carrying the fixed strings
// (address, user name, password) and the options text, from remfold_mount
// through the kernel's mount call to the server. Layout: a signed 32-bit
// little-endian length L of all strings with their terminators, the strings,
// the options text with its terminator, 3 spare bytes.
//
// Options are name=value, separated by single spaces; in a string value a
// backslash makes the next character literal.
#pragma once

#include <cstddef>
#include <string>

// A new block (the caller frees it with free), or null.
void* driver_marshal_arguments(int count, const char* const strings[], const char* options);
// Pointers into the block. Reads no further than length: 0, or B_BAD_VALUE
// when the block is shorter than its strings claim.
int driver_unmarshal_arguments(const void* block, size_t length, int count, const char* pointers[],
                               const char** options);
// The size of the block driver_marshal_arguments made for these strings.
size_t driver_marshalled_size(int count, const char* const strings[], const char* options);

bool parse_int_option(const char* text, const char* name, int* value);
bool parse_bool_option(const char* text, const char* name, bool* value);
// start points into text; length counts the raw (still escaped) value.
bool parse_string_option(const char* text, const char* name, const char** start, size_t* length);
bool escape_option(const char* src, char* dst, size_t size);
bool unescape_option(const char* src, char* dst, size_t size);
bool EscapeOption(const char* src, std::string* out);
bool UnescapeOption(const char* src, std::string* out);
