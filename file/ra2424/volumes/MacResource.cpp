// Mac resource forks: a fork is read whole into a table of resources (the 16-byte header.
#include "file/ra2424/volumes/MacResource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/StringCopies.h"

// Loads a resource fork into a table of resources, lets callers find, add, change and remove them
// in memory, and builds a complete new fork image when the file is closed. HOpenResFile opens a
// fork, loads its table and makes it current; GetResource and AddResource then work on the current
// fork. CloseResFile writes the table back only if SetUpdateOnClose was called for that handle,
// and otherwise drops the changes. The manager's outcome codes go into mResult. The two constants
// here are the type and creator written when the table has none of its own.
const char* const cStandardMacType = "TEXT";
const char* const cStandardMacCreator = "ttxt";

namespace {
// At most the four type characters, fewer at a zero byte.
void CopyType(char out[5], const char* type) {
  // The source needs no terminator: copying stops after four characters or at a zero byte, and the
  // rest of out is zeroed. A null type gives an empty string.
  int i = 0;
  for (; type && i < 4 && type[i]; ++i) out[i] = type[i];
  for (int j = i; j < 5; ++j) out[j] = 0;
}

// Numbers in the fork are big-endian whatever the host is: bytes 01 00 give 256.
uint32_t Get16(const unsigned char* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
// Writes exactly three bytes, so the byte in front of a reference's data offset is left alone.
void Put24(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 16);
  Put16(p + 1, v);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}

// A resource's buffer in memory starts with its data length in host byte order, unlike the
// big-endian length in the fork. The copy avoids an unaligned read.
uint32_t HostLength(const unsigned char* buffer) {
  uint32_t n = 0;
  std::memcpy(&n, buffer, 4);
  return n;
}

// Builds the in-memory form, four length bytes and then the data: 10 bytes of data take 14. Comes
// from new[], as the resource's destructor expects, and is null when memory runs out.
unsigned char* NewBuffer(const unsigned char* bytes, uint32_t length) {
  auto* b = new (std::nothrow) unsigned char[length + 4u];
  if (!b) return nullptr;
  std::memcpy(b, &length, 4);
  if (length) std::memcpy(b + 4, bytes, length);
  return b;
}

MACVolume* MacVolumeNamed(const char* name) {
  Volume* v = gVolumeManager && name ? gVolumeManager->FindVolume(name) : nullptr;
  // The type is checked first because the cast itself checks nothing; a volume of another kind
  // counts as not found.
  return v && v->GetVolumeType() == kMacVolume ? static_cast<MACVolume*>(v) : nullptr;
}

bool Within(long long start, long long length, long long total) {
  // A zero length exactly at total is accepted, so an empty range may sit at the very end.
  return start >= 0 && length >= 0 && start + length <= total;
}

// A read or write of a resource file at offset, under the bus; a failure is
// raised with the call that failed.
unsigned long TransferResourceFile(void* handle, unsigned long offset, unsigned long length,
                                   void* buffer, bool write) {
  unsigned long done = 0;
  int status;
  {
    // Seek and transfer share one hold, so no other bus user can move the position between them.
    // The scope ends before the error is raised, so the bus is not held during Raise.
    MacBusHold bus;
    MacWrap* mac = MacWrap::GlobalPointer();
    mac->MacSeek(handle, offset, 0, 0);
    status = write ? mac->MacWrite(handle, length, buffer, &done)
                   : mac->MacRead(handle, length, buffer, &done);
  }
  if (status != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%s Err: %d", write ? "MacWrite" : "MacRead", status);
    MrError::GlobalPointer()->Raise(kMrError2, text);
  }
  // May be less than length; callers that need all of it must compare.
  return done;
}
}  // namespace

// ---- MacResource ----------------------------------------------------------------

MacResource::MacResource(const char type[4], int16_t id) : TwStringHashNode(""), mType{}, mID(id) {
  CopyType(mType, type);
  // The node starts with an empty key, as the real one can be built only after type and id are
  // stored.
  Rekey();
}

MacResource::MacResource(const char type[4], int16_t id, const unsigned char* data,
                         unsigned long length)
    : MacResource(type, id) {
  // length includes the four-byte prefix; anything shorter cannot hold one and leaves the resource
  // without data.
  if (data && length >= 4) {
    mData = new unsigned char[length];
    std::memcpy(mData, data, length);
  }
}

MacResource::~MacResource() {
  std::free(mResName);
  // Buffers handed over through SetResourceDataPointer must therefore come from new[].
  delete[] mData;
}

void MacResource::Rekey() {
  char key[kHashKeySize];
  MakeHashKey(key, sizeof key);
  // The containers find a resource by this key, so it may change only while the resource is in no
  // table; SetResourceID sees to that.
  std::free(mName);
  mName = strdup(key);
}

char* MacResource::MakeHashKey(char* out, int size) const {
  return MakeHashKey(mType, mID, out, size);
}

char* MacResource::MakeHashKey(const char type[4], int16_t id, char* out, int size) {
  if (!out || size <= 0) return out;
  char t[5];
  CopyType(t, type);
  // Type and id run together: TEXT and 128 give TEXT128, and id -5 gives TEXT-5.
  std::snprintf(out, static_cast<size_t>(size), "%s%d", t, static_cast<int>(id));
  return out;
}

void MacResource::SetResourceName(const char* name) {
  // Copied before the old name is freed, so the resource's current name may itself be passed in.
  char* const copy = CopyOrNull(name);
  std::free(mResName);
  mResName = copy;
}

void MacResource::SetResourceID(int16_t id) {
  // Kept in a local because RemoveResource clears mTable, and the table is needed again to file
  // the resource under its new key.
  MacResourceTable* const table = mTable;
  if (table) table->RemoveResource(this);
  mID = id;
  Rekey();
  if (table) table->AddResource(this);
}

uint32_t MacResource::GetResourceDataLength() const { return mData ? HostLength(mData) : 0; }

void MacResource::SetResourceDataPointer(unsigned char* buffer) {
  // Without this test, setting the same buffer again would delete the data just being set. Any
  // other buffer becomes the resource's own and the old one is freed.
  if (buffer == mData) return;
  delete[] mData;
  mData = buffer;
}

MacResourceList::~MacResourceList() {
  // GetHead takes the node off the list, which is what ends the loop; the resources are not
  // deleted here.
  while (GetHead()) {
  }
}

bool MacResourceList::Rank(MacResource* existing, MacResource* newcomer) {
  // Keys compare as text, so resources of one type stay together but ids do not sort by value:
  // TEXT10 comes before TEXT9.
  return std::strcmp(existing->GetName(), newcomer->GetName()) <= 0;
}

// ---- MacResourceTable -----------------------------------------------------------

MacResourceTable::MacResourceTable(const char* volumeName, const char* fileName, void* handle)
    : IntegerHashNode(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))),
      mHandle(handle),
      mFileName(strdup(fileName ? fileName : "")),
      mVolumeName(strdup(volumeName ? volumeName : "")) {}

// Empties the ordered list while the resources still exist, so it holds no pointers to them once
// they are deleted.
MacResourceTable::~MacResourceTable() {
  while (MacResource* r = mOrdered.GetHead()) r->ClearTablePointer();
  std::free(mFileName);
  std::free(mVolumeName);
  // mByKey deletes the resources.
}

MacResource* MacResourceTable::FindResource(const char* type, int16_t id) {
  char key[MacResource::kHashKeySize];
  MacResource::MakeHashKey(type, id, key, sizeof key);
  return static_cast<MacResource*>(mByKey.Get(key));
}

MacResource* MacResourceTable::FindResource(MacResource* resource) {
  return resource && mOrdered.FindNode(resource) ? resource : nullptr;
}

void MacResourceTable::AddResource(MacResource* resource) {
  resource->SetTablePointer(this);
  // Each resource sits in both containers: mByKey serves lookups by type and id, mOrdered gives
  // the sequence used for writing. Duplicates are not checked here; the manager's AddResource does
  // that.
  mByKey.Put(resource);
  mOrdered.Put(resource);
}

void MacResourceTable::RemoveResource(MacResource* resource) {
  // A resource this table does not hold is left untouched. Otherwise it is only unlinked, not
  // deleted, so SetResourceID can put the same object back.
  if (!FindResource(resource)) return;
  mByKey.Remove(resource);
  mOrdered.Remove(resource);
  resource->ClearTablePointer();
}

void MacResourceTable::SetUpdateOnClose(bool flag, const char* type, const char* creator) {
  mUpdate = flag;
  // Only a full four characters count; a shorter or null type leaves the earlier one in force,
  // though the update flag is set all the same.
  if (type && strnlen(type, 4) == 4) {
    std::memcpy(mTypeOnClose, type, 4);
    // Listings by type see the new type at once.
    if (mVolumeName[0] && mFileName[0])
      if (MACVolume* v = MacVolumeNamed(mVolumeName)) v->SetFileType(mFileName, mTypeOnClose);
  }
  if (creator && strnlen(creator, 4) == 4) std::memcpy(mCreatorOnClose, creator, 4);
}

// ---- MacResourceManager ---------------------------------------------------------

MacResourceManager::MacResourceManager() {}

MacResourceManager::~MacResourceManager() {}

void MacResourceManager::Damaged(const char* fileName) {
  char text[400];
  std::snprintf(text, sizeof text, "Mac Resource Damaged in file %s", fileName ? fileName : "");
  MrError::GlobalPointer()->Raise(kMrError2, text);
}

void* MacResourceManager::OpenFork(const char* volumeName, uint32_t folder, const char* fileName,
                                   int* error) {
  // A name that is unknown or belongs to another kind of volume ends here with kNoEngine, before
  // the bus is taken.
  MACVolume* v = MacVolumeNamed(volumeName);
  if (!v) {
    *error = MacWrap::kNoEngine;
    return nullptr;
  }
  MacBusHold bus;
  return MacWrap::GlobalPointer()->MacOpen(v->Adapter(), v->Address(), v->GetPartition(), 3, folder,
                                           fileName, 255, error);
}

int16_t MacResourceManager::HCreateResFile(const char* volumeName, uint32_t folder,
                                           const char* fileName) {
  if (MACVolume* v = MacVolumeNamed(volumeName)) v->CreateMacFile(folder, fileName);
  int error = 0;
  // The fork is opened and closed again at once, so 0 is reported only after an open has
  // succeeded. No handle stays behind; HOpenResFile must follow to work with the resources.
  void* fork = OpenFork(volumeName, folder, fileName, &error);
  if (!fork) {
    MrError::GlobalPointer()->Raise(kMrError2, "MacOpen (create resource) failure");
    mResult = static_cast<int16_t>(error);
  } else {
    MacBusHold bus;
    MacWrap::GlobalPointer()->MacClose(fork);
    mResult = 0;
  }
  return mResult;
}

void* MacResourceManager::HOpenResFile(const char* volumeName, uint32_t folder,
                                       const char* fileName, int, void* handle) {
  char name[MACVolume::kDataSetNameSize];
  MACVolume::ConvertDirParmsToStr(folder, fileName, name);
  int error = 0;
  // A handle passed in is used as it is; a new one is opened only when there is none.
  if (!handle) handle = OpenFork(volumeName, folder, fileName, &error);
  if (handle) {
    // Set even if loading fails: a new fork without a 16-byte header gets no table, but
    // AddResource can then make one for the current handle. The handle is returned in that case
    // too and still has to be closed.
    mCurrent = handle;
    if (LoadResourceTable(volumeName, name, handle)) mResult = 0;
  } else {
    mResult = static_cast<int16_t>(error);
  }
  return handle;
}

int MacResourceManager::CloseResFile(void* handle, const char* fileName, bool close) {
  // The table is dealt with before MacClose because writing it needs the open handle. With close
  // false the fork stays open for the caller, but its changes are still written if the update flag
  // is set.
  if (MacResourceTable* t = FindResourceTable(handle)) {
    if (t->UpdateOnClose()) {
      UnloadResourceTable(handle, true, fileName);
    } else {
      mTables.Remove(t);
      delete t;
    }
  }
  // Later lookups must not use a handle that is finished with; until another fork is opened,
  // AddResource answers kNoCurrentFile.
  if (handle == mCurrent) mCurrent = nullptr;
  int status = 0;
  if (close && handle) {
    MacBusHold bus;
    status = MacWrap::GlobalPointer()->MacClose(handle);
  }
  mResult = static_cast<int16_t>(status);
  return status;
}

MacResource* MacResourceManager::GetResource(const char* type, int16_t id) {
  // Only the current fork is searched, even when tables of other forks are loaded. The resource
  // returned still belongs to its table.
  MacResourceTable* t = mCurrent ? FindResourceTable(mCurrent) : nullptr;
  MacResource* r = t ? t->FindResource(type, id) : nullptr;
  mResult = r ? 0 : kResNotFound;
  return r;
}

MacResource* MacResourceManager::AddResource(const char* volumeName, const char* fileName,
                                             unsigned char* data, const char* type, int16_t id,
                                             const char* name) {
  if (!mCurrent) {
    mResult = kNoCurrentFile;
    return nullptr;
  }
  MacResourceTable* t = FindResourceTable(mCurrent);
  // A fork that had nothing to load gets its table with the first resource added.
  if (!t) t = AddResourceTable(volumeName, fileName, mCurrent);
  // On any null return data still belongs to the caller, who must free it; ParseFork relies on
  // this for duplicates. On success the resource owns it.
  if (t->FindResource(type, id)) {
    mResult = kResExists;
    return nullptr;
  }
  auto* r = new MacResource(type, id);
  r->SetResourceDataPointer(data);
  if (name && name[0]) r->SetResourceName(name);
  t->AddResource(r);
  mResult = 0;
  return r;
}

void MacResourceManager::RemoveResource(MacResource* resource) {
  if (!resource) return;
  // The resource is unlinked from its own table, which need not be that of the current fork, and
  // then deleted.
  if (MacResourceTable* t = resource->GetTablePointer()) t->RemoveResource(resource);
  delete resource;
  mResult = 0;
}

int16_t MacResourceManager::ReleaseResource(MacResource* resource) {
  MacResourceTable* t = mCurrent ? FindResourceTable(mCurrent) : nullptr;
  if (t && t->FindResource(resource)) {
    // Unlinks without deleting, unlike RemoveResource: the object stays alive, outside any table.
    t->RemoveResource(resource);
    mResult = 0;
  } else {
    mResult = kResNotFound;
  }
  return mResult;
}

bool MacResourceManager::GetResInfo(MacResource*, int16_t* id, char* type, char* name) {
  MacResourceTable* t = mCurrent ? FindResourceTable(mCurrent) : nullptr;
  // type and id are input as well as output: they select the resource, then receive its stored
  // values. The type buffer needs five bytes for the copy back.
  MacResource* r = t && id && type ? t->FindResource(type, *id) : nullptr;
  if (!r) {
    mResult = kResNotFound;
    return false;
  }
  *id = r->GetResourceID();
  std::memcpy(type, r->GetResourceType(), 5);
  if (name) std::strcpy(name, r->GetResourceName() ? r->GetResourceName() : "");
  mResult = 0;
  return true;
}

void MacResourceManager::SetResInfo(MacResource* resource, int16_t id, const char* name) {
  if (resource) {
    resource->SetResourceName(name);
    // Refiles the resource under its new key, so its place in the ordered list can change; a walk
    // over the table must not rely on it staying put.
    resource->SetResourceID(id);
  }
  mResult = 0;
}

void MacResourceManager::SetUpdateOnClose(void* handle, const char* type, const char* creator) {
  // Without a table nothing is recorded, so on a new, empty fork this call has to follow the first
  // AddResource.
  if (MacResourceTable* t = FindResourceTable(handle)) t->SetUpdateOnClose(true, type, creator);
}

void MacResourceManager::SetFinderInfo(void* handle, const char* text) {
  if (!text || strnlen(text, 8) < 8) return;
  unsigned char info[16] = {'T',  'E',  'X',  'T',  't',  't',  'x',  't',
                            0x01, 0x00, 0x00, 0x34, 0x00, 0x74, 0x00, 0x00};
  // Text such as TEXTttxt replaces the first eight bytes; the last eight keep the values above.
  // Shorter text changes nothing on the disk.
  std::memcpy(info, text, 8);
  MacBusHold bus;
  MacWrap::GlobalPointer()->MacSetFinderInfo(handle, info);
}

MacResourceTable* MacResourceManager::AddResourceTable(const char* volumeName, const char* fileName,
                                                       void* handle) {
  auto* t = new MacResourceTable(volumeName, fileName, handle);
  mTables.Put(t);
  return t;
}

MacResourceTable* MacResourceManager::FindResourceTable(void* handle) {
  if (!handle) return nullptr;
  return static_cast<MacResourceTable*>(mTables.Get(reinterpret_cast<unsigned long>(handle)));
}

unsigned long MacResourceManager::ReadResourceFile(void* handle, unsigned long offset,
                                                   unsigned long length, void* buffer) {
  return TransferResourceFile(handle, offset, length, buffer, false);
}

unsigned long MacResourceManager::WriteResourceFile(void* handle, unsigned long offset,
                                                    unsigned long length, void* buffer) {
  return TransferResourceFile(handle, offset, length, buffer, true);
}

void MacResourceManager::TruncateResourceFile(void* handle, unsigned long length) {
  MacBusHold bus;
  MacWrap::GlobalPointer()->MacTruncateFile(handle, length, 0);
}

bool MacResourceManager::LoadResourceTable(const char* volumeName, const char* fileName,
                                           void* handle) {
  // A table already loaded is kept, so resources changed in memory are not replaced by the older
  // ones on disk.
  if (FindResourceTable(handle)) return true;
  unsigned char header[16];
  if (ReadResourceFile(handle, 0, 16, header) < 16) return false;
  long long const mapOffset = static_cast<int32_t>(Get32(header + 4));
  long long const mapLength = static_cast<int32_t>(Get32(header + 12));
  // The fork is taken to end with its map: a map at 356 that is 80 bytes long gives 436 bytes to
  // read. The sum is made in 64 bits so that it cannot overflow.
  long long const total = mapOffset + mapLength;
  if (total > kMaxForkBytes) {
    Damaged(fileName);
    return false;
  }
  // A header of zeros means an empty fork, which succeeds without making a table.
  if (total < 1) return true;
  auto* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(total) + 1];
  if (!bytes) return false;
  bool ok = false;
  if (ReadResourceFile(handle, 0, static_cast<unsigned long>(total), bytes) ==
      static_cast<unsigned long>(total))
    ok = ParseFork(volumeName, fileName, handle, bytes, static_cast<unsigned long>(total));
  delete[] bytes;
  return ok;
}

// Every item is checked against the loaded bytes before it is read; a map
// whose items point outside them is refused whole, so no resource of a
// damaged fork is kept.
bool MacResourceManager::ParseFork(const char* volumeName, const char* fileName, void* handle,
                                   const unsigned char* bytes, unsigned long size) {
  long long const total = static_cast<long long>(size);
  // The header itself must lie within what the header claims.
  if (total < 16) {
    Damaged(fileName);
    return false;
  }
  long long const dataStart = static_cast<int32_t>(Get32(bytes));
  long long const mapStart = static_cast<int32_t>(Get32(bytes + 4));
  // 30 bytes reach through the two list offsets at 24 and 26 to the end of the type count at 28 in
  // a usual map.
  if (!Within(mapStart, 30, total)) {
    Damaged(fileName);
    return false;
  }
  long long const typeList = mapStart + Get16(bytes + mapStart + 24);
  long long const nameList = mapStart + Get16(bytes + mapStart + 26);
  // The name list may start exactly at the end, as it does when no resource has a name.
  if (!Within(typeList, 2, total) || !Within(nameList, 0, total) || !Within(dataStart, 0, total)) {
    Damaged(fileName);
    return false;
  }
  // The count is stored less one: 0 means one type, and 0xFFFF reads as -1 and gives none.
  int const types = static_cast<int16_t>(Get16(bytes + typeList)) + 1;
  // First every item is checked, so that nothing is added from a bad map.
  struct Ref {
    char type[4];
    int16_t id;
    long long name;  // -1 none
    long long data;
  };
  std::vector<Ref> refs;
  for (int i = 0; i < types; ++i) {
    long long const item = typeList + 2 + 8LL * i;
    if (!Within(item, 8, total)) {
      Damaged(fileName);
      return false;
    }
    int const count = static_cast<int16_t>(Get16(bytes + item + 4)) + 1;
    // Counted from the type list, not from the start of the map.
    long long const list = typeList + Get16(bytes + item + 6);
    // The limit covers all types together and is tested before the loop, since several types could
    // point at the same references and multiply them.
    if (count > 0 && refs.size() + static_cast<size_t>(count) > kMaxResources) {
      Damaged(fileName);
      return false;
    }
    for (int j = 0; j < count; ++j) {
      long long const at = list + 12LL * j;
      if (!Within(at, 12, total)) {
        Damaged(fileName);
        return false;
      }
      Ref r{};
      std::memcpy(r.type, bytes + item, 4);
      r.id = static_cast<int16_t>(Get16(bytes + at));
      int const nameOffset = static_cast<int16_t>(Get16(bytes + at + 2));
      // A stored 0xFFFF reads as -1 and means the resource has no name.
      r.name = nameOffset < 0 ? -1 : nameList + nameOffset;
      // The top byte of this field is not part of the offset: 0x20000010 gives 0x10.
      r.data = dataStart + (Get32(bytes + at + 4) & 0xFFFFFFu);
      // The order matters: the name's length byte and the four data length bytes are shown to lie
      // inside before they are read to check what follows them.
      if ((r.name >= 0 &&
           (!Within(r.name, 1, total) || !Within(r.name + 1, bytes[r.name], total))) ||
          !Within(r.data, 4, total) || !Within(r.data + 4, Get32(bytes + r.data), total)) {
        Damaged(fileName);
        return false;
      }
      refs.push_back(r);
    }
  }
  // AddResource files into the current fork, so this must be set before the loop below.
  mCurrent = handle;
  // Made here so that an intact map without resources has a table as well.
  if (!FindResourceTable(handle)) AddResourceTable(volumeName, fileName, handle);
  for (const Ref& r : refs) {
    std::string name;
    // A name is stored as a length byte followed by its characters, without a terminator.
    if (r.name >= 0) name.assign(reinterpret_cast<const char*>(bytes + r.name + 1), bytes[r.name]);
    unsigned char* data = NewBuffer(bytes + r.data + 4, Get32(bytes + r.data));
    if (!data) continue;
    // A second resource of the same type and id is not kept.
    if (!AddResource(volumeName, fileName, data, r.type, r.id, name.c_str())) delete[] data;
  }
  return true;
}

bool MacResourceManager::UnloadResourceTable(void* handle, bool write, const char* fileName) {
  MacResourceTable* t = FindResourceTable(handle);
  if (!t) return true;
  // Every false return leaves both the fork and the table as they were. Past this point there is
  // at least one type, so the counts less one below cannot go negative.
  if (t->GetNumResources() == 0) return false;
  // Resources grouped by type, types in the order they first appear in the
  // ordered list (which keeps one type's resources together already).
  std::vector<std::vector<MacResource*>> groups;
  unsigned long dataLength = 0, nameLength = 0;
  for (MacResource* r = t->GetFirstResource(); r; r = t->GetNextResource(r)) {
    // Each resource takes four length bytes besides its data, even when it is empty.
    dataLength += r->GetResourceDataLength() + 4ul;
    if (r->GetResourceName() && r->GetResourceName()[0])
      nameLength += strnlen(r->GetResourceName(), 255) + 1;
    std::vector<MacResource*>* group = nullptr;
    for (auto& g : groups)
      if (std::memcmp(g.front()->GetResourceType(), r->GetResourceType(), 4) == 0) group = &g;
    if (group)
      group->push_back(r);
    else
      groups.push_back({r});
  }
  unsigned long const types = groups.size();
  unsigned long const resources = static_cast<unsigned long>(t->GetNumResources());
  // 30 bytes of fixed map, 8 for each type, 12 for each resource: two types and three resources
  // put the references at 46 and the names at 82.
  unsigned long const refsAt = 30 + 8 * types;
  unsigned long const namesAt = refsAt + 12 * resources;
  // The limits tested next come from the field widths: 16 bits for the name list, 15 for a name's
  // offset, as a negative one means no name, and 24 for a data offset.
  unsigned long const mapLength = namesAt + nameLength;
  // Offsets the map cannot express: nothing is written.
  if (namesAt > 0xFFFF || nameLength > 0x7FFF || dataLength > 0xFFFFFF) return false;
  unsigned long const mapStart = 256 + dataLength;
  unsigned long const size = mapStart + mapLength;
  // Zero-filled, so fields that are not set below go out as zero.
  std::vector<unsigned char> image(size + 1, 0);
  unsigned char* const b = image.data();
  // The map begins with a copy of the header, so the same four values are written in both places.
  for (unsigned char* at : {b, b + mapStart}) {
    Put32(at, 256);
    Put32(at + 4, static_cast<uint32_t>(mapStart));
    Put32(at + 8, static_cast<uint32_t>(dataLength));
    Put32(at + 12, static_cast<uint32_t>(mapLength));
  }
  Put16(b + mapStart + 24, 28);
  Put16(b + mapStart + 26, static_cast<uint32_t>(namesAt));
  Put16(b + mapStart + 28, static_cast<uint32_t>(types - 1));
  // data, item and ref are positions in the image, while name counts from the start of the name
  // list, the form the reference stores.
  unsigned long data = 256, item = mapStart + 30, ref = mapStart + refsAt, name = 0;
  unsigned long const typeList = mapStart + 28;
  for (const auto& g : groups) {
    std::memcpy(b + item, g.front()->GetResourceType(), 4);
    Put16(b + item + 4, static_cast<uint32_t>(g.size() - 1));
    // Relative to the type list, as ParseFork reads it: with two types the first list is at 46 -
    // 28 = 18.
    Put16(b + item + 6, static_cast<uint32_t>(ref - typeList));
    item += 8;
    for (MacResource* r : g) {
      uint32_t const length = r->GetResourceDataLength();
      // Written afresh because the prefix in memory is in host order and cannot be copied along
      // with the data.
      Put32(b + data, length);
      if (length) std::memcpy(b + data + 4, r->GetResourceActualDataPtr(), length);
      Put16(b + ref, static_cast<uint16_t>(r->GetResourceID()));
      const char* n = r->GetResourceName();
      if (n && n[0]) {
        // Cut at 255 to fit the length byte; the sizing pass above uses the same limit, and the
        // two must agree or names would overrun their space.
        size_t const len = strnlen(n, 255);
        Put16(b + ref + 2, static_cast<uint32_t>(name));
        b[mapStart + namesAt + name] = static_cast<unsigned char>(len);
        std::memcpy(b + mapStart + namesAt + name + 1, n, len);
        name += len + 1;
      } else {
        Put16(b + ref + 2, 0xFFFF);
      }
      // Data offsets count from the data start at 256, so the first resource gets 0. Byte ref + 4
      // stays zero.
      Put24(b + ref + 5, static_cast<uint32_t>(data - 256));
      data += length + 4ul;
      ref += 12;
    }
  }
  std::string const plain = fileName ? fileName : "";
  // At most 31 characters after the length byte at 48, so the name ends by 79 and stays clear of
  // the type at 82.
  size_t const nameLen = plain.size() > 31 ? 31 : plain.size();
  b[48] = static_cast<unsigned char>(nameLen);
  std::memcpy(b + 49, plain.data(), nameLen);
  const char* type = t->GetFileTypeOnClose()[0] ? t->GetFileTypeOnClose() : cStandardMacType;
  const char* creator =
      t->GetCreatorTypeOnClose()[0] ? t->GetCreatorTypeOnClose() : cStandardMacCreator;
  std::memcpy(b + 82, type, 4);
  std::memcpy(b + 86, creator, 4);
  if (write) {
    WriteResourceFile(handle, 0, size, b);
    // The fork ends with the image: nothing of an older, longer one stays.
    TruncateResourceFile(handle, size);
  }
  mTables.Remove(t);
  // Deletes the resources too, so pointers obtained from GetResource for this fork are no longer
  // valid.
  delete t;
  return true;
}
