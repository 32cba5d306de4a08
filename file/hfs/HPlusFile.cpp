// Files and folders on a mounted HFS+ volume: Mac paths (":" separated),
// opening, creating, closing and committing files, folders, deletion,
// listing and Finder information. Catalog records in use are held in the
// open-record table; modified ones reach the catalog at commit and close.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/hfs/FieldCopy.h"

namespace {

constexpr int kModified = 3;
constexpr int kFolderNotEmpty = -532;

int strcmpi(char const* a, char const* b) {
  for (;; ++a, ++b) {
    int const ca = std::tolower(static_cast<unsigned char>(*a));
    int const cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void Copy(char* to, char const* from) {
  CopyField(to, from, 255);
  to[255] = 0;
}

// The catalog record of (parent, name) with its stored name; -453 when the
// catalog holds no such name.
int Lookup(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* out, char* stored) {
  unsigned long foundParent = 0;
  char foundName[256] = {};
  int const s = GetCatalogRecord(m, parent, name, out, &foundParent, foundName);
  if (s != 0 && s != -105 && s != -106) return s;
  if (s == -106 || foundParent != parent || strcmpi(foundName, name) != 0) return -453;
  if (stored != nullptr) Copy(stored, foundName);
  return 0;
}

int OpenRoot(HMNT_RECORD* m, CAT_RECORD* out, char* volumeName) {
  char highest[256];
  std::memset(highest, 0xFF, 255);
  highest[255] = 0;
  unsigned long parent = 0;
  char name[256] = {};
  int const s = GetCatalogRecord(m, 1, highest, out, &parent, name);
  if ((s != 0 && s != -105) || parent != 1 || out->type != kFolderRecord) return -450;
  if (volumeName != nullptr) Copy(volumeName, name);
  return 0;
}

// The open record of a folder known by its key, made from the catalog when
// it is not open yet.
int OpenFolderRecord(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD const& rec,
                     CAT_RECORD** out) {
  if (CAT_RECORD* open = GetNode(m, parent, name)) {
    *out = open;
    return 0;
  }
  CAT_RECORD* fresh = AllocOpenCatRec(m);
  if (fresh == nullptr) return -514;
  *fresh = rec;
  fresh->status = 0;
  fresh->openCount = 0;
  CacheDirectoryEntry(m, parent, rec.id, name, fresh);
  if (GetNode(m, parent, name) != fresh) PutNode(m, parent, name, fresh);
  *out = fresh;
  return 0;
}

struct Parent {
  CAT_RECORD* record = nullptr;  // open record of the parent folder
  unsigned long parentParentId = 0;
  char parentName[256] = {};
  char last[256] = {};
};

// The parent folder of a path's last element.
int ResolveParent(HMNT_RECORD* m, char const* path, Parent* p) {
  if (path == nullptr) return cInvalidValue;
  std::string const s(path);
  size_t const colon = s.rfind(':');
  if (colon == std::string::npos) return -526;
  CAT_RECORD rec{};
  if (colon == 0) {
    if (s.size() < 2 || s.size() >= 256) return -500;
    char volume[256];
    if (int const e = OpenRoot(m, &rec, volume); e != 0) return e;
    p->parentParentId = 1;
    Copy(p->parentName, volume);
    Copy(p->last, s.c_str() + 1);
  } else {
    std::string const head = s.substr(0, colon), tail = s.substr(colon + 1);
    if (tail.empty() || tail.size() > 255) return -500;
    unsigned long pp = 0;
    char name[256] = {};
    if (int const e = mResolvePathName(m, head.c_str(), nullptr, &rec, &pp, name); e != 0) return e;
    p->parentParentId = pp;
    Copy(p->parentName, name);
    Copy(p->last, tail.c_str());
  }
  if (rec.type != kFolderRecord) return -499;
  return OpenFolderRecord(m, p->parentParentId, p->parentName, rec, &p->record);
}

int ParentById(HMNT_RECORD* m, unsigned long folder, char const* name, Parent* p) {
  if (name == nullptr || std::strlen(name) == 0 || std::strlen(name) > 255) return -500;
  CAT_RECORD* rec = nullptr;
  if (int const e = GetParentInfo(m, folder, &rec, &p->parentParentId, p->parentName); e != 0)
    return e;
  if (rec == nullptr || rec->type != kFolderRecord) return -499;
  p->record = rec;
  Copy(p->last, name);
  return 0;
}

int WriteIfModified(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* rec) {
  if (rec == nullptr || rec->status != kModified) return 0;
  return PutCatalogRecord(m, parent, name, rec) == 0 ? 0 : -525;
}

int FlushAll(HMNT_RECORD* m) {
  if (int const s = BTreeFlush(m, 0); s != 0) return s;
  if (int const s = WriteVolBMap(m); s != 0) return s;
  return WriteVolInfo(m);
}

// Frees every block of one fork and empties it.
int EmptyFork(HMNT_RECORD* m, CAT_RECORD* file, bool resource) {
  UForkData& fork = resource ? file->resourceFork : file->dataFork;
  if (fork.totalBlocks != 0) {
    std::vector<LargeExtentDesc> list;
    if (int const s = GetUExtents(m, file->id, resource, &fork, 0, fork.totalBlocks, &list); s != 0)
      return s;
    if (int const s = FreeForkSpace(m, resource ? 0xFF : 0x00, file->id, list.data(),
                                    static_cast<long>(list.size()), 0);
        s != 0)
      return s;
  }
  fork = UForkData{};
  fork.clumpSize = m->vh.dataClumpSize;
  if (!resource) file->accessDate = static_cast<uint32_t>(now());
  m->headerDirty = 1;
  file->status = kModified;
  return 0;
}

void NewFileFields(HMNT_RECORD* m, CAT_RECORD* r, unsigned long id) {
  r->type = kFileRecord;
  r->flags = 2;
  r->id = static_cast<uint32_t>(id);
  std::memcpy(r->userInfo, "TEXTttxt", 8);
  std::memset(r->userInfo + 8, 0, 2);  // Finder flags
  r->textEncoding = 0x20000;
  r->createDate = r->contentModDate = r->accessDate = static_cast<uint32_t>(now());
  r->backupDate = static_cast<uint32_t>(never());
  r->dataFork = UForkData{};
  r->resourceFork = UForkData{};
  r->dataFork.clumpSize = r->resourceFork.clumpSize = m->vh.dataClumpSize;
}

// The open file's record, its folder and the names they go by.
void PlaceOpened(hpfile* f, CAT_RECORD* rec, Parent const& p, unsigned long folder,
                 char const* stored) {
  f->file = rec;
  f->parent = p.record;
  f->parentId = folder;
  f->parentParentId = p.parentParentId;
  Copy(f->name, stored);
  Copy(f->parentName, p.parentName);
}

}  // namespace

int mResolvePathName(HMNT_RECORD* m, char const* path, CAT_RECORD* start, CAT_RECORD* out,
                     unsigned long* parentId, char* name) {
  if (m == nullptr || path == nullptr || out == nullptr) return cInvalidValue;
  std::string copy;
  try {
    copy = path;
  } catch (...) {
    return -451;
  }
  char stored[256] = {};
  if (copy == ":") {
    if (int const e = OpenRoot(m, out, stored); e != 0) return e;
    if (parentId != nullptr) *parentId = 1;
    if (name != nullptr) Copy(name, stored);
    return 0;
  }
  CAT_RECORD current{};
  unsigned long folder;
  size_t at = 0;
  if (!copy.empty() && copy[0] == ':') {
    folder = 2;
    at = 1;
    current.type = kFolderRecord;
    current.id = 2;
  } else {
    if (start == nullptr || start->type != kFolderRecord) return -455;
    current = *start;
    folder = start->id;
  }
  unsigned long lastParent = folder;
  bool any = false;
  while (at <= copy.size()) {
    size_t const end = std::min(copy.find(':', at), copy.size());
    std::string const part = copy.substr(at, end - at);
    at = end + 1;
    if (part.empty()) {
      if (end >= copy.size()) break;
      continue;  // doubled separators
    }
    if (current.type == kFileRecord) return -454;
    if (current.type != kFolderRecord) return -456;
    if (part.size() > 255) return -452;
    CAT_RECORD found{};
    if (int const e = Lookup(m, current.id, part.c_str(), &found, stored); e != 0) return e;
    lastParent = current.id;
    current = found;
    any = true;
  }
  if (!any) return -452;
  *out = current;
  if (parentId != nullptr) *parentId = lastParent;
  if (name != nullptr) Copy(name, stored);
  return 0;
}

int OpenFile(HMNT_RECORD* m, char const* path, int mode, unsigned long parentId, unsigned char fork,
             hpfile* f) {
  if (m == nullptr || f == nullptr || path == nullptr) return cInvalidValue;
  f->mount = m;
  f->mode = static_cast<unsigned>(mode);
  f->fork = fork;
  f->extentsDirty = 0;
  f->extents.clear();
  f->position = 0;
  f->valid = 0;
  Parent p;
  if (parentId == 1) {
    if (path[0] != ':') return -526;
    int const e = ResolveParent(m, path, &p);
    if (e == -499) return -526;
    if (e != 0) return e;
  } else {
    if (int const e = ParentById(m, parentId, path, &p); e != 0) return e;
  }
  unsigned long const folder = p.record->id;
  CAT_RECORD* rec = GetNode(m, folder, p.last);
  char stored[256];
  Copy(stored, p.last);
  if (rec == nullptr) {
    CAT_RECORD found{};
    if (int const e = Lookup(m, folder, p.last, &found, stored); e != 0) return e;
    if ((rec = GetNode(m, folder, stored)) == nullptr) {
      rec = AllocOpenCatRec(m);
      if (rec == nullptr) return -514;
      *rec = found;
      rec->status = 0;
      rec->openCount = 0;
      PutNode(m, folder, stored, rec);
    }
  }
  if (rec->type != kFileRecord) return -527;
  ++rec->openCount;
  PlaceOpened(f, rec, p, folder, stored);
  if (f->mode & kModeTruncate)
    if (int const e = EmptyFork(m, rec, fork != 0); e != 0) return e;
  if (int const e = GetCompleteExtentList(m, f); e != 0) {
    --rec->openCount;
    return e;
  }
  f->position = (f->mode & kModeAppend) ? f->Fork().LogicalSize() : 0;
  f->valid = 'V';
  return 0;
}

int CreateFile(HMNT_RECORD* m, char const* path, unsigned long parentId, int mode, hpfile* f) {
  if (m == nullptr || f == nullptr || path == nullptr) return cInvalidValue;
  Parent p;
  int const e = parentId == 0 ? ResolveParent(m, path, &p) : ParentById(m, parentId, path, &p);
  if (e != 0) return e;
  unsigned long const folder = p.record->id;
  char stored[256];
  Copy(stored, p.last);
  CAT_RECORD* rec = GetNode(m, folder, p.last);
  bool reused = rec != nullptr;
  if (!reused) {
    CAT_RECORD found{};
    int const l = Lookup(m, folder, p.last, &found, stored);
    if (l != 0 && l != -453) return l;
    if (l == 0) {
      if (found.type != kFileRecord) return -530;
      rec = AllocOpenCatRec(m);
      if (rec == nullptr) return -514;
      *rec = found;
      rec->openCount = 0;
      PutNode(m, folder, stored, rec);
      reused = true;
    }
  }
  unsigned long id;
  if (reused) {
    if (rec->type != kFileRecord) return -530;
    if (int const r = EmptyFork(m, rec, false); r != 0) return r;
    if (int const r = EmptyFork(m, rec, true); r != 0) return r;
    id = rec->id;
  } else {
    rec = AllocOpenCatRec(m);
    if (rec == nullptr) return -514;
    *rec = CAT_RECORD{};
    id = m->vh.nextCatalogID++;
    m->headerDirty = 1;
  }
  NewFileFields(m, rec, id);
  p.record->accessDate = static_cast<uint32_t>(now());
  if (!reused) {
    ++p.record->valence;
    ++m->vh.fileCount;
    m->headerDirty = 1;
  }
  rec->status = kModified;
  if (!reused) PutNode(m, folder, stored, rec);
  f->mount = m;
  PlaceOpened(f, rec, p, folder, stored);
  f->extents.clear();
  f->extentsDirty = 0;
  f->fork = 0;
  f->mode = static_cast<unsigned>(mode);
  f->position = 0;
  f->valid = 'V';
  p.record->status = kModified;
  if (!reused) {
    CAT_RECORD* thread = AllocOpenCatRec(m);
    if (thread == nullptr) return -514;
    *thread = CAT_RECORD{};
    thread->type = kFileThread;
    thread->threadParent = static_cast<uint32_t>(folder);
    thread->threadName = ConvertToUnicode(stored);
    thread->status = kModified;
    PutNode(m, id, "", thread);
  }
  return 0;
}

int CommitWrites(hpfile* f) {
  if (f == nullptr || f->mount == nullptr) return cInvalidValue;
  HMNT_RECORD* m = f->mount;
  int first = 0;
  auto note = [&](int s) {
    if (first == 0) first = s;
  };
  if (f->extentsDirty) note(WriteExtentList(f));
  note(WriteIfModified(m, f->parentParentId, f->parentName, f->parent));
  note(WriteIfModified(m, f->parentId, f->name, f->file));
  note(BTreeFlush(m, 0));
  note(WriteVolBMap(m));
  note(WriteVolInfo(m));
  return first;
}

int CloseFile(hpfile* f) {
  if (f == nullptr || f->mount == nullptr || f->file == nullptr) return cInvalidValue;
  HMNT_RECORD* m = f->mount;
  if (CAT_RECORD* thread = GetNode(m, f->file->id, "");
      thread != nullptr && thread->type == kFileThread) {
    if (PutCatalogRecord(m, f->file->id, "", thread) != 0) return -525;
    DeleteNode(m, f->file->id, "");
  }
  int const commit = CommitWrites(f);
  WriteIfModified(m, f->parentParentId, f->parentName, f->parent);
  WriteIfModified(m, f->parentId, f->name, f->file);
  if (f->file->openCount > 0) --f->file->openCount;
  if (f->file->openCount == 0) DeleteNode(m, f->parentId, f->name);
  f->extents.clear();
  f->valid = 0;
  f->file = nullptr;
  // A failed write is not lost in silence.
  return commit;
}

int CreateFolder(HMNT_RECORD* m, unsigned long parentId, char const* path, unsigned long* newId) {
  if (m == nullptr || path == nullptr || newId == nullptr) return cInvalidValue;
  if ((parentId != 0 && std::strlen(path) > 255) || std::strlen(path) > 256) return -608;
  Parent p;
  int const e = parentId == 0 ? ResolveParent(m, path, &p) : ParentById(m, parentId, path, &p);
  if (e != 0) return e;
  unsigned long const folder = p.record->id;
  if (CAT_RECORD* open = GetNode(m, folder, p.last)) {
    *newId = open->id;
    return -531;
  }
  CAT_RECORD found{};
  char stored[256];
  int const l = Lookup(m, folder, p.last, &found, stored);
  if (l == 0) {
    *newId = found.id;
    return -531;
  }
  if (l != -453) return l;
  CAT_RECORD rec{};
  rec.type = kFolderRecord;
  rec.id = m->vh.nextCatalogID++;
  rec.createDate = rec.contentModDate = rec.accessDate = static_cast<uint32_t>(now());
  rec.backupDate = static_cast<uint32_t>(never());
  m->headerDirty = 1;
  m->changed = 1;
  if (int const s = PutCatalogRecord(m, folder, p.last, &rec); s != 0) return s;
  CAT_RECORD thread{};
  thread.type = kFolderThread;
  thread.threadParent = static_cast<uint32_t>(folder);
  thread.threadName = ConvertToUnicode(p.last);
  if (int const s = PutCatalogRecord(m, rec.id, "", &thread); s != 0) {
    if (DelCatalogRecord(m, folder, p.last) != 0) return -479;
    return s;
  }
  ++p.record->valence;
  p.record->accessDate = static_cast<uint32_t>(now());
  ++m->vh.folderCount;
  if (CAT_RECORD* open = AllocOpenCatRec(m)) {
    *open = rec;
    PutNode(m, folder, p.last, open);
    CacheDirectoryEntry(m, folder, rec.id, p.last, open);
  }
  if (PutCatalogRecord(m, p.parentParentId, p.parentName, p.record) != 0) return -525;
  *newId = rec.id;
  return FlushAll(m);
}

int DeleteFile(HMNT_RECORD* m, char const* path, unsigned long parentId) {
  if (m == nullptr || path == nullptr) return cInvalidValue;
  Parent p;
  int const e = parentId == 0 || parentId == 1 ? ResolveParent(m, path, &p)
                                               : ParentById(m, parentId, path, &p);
  if (e != 0) return e;
  unsigned long const folder = p.record->id;
  char stored[256];
  Copy(stored, p.last);
  CAT_RECORD rec{};
  CAT_RECORD* open = GetNode(m, folder, p.last);
  if (open != nullptr)
    rec = *open;
  else if (int const l = Lookup(m, folder, p.last, &rec, stored); l != 0)
    return l;
  if (rec.type != kFileRecord) return -497;
  for (bool resource : {false, true})
    if (int const s = EmptyFork(m, &rec, resource); s != 0) return s;
  if (DelCatalogRecord(m, folder, stored) != 0) return -490;
  if (DelCatalogRecord(m, rec.id, "") != 0) return -525;
  p.record->accessDate = static_cast<uint32_t>(now());
  if (m->vh.fileCount > 0) --m->vh.fileCount;
  m->headerDirty = 1;
  m->changed = 1;
  if (p.record->valence > 0) --p.record->valence;
  if (PutCatalogRecord(m, p.parentParentId, p.parentName, p.record) != 0) return -525;
  DeleteNode(m, folder, stored);
  DeleteNode(m, rec.id, "");
  return FlushAll(m);
}

int DeleteFolder(HMNT_RECORD* m, unsigned long parentId, unsigned long folderId, char const* path) {
  if (m == nullptr || path == nullptr) return cInvalidValue;
  if (std::strlen(path) > 256) return -608;
  Parent p;
  int const e = parentId == 0 || parentId == 1 ? ResolveParent(m, path, &p)
                                               : ParentById(m, parentId, path, &p);
  if (e != 0) return e;
  unsigned long const folder = p.record->id;
  CAT_RECORD rec{};
  char stored[256];
  if (int const l = Lookup(m, folder, p.last, &rec, stored); l != 0) return l;
  if (rec.type != kFolderRecord || (folderId != 0 && folderId != rec.id && parentId > 1))
    return -492;
  // Only an empty folder goes; its record, its thread and the counts.
  if (rec.valence != 0) return kFolderNotEmpty;
  if (CAT_RECORD* open = GetNode(m, folder, stored); open != nullptr && open->valence != 0)
    return kFolderNotEmpty;
  if (DelCatalogRecord(m, folder, stored) != 0) return -490;
  if (DelCatalogRecord(m, rec.id, "") != 0) return -525;
  DeleteNode(m, folder, stored);
  if (p.record->valence > 0) --p.record->valence;
  p.record->accessDate = static_cast<uint32_t>(now());
  if (m->vh.folderCount > 0) --m->vh.folderCount;
  m->headerDirty = 1;
  m->changed = 1;
  if (PutCatalogRecord(m, p.parentParentId, p.parentName, p.record) != 0) return -525;
  return FlushAll(m);
}

namespace {

// Whether a folder lies on the thread chain from a folder up to the root.
int IsMoveParentIntoChild(HMNT_RECORD* m, unsigned long moved, unsigned long destination) {
  unsigned long at = destination;
  for (int steps = 0; at != 1; ++steps) {
    if (at == moved) return -515;
    if (at == 2) return 0;
    if (steps > 10000) return -518;
    CAT_RECORD thread{};
    unsigned long parent = 0;
    char name[256];
    int const s = GetCatalogRecord(m, at, "", &thread, &parent, name);
    if (s != 0 || thread.type != kFolderThread) return -518;
    at = thread.threadParent;
  }
  return 0;
}

CAT_RECORD Thread(int16_t type, unsigned long parent, char const* name) {
  CAT_RECORD t{};
  t.type = type;
  t.threadParent = static_cast<uint32_t>(parent);
  t.threadName = ConvertToUnicode(name);
  return t;
}

}  // namespace

int Rename(HMNT_RECORD* m, char const* oldPath, char const* newPath) {
  if (m == nullptr || oldPath == nullptr || newPath == nullptr) return cInvalidValue;
  Parent from, to;
  if (int const e = ResolveParent(m, oldPath, &from); e != 0) return e;
  char stored[256];
  CAT_RECORD rec{};
  if (int const l = Lookup(m, from.record->id, from.last, &rec, stored); l != 0) return l;
  if (CAT_RECORD* open = GetNode(m, from.record->id, stored)) rec = *open;
  char const* colon = std::strrchr(newPath, ':');
  if (std::strlen(colon != nullptr ? colon + 1 : newPath) >= 256) return -502;
  if (int const e = ResolveParent(m, newPath, &to); e != 0) return e;
  unsigned long const source = from.record->id, destination = to.record->id;
  CAT_RECORD existing{};
  if (rec.type != kFolderRecord && rec.type != kFileRecord) return -513;
  int const there = Lookup(m, destination, to.last, &existing, nullptr);
  if (there == 0) return -512;
  if (there != -453) return there;
  bool const folder = rec.type == kFolderRecord;
  int16_t const threadType = folder ? kFolderThread : kFileThread;
  if (folder) {
    if (int const e = IsMoveParentIntoChild(m, rec.id, destination); e != 0) return e;
  }
  CAT_RECORD oldThread{};
  unsigned long tp = 0;
  char tn[256];
  int const t = GetCatalogRecord(m, rec.id, "", &oldThread, &tp, tn);
  bool const haveThread = t == 0 && oldThread.type == threadType;
  if (folder && !haveThread) return -504;
  if (PutCatalogRecord(m, destination, to.last, &rec) != 0) return folder ? -507 : -510;
  if (haveThread) {
    // The thread names the item's new place (a moved file's too).
    CAT_RECORD thread = Thread(threadType, destination, to.last);
    if (PutCatalogRecord(m, rec.id, "", &thread) != 0) {
      if (DelCatalogRecord(m, destination, to.last) != 0) return -517;
      return -505;
    }
  }
  if (DelCatalogRecord(m, source, stored) != 0) {
    bool undone = DelCatalogRecord(m, destination, to.last) == 0;
    if (haveThread) undone = PutCatalogRecord(m, rec.id, "", &oldThread) == 0 && undone;
    if (!folder) return -509;
    return undone ? -505 : -517;
  }
  unsigned long const stamp = now();
  ++to.record->valence;
  if (from.record->valence > 0) --from.record->valence;
  to.record->accessDate = from.record->accessDate = static_cast<uint32_t>(stamp);
  m->headerDirty = 1;
  SetStatusOfMatchingOpenCatRecs(m, &rec, 2);
  // Nothing may find the item under its old key any more.
  if (CAT_RECORD* open = GetNode(m, source, stored); open != nullptr && open->openCount == 0)
    DeleteNode(m, source, stored);
  ForgetDirectoryCache(m);
  if (PutCatalogRecord(m, from.parentParentId, from.parentName, from.record) != 0) return -525;
  if (PutCatalogRecord(m, to.parentParentId, to.parentName, to.record) != 0) return -525;
  return FlushAll(m);
}

int DirEntries(HMNT_RECORD* m, unsigned long folderId, std::vector<catrecandname>* out) {
  // A count or a negative status.
  auto fail = [](int s) { return s > 0 ? -s : s; };
  if (m == nullptr || out == nullptr) return fail(cInvalidValue);
  out->clear();
  BT_HEADER* t = &m->catalog;
  // From the folder's thread record (its smallest key) forward along the
  // leaves while the records belong to the folder.
  unsigned char key[cMaxKeyLength + 2];
  KeyBldCat(folderId, "", key);
  std::vector<unsigned char> node(NodeBufferSize(m, t));
  SEARCH_STACK_ELEM stack[10];
  int const s = BTreeSearch(m, t, node.data(), key, nullptr, nullptr, stack, nullptr);
  if (s != 0 && s != -105 && s != -106) return fail(s);
  if (s == -106 && t->root == 0) return 0;
  unsigned long current = stack[1].node;
  unsigned index = stack[1].index == 0 ? 0 : stack[1].index - 1u;
  for (unsigned long steps = 0; current != 0; ++steps) {
    if (current >= t->totalNodes || steps > t->totalNodes) return fail(cInvalidBTreeNode);
    if (int const r = BT_ReadNode(m, t, current, node.data()); r != 0) return fail(r);
    if (CheckNodeLayout(t, node.data()) != 0 || node[8] != 0xFF) return fail(cInvalidBTreeNode);
    unsigned const n = Get16BitWord(node.data() + 10);
    for (unsigned i = index; i < n; ++i) {
      unsigned char const* r = node.data() + RecordOffset(t, node.data(), i);
      unsigned const len = RecordLength(t, node.data(), i);
      if (len < 8) return fail(cBadKey);
      unsigned const k = KeyLength(r);
      if (k > len || k > cMaxKeyLength + 2) return fail(cBadKey);
      unsigned long const parent = Get32BitWord(r + 2);
      if (parent < folderId) continue;
      if (parent > folderId) {
        std::reverse(out->begin(), out->end());
        return static_cast<int>(out->size());
      }
      catrecandname e{};
      if (PhysicToCatalogRecord(m, r + k, len - k, &e.record) != 0) continue;
      if (e.record.type != kFolderRecord && e.record.type != kFileRecord) continue;
      KeyUnBldCat(r, nullptr, e.name);
      if (CAT_RECORD* open = FindIdOnCatRecTable(m, &e.record)) e.record = *open;
      try {
        out->push_back(e);
      } catch (...) {
        return -473;
      }
    }
    index = 0;
    current = Get32BitWord(node.data());
  }
  // Listed in descending name order, as the catalog walk from the top gives.
  std::reverse(out->begin(), out->end());
  return static_cast<int>(out->size());
}

int FindFirstFile(char* name, HMNT_RECORD* m, unsigned long folderId) {
  std::vector<catrecandname> list;
  if (name == nullptr || DirEntries(m, folderId, &list) <= 0) return 0;
  for (auto const& e : list)
    if (e.record.type == kFileRecord) {
      std::strcpy(name, e.name);
      return 1;
    }
  return 0;
}

unsigned long long GetPhysicalSize(hpfile* f) {
  if (f == nullptr || f->file == nullptr || f->file->type != kFileRecord) return 0;
  return static_cast<unsigned long long>(f->Fork().totalBlocks) * f->mount->vh.blockSize;
}

namespace {

// Lays bytes over the Finder information of an open file's record (type,
// creator and flags: 8 bytes; or the 16 extended ones), which is then
// written back with the file.
int SetFinderField(hpfile* f, unsigned char const* bytes, bool extended) {
  if (f == nullptr || f->valid != 'V' || bytes == nullptr) return -552;
  if (f->file == nullptr || f->file->type != kFileRecord) return -553;
  if (extended)
    std::memcpy(f->file->finderInfo, bytes, 16);
  else
    std::memcpy(f->file->userInfo, bytes, 8);
  f->file->status = kModified;
  return 0;
}

}  // namespace

int SetFinderInfo(hpfile* f, unsigned char const* typeCreator) {
  return SetFinderField(f, typeCreator, false);
}

int SetFinderInfo2(hpfile* f, unsigned char const* extended) {
  return SetFinderField(f, extended, true);
}

int GetFinderInfo(hpfile* f, unsigned char* typeCreator, unsigned char* extended) {
  if (f == nullptr || f->valid != 'V') return -552;
  if (f->file == nullptr || f->file->type != kFileRecord) return -554;
  if (typeCreator != nullptr) std::memcpy(typeCreator, f->file->userInfo, 8);
  if (extended != nullptr) std::memcpy(extended, f->file->finderInfo, 16);
  return 0;
}

unsigned char* getVolName(HMNT_RECORD* m, int* status) {
  int local = 0;
  if (status == nullptr) status = &local;
  if (m == nullptr) {
    *status = cInvalidValue;
    return nullptr;
  }
  // The volume's name is the root folder's.
  CAT_RECORD root{};
  char name[256] = {};
  if ((*status = OpenRoot(m, &root, name)) != 0) return nullptr;
  auto* block = new (std::nothrow) unsigned char[26]();
  if (block == nullptr) {
    *status = cOutOfMemory;
    return nullptr;
  }
  CopyField(reinterpret_cast<char*>(block), name, 25);
  return block;
}
