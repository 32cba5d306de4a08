// One file held whole in memory as 512-byte blocks, with its directory data and.
#include "file/filelib/records/FileImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "RTXDebug.h"
#include "file/filelib/audio/DirEntry.h"

namespace {

char const* const kSystemFiles[FileImage::kSystemFileCount] = {
    "BOOTLOAD.386", "BOOTPART.386", "JR37.BIN", "QD6B.BIN", "MORVUL.BIN", "DUDIVA.BIN", "PB9.ISP",
};

}  // namespace

FileImage::FileImage() { Name("\\T.T"); }

FileImage::~FileImage() {
  FreeBlocks();
  FreeChain();
}

void FileImage::Name(char const* text) {
  std::memset(name, 0, sizeof name);
  if (text != nullptr) std::strncpy(name, text, kNameSize - 1);
}

void FileImage::TakeEntry(DirEntry const* entry) {
  if (entry == nullptr) return;
  char fileName[13];
  entry->MakeFilename(fileName);
  Name(fileName);
  size = static_cast<uint32_t>(entry->Size());
  dateTime = static_cast<uint32_t>(entry->DateTime());
  attrib = entry->Attributes();
}

int FileImage::Grow(DirEntry const* entry) {
  TakeEntry(entry);
  return Grow();
}

int FileImage::Grow(unsigned char const* data, unsigned long bytes) {
  Grow(bytes);
  if (data == nullptr) return blockCount;
  unsigned long left =
      std::min<unsigned long>(bytes, static_cast<unsigned long>(blockCount) * kBlockSize);
  for (int i = 0; i < blockCount && left > 0; ++i) {
    unsigned long const n = std::min<unsigned long>(left, kBlockSize);
    std::memcpy(blocks[i], data + static_cast<unsigned long>(i) * kBlockSize, n);
    left -= n;
  }
  return blockCount;
}

int FileImage::Grow(unsigned long bytes) {
  size = static_cast<uint32_t>(bytes);
  return Grow();
}

int FileImage::Grow() {
  FreeBlocks();
  int32_t const count = static_cast<int32_t>(size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0));
  if (count == 0) return 0;
  blocks = new (std::nothrow) unsigned char*[count];
  if (blocks == nullptr) {
    Printf("NULL blockArray");
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Zeroed: the tail of the last block goes to disk with it.
    blocks[i] = new (std::nothrow) unsigned char[kBlockSize]();
    if (blocks[i] == nullptr) {
      Printf("NULL block[ %d ]", i);
      for (int32_t j = 0; j < i; ++j) delete[] blocks[j];
      delete[] blocks;
      blocks = nullptr;
      return 0;
    }
  }
  blockCount = count;
  return blockCount;
}

int FileImage::GrowChain(DirEntry const* entry, int count) {
  TakeEntry(entry);
  FreeChain();
  if (count <= 0) return 0;
  chain = new (std::nothrow) uint32_t[static_cast<size_t>(count)]();
  if (chain == nullptr) {
    Printf("NULL chainArray");
    return 0;
  }
  chainCount = count;
  return chainCount;
}

unsigned char* FileImage::Block(int index) const {
  return index >= 0 && index < blockCount ? blocks[index] : nullptr;
}

unsigned long FileImage::Chain(int index) const {
  return index >= 0 && index < chainCount ? chain[index] : 0;
}

void FileImage::Chain(int index, unsigned long cluster) {
  if (index >= 0 && index < chainCount) chain[index] = static_cast<uint32_t>(cluster);
}

char const* FileImage::Fname(int index) {
  return index >= 0 && index < kSystemFileCount ? kSystemFiles[index] : nullptr;
}

void FileImage::FreeBlocks() {
  for (int32_t i = 0; i < blockCount; ++i) delete[] blocks[i];
  delete[] blocks;
  blocks = nullptr;
  blockCount = 0;
}

void FileImage::FreeChain() {
  delete[] chain;
  chain = nullptr;
  chainCount = 0;
}
