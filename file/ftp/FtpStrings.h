// Text helpers of the FTP client library: bounded copies into fixed
// buffers, heap strings built piece by piece, two re-entrant tokenisers and
// the doubly linked line list that carries replies, listings and name lists.
// Plain data handling, no I/O.
#pragma once

#include <cstddef>

struct TextLine {
  TextLine* prev;
  TextLine* next;
  char* line;  // the node's own heap copy
};

struct TextLineList {
  TextLine* first;
  TextLine* last;
  int lineCount;
};

extern "C" {

// A buffer is always given with its full size, terminator included; the
// unused tail is NUL-filled, so no stale bytes of a longer text remain.
char* Strncpy(char* dst, char const* src, size_t dstSize);
char* Strncat(char* dst, char const* src, size_t dstSize);

// A heap copy, or none when s is none or memory runs out.
char* StrDup(char const* s);
// Frees *p when set and clears it.
void StrFree(char** p);
// Appends (Dynscat) or replaces with (Dynsrecpy) the pieces up to a null
// piece; the new pointer, or none on failure.
char* Dynscat(char** p, ...);
char* Dynsrecpy(char** p, ...);

// Tokenisers writing NUL into the parsed text; parse none continues at
// *cursor.
char* strtokc(char* parse, char const* delims, char** cursor);
int strntokc(char* dst, size_t dstSize, char* parse, char const* delims, char** cursor);

TextLineList* InitLineList(TextLineList* list);
// The new node, or none (the list unchanged) when memory runs out.
TextLine* AddLine(TextLineList* list, char const* text);
// The node that followed the removed one.
TextLine* RemoveLine(TextLineList* list, TextLine* node);
TextLineList* DisposeLineListContents(TextLineList* list);
// 0, or -1 when memory runs out (dst is then empty).
int CopyLineList(TextLineList* dst, TextLineList const* src);

}  // extern "C"
