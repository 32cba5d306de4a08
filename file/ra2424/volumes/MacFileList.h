// The Mac volume's small containers: the table of every file of a partition
// keyed by data-set name ("folder id:file name") with its Finder file type,
// and the plain file lists the HFS+ engine's search fills.
#pragma once

#include <cstdint>

#include "file/ra2424/OsMutex.h"
#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"

class MacFileEntry {
 public:
  MacFileEntry(const char* fileName, uint32_t parentId, const char* fileType);
  MacFileEntry(const MacFileEntry&) = delete;
  MacFileEntry& operator=(const MacFileEntry&) = delete;
  virtual ~MacFileEntry();
  const char* GetFileName() const { return mFileName; }
  uint32_t GetParentId() const { return mParentId; }
  const char* GetFileType() const { return mFileType; }

 private:
  uint32_t mParentId;
  char* mFileName;
  char* mFileType;
};

class MacFileList : public TwFIFOList<MacFileEntry> {
 public:
  MacFileList() {}
  // Appends at the tail (the cursor goes there); the list owns the entry.
  unsigned char AddEntry(MacFileEntry* entry) {
    PutTail(entry);
    return 1;
  }
};

// How the HFS+ engine's search results join a list.
void AddListEntry(MacFileList* list, const char* name, uint32_t number, const char* type);

class MacVolFileEntry : public TwStringHashNode {
 public:
  MacVolFileEntry(const char* dataSetName, const char* fileType);
  ~MacVolFileEntry() override;
  // A copy of the new type; none clears it.
  void SetFileType(const char* fileType);
  const char* GetFileType() const { return mFileType; }

 private:
  char* mFileType;
};

// Every access takes the table's own mutex, so the volume may be used from
// several threads.
class MacVolFileTable : public TwStringHashTable {
 public:
  explicit MacVolFileTable(int buckets);
  ~MacVolFileTable() override;

  // A name already present changes nothing, not even its type.
  void AddMacFile(const char* fileName, uint32_t parentId, const char* fileType);
  MacVolFileEntry* GetMacFile(const char* dataSetName);
  void RemoveMacFile(const char* dataSetName);
  void SetFileType(const char* dataSetName, const char* fileType);
  void InstallFileList(MacFileList* list);
  // New lists (the caller deletes them), copies of the entries taken.
  MacFileList* FindFilesWithExtension(const char* extension);
  MacFileList* FindFilesByType(const char* const* types, int count);

 private:
  template <class Pred>
  MacFileList* Collect(Pred taken);
  CMutex* mMutex;
};
