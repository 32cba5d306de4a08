// One entry of an HFS folder listing, as the HFS volume loads it for a
// directory match.
#pragma once

#include <cstring>

#include "CDList.h"

class HFSDirEntry : public CDListNode {
 public:
  static constexpr unsigned short kInvisible = 0x4000;  // Finder flag
  static constexpr int kNameSize = 256;

  HFSDirEntry(char const* text, bool directory, unsigned short finderFlags)
      : isDirectory(directory), finderFlags(finderFlags) {
    std::strncpy(name, text != nullptr ? text : "", kNameSize - 1);
  }

  char const* Name() const { return name; }
  bool IsDirectory() const { return isDirectory; }
  unsigned short FinderFlags() const { return finderFlags; }
  bool IsInvisible() const { return (finderFlags & kInvisible) != 0; }

 private:
  char name[kNameSize] = {};
  bool isDirectory;
  unsigned short finderFlags;
};
