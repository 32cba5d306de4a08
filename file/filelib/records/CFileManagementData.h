// One entry of a file-management list (the per-volume file lists and the
// copy, delete and burn lists of the volume manager). The entry owns both
// path strings.
#pragma once

#include <cstdint>
#include <cstring>

#include "CDList.h"

// Traces the removals from the file-management lists when non-zero.
extern int32_t MORVU_ioDebugFlag;

class CFileManagementData : public CDListNode {
 public:
  // The explorer, file-list and copy callers mark folders they listed with it.
  static constexpr int kValidDirFlag = 2;

  CFileManagementData() = default;
  // Takes over srcPath (allocated with new[]).
  explicit CFileManagementData(char* srcPath) : srcPath(srcPath) {}
  ~CFileManagementData() override {
    delete[] srcPath;
    delete[] destPath;
  }
  CFileManagementData(CFileManagementData const&) = delete;
  CFileManagementData& operator=(CFileManagementData const&) = delete;

  char const* SrcPath() const { return srcPath; }
  char const* DestPath() const { return destPath; }
  // Replaces the destination with a copy of path (null clears it).
  void DestPath(char const* path) {
    delete[] destPath;
    destPath = nullptr;
    if (path != nullptr) {
      destPath = new char[std::strlen(path) + 1];
      std::strcpy(destPath, path);
    }
  }
  int IsDirectory() const { return isDirectory; }
  void IsDirectory(int value) { isDirectory = value; }
  int Flags() const { return flags; }
  void Flags(int value) { flags = value; }
  bool IsValidDir() const { return (flags & kValidDirFlag) != 0; }
  // Entry filter of folder walks: kind 0 accepts every entry, 1 those that
  // are not folders, 2 folders marked valid; any other kind none.
  bool IsValidEntry(int kind) const;
  // The source path's file name and extension into name (256 bytes: a
  // longer name is cut); *flags (when given) and the result are the flags.
  int GetValidEntry(char* name, int* flags) const;
  int IsCurrent() const { return isCurrent; }
  void IsCurrent(int value) { isCurrent = value; }
  int Count() const { return count; }
  void Count(int value) { count = value; }
  long long Size() const { return size; }
  void Size(long long value) { size = value; }
  int Operation() const { return operation; }
  void Operation(int value) { operation = value; }
  int Sequence() const { return sequence; }
  void Sequence(int value) { sequence = value; }

 private:
  char* srcPath = nullptr;
  char* destPath = nullptr;
  int isDirectory = 0;
  int flags = 0;
  int isCurrent = 0;
  int count = -1;
  long long size = -1;
  int operation = 0;
  int sequence = 0;
};
