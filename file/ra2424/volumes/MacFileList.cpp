// The Mac volume's small containers.
#include "file/ra2424/volumes/MacFileList.h"

#include <cstdlib>
#include <cstring>

#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/StringCopies.h"

namespace {}  // namespace

MacFileEntry::MacFileEntry(const char* fileName, uint32_t parentId, const char* fileType)
    : mParentId(parentId), mFileName(CopyOrNull(fileName)), mFileType(CopyOrNull(fileType)) {}

MacFileEntry::~MacFileEntry() {
  std::free(mFileName);
  std::free(mFileType);
}

void AddListEntry(MacFileList* list, const char* name, uint32_t number, const char* type) {
  if (list) list->AddEntry(new MacFileEntry(name, number, type));
}

MacVolFileEntry::MacVolFileEntry(const char* dataSetName, const char* fileType)
    : TwStringHashNode(dataSetName), mFileType(CopyOrNull(fileType)) {}

MacVolFileEntry::~MacVolFileEntry() { std::free(mFileType); }

void MacVolFileEntry::SetFileType(const char* fileType) {
  std::free(mFileType);
  mFileType = CopyOrNull(fileType);
}

MacVolFileTable::MacVolFileTable(int buckets)
    : TwStringHashTable(buckets, 1), mMutex(new CMutex(const_cast<char*>("MacVolFileTable"))) {}

MacVolFileTable::~MacVolFileTable() { delete mMutex; }

void MacVolFileTable::AddMacFile(const char* fileName, uint32_t parentId, const char* fileType) {
  char name[MACVolume::kDataSetNameSize];
  MACVolume::ConvertDirParmsToStr(parentId, fileName, name);
  CMutexHold hold(mMutex);
  // Lookup and insertion share one hold of the mutex, so two threads adding the same file cannot
  // both find it missing.
  if (TwStringHashTable::Get(name) == nullptr) Put(new MacVolFileEntry(name, fileType));
}

MacVolFileEntry* MacVolFileTable::GetMacFile(const char* dataSetName) {
  CMutexHold hold(mMutex);
  return static_cast<MacVolFileEntry*>(TwStringHashTable::Get(dataSetName));
}

void MacVolFileTable::RemoveMacFile(const char* dataSetName) {
  MacVolFileEntry* entry;
  {
    CMutexHold hold(mMutex);
    entry = static_cast<MacVolFileEntry*>(TwStringHashTable::Get(dataSetName));
    // Only the unlinking needs the mutex; the entry is deleted after the hold ends, when no lookup
    // can find it any more.
    if (entry) Remove(entry);
  }
  delete entry;
}

void MacVolFileTable::SetFileType(const char* dataSetName, const char* fileType) {
  CMutexHold hold(mMutex);
  if (auto* entry = static_cast<MacVolFileEntry*>(TwStringHashTable::Get(dataSetName)))
    entry->SetFileType(fileType);
}

void MacVolFileTable::InstallFileList(MacFileList* list) {
  if (!list) return;
  // The mutex is taken anew for each file, so another thread may see the list partly installed.
  for (MacFileEntry* e = list->Head(); e; e = list->GetNext(e))
    AddMacFile(e->GetFileName(), e->GetParentId(), e->GetFileType());
}

template <class Pred>
MacFileList* MacVolFileTable::Collect(Pred taken) {
  auto* list = new MacFileList;
  CMutexHold hold(mMutex);
  for (TwHashTableIterator it(this); it.Current(); it.Advance()) {
    auto* entry = static_cast<MacVolFileEntry*>(it.Current());
    if (!taken(entry)) continue;
    uint32_t folder = 0;
    char file[MACVolume::kDataSetNameSize];
    // A key that does not split into folder id and file name is left out of the result.
    if (!MACVolume::ConvertStrToDirParms(&folder, file, entry->GetName())) continue;
    list->AddEntry(new MacFileEntry(file, folder, entry->GetFileType()));
  }
  return list;
}

MacFileList* MacVolFileTable::FindFilesWithExtension(const char* extension) {
  return Collect([extension](MacVolFileEntry* e) {
    if (!extension) return true;
    size_t const n = std::strlen(e->GetName()), k = std::strlen(extension);
    // With .L the name 16:Kick.L has n = 9 and k = 2, so the compare starts at index 7 and
    // matches; case counts.
    return n > k && std::strcmp(e->GetName() + n - k, extension) == 0;
  });
}

MacFileList* MacVolFileTable::FindFilesByType(const char* const* types, int count) {
  return Collect([types, count](MacVolFileEntry* e) {
    const char* type = e->GetFileType();
    // An entry without a type matches nothing; otherwise at most four characters are compared.
    if (!type) return false;
    for (int i = 0; i < count; ++i)
      if (types[i] && std::strncmp(type, types[i], 4) == 0) return true;
    return false;
  });
}
