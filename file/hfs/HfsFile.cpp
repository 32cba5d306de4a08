// The top of the HFS engine: paths, files with both forks and their extents,
// directory entries, folders, and renaming and moving.
#include <algorithm>
#include <cstring>
#include <new>

#include "file/hfs/HfsEngine.h"
#include "file/hfs/FieldCopy.h"

namespace {

bool ReadOnly(hfsvol const* vol) { return (vol->flags & kVolReadOnly) != 0; }

uint32_t Now() { return d_mtime(std::time(nullptr)); }

// Shorter text is padded with spaces: "AB" gives 0x41422020, and null gives four spaces.
// Characters after the fourth are ignored.
uint32_t FourChars(char const* text) {
  unsigned char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && text != nullptr && text[i] != 0; ++i)
    c[i] = static_cast<unsigned char>(text[i]);
  return d_getul(c);
}

// out needs five bytes. Storing the high byte first keeps the characters in reading order, and
// padding spaces stay in the text.
void FourText(uint32_t value, char* out) {
  d_putul(reinterpret_cast<unsigned char*>(out), value);
  out[4] = 0;
}

// Puts the item at the front in constant time. The item must not be in a list already, since its
// links are overwritten.
template <typename T>
void Link(T** head, T* item) {
  item->prev = nullptr;
  item->next = *head;
  if (*head != nullptr) (*head)->prev = item;
  *head = item;
}

// The head moves only if the item was first. Clearing both links afterwards leaves no pointers
// from the item into the list.
template <typename T>
void Unlink(T** head, T* item) {
  if (item->prev != nullptr) item->prev->next = item->next;
  if (item->next != nullptr) item->next->prev = item->prev;
  if (*head == item) *head = item->next;
  item->prev = item->next = nullptr;
}

// An id together with an empty name is the key of that id's thread, so the same call removes both
// entries and threads.
int DeleteCatalogKey(hfsvol* vol, uint32_t parid, char const* name) {
  CatKeyRec key;
  unsigned char packed[64];
  r_makecatkey(&key, parid, name);
  r_packcatkey(&key, packed, nullptr);
  return bt_delete(&vol->cat, packed);
}

// Key and data are packed into one buffer, because bt_insert takes the record as a single run of
// bytes.
int InsertCatalog(hfsvol* vol, uint32_t parid, char const* name, CatDataRec const* data) {
  CatKeyRec key;
  unsigned char record[kMaxRecordBytes];
  int len = 0;
  r_makecatkey(&key, parid, name);
  r_packcatrec(&key, data, record, &len);
  return bt_insert(&vol->cat, record, len);
}

// The directory a path's own name: its thread gives parent and name.
int ResolveSelf(hfsvol* vol, uint32_t dirid, CatDataRec* data, uint32_t* parid, char* fname,
                node* np) {
  // A folder id alone doesn't lead to the folder's record, which is keyed by parent and name. The
  // thread supplies that pair and a second search finds the record. If the thread names an entry
  // that isn't there, the catalog contradicts itself, hence EIO rather than ENOENT.
  CatDataRec thread;
  int const found = v_getthread(vol, dirid, &thread, nullptr, cdrThdRec);
  if (found == -1) return -1;
  if (found == 0) return hfs_fail(ENOENT, "can't find parent directory");
  if (parid != nullptr) *parid = thread.thd.thdParID;
  int const self = v_catsearch(vol, thread.thd.thdParID, thread.thd.thdCName, data, fname, np);
  if (self == 0) return hfs_fail(EIO, "unexpected catalog record");
  return self;
}

// The file's overflow extents record from allocation block `start` (into
// rec and *np, either may be null): 0, or -1 (EIO when there is none).
int FindExtents(hfsfile* file, unsigned long start, ExtDescriptor* rec, node* np) {
  int const found = v_extsearch(file, static_cast<unsigned>(start), rec, np);
  if (found == -1) return -1;
  if (found == 0) return hfs_fail(EIO, "file extents exceed file physical length");
  return 0;
}

// The volume (the current one when null) and v_resolve for a path that must
// name an entry: 0, or -1 (ENOENT when there is none).
int ResolveEntry(hfsvol** vol, char const* path, CatDataRec* data, uint32_t* parid, char* name,
                 node* np) {
  if (v_getvol(vol) == -1) return -1;
  int const found = v_resolve(vol, path, data, parid, name, np);
  // hfs_fail returns -1, so both branches hand the caller the same failure value; only the missing
  // entry needs an error set here.
  if (found <= 0) return found == 0 ? hfs_fail(ENOENT, nullptr) : -1;
  return 0;
}

// ResolveEntry for an entry that must be of that type (`wrongType` when not).
int ResolveOfType(hfsvol** vol, char const* path, int8_t type, int wrongType, CatDataRec* data,
                  uint32_t* parid, char* name) {
  if (ResolveEntry(vol, path, data, parid, name, nullptr) == -1) return -1;
  return data->cdrType == type ? 0 : hfs_fail(wrongType, nullptr);
}

}  // namespace

// ---- files ------------------------------------------------------------------------

void f_init(hfsfile* file, hfsvol* vol, uint32_t cnid, char const* name) {
  // Zeroing everything gives empty forks, no dirty flag, no list links and a parid of 0. It also
  // supplies the terminator that strncpy leaves out for a name of 31 characters or more.
  std::memset(static_cast<void*>(file), 0, sizeof *file);
  file->vol = vol;
  std::strncpy(file->name, name, 31);
  file->cat.cdrType = cdrFilRec;
  file->cat.fil.filFlNum = cnid;
  // This caches the extents of the still empty record. A caller that then assigns file->cat must
  // select the fork again, as hfs_open and hfs_delete do, or ext stays empty.
  f_selectfork(file, kForkData);
}

// The results point into file->cat, so a write through them changes the open file's record, and
// the caller must set kFileDirty for it to reach the disk. Null arguments are skipped.
void f_getptrs(hfsfile* file, uint32_t** lglen, uint32_t** pylen, ExtDescriptor** extrec) {
  auto& f = file->cat.fil;
  bool const rsrc = file->fork != kForkData;
  if (lglen != nullptr) *lglen = rsrc ? &f.filRLgLen : &f.filLgLen;
  if (pylen != nullptr) *pylen = rsrc ? &f.filRPyLen : &f.filPyLen;
  if (extrec != nullptr) *extrec = rsrc ? f.filRExtRec : f.filExtRec;
}

void f_selectfork(hfsfile* file, int fork) {
  // Any fork number but 0 becomes the resource fork, stored as 255.
  file->fork = fork == 0 ? kForkData : kForkRsrc;
  ExtDescriptor* first = nullptr;
  f_getptrs(file, nullptr, nullptr, &first);
  // Both forks share one cache and one position, so a switch reloads the first record and starts
  // again at byte 0.
  std::memcpy(file->ext, first, sizeof file->ext);
  file->fabn = 0;
  file->pos = 0;
}

int f_doblock(hfsfile* file, unsigned long block, unsigned char* buffer, bool write) {
  hfsvol* vol = file->vol;
  if (vol->lpa == 0) return hfs_fail(EINVAL, "bad volume allocation block size");
  // With lpa 4, block 21 becomes allocation block 5 of the fork and index 1 inside it.
  unsigned long const abnum = block / vol->lpa;
  unsigned const index = static_cast<unsigned>(block % vol->lpa);
  // The walk below only moves forward. A block ahead of the cached record therefore sends it back
  // to the record kept in the catalog entry, which starts at fork block 0.
  if (abnum < file->fabn) {
    ExtDescriptor* first = nullptr;
    f_getptrs(file, nullptr, nullptr, &first);
    std::memcpy(file->ext, first, sizeof file->ext);
    file->fabn = 0;
  }
  for (;;) {
    unsigned long start = file->fabn;
    // With runs {100, 4} and {200, 6}, fork block 5 passes the first run, start becomes 4, and the
    // target is 200 + (5 - 4) = 201.
    for (auto const& e : file->ext) {
      if (abnum < start + e.xdrNumABlks) {
        unsigned long const target = e.xdrStABN + (abnum - start);
        // Allocation block numbers have 16 bits on disk, so a larger sum can't name a real block.
        if (target > 0xFFFF) return hfs_fail(EIO, "read nonexistent allocation block");
        return write ? b_writeab(vol, static_cast<unsigned>(target), index, buffer)
                     : b_readab(vol, static_cast<unsigned>(target), index, buffer);
      }
      start += e.xdrNumABlks;
    }
    // An empty record, a record past the last block number or the extents
    // file itself (it has no overflow records) ends the walk.
    if (start == file->fabn) return hfs_fail(EIO, "empty file extent");
    if (start > 0xFFFF || file->cat.fil.filFlNum == 3)
      return hfs_fail(EIO, "file extents exceed file physical length");
    // The lookup goes into a local record, so that a failed search leaves ext and fabn as a
    // matching pair.
    ExtDescriptor next[3];
    if (FindExtents(file, start, next, nullptr) == -1) return -1;
    std::memcpy(file->ext, next, sizeof file->ext);
    file->fabn = static_cast<uint16_t>(start);
  }
}

int f_addextent(hfsfile* file, ExtDescriptor const* blocks) {
  hfsvol* vol = file->vol;
  uint32_t* pylen = nullptr;
  ExtDescriptor* first = nullptr;
  f_getptrs(file, nullptr, &pylen, &first);
  unsigned long const alblksz = vol->mdb.drAlBlkSiz;
  // The physical length counted in allocation blocks. f_alloc has ruled out a block size of 0
  // before it calls here.
  unsigned long const have = *pylen / alblksz;
  ExtDescriptor rec[3];
  std::memcpy(rec, first, sizeof rec);
  unsigned long start = 0;
  int used = 0;
  // Finds the record that holds the end of the fork. start is the key of the record in rec,
  // covered the number of blocks up to its end, and used its filled slots. For an empty fork it
  // stops at once with all three at 0.
  for (int hops = 0;; ++hops) {
    if (hops > 0xFFFF) return hfs_fail(EIO, "file extents exceed file physical length");
    unsigned long covered = start;
    used = 0;
    while (used < 3 && rec[used].xdrNumABlks != 0) covered += rec[used++].xdrNumABlks;
    // The runs must add up to the physical length exactly. Too many blocks, or a gap before the
    // end, means that the lists and the length disagree, and appending there would put data at the
    // wrong fork position.
    if (covered > have) return hfs_fail(EIO, "file extents exceed file physical length");
    if (covered == have) break;
    // An unfilled record must be the last one, so a further record can't follow it.
    if (used < 3) return hfs_fail(EIO, "empty file extent");
    if (covered > 0xFFFF) return hfs_fail(EIO, "file extents exceed file physical length");
    if (FindExtents(file, covered, rec, nullptr) == -1) return -1;
    start = covered;
  }
  unsigned long const covered = have;
  // A run that begins right where the last one ends is merged into it: {100, 4} and {104, 2}
  // become {100, 6}. This saves a slot. The sum must fit in 16 bits, or the count would wrap.
  if (used > 0 && rec[used - 1].xdrStABN + rec[used - 1].xdrNumABlks == blocks->xdrStABN &&
      rec[used - 1].xdrNumABlks + blocks->xdrNumABlks <= 0xFFFF) {
    rec[used - 1].xdrNumABlks =
        static_cast<uint16_t>(rec[used - 1].xdrNumABlks + blocks->xdrNumABlks);
  } else if (used < 3) {
    // The new run takes the next free slot. For an empty fork that is slot 0 of the catalog
    // record.
    rec[used] = *blocks;
  } else {
    // A new overflow record keyed by the blocks so far.
    if (covered > 0xFFFF) return hfs_fail(EIO, "file extents exceed file physical length");
    ExtDescriptor fresh[3] = {*blocks, {0, 0}, {0, 0}};
    ExtKeyRec key;
    unsigned char record[32];
    int len = 0;
    r_makeextkey(&key, file->fork, file->cat.fil.filFlNum, static_cast<uint16_t>(covered));
    r_packextrec(&key, fresh, record, &len);
    if (bt_insert(&vol->ext, record, len) == -1) return -1;
    // The cache moves on to the new record, which holds the blocks that hfs_write is about to
    // fill.
    std::memcpy(file->ext, fresh, sizeof fresh);
    file->fabn = static_cast<uint16_t>(covered);
    *pylen += static_cast<uint32_t>(blocks->xdrNumABlks * alblksz);
    file->flags |= kFileDirty;
    return 0;
  }
  // A start of 0 means the record is part of the catalog entry and changes in memory until
  // f_flush. An overflow record is looked up again, this time with a node, because v_putextrec
  // needs its place in the tree.
  if (start == 0) {
    std::memcpy(first, rec, sizeof rec);
  } else {
    node n;
    if (FindExtents(file, start, nullptr, &n) == -1) return -1;
    if (v_putextrec(rec, &n) == -1) return -1;
  }
  // If the changed record is the cached one, the copy must follow. With the old counts f_doblock
  // would not find the new blocks there.
  if (file->fabn == start) std::memcpy(file->ext, rec, sizeof rec);
  *pylen += static_cast<uint32_t>(blocks->xdrNumABlks * alblksz);
  file->flags |= kFileDirty;
  return 0;
}

long f_alloc(hfsfile* file) {
  hfsvol* vol = file->vol;
  MDB const& m = vol->mdb;
  unsigned long clump = file->cat.fil.filClpSize;
  // A file without its own clump size takes one from the volume: the extents tree (id 3) and the
  // catalog (id 4) have their own, other files share drClpSiz.
  if (clump == 0) {
    uint32_t const id = file->cat.fil.filFlNum;
    clump = id == 3 ? m.drXTClpSiz : id == 4 ? m.drCTClpSiz : m.drClpSiz;
  }
  if (m.drAlBlkSiz == 0) return hfs_fail(EINVAL, "bad volume allocation block size");
  // A clump of 8192 bytes with blocks of 2048 asks for 4 blocks. A clump smaller than a block
  // would give 0, which is raised to 1, and the count is capped at what 16 bits hold.
  unsigned long want = clump / m.drAlBlkSiz;
  if (want == 0) want = 1;
  ExtDescriptor blocks{0, static_cast<uint16_t>(std::min(want, 0xFFFFul))};
  if (v_allocblocks(vol, &blocks) == -1) return -1;
  if (f_addextent(file, &blocks) == -1) {
    // The blocks go back to the volume because no extent record refers to them. Message and errno
    // are saved first, since freeing may set its own and hide the real cause.
    char const* const message = hfs_error;
    int const error = errno;
    v_freeblocks(vol, &blocks);
    return hfs_fail(error, message);
  }
  // The count granted, which can differ from the count wanted; hfs_write treats 0 as a full
  // volume.
  return blocks.xdrNumABlks;
}

int f_trunc(hfsfile* file) {
  hfsvol* vol = file->vol;
  // Closing or switching forks calls this on read-only volumes too, so there it succeeds without
  // doing anything.
  if (ReadOnly(vol)) return 0;
  uint32_t* lglen = nullptr;
  uint32_t* pylen = nullptr;
  ExtDescriptor* first = nullptr;
  f_getptrs(file, &lglen, &pylen, &first);
  unsigned long const alblksz = vol->mdb.drAlBlkSiz;
  if (alblksz == 0) return hfs_fail(EINVAL, "bad volume allocation block size");
  // Rounds up to whole blocks: 5000 bytes with blocks of 2048 keep 3. If the physical length is
  // 8192, have is 4 and one block is surplus. A length of 0 keeps none.
  unsigned long const keep = (static_cast<unsigned long>(*lglen) + alblksz - 1) / alblksz;
  unsigned long const have = *pylen / alblksz;
  if (have < keep) return hfs_fail(EIO, "file size exceeds physical length");
  if (have == keep) return 0;
  // surplus counts the blocks still to free and wanted the blocks still to pass over. Runs are
  // left alone until wanted is used up, and what follows is freed until surplus reaches 0.
  unsigned long surplus = have - keep;
  unsigned long wanted = keep;
  ExtDescriptor rec[3];
  std::memcpy(rec, first, sizeof rec);
  unsigned long start = 0;
  for (int hops = 0; surplus > 0; ++hops) {
    if (hops > 0xFFFF) return hfs_fail(EIO, "file extents exceed physical size");
    bool changed = false;
    unsigned long span = 0;
    for (auto& e : rec) {
      // Added before the run is cut, because the next overflow record is keyed by the original
      // counts and not by the shortened ones.
      span += e.xdrNumABlks;
      if (wanted > 0) {
        if (e.xdrNumABlks == 0) return hfs_fail(EIO, "empty file extent");
        if (e.xdrNumABlks <= wanted) {
          wanted -= e.xdrNumABlks;
          continue;
        }
        // The boundary falls inside this run. With {100, 6}, 2 blocks wanted and 4 surplus, blocks
        // 102 to 105 are freed and {100, 2} remains.
        unsigned long const cut = std::min<unsigned long>(e.xdrNumABlks - wanted, surplus);
        ExtDescriptor const gone{static_cast<uint16_t>(e.xdrStABN + wanted),
                                 static_cast<uint16_t>(cut)};
        if (v_freeblocks(vol, &gone) == -1) return -1;
        e.xdrNumABlks = static_cast<uint16_t>(e.xdrNumABlks - cut);
        surplus -= cut;
        wanted = 0;
        changed = true;
        continue;
      }
      if (surplus == 0) break;
      if (e.xdrNumABlks == 0) return hfs_fail(EIO, "empty file extent");
      // A run longer than the rest of the surplus means the extents hold more blocks than the
      // physical length accounts for.
      if (e.xdrNumABlks > surplus) return hfs_fail(EIO, "file extents exceed physical size");
      if (v_freeblocks(vol, &e) == -1) return -1;
      surplus -= e.xdrNumABlks;
      // An emptied slot must read as {0, 0}, because f_addextent takes the first zero count as the
      // end of the runs. The slot is cleared only after v_freeblocks has used it.
      e = ExtDescriptor{0, 0};
      changed = true;
    }
    // Records that lie wholly inside the kept part are not written again.
    if (changed) {
      if (start == 0) {
        std::memcpy(first, rec, sizeof rec);
      } else {
        node n;
        if (FindExtents(file, start, nullptr, &n) == -1) return -1;
        // An empty first slot means that no run of this overflow record is left, so the record
        // itself goes from the tree. Otherwise the shortened record is written back under its old
        // key.
        if (rec[0].xdrNumABlks == 0) {
          ExtKeyRec key;
          unsigned char packed[16];
          r_makeextkey(&key, file->fork, file->cat.fil.filFlNum, static_cast<uint16_t>(start));
          r_packextkey(&key, packed, nullptr);
          if (bt_delete(&vol->ext, packed) == -1) return -1;
        } else if (v_putextrec(rec, &n) == -1) {
          return -1;
        }
      }
    }
    if (surplus == 0) break;
    // Moves to the key of the next record. A record without blocks would give the same key again,
    // and a key has just 16 bits, so both cases stop here.
    start += span;
    if (span == 0 || start > 0xFFFF) return hfs_fail(EIO, "empty file extent");
    if (FindExtents(file, start, rec, nullptr) == -1) return -1;
  }
  *pylen = static_cast<uint32_t>(keep * alblksz);
  // The cached record may be one that was just shortened or deleted, so the cache returns to the
  // first record.
  std::memcpy(file->ext, first, sizeof file->ext);
  file->fabn = 0;
  file->flags |= kFileDirty;
  return 0;
}

int f_flush(hfsfile* file) {
  hfsvol* vol = file->vol;
  if (ReadOnly(vol) || !(file->flags & kFileDirty)) return 0;
  if (file->parid == 0) {  // the trees' own files live in the master directory block
    file->flags &= ~kFileDirty;
    return 0;
  }
  auto& f = file->cat.fil;
  // The record stores the first block of each fork a second time beside the extents; both are
  // brought into line before writing.
  f.filStBlk = f.filExtRec[0].xdrStABN;
  f.filRStBlk = f.filRExtRec[0].xdrStABN;
  node n;
  CatDataRec found;
  // The entry is found by parent and name, so hfs_rename must keep both current in open files. The
  // id is compared as well: another file that now bears the name must not be overwritten.
  int const r = v_catsearch(vol, file->parid, file->name, &found, nullptr, &n);
  if (r == -1) return -1;
  if (r == 0 || found.cdrType != cdrFilRec || found.fil.filFlNum != f.filFlNum)
    return hfs_fail(EIO, "unexpected catalog record");
  if (v_putcatrec(&file->cat, &n) == -1) return -1;
  // Cleared only after the write succeeded, so that a failed flush can be tried again.
  file->flags &= ~kFileDirty;
  return 0;
}

// ---- paths ------------------------------------------------------------------------

int v_resolve(hfsvol** vol, char const* path, CatDataRec* data, uint32_t* parid, char* fname,
              node* np) {
  if (path == nullptr || *path == 0) return hfs_fail(ENOENT, "empty path");
  // parid lets callers tell two kinds of not found apart. For "Disk:A:B", a missing B returns 0
  // with parid set to A's id, while a missing A returns 0 with parid 0. hfs_create and hfs_mkdir
  // depend on this.
  if (parid != nullptr) *parid = 0;
  CatDataRec local;
  if (data == nullptr) data = &local;
  uint32_t dirid;
  char const* p = path;
  char const* colon = std::strchr(path, ':');
  // A colon after the first character makes the path absolute, as in "Disk:Folder:File". A path
  // that begins with a colon or has none is relative to the current folder.
  if (colon != nullptr && path[0] != ':') {
    size_t const len = static_cast<size_t>(colon - path);
    if (len > 27) return hfs_fail(ENAMETOOLONG, nullptr);
    char name[28];
    std::memcpy(name, path, len);
    name[len] = 0;
    // The given volume wins when it bears the name: two disks may share one.
    if (d_relstring((*vol)->mdb.drVN, name) != 0)
      if (hfsvol* named = hfs_getvol(name)) *vol = named;
    // The volume name stays in the path. It is looked up like any other component, as the root
    // folder's entry under parent id 1.
    dirid = 1;
  } else {
    dirid = (*vol)->cwd;
    // The first colon only marks the path as relative. Each further one in a row climbs a level,
    // so "::File" looks in the parent of the current folder.
    if (*p == ':') ++p;
  }
  for (;;) {
    // This also serves double colons inside a path: in "A::B" the first colon ends A and the
    // second climbs back to A's parent, where B is looked up.
    while (*p == ':') {
      CatDataRec thread;
      int const found = v_getthread(*vol, dirid, &thread, nullptr, cdrThdRec);
      if (found == -1) return -1;
      if (found == 0) return hfs_fail(ENOENT, "can't find parent directory");
      dirid = thread.thd.thdParID;
      ++p;
    }
    // Nothing is left after the colons, as in ":" or "::", so the folder reached so far is itself
    // the result.
    if (*p == 0) return ResolveSelf(*vol, dirid, data, parid, fname, np);
    char const* end = std::strchr(p, ':');
    if (end == nullptr) end = p + std::strlen(p);
    size_t const len = static_cast<size_t>(end - p);
    if (len > 31) return hfs_fail(ENAMETOOLONG, nullptr);
    char component[32];
    std::memcpy(component, p, len);
    component[len] = 0;
    // One trailing colon doesn't start another component, so "Folder:" names the same entry as
    // "Folder".
    bool const last = *end == 0 || (end[0] == ':' && end[1] == 0);
    // Set before the search, so that a caller learns where a missing last component would belong.
    if (parid != nullptr) *parid = dirid;
    int const found = v_catsearch(*vol, dirid, component, data, fname, np);
    if (found == -1) return -1;
    if (found == 0) {
      if (!last) {
        if (parid != nullptr) *parid = 0;
      } else if (fname != nullptr) {
        // A missing entry has no stored name, so the spelling from the path is handed back for the
        // caller to create.
        std::strcpy(fname, component);
      }
      // Not found is a plain answer of 0 here, not a failure. errno is set, but hfs_fail is left
      // to callers for which the entry must exist.
      errno = ENOENT;
      return 0;
    }
    if (data->cdrType == cdrDirRec) {
      if (last) return 1;
      dirid = data->dir.dirDirID;
      p = end + 1;
      continue;
    }
    if (data->cdrType == cdrFilRec) {
      if (last) return 1;
      return hfs_fail(ENOTDIR, "invalid pathname");
    }
    return hfs_fail(EIO, "unexpected catalog record");
  }
}

// ---- directory entries --------------------------------------------------------------

namespace {

// The dates and Finder fields a folder's record and a file's share, to and
// from a directory entry.
void UnpackShared(hfsdirent* ent, uint32_t created, uint32_t modified, uint32_t backedUp,
                  FinderInfo const& info) {
  ent->crdate = d_ltime(created);
  ent->mddate = d_ltime(modified);
  ent->bkdate = d_ltime(backedUp);
  ent->fdflags = info.flags;
  ent->fdlocation.v = info.v;
  ent->fdlocation.h = info.h;
}

void PackShared(hfsdirent const* ent, uint32_t* created, uint32_t* modified, uint32_t* backedUp,
                FinderInfo* info) {
  *created = d_mtime(ent->crdate);
  *modified = d_mtime(ent->mddate);
  *backedUp = d_mtime(ent->bkdate);
  info->flags = ent->fdflags;
  info->v = ent->fdlocation.v;
  info->h = ent->fdlocation.h;
}

}  // namespace

void r_unpackdirent(uint32_t parid, char const* name, CatDataRec const* data, hfsdirent* ent) {
  // Zeroing first clears fields that the entry's type doesn't fill, and it ends the name that
  // strncpy cuts at 31 characters.
  std::memset(ent, 0, sizeof *ent);
  std::strncpy(ent->name, name, 31);
  ent->parid = parid;
  if (data->cdrType == cdrDirRec) {
    auto const& d = data->dir;
    ent->flags = HFS_ISDIR;
    ent->cnid = d.dirDirID;
    UnpackShared(ent, d.dirCrDat, d.dirMdDat, d.dirBkDat, d.dirUsrInfo);
    ent->u.dir.valence = d.dirVal;
    ent->u.dir.rect.top = d.dirUsrInfo.rect[0];
    ent->u.dir.rect.left = d.dirUsrInfo.rect[1];
    ent->u.dir.rect.bottom = d.dirUsrInfo.rect[2];
    ent->u.dir.rect.right = d.dirUsrInfo.rect[3];
  } else if (data->cdrType == cdrFilRec) {
    auto const& f = data->fil;
    ent->flags = (f.filFlags & 0x01) ? HFS_ISLOCKED : 0;
    ent->cnid = f.filFlNum;
    UnpackShared(ent, f.filCrDat, f.filMdDat, f.filBkDat, f.filUsrWds);
    ent->u.file.dsize = f.filLgLen;
    ent->u.file.rsize = f.filRLgLen;
    FourText(f.filUsrWds.type, ent->u.file.type);
    FourText(f.filUsrWds.creator, ent->u.file.creator);
  }
}

// Changes only the dates, the Finder fields, a folder's window rectangle and a file's lock bit,
// type and creator. Ids, lengths, valence and extents in the entry are ignored, so an edited entry
// can't disturb how the record is stored.
void r_packdirent(CatDataRec* data, hfsdirent const* ent) {
  if (data->cdrType == cdrDirRec) {
    auto& d = data->dir;
    PackShared(ent, &d.dirCrDat, &d.dirMdDat, &d.dirBkDat, &d.dirUsrInfo);
    d.dirUsrInfo.rect[0] = ent->u.dir.rect.top;
    d.dirUsrInfo.rect[1] = ent->u.dir.rect.left;
    d.dirUsrInfo.rect[2] = ent->u.dir.rect.bottom;
    d.dirUsrInfo.rect[3] = ent->u.dir.rect.right;
  } else if (data->cdrType == cdrFilRec) {
    auto& f = data->fil;
    // The lock is bit 0 of filFlags; the other bits keep their values.
    if (ent->flags & HFS_ISLOCKED)
      f.filFlags = static_cast<int8_t>(f.filFlags | 0x01);
    else
      f.filFlags = static_cast<int8_t>(f.filFlags & ~0x01);
    PackShared(ent, &f.filCrDat, &f.filMdDat, &f.filBkDat, &f.filUsrWds);
    f.filUsrWds.type = FourChars(ent->u.file.type);
    f.filUsrWds.creator = FourChars(ent->u.file.creator);
  }
}

// ---- public file operations ---------------------------------------------------------------

hfsfile* hfs_open(hfsvol* vol, char const* path) {
  if (v_getvol(&vol) == -1) return nullptr;
  CatDataRec data;
  uint32_t parid = 0;
  char name[32];
  int const found = v_resolve(&vol, path, &data, &parid, name, nullptr);
  if (found <= 0) {
    if (found == 0) hfs_fail(ENOENT, nullptr);
    return nullptr;
  }
  if (data.cdrType != cdrFilRec) {
    hfs_fail(EISDIR, nullptr);
    return nullptr;
  }
  auto* file = new (std::nothrow) hfsfile;
  if (file == nullptr) {
    hfs_fail(ENOMEM, nullptr);
    return nullptr;
  }
  // f_init prepares an empty file. The record found on disk then replaces its catalog part, and
  // the second f_selectfork loads the real extents into the cache.
  f_init(file, vol, data.fil.filFlNum, name);
  file->parid = parid;
  file->cat = data;
  f_selectfork(file, kForkData);
  Link(&vol->files, file);
  return file;
}

hfsfile* hfs_create(hfsvol* vol, char const* path, char const* type, char const* creator) {
  if (v_getvol(&vol) == -1) return nullptr;
  CatDataRec data;
  uint32_t parid = 0;
  char name[32];
  int const found = v_resolve(&vol, path, &data, &parid, name, nullptr);
  if (found == -1) return nullptr;
  // Tested before found, because v_resolve also returns 0 for a missing folder on the way. Only a
  // parid other than 0 gives the new file a place.
  if (parid == 0) {
    hfs_fail(ENOENT, nullptr);
    return nullptr;
  }
  if (found == 1) {
    hfs_fail(EEXIST, nullptr);
    return nullptr;
  }
  // Parent id 1 stands above the root folder, and files can't be created at that level.
  if (parid == 1) {
    hfs_fail(EINVAL, nullptr);
    return nullptr;
  }
  if (ReadOnly(vol)) {
    hfs_fail(EROFS, nullptr);
    return nullptr;
  }
  // Space in the catalog is secured before an id is taken and before a record is written.
  if (bt_space(&vol->cat, 1) == -1) return nullptr;
  auto* file = new (std::nothrow) hfsfile;
  if (file == nullptr) {
    hfs_fail(ENOMEM, nullptr);
    return nullptr;
  }
  uint32_t const id = vol->mdb.drNxtCNID++;
  vol->flags |= kVolUpdateMdb;
  f_init(file, vol, id, name);
  file->parid = parid;
  auto& f = file->cat.fil;
  f.filUsrWds.type = FourChars(type);
  f.filUsrWds.creator = FourChars(creator);
  f.filCrDat = f.filMdDat = Now();
  // The file joins the volume's list only after both steps succeed, so on failure it can simply be
  // deleted.
  if (InsertCatalog(vol, parid, name, &file->cat) == -1 ||
      v_adjvalence(vol, parid, false, 1) == -1) {
    delete file;
    return nullptr;
  }
  Link(&vol->files, file);
  return file;
}

int hfs_setfork(hfsfile* file, int fork) {
  // The trim applies to the fork that is being left, so it comes before the switch. The new fork
  // is selected even if the trim fails, and the result reports that failure.
  int const result = f_trunc(file);
  f_selectfork(file, fork);
  return result;
}

int hfs_getfork(hfsfile* file) { return file->fork != kForkData ? 1 : 0; }

long hfs_read(hfsfile* file, void* buffer, unsigned long length) {
  uint32_t* lglen = nullptr;
  f_getptrs(file, &lglen, nullptr, nullptr);
  // At or past the end of the fork this returns 0. The test also keeps the subtraction below from
  // wrapping.
  if (file->pos >= *lglen) return 0;
  unsigned long const count = std::min<unsigned long>(length, *lglen - file->pos);
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned long left = count;
  while (left > 0) {
    unsigned long const block = file->pos / kHfsBlockSize;
    unsigned const offset = file->pos % kHfsBlockSize;
    // Reading 200 bytes from position 1000 takes 24 bytes from block 1 at offset 488, then 176
    // from the start of block 2.
    unsigned long const chunk = std::min<unsigned long>(kHfsBlockSize - offset, left);
    // Whole blocks go straight to the caller's buffer. A partial block passes through tmp, since
    // f_doblock transfers 512 bytes and could run past the buffer.
    if (offset == 0 && chunk == kHfsBlockSize) {
      if (f_doblock(file, block, out, false) == -1) return -1;
    } else {
      unsigned char tmp[kHfsBlockSize];
      if (f_doblock(file, block, tmp, false) == -1) return -1;
      std::memcpy(out, tmp + offset, chunk);
    }
    out += chunk;
    left -= chunk;
    file->pos += static_cast<uint32_t>(chunk);
  }
  return static_cast<long>(count);
}

long hfs_write(hfsfile* file, void const* buffer, unsigned long length) {
  hfsvol* vol = file->vol;
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  uint32_t* lglen = nullptr;
  uint32_t* pylen = nullptr;
  f_getptrs(file, &lglen, &pylen, nullptr);
  // Added in 64 bits, because position and lengths are 32-bit fields and a wrapped sum would pass
  // the test.
  if (static_cast<unsigned long long>(file->pos) + length > 0xFFFFFFFFull)
    return hfs_fail(EFBIG, nullptr);
  if (length > 0) {
    file->cat.fil.filMdDat = Now();
    file->flags |= kFileDirty;
  }
  auto const* in = static_cast<unsigned char const*>(buffer);
  unsigned long left = length;
  while (left > 0) {
    unsigned long const block = file->pos / kHfsBlockSize;
    unsigned const offset = file->pos % kHfsBlockSize;
    unsigned long const chunk = std::min<unsigned long>(kHfsBlockSize - offset, left);
    // One allocation may bring fewer blocks than needed, so this repeats. pylen points into the
    // file's record, where f_addextent raises it, and that ends the loop.
    while (file->pos + chunk > *pylen) {
      // f_alloc may need a new overflow record, so the extents tree gets its room before blocks
      // are taken for the data.
      if (bt_space(&vol->ext, 1) == -1) return -1;
      long const got = f_alloc(file);
      if (got == -1) return -1;
      if (got == 0) return hfs_fail(ENOSPC, "volume full");
    }
    if (offset == 0 && chunk == kHfsBlockSize) {
      // f_doblock has one buffer parameter for both directions. When writing, it passes the buffer
      // on as const data, so the caller's bytes aren't changed.
      if (f_doblock(file, block, const_cast<unsigned char*>(in), true) == -1) return -1;
    } else {
      // The disk takes whole blocks, so a partial write reads the block, replaces its part and
      // writes it back. The bytes around it survive.
      unsigned char tmp[kHfsBlockSize];
      if (f_doblock(file, block, tmp, false) == -1) return -1;
      std::memcpy(tmp + offset, in, chunk);
      if (f_doblock(file, block, tmp, true) == -1) return -1;
    }
    in += chunk;
    left -= chunk;
    file->pos += static_cast<uint32_t>(chunk);
    // The length grows with each chunk and never shrinks here. If a later chunk fails, those
    // already written still belong to the file.
    if (file->pos > *lglen) *lglen = file->pos;
  }
  return static_cast<long>(length);
}

int hfs_truncate(hfsfile* file, unsigned long length) {
  uint32_t* lglen = nullptr;
  f_getptrs(file, &lglen, nullptr, nullptr);
  // Only shortens: a length at or beyond the current one succeeds and changes nothing, even on a
  // read-only volume.
  if (length >= *lglen) return 0;
  if (ReadOnly(file->vol)) return hfs_fail(EROFS, nullptr);
  *lglen = static_cast<uint32_t>(length);
  file->cat.fil.filMdDat = Now();
  // The blocks stay allocated for now. f_trunc releases them when the file is closed or the fork
  // is switched.
  file->flags |= kFileDirty;
  if (file->pos > length) file->pos = static_cast<uint32_t>(length);
  return 0;
}

long hfs_seek(hfsfile* file, long offset, int from) {
  uint32_t* lglen = nullptr;
  f_getptrs(file, &lglen, nullptr, nullptr);
  // Computed in 64 bits and then clamped to the fork: with 100 bytes, an offset of -10 from the
  // end gives 90, while +10 gives 100. A position beyond the end can't be set.
  long long at;
  switch (from) {
    case 0: at = offset; break;
    case 1: at = static_cast<long long>(file->pos) + offset; break;
    case 2: at = static_cast<long long>(*lglen) + offset; break;
    default: return hfs_fail(EINVAL, nullptr);
  }
  if (at < 0) at = 0;
  if (at > *lglen) at = *lglen;
  file->pos = static_cast<uint32_t>(at);
  return static_cast<long>(at);
}

int hfs_close(hfsfile* file) {
  // Trimming comes first because it changes the physical length and extents that f_flush writes.
  // The file is unlinked and freed even if one of them fails, so the handle is gone in either
  // case.
  int result = f_trunc(file);
  if (result == 0) result = f_flush(file);
  Unlink(&file->vol->files, file);
  delete file;
  return result;
}

int hfs_stat(hfsvol* vol, char const* path, hfsdirent* ent) {
  CatDataRec data;
  uint32_t parid = 0;
  char name[32];
  if (ResolveEntry(&vol, path, &data, &parid, name, nullptr) == -1) return -1;
  r_unpackdirent(parid, name, &data, ent);
  return 0;
}

int hfs_fstat(hfsfile* file, hfsdirent* ent) {
  // Taken from the open file's own record, so it shows changes that haven't been flushed yet.
  r_unpackdirent(file->parid, file->name, &file->cat, ent);
  return 0;
}

int hfs_setattr(hfsvol* vol, char const* path, hfsdirent const* ent) {
  CatDataRec data;
  node n;
  // The node remembers where the record was found, so the edited copy can be put back without
  // another search.
  if (ResolveEntry(&vol, path, &data, nullptr, nullptr, &n) == -1) return -1;
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  r_packdirent(&data, ent);
  return v_putcatrec(&data, &n);
}

int hfs_fsetattr(hfsfile* file, hfsdirent const* ent) {
  if (ReadOnly(file->vol)) return hfs_fail(EROFS, nullptr);
  r_packdirent(&file->cat, ent);
  // The change waits in the open file's record until f_flush.
  file->flags |= kFileDirty;
  return 0;
}

int hfs_delete(hfsvol* vol, char const* path) {
  CatDataRec data;
  uint32_t parid = 0;
  char name[32];
  if (ResolveOfType(&vol, path, cdrFilRec, EISDIR, &data, &parid, name) == -1) return -1;
  if (parid == 1) return hfs_fail(EINVAL, nullptr);
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  hfsfile file;
  f_init(&file, vol, data.fil.filFlNum, name);
  file.parid = parid;
  file.cat = data;
  // With both logical lengths at 0, f_trunc finds nothing to keep and frees every block of a fork.
  // The object is temporary: it isn't linked into the volume's list, and its own record is never
  // flushed.
  file.cat.fil.filLgLen = 0;
  file.cat.fil.filRLgLen = 0;
  f_selectfork(&file, kForkData);
  if (f_trunc(&file) == -1) return -1;
  f_selectfork(&file, kForkRsrc);
  if (f_trunc(&file) == -1) return -1;
  // The entry goes only after both forks are freed, and the parent's count follows once the entry
  // is gone.
  if (DeleteCatalogKey(vol, parid, name) == -1) return -1;
  if (v_adjvalence(vol, parid, false, -1) == -1) return -1;
  // A file may have no thread, so its absence is not an error. If there is one, it must go too, or
  // it would name a file that no longer exists.
  int const thread = v_getthread(vol, data.fil.filFlNum, nullptr, nullptr, cdrFThdRec);
  if (thread == -1) return -1;
  if (thread == 1 && DeleteCatalogKey(vol, data.fil.filFlNum, "") == -1) return -1;
  return 0;
}

int hfs_isfile(hfsvol* vol, char const* path) {
  // With no volume given and none current the answer is simply no. Errors during the lookup also
  // count as no, so 0 doesn't prove that the path is free.
  if (vol == nullptr && curvol == nullptr) return 0;
  if (v_getvol(&vol) == -1) return 0;
  return v_resolve(&vol, path, nullptr, nullptr, nullptr, nullptr) == 1 ? 1 : 0;
}

// ---- directories ----------------------------------------------------------------

hfsdir* hfs_opendir(hfsvol* vol, char const* path) {
  if (v_getvol(&vol) == -1) return nullptr;
  auto* dir = new (std::nothrow) hfsdir;
  if (dir == nullptr) {
    hfs_fail(ENOMEM, nullptr);
    return nullptr;
  }
  std::memset(static_cast<void*>(dir), 0, sizeof *dir);
  // An empty path opens the list of mounted volumes, marked by dirid 0.
  if (path == nullptr || *path == 0) {
    dir->dirid = 0;
    dir->vptr = hfs_mounts;
  } else {
    CatDataRec data;
    // For a folder, the thread lookup below does more than check: it leaves the cursor in dir->n
    // on the thread record. The folder's entries follow it in key order, so reading can start from
    // there.
    int const found = v_resolve(&vol, path, &data, nullptr, nullptr, nullptr);
    int fail = 0;
    if (found <= 0)
      fail = found == 0 ? hfs_fail(ENOENT, nullptr) : -1;
    else if (data.cdrType != cdrDirRec)
      fail = hfs_fail(ENOTDIR, nullptr);
    else if (int const t = v_getthread(vol, data.dir.dirDirID, nullptr, &dir->n, cdrThdRec); t <= 0)
      fail = t == 0 ? hfs_fail(ENOENT, "can't find parent directory") : -1;
    if (fail == -1) {
      delete dir;
      return nullptr;
    }
    dir->dirid = data.dir.dirDirID;
  }
  dir->vol = vol;
  Link(&vol->dirs, dir);
  return dir;
}

int hfs_readdir(hfsdir* dir, hfsdirent* ent) {
  if (dir->dirid == 0) {
    hfsvol* v = dir->vptr;
    // The volume may have gone since the last call.
    bool still = false;
    // The saved pointer is only compared with the mounted volumes, not followed, until it is known
    // to be still in the list.
    for (hfsvol* m = hfs_mounts; m != nullptr; m = m->next) still = still || m == v;
    if (v == nullptr || !still) return hfs_fail(ENOENT, "no more entries");
    // Moves on before the root is read, so a volume that fails to read isn't tried again on the
    // next call.
    dir->vptr = v->next;
    CatDataRec data;
    char name[32];
    uint32_t parid = 0;
    // Id 2 is the root folder, whose entry carries the volume's name.
    if (ResolveSelf(v, 2, &data, &parid, name, nullptr) <= 0) return -1;
    r_unpackdirent(parid, name, &data, ent);
    return 0;
  }
  if (dir->ended) return hfs_fail(ENOENT, "no more entries");
  node* n = &dir->n;
  for (;;) {
    // Stepping before reading skips the thread on the first call and the entry last returned on
    // later ones.
    ++n->rnum;
    // A loop rather than a single test, because the next leaf may hold no records.
    while (n->rnum >= n->nd.ndNRecs) {
      // A chain can't have more links than the tree has nodes, so a higher count means that it
      // runs in a circle.
      if (n->nd.ndFLink == 0 || ++dir->hops > n->bt->hdr.bthNNodes) {
        dir->ended = true;
        return hfs_fail(ENOENT, "no more entries");
      }
      n->nnum = n->nd.ndFLink;
      if (bt_getnode(n) == -1) {
        dir->ended = true;
        return -1;
      }
      n->rnum = 0;
    }
    // The copy is zero-filled and limited to 64 bytes, so unpacking a short record reads zeros and
    // not the bytes behind it.
    unsigned char keybuf[64] = {};
    int len = 0;
    unsigned char const* rec = n_record(n, n->rnum, &len);
    std::memcpy(keybuf, rec, static_cast<size_t>(std::min(len, 64)));
    CatKeyRec key;
    r_unpackcatkey(keybuf, &key);
    // Keys are ordered by parent id first, so the first foreign parent ends the folder.
    if (key.ckrParID != dir->dirid) {
      dir->ended = true;
      return hfs_fail(ENOENT, "no more entries");
    }
    unsigned char buf[kMaxRecordBytes];
    n_recdata(n, n->rnum, buf);
    CatDataRec data;
    r_unpackcatdata(buf, &data);
    switch (data.cdrType) {
      case cdrDirRec:
      case cdrFilRec: r_unpackdirent(key.ckrParID, key.ckrCName, &data, ent); return 0;
      // The continue belongs to the outer loop: threads are passed over and the search goes on
      // with the next record.
      case cdrThdRec:
      case cdrFThdRec: continue;
      default: return hfs_fail(EIO, "unexpected directory entry found");
    }
  }
}

int hfs_closedir(hfsdir* dir) {
  Unlink(&dir->vol->dirs, dir);
  delete dir;
  return 0;
}

unsigned long hfs_dirid(hfsdir const* dir) { return dir->dirid; }

int hfs_mkdir(hfsvol* vol, char const* path) {
  if (v_getvol(&vol) == -1) return -1;
  uint32_t parid = 0;
  char name[32];
  int const found = v_resolve(&vol, path, nullptr, &parid, name, nullptr);
  if (found == -1) return -1;
  // As in hfs_create, parid is tested first: 0 means that a folder on the way is missing, not just
  // the last name.
  if (parid == 0) return hfs_fail(ENOENT, nullptr);
  if (found == 1) return hfs_fail(EEXIST, nullptr);
  if (parid == 1) return hfs_fail(EINVAL, nullptr);
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  return v_mkdir(vol, parid, name);
}

int hfs_rmdir(hfsvol* vol, char const* path) {
  CatDataRec data;
  uint32_t parid = 0;
  char name[32];
  if (ResolveOfType(&vol, path, cdrDirRec, ENOTDIR, &data, &parid, name) == -1) return -1;
  // Only an empty folder may go, since its entries are keyed by its id and could no longer be
  // reached by path.
  if (data.dir.dirVal != 0) return hfs_fail(ENOTEMPTY, nullptr);
  if (parid == 1) return hfs_fail(EINVAL, nullptr);
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  // A folder has two records, its entry under the parent and its thread under its own id. Both
  // must go.
  if (DeleteCatalogKey(vol, parid, name) == -1 ||
      DeleteCatalogKey(vol, data.dir.dirDirID, "") == -1)
    return -1;
  // The current folder may be the one just removed. It falls back to the root, so that relative
  // paths still start somewhere that exists.
  if (vol->cwd == data.dir.dirDirID) vol->cwd = 2;
  return v_adjvalence(vol, parid, true, -1);
}

int hfs_chdir(hfsvol* vol, char const* path) {
  CatDataRec data;
  if (ResolveOfType(&vol, path, cdrDirRec, ENOTDIR, &data, nullptr, nullptr) == -1) return -1;
  vol->cwd = data.dir.dirDirID;
  return 0;
}

unsigned long hfs_getcwd(hfsvol* vol) {
  if (v_getvol(&vol) == -1) return 0;
  // Ids of real folders start at 2, so the 0 returned on failure can't be mistaken for one.
  return vol->cwd;
}

int hfs_setcwd(hfsvol* vol, unsigned long id) {
  if (v_getvol(&vol) == -1) return -1;
  if (id == vol->cwd) return 0;
  // Only folders have a thread of this type, so finding it proves that the id names an existing
  // folder.
  int const found = v_getthread(vol, static_cast<uint32_t>(id), nullptr, nullptr, cdrThdRec);
  if (found <= 0) return found == 0 ? hfs_fail(ENOENT, nullptr) : -1;
  vol->cwd = static_cast<uint32_t>(id);
  return 0;
}

int hfs_dirinfo(hfsvol* vol, unsigned long* id, char* name) {
  if (v_getvol(&vol) == -1) return -1;
  CatDataRec thread;
  // id goes in as a folder and comes back as its parent, with the folder's own name in name, so
  // repeated calls climb towards the root. name needs room for 32 bytes.
  int const found = v_getthread(vol, static_cast<uint32_t>(*id), &thread, nullptr, cdrThdRec);
  if (found <= 0) return found == 0 ? hfs_fail(ENOENT, nullptr) : -1;
  *id = thread.thd.thdParID;
  if (name != nullptr) std::strcpy(name, thread.thd.thdCName);
  return 0;
}

// ---- rename and move -------------------------------------------------------------------

namespace {

int RewriteThread(hfsvol* vol, uint32_t id, int type, uint32_t parid, char const* name) {
  CatDataRec thread;
  node n;
  int const found = v_getthread(vol, id, &thread, &n, type);
  // A missing thread returns 0 and counts as success for hfs_rename, because files may have none.
  if (found <= 0) return found;
  thread.thd.thdParID = parid;
  // Cleared first so that nothing of a longer old name stays behind a shorter new one.
  std::memset(thread.thd.thdCName, 0, sizeof thread.thd.thdCName);
  CopyField(thread.thd.thdCName, name, 31);
  return v_putcatrec(&thread, &n);
}

}  // namespace

int hfs_rename(hfsvol* vol, char const* source, char const* destination) {
  CatDataRec src;
  uint32_t srcparid = 0;
  char srcname[32];
  if (ResolveEntry(&vol, source, &src, &srcparid, srcname, nullptr) == -1) return -1;
  bool const isdir = src.cdrType == cdrDirRec;
  uint32_t const srcid = isdir ? src.dir.dirDirID : src.fil.filFlNum;

  // v_resolve may switch to the volume named in the path. A separate pointer makes that visible,
  // so that a move to another volume can be refused.
  hfsvol* dvol = vol;
  CatDataRec dst;
  uint32_t dstparid = 0;
  char dstname[32];
  int found = v_resolve(&dvol, destination, &dst, &dstparid, dstname, nullptr);
  if (found == -1) return -1;
  if (dvol != vol) return hfs_fail(EINVAL, "can't move across volumes");
  if (dstparid == 0) return hfs_fail(ENOENT, "bad destination path");
  // An existing folder as destination means to move into it under the old name. The exception is
  // the source folder itself: there the call is a rename, perhaps just to another spelling.
  if (found == 1 && dst.cdrType == cdrDirRec && !(isdir && dst.dir.dirDirID == srcid)) {
    dstparid = dst.dir.dirDirID;
    std::strcpy(dstname, srcname);
    // Checks whether the target folder already has an entry of that name.
    found = v_catsearch(vol, dstparid, dstname, &dst, nullptr, nullptr);
    if (found == -1) return -1;
  }
  bool const moving = srcparid != dstparid;
  if (found == 1) {
    // The destination exists, which is allowed only if it is the source under another spelling,
    // such as "readme" to "README". The lookup can't show that difference, so the new spelling
    // comes from the path. After a trailing colon nothing is left, and dstname stays as it is.
    char const* last = std::strrchr(destination, ':');
    last = last != nullptr ? last + 1 : destination;
    if (*last != 0) {
      if (std::strlen(last) > 31) return hfs_fail(ENAMETOOLONG, nullptr);
      std::strcpy(dstname, last);
    }
    if (!moving && std::strcmp(srcname, dstname) == 0) return 0;
    if (moving || d_relstring(srcname, dstname) != 0)
      return hfs_fail(EEXIST, "can't use destination name");
  }
  if (moving && dstparid == 1) return hfs_fail(EINVAL, "can't move above root directory");
  if (moving && isdir && srcid == 2) return hfs_fail(EINVAL, "can't move root directory");
  if (moving && isdir) {
    // Climbs from the target folder to the root. Meeting the source on the way means the folder
    // would end up inside itself and be cut off from the root: moving A into A:B starts at B,
    // climbs to A and is refused.
    uint32_t id = dstparid;
    for (int steps = 0; id != 1; ++steps) {
      if (id == srcid) return hfs_fail(EINVAL, "can't move directory inside itself");
      if (id == 2) break;
      // Parent links that form a circle would never reach the root, so the climb is bounded.
      if (steps > 65536) return hfs_fail(EIO, "bad thread record");
      CatDataRec thread;
      int const t = v_getthread(vol, id, &thread, nullptr, cdrThdRec);
      if (t <= 0) return t == 0 ? hfs_fail(EIO, "bad thread record") : -1;
      id = thread.thd.thdParID;
    }
  }
  if (ReadOnly(vol)) return hfs_fail(EROFS, nullptr);
  // Moves to this level were refused above, so this is a rename of the root folder. The volume's
  // name is stored in the master directory block as well and must change with it.
  if (dstparid == 1) {
    size_t const len = std::strlen(dstname);
    if (len == 0) return hfs_fail(EINVAL, "volume name cannot be empty");
    if (len > 27) return hfs_fail(ENAMETOOLONG, "volume name can be at most 27 chars");
    if (std::strchr(dstname, ':') != nullptr)
      return hfs_fail(EINVAL, "volume name may not contain colons");
    std::strcpy(vol->mdb.drVN, dstname);
    vol->flags |= kVolUpdateMdb;
  }
  // Room for a record is secured before the old entry is deleted, as the steps after it can't all
  // be undone.
  if (bt_space(&vol->cat, 1) == -1) return -1;
  // Parent and name form the key, so a record can't be renamed in place: it is deleted and
  // inserted again with the same data.
  if (DeleteCatalogKey(vol, srcparid, srcname) == -1) return -1;
  if (InsertCatalog(vol, dstparid, dstname, &src) == -1) {
    // The catalog keeps the entry under its old name.
    char const* const message = hfs_error;
    // Saved because putting the old entry back may set an error of its own.
    int const error = errno;
    InsertCatalog(vol, srcparid, srcname, &src);
    return hfs_fail(error, message);
  }
  // The thread repeats parent and name, so it must follow the entry. Lookups by id, such as
  // climbing with "::", would otherwise go to the old place.
  if (RewriteThread(vol, srcid, isdir ? cdrThdRec : cdrFThdRec, dstparid, dstname) == -1) return -1;
  // Open files find their record by parent and name when flushed, so their copies must take on the
  // new ones. The id is read only for files, which are the only things in this list.
  for (hfsfile* f = vol->files; f != nullptr; f = f->next)
    if (!isdir && f->cat.fil.filFlNum == srcid) {
      f->parid = dstparid;
      std::strcpy(f->name, dstname);
    }
  // The counts change only if the entry went to another folder; a plain rename leaves them as they
  // are.
  if (moving) {
    if (v_adjvalence(vol, srcparid, isdir, -1) == -1) return -1;
    if (v_adjvalence(vol, dstparid, isdir, 1) == -1) return -1;
  }
  return 0;
}
