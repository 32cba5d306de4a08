// Volumes by name (a 7-bucket hash table that does not own them) and in
// order of addition (a list that owns them).
#pragma once

#include "file/ra2424/TwHashTable.h"
#include "file/ra2424/TwLists.h"
#include "file/ra2424/volumes/Volume.h"

class VolumeList {
 public:
  VolumeList() : mTable(7, 0) {}
  VolumeList(const VolumeList&) = delete;
  VolumeList& operator=(const VolumeList&) = delete;
  // The list destroys the volumes still listed; the table only unlinks them.
  virtual ~VolumeList() {}

  virtual void Put(Volume* v) { AddVolume(v); }
  virtual Volume* Get(const char* name) { return static_cast<Volume*>(mTable.Get(name)); }
  virtual Volume* FindVolume(const char* name) { return Get(name); }

  void AddVolume(Volume* v) {
    mTable.Put(v);
    mList.PutTail(v);
  }
  // The volume is not destroyed.
  void RemoveVolume(Volume* v) {
    mTable.Remove(v);
    mList.Remove(v);
  }
  Volume* GetFirstVolume() { return mList.Head(); }
  Volume* GetNextVolume(Volume* v) { return mList.GetNext(v); }
  int32_t Size() const { return mList.Size(); }

 private:
  // Declared first so it is destroyed last: the table unlinks the volumes,
  // then the list deletes them.
  TwFIFOList<Volume> mList;
  TwStringHashTable mTable;
};
