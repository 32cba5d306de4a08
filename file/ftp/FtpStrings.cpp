// Text helpers of the FTP client library: bounded copies into fixed buffers.
#include "file/ftp/FtpStrings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The pieces of a builder's argument list, up to its null piece.
std::vector<char const*> Pieces(va_list args) {
  std::vector<char const*> pieces;
  for (char const* piece = va_arg(args, char const*); piece != nullptr;
       piece = va_arg(args, char const*))
    pieces.push_back(piece);
  return pieces;
}

}  // namespace

extern "C" {

char* Strncpy(char* dst, char const* src, size_t dstSize) {
  if (dst == nullptr) return dst;
  if (dstSize == 0) {
    return dst;
  }
  size_t n = 0;
  if (src != nullptr)
    while (n < dstSize - 1 && src[n] != '\0') ++n;
  if (n > 0) std::memmove(dst, src, n);
  std::memset(dst + n, 0, dstSize - n);
  return dst;
}

char* Strncat(char* dst, char const* src, size_t dstSize) {
  if (dst == nullptr || dstSize == 0 || src == nullptr) return dst;
  size_t have = strnlen(dst, dstSize);
  if (have >= dstSize - 1) return dst;
  size_t n = 0;
  while (have + n < dstSize - 1 && src[n] != '\0') ++n;
  std::memmove(dst + have, src, n);
  std::memset(dst + have + n, 0, dstSize - have - n);
  return dst;
}

char* StrDup(char const* s) {
  if (s == nullptr) return nullptr;
  size_t const n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, s, n);
  return copy;
}

void StrFree(char** p) {
  if (p == nullptr || *p == nullptr) return;
  std::free(*p);
  *p = nullptr;
}

char* Dynscat(char** p, ...) {
  if (p == nullptr) return nullptr;
  va_list args;
  va_start(args, p);
  std::vector<char const*> const pieces = Pieces(args);
  va_end(args);
  size_t const had = *p != nullptr ? std::strlen(*p) : 0;
  size_t total = had;
  for (char const* piece : pieces) {
    if (piece == *p) {
      // Appending a buffer to itself is refused: it would read what it
      // is rewriting.
      std::free(*p);
      *p = nullptr;
      return nullptr;
    }
    total += std::strlen(piece);
  }
  char* grown = static_cast<char*>(std::realloc(*p, total + 1));
  if (grown == nullptr) return nullptr;
  if (*p == nullptr) grown[0] = '\0';
  size_t at = had;
  for (char const* piece : pieces) {
    size_t const n = std::strlen(piece);
    std::memcpy(grown + at, piece, n);
    at += n;
  }
  grown[at] = '\0';
  *p = grown;
  return grown;
}

char* Dynsrecpy(char** p, ...) {
  if (p == nullptr) return nullptr;
  va_list args;
  va_start(args, p);
  std::vector<char const*> const pieces = Pieces(args);
  va_end(args);
  size_t total = 0;
  bool selfPiece = false;
  for (char const* piece : pieces) {
    total += std::strlen(piece);
    if (*p != nullptr && piece == *p) selfPiece = true;
  }
  char* target;
  if (selfPiece) {
    target = static_cast<char*>(std::malloc(total + 1));
  } else if (*p != nullptr && std::strlen(*p) >= total) {
    target = *p;
  } else {
    target = static_cast<char*>(std::realloc(*p, total + 1));
  }
  if (target == nullptr) return nullptr;
  size_t at = 0;
  for (char const* piece : pieces) {
    size_t const n = std::strlen(piece);
    std::memmove(target + at, piece, n);
    at += n;
  }
  target[at] = '\0';
  if (selfPiece) std::free(*p);
  *p = target;
  return target;
}

char* strtokc(char* parse, char const* delims, char** cursor) {
  if (cursor == nullptr) return nullptr;
  if (delims == nullptr) {
    *cursor = nullptr;
    return nullptr;
  }
  char* s = parse != nullptr ? parse : *cursor;
  if (s == nullptr) return nullptr;
  while (*s != '\0' && std::strchr(delims, *s) != nullptr) ++s;
  if (*s == '\0') {
    *cursor = nullptr;
    return nullptr;
  }
  char* token = s;
  while (*s != '\0' && std::strchr(delims, *s) == nullptr) ++s;
  if (*s != '\0') *s++ = '\0';
  *cursor = s;
  return token;
}

int strntokc(char* dst, size_t dstSize, char* parse, char const* delims, char** cursor) {
  char* token = strtokc(parse, delims, cursor);
  if (token == nullptr) {
    if (dst != nullptr && dstSize > 0) std::memset(dst, 0, dstSize);
    if (cursor != nullptr) *cursor = nullptr;
    return 0;
  }
  if (dst == nullptr || dstSize == 0) return 0;
  Strncpy(dst, token, dstSize);
  return static_cast<int>(std::strlen(dst));
}

TextLineList* InitLineList(TextLineList* list) {
  if (list == nullptr) return list;
  list->first = list->last = nullptr;
  list->lineCount = 0;
  return list;
}

TextLine* AddLine(TextLineList* list, char const* text) {
  if (list == nullptr) return nullptr;
  TextLine* node = static_cast<TextLine*>(std::calloc(1, sizeof(TextLine)));
  if (node == nullptr) return nullptr;
  node->line = StrDup(text != nullptr ? text : "");
  if (node->line == nullptr) {
    std::free(node);
    return nullptr;
  }
  node->prev = list->last;
  if (list->last != nullptr)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  list->lineCount++;
  return node;
}

TextLine* RemoveLine(TextLineList* list, TextLine* node) {
  if (list == nullptr || node == nullptr) return nullptr;
  TextLine* const next = node->next;
  if (node->prev != nullptr)
    node->prev->next = next;
  else
    list->first = next;
  if (next != nullptr)
    next->prev = node->prev;
  else
    list->last = node->prev;
  if (node->line != nullptr) {
    node->line[0] = '\0';
    std::free(node->line);
  }
  std::free(node);
  list->lineCount--;
  return next;
}

TextLineList* DisposeLineListContents(TextLineList* list) {
  if (list == nullptr) return list;
  for (TextLine* node = list->first; node != nullptr;) {
    TextLine* const next = node->next;
    if (node->line != nullptr) {
      node->line[0] = '\0';
      std::free(node->line);
    }
    std::free(node);
    node = next;
  }
  return InitLineList(list);
}

int CopyLineList(TextLineList* dst, TextLineList const* src) {
  if (dst == nullptr) return -1;
  InitLineList(dst);
  if (src == nullptr) return 0;
  for (TextLine const* node = src->first; node != nullptr; node = node->next) {
    if (node->line == nullptr) continue;
    if (AddLine(dst, node->line) == nullptr) {
      DisposeLineListContents(dst);
      return -1;
    }
  }
  return 0;
}

}  // extern "C"
