// One file of an audio volume as its file buffer sees it: the entry in its
// folder and the chain in the volume's table.
#pragma once

#include "file/filelib/audio/EmbeddedFileAccess.h"

class DirEntry;
class Directory;
class FAT;
class FileVolume;

class DirEntryAccess : public EmbeddedFileAccess {
 public:
  // The volume is the folder's own unless another is named.
  DirEntryAccess(Directory* d, DirEntry* e, FileVolume* v = nullptr);
  FileVolume* Volume() const override { return volume; }
  Directory* Dir() const { return dir; }
  int MakePathName(char* path) const override;
  void IncLockCount() override;
  void DecLockCount() override;
  void SetDirty() override;
  unsigned long Size() const override;
  void Size(unsigned long size) override;
  bool IsReadOnly() const override;
  void DateTime(unsigned long dateTime) override;
  unsigned long FirstCluster() const override;
  void FirstCluster(unsigned long cluster) override;
  unsigned long NextCluster(unsigned long cluster) const override;
  unsigned long NextCluster(unsigned long first, unsigned long count) const override;
  void SetNextCluster(unsigned long cluster, unsigned long next) override;
  int ExtendChain(unsigned long first, unsigned long count) override;
  unsigned long GrowImportChain(unsigned long last) override;
  int FreeChain(unsigned long first) override;
  bool IsLast(unsigned long value) const override;
  unsigned long LastValue() const override;
  unsigned long BytesPerCluster() const override;
  unsigned long SamplesPerCluster() const override;
  int ReadCluster(void* buffer, unsigned long cluster) override;
  int WriteCluster(void const* buffer, unsigned long cluster) override;

 private:
  ::FAT* Fat() const;
  FileVolume* volume;
  Directory* dir;
  DirEntry* entry;
};
