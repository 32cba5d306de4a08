// Mac resource forks: a fork is read whole into a table of resources (the
// 16-byte header, the data area and the map, all big-endian), looked up,
// edited and written back whole when its table was marked for it. A
// manager is a short-lived local object that serves one caller; every
// device access goes through MacWrap under the SCSI bus I/O resource.
#pragma once

#include <cstdint>

#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"

class MacResourceTable;

extern const char* const cStandardMacType;     // "TEXT"
extern const char* const cStandardMacCreator;  // "ttxt"

// Keyed by the type's characters (up to 4, fewer at a zero byte) and the
// decimal id. Its data buffer holds a host-order 32-bit length, then the
// bytes.
class MacResource : public TwStringHashNode {
 public:
  enum { kHashKeySize = 24 };  // keys are at most 23 characters

  MacResource(const char type[4], int16_t id);
  // Copies length bytes of the buffer (length field first).
  MacResource(const char type[4], int16_t id, const unsigned char* data, unsigned long length);
  ~MacResource() override;

  // At most size - 1 characters; returns out.
  char* MakeHashKey(char* out, int size) const;
  static char* MakeHashKey(const char type[4], int16_t id, char* out, int size);

  const char* GetResourceType() const { return mType; }
  int16_t GetResourceID() const { return mID; }
  const char* GetResourceName() const { return mResName; }
  // A copy; none clears it.
  void SetResourceName(const char* name);
  // Filed again under the new key when it is in a table.
  void SetResourceID(int16_t id);
  MacResource* GetResourceHandle() { return this; }
  unsigned char* GetResourceDataPointer() const { return mData; }
  unsigned char* GetResourceActualDataPtr() const { return mData ? mData + 4 : nullptr; }
  uint32_t GetResourceDataLength() const;
  // Takes the buffer.
  void SetResourceDataPointer(unsigned char* buffer);
  MacResourceTable* GetTablePointer() const { return mTable; }
  void SetTablePointer(MacResourceTable* table) { mTable = table; }
  void ClearTablePointer() { mTable = nullptr; }

 private:
  void Rekey();

  char mType[5];
  int16_t mID;
  char* mResName = nullptr;
  MacResourceTable* mTable = nullptr;
  unsigned char* mData = nullptr;
};

// Ascending hash keys; equal keys keep arrival order. Does not own.
class MacResourceList : public TwRankedList<MacResource> {
 public:
  ~MacResourceList() override;
  bool Rank(MacResource* existing, MacResource* newcomer) override;
};

// The resources of one open fork, keyed by its Mac file handle.
class MacResourceTable : public IntegerHashNode {
 public:
  MacResourceTable(const char* volumeName, const char* fileName, void* handle);
  ~MacResourceTable() override;
  unsigned char Compare(long key) override { return key == reinterpret_cast<long>(mHandle); }

  MacResource* FindResource(const char* type, int16_t id);
  MacResource* FindResource(MacResource* resource);
  void AddResource(MacResource* resource);
  void RemoveResource(MacResource* resource);
  MacResource* GetFirstResource() { return mOrdered.Head(); }
  MacResource* GetNextResource(MacResource* r) { return mOrdered.GetNext(r); }
  int32_t GetNumResources() const { return mOrdered.Size(); }
  bool UpdateOnClose() const { return mUpdate; }
  const char* GetFileTypeOnClose() const { return mTypeOnClose; }
  const char* GetCreatorTypeOnClose() const { return mCreatorOnClose; }
  void SetUpdateOnClose(bool flag, const char* type, const char* creator);
  void* GetFileHandle() const { return mHandle; }
  const char* GetFileName() const { return mFileName; }
  const char* GetVolumeName() const { return mVolumeName; }

 private:
  void* mHandle;
  char* mFileName;
  char* mVolumeName;
  char mTypeOnClose[5] = {};
  char mCreatorOnClose[5] = {};
  TwStringHashTable mByKey{37, 1};
  MacResourceList mOrdered;
  bool mUpdate = false;
};

class MacResourceManager {
 public:
  enum : int16_t { kResNotFound = -192, kResExists = -188, kNoCurrentFile = -194 };
  // Forks larger than this are refused before anything is allocated.
  enum : long { kMaxForkBytes = 4194304 };
  // The Resource Manager's own limit; a map claiming more is damaged.
  enum { kMaxResources = 2727 };

  MacResourceManager();
  MacResourceManager(const MacResourceManager&) = delete;
  MacResourceManager& operator=(const MacResourceManager&) = delete;
  // Tables still open are dropped unwritten.
  virtual ~MacResourceManager();

  int16_t HCreateResFile(const char* volumeName, uint32_t folder, const char* fileName);
  void* HOpenResFile(const char* volumeName, uint32_t folder, const char* fileName, int permission,
                     void* handle);
  int CloseResFile(void* handle, const char* fileName, bool close);
  int HomeResFile(MacResource*) {
    mResult = 0;
    return 0;
  }
  MacResource* GetResource(const char* type, int16_t id);
  // Takes the buffer unless it answers none.
  MacResource* AddResource(const char* volumeName, const char* fileName, unsigned char* data,
                           const char* type, int16_t id, const char* name);
  void RemoveResource(MacResource* resource);
  int16_t ReleaseResource(MacResource* resource);
  bool GetResInfo(MacResource*, int16_t* id, char* type, char* name);
  void SetResInfo(MacResource* resource, int16_t id, const char* name);
  void SetUpdateOnClose(void* handle, const char* type, const char* creator);
  void SetFinderInfo(void* handle, const char* text);

  bool LoadResourceTable(const char* volumeName, const char* fileName, void* handle);
  bool UnloadResourceTable(void* handle, bool write, const char* fileName);
  MacResourceTable* AddResourceTable(const char* volumeName, const char* fileName, void* handle);
  MacResourceTable* FindResourceTable(void* handle);
  virtual unsigned long ReadResourceFile(void* handle, unsigned long offset, unsigned long length,
                                         void* buffer);
  virtual unsigned long WriteResourceFile(void* handle, unsigned long offset, unsigned long length,
                                          void* buffer);
  // Cuts the fork after a shorter image was written.
  virtual void TruncateResourceFile(void* handle, unsigned long length);

  int16_t GetResult() const { return mResult; }
  void* GetCurrentResFile() const { return mCurrent; }

 private:
  bool ParseFork(const char* volumeName, const char* fileName, void* handle,
                 const unsigned char* bytes, unsigned long total);
  void Damaged(const char* fileName);
  void* OpenFork(const char* volumeName, uint32_t folder, const char* fileName, int* error);

  IntegerHashTable mTables{37, 1};
  void* mCurrent = nullptr;
  int16_t mResult = 0;
};
