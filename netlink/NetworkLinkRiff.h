// The walk over a RIFF file's chunks that finds its first LIST chunk, apart
// from the link so that it can be driven on its own. Every read is checked
// against the file: a chunk that claims more than the file holds ends the
// walk, and so does nesting deeper than any real file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BFile;

class RiffListWalk {
 public:
  // A range that ends exactly at its size.
  static constexpr int kRangeDone = 1;
  static constexpr int kMaxDepth = 32;

  // Walks remaining bytes of chunks from the file's position: 0 when a
  // range overran its size or a nested walk answered 0, kRangeDone, 87 on
  // a short read or a chunk past the end, 30 out of memory.
  int Walk(BFile* file, long long remaining);

  // The first LIST chunk's data after its form type.
  std::vector<unsigned char> const& List() const { return list; }
  int32_t ListLength() const { return length; }
  void Clear();

 private:
  int Walk(BFile* file, long long remaining, int depth);

  std::vector<unsigned char> list;
  bool captured = false;
  int32_t length = 0;
};

// The system path of the file a path from a peer names, links resolved,
// or empty when it would leave the machine root: relative paths, ".."
// anywhere, devices, and links whose target lies outside the root.
std::string RiffSafePath(std::string const& path);
