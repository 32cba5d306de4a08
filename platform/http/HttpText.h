// HTTP library facade: the small text functions, the field list and the
// parsed request URI that the web server's code uses.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/OS.h"

// Reads one line up to delim (not kept) into buffer (size bytes, always
// terminated); a longer line is cut and its rest skipped. The number of
// characters kept, or -1 at the end of the file.
int32 io_getline(FILE* file, char* buffer, int32 size, char delim = '\n');
// Formats into the file; the bytes written, or -1.
int32 io_printf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Copies at most size - 1 characters and terminates; returns dest.
char* strxcpy(char* dest, const char* src, size_t size);

// Copies into token (size bytes) the text of src up to the first of the
// delimiters that stands outside double quotes (quotes are kept); returns
// where the delimiter stands (or the terminator), or null when src is null.
// Leading blanks are skipped.
const char* get_next_token(char* token, const char* src, size_t size, const char* delims);

// The next "name=value" field of src: white space separates fields, the
// value may be in double quotes (which are taken off). Names are 1 to 31
// letters, digits, "-" or "_". Returns the text after the field, or null
// when no further field is there or the next one is malformed.
const char* get_next_field(const char* src, char* name, size_t nameSize, char* value,
                           size_t valueSize);

// Wildcards "*" (any run of characters, "/" included) and "?" (one
// character); the whole text must match.
bool match_pattern(const char* pattern, const char* text);

// Decodes %XX escapes of src into dest (size bytes, terminated). Returns
// the decoded length, or -1 when the text does not fit, holds a malformed
// escape, or decodes to a NUL byte (which would cut the path short).
int32 uri_unescape_str(char* dest, const char* src, size_t size);

// Named values in order (the extra fields of a resource line, say).
class FieldList {
 public:
  void AddField(const char* name, const char* value) { fields_.emplace_back(name, value); }
  // The first value of that name (compared without regard to case), or null.
  const char* FindField(const char* name) const;
  int32 CountFields() const { return int32(fields_.size()); }
  const char* NameAt(int32 i) const { return fields_[size_t(i)].first.c_str(); }
  const char* ValueAt(int32 i) const { return fields_[size_t(i)].second.c_str(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A request URI taken apart; the path has no leading "/".
struct brokenURI {
  char scheme[16];
  char host[256];
  char port[8];
  char path[4096];
  char query[4096];
};

// Guards the C library's time formatting across connection threads.
extern std::mutex brTimeLock;

// The request header that names the host.
extern const char* const kHEAD_HOST;
