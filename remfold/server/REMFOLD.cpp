// The file system remfold_server mounts for each FTP server.
#include "remfold/server/REMFOLD.h"

#include <cstdio>
#include <cstring>

#include "remfold/server/Global.h"
#include "remfold/server/Preferences.h"

namespace {

// Answers requests for an FTP volume from an in-memory tree and leaves what needs the server to
// fManager. A request that names an entry typically has the folder listed first, then takes fLock
// to look up or change entries. When the server must be asked in between, the node is held by a
// reference, the lock is let go, and the entry is looked up anew afterwards. Open and Create hand
// out a cookie and a use count that FreeCookie gives back; file contents move through the node's
// cached copy.
constexpr int kStatChanged = 4;
constexpr long kWStatMode = 0x01, kWStatUID = 0x02, kWStatGID = 0x04, kWStatSize = 0x08,
               kWStatATime = 0x10, kWStatMTime = 0x20, kWStatCRTime = 0x40;
// With a size of 0: no open of the mount reads the local copy itself.
constexpr long kWStatSizeAnew = 0x1000;
constexpr long kWFSStatName = 0x01;

const char* MimeTypeFor(const char* name) {
  const char* dot = strrchr(name, '.');
  // "photo.jpg" is looked up as "jpg" and "a.tar.gz" as "gz". "README" has no extension, and the
  // leading dot of ".profile" does not start one.
  if (dot == nullptr || dot == name) return nullptr;
  return Global::Instance()->TypeForExtension(dot + 1);
}

// The node `name` names in `dir`, as a T, with the lock taken; null, with the
// lock let go and *status set, when there is none (B_ENTRY_NOT_FOUND) or it
// is another kind of node (`otherKind`).
template <class T, class Lock>
T* LockedNode(Lock* lock, Directory* dir, const char* name, status_t otherKind, Entry** entry,
              status_t* status) {
  // On success the lock stays taken, and the caller must let it go on each of its return paths.
  lock->Lock();
  *entry = dir->FindEntry(name);
  if (*entry == nullptr || (*entry)->fNode == nullptr) {
    lock->Unlock();
    *status = B_ENTRY_NOT_FOUND;
    return nullptr;
  }
  auto* node = dynamic_cast<T*>((*entry)->fNode);
  if (node == nullptr) {
    lock->Unlock();
    *status = otherKind;
  }
  return node;
}

// Asks the server with the lock let go, the node held meanwhile so that it
// outlives the wait; the lock is taken again when the answer is back.
template <class Lock, class Ask>
bool AskUnlocked(Lock* lock, Node* node, Ask ask) {
  // This reference is not given back here: the caller must Unlink the node, whether the answer was
  // yes or no.
  node->Link();
  // From here until the lock is back, other requests can remove or rename entries. Callers must
  // not use an Entry pointer from before, and find the entry again by its node.
  lock->Unlock();
  bool const ok = ask();
  lock->Lock();
  return ok;
}

// The file of a read or a write of `size` bytes at pos, brought up to date
// with those bytes there, and its cookie: 0, B_IS_A_DIRECTORY for a folder,
// or -1 when node and cookie are no file's or the data cannot come.
status_t FileWithData(FTPManager& manager, Node* node, FileCookie* cookie, off_t pos, size_t size,
                      FTPFile** file, FTPFileCookie** fileCookie) {
  // Tested first, because Write treats a folder differently from the other failures when it sets
  // the count.
  if (dynamic_cast<Directory*>(node) != nullptr) return B_IS_A_DIRECTORY;
  auto* f = dynamic_cast<FTPFile*>(node);
  auto* c = dynamic_cast<FTPFileCookie*>(cookie);
  if (f == nullptr || c == nullptr || pos < 0) return -1;
  // The copy is brought up to date before the wait, so that the wait is for bytes of the current
  // file. Both run without the volume lock.
  if (!manager.UpdateFile(f, c) || !manager.WaitForData(f, pos, size)) return -1;
  *file = f;
  *fileCookie = c;
  return 0;
}

// Tells whether a node may be shown in a listing. A folder still marked kCreating by MkDir is not
// idle and stays hidden; a file passes in whatever state it is.
bool IsIdleDirectoryOrOther(const Node* node) {
  auto const* dir = dynamic_cast<const FTPDirectory*>(node);
  return dir == nullptr || dir->fState == FTPNodeState::kIdle;
}

}  // namespace

REMFOLD::REMFOLD(const char* host, int port, const char* user, const char* password,
                 bool rfcConform, unsigned long cacheSize, bool deleteCache, int verbose)
    : SharedLocker(&fVolumeLock),
      FileSystem(new FTPDirectory(this)),
      fVolumeLock("REMFOLD"),
      fManager(this, host, port, user, password, rfcConform, cacheSize, deleteCache, verbose,
               &fVolumeLock),
      fHost(host != nullptr ? host : ""),
      fUser(user != nullptr ? user : "") {
  fVolumeName = fHost + "_" + fUser;
  fRoot->fRemote = true;
  // The volume's own reference to its root. Unmount, a failed Mount or the destructor gives it
  // back, and whichever comes first sets fRoot to null so that it is not given back twice.
  fRoot->Link();
  fVNodeManager.RegisterNode(fRoot);
}

// The usfs layer that registered host and user in the roster releases them.
REMFOLD::~REMFOLD() {
  if (fRoot != nullptr) {
    // Has to happen in this destructor: a dying node calls the virtual DoneNode, and once the base
    // class destructor runs, this class's version can no longer be reached.
    fRoot->RemoveAllEntries();
    Directory* root = fRoot;
    fRoot = nullptr;
    root->Unlink();
  }
}

void REMFOLD::SetVolume(const char* name) {
  // A null or empty name keeps the one the constructor made from host and user.
  if (name == nullptr || name[0] == '\0') return;
  fLock->Lock();
  fVolumeName = name;
  fLock->Unlock();
}

// Maps the client's status to the mount's: -2 and -3 become -101, -1 becomes -100, and other
// values become -1.
status_t REMFOLD::REMFOLDError(status_t clientStatus) {
  if (clientStatus == -2 || clientStatus == -3) return -101;
  if (clientStatus == -1) return -100;
  return -1;
}

status_t REMFOLD::Mount(nspace_id nsid, const char*, ulong, void*, ulong) {
  status_t const status = fManager.InitCheck();
  if (status != 0) {
    Directory* root = fRoot;
    // With fRoot null, a later Unmount returns at once and the destructor has nothing left to
    // release.
    fRoot = nullptr;
    root->Unlink();
    return REMFOLDError(status);
  }
  fID = nsid;
  fManager.Client().GetWD(&fHome);
  // Restores the attributes that Unmount stored for the same host and user.
  LoadMountState(fHost, fUser, &static_cast<FTPDirectory*>(fRoot)->fAttributes);
  return 0;
}

status_t REMFOLD::Unmount() {
  if (fRoot == nullptr) return 0;
  fLock->Lock();
  // Copied under the lock and stored after it is released, so that requests do not wait for the
  // settings file.
  std::vector<Attribute> const attributes = static_cast<FTPDirectory*>(fRoot)->fAttributes;
  fLock->Unlock();
  StoreMountState(fHost, fUser, attributes);
  fLock->Lock();
  fRoot->RemoveAllEntries();
  Directory* root = fRoot;
  // Cleared under the lock before the last reference goes, so fRoot does not point to a destroyed
  // node.
  fRoot = nullptr;
  fLock->Unlock();
  root->Unlink();
  return 0;
}

// Builds the path from the folder upwards, putting each name in front of what is there, so path
// must come in empty and the lock must be held. For folder b in a in the root it grows from "b/"
// to "a/b/" and ends as "/a/b/". The closing slash lets a caller append a file name directly.
bool REMFOLD::GetPath(Directory* dir, std::string* path) {
  Directory* current = dir;
  for (;;) {
    Directory* parent = current->GetParent();
    if (parent == nullptr) break;
    Entry* entry = parent->FindEntry(current);
    if (entry == nullptr) return false;
    auto* ftpDir = dynamic_cast<FTPDirectory*>(entry->fNode);
    // A partition ends the climb early: its name and "\c" go in front, no leading slash is added,
    // and the folders above it do not appear.
    if (ftpDir != nullptr && ftpDir->fPartition) {
      *path = entry->fName + "\\c" + *path;
      return true;
    }
    *path = entry->fName + "/" + *path;
    current = parent;
  }
  *path = "/" + *path;
  // The climb must end at the volume's root. A folder cut off from the tree also runs out of
  // parents, but then the result is false and the path is not to be used.
  return current->fID == 0 && current == current->fFileSystem->fRoot;
}

bool REMFOLD::Copy(const void* data, size_t size, void* buf, size_t bufSize, size_t* len,
                   off_t pos) {
  // A position at or past the end returns false and leaves len alone. With 10 bytes, position 8
  // and a buffer of 4, the length becomes 2.
  if (pos < 0 || size_t(pos) >= size) return false;
  *len = std::min(size - size_t(pos), bufSize);
  memcpy(buf, static_cast<const char*>(data) + pos, *len);
  return true;
}

// Gives the node an id on first use and returns the same one afterwards. The caller holds the
// lock, or two requests could register one node twice; GetVNodeID is the form for callers without
// it.
vnode_id REMFOLD::Register(Node* node) {
  if (node->fID < 0) fVNodeManager.RegisterNode(node);
  return node->fID;
}

vnode_id REMFOLD::GetVNodeID(Node* node) {
  fLock->Lock();
  vnode_id const id = Register(node);
  fLock->Unlock();
  return id;
}

// Keeps a node in use for one open cookie. Each call needs its UnlockNode, which FreeCookie and
// FreeDirCookie make.
void REMFOLD::LockNode(Node* node) {
  fLock->Lock();
  node->IncreaseUseCount();
  fLock->Unlock();
}

void REMFOLD::UnlockNode(Node* node) {
  fLock->Lock();
  node->DecreaseUseCount();
  fLock->Unlock();
}

// An entry without a node counts as valid, and ReadDir then shows it with the inode number -1.
bool REMFOLD::ValidEntry(const Entry* entry) const {
  return entry->fNode == nullptr || IsIdleDirectoryOrOther(entry->fNode);
}

void REMFOLD::InitNode(Node* node, mode_t mode) {
  time_t const now = time(nullptr);
  node->fCreationTime = node->fModificationTime = node->fAccessTime = now;
  node->fSize = 0;
  node->fMode = uint32(mode);
}

// The type bit is added to the permissions here: 0644 is 0x1A4, so the file's mode becomes 0x81A4.
// InitDirectory does the same with 0x4000.
void REMFOLD::InitFile(File* file, mode_t mode) { InitNode(file, mode | 0x8000); }

void REMFOLD::InitDirectory(Directory* dir, mode_t mode) { InitNode(dir, mode | 0x4000); }

void REMFOLD::DoneNode(Node* node) {
  // A node that never got an id is not in the manager's list.
  if (node->fID < 0) return;
  // This can be reached with the lock already held, when a node's last reference is dropped under
  // it, so the lock must be one that its holder can take again.
  fLock->Lock();
  fVNodeManager.UnregisterNode(node);
  fLock->Unlock();
}

// ---- lookups and nodes -------------------------------------------------------------

status_t REMFOLD::Walk(Directory* dir, const char* name, bool* traverse, std::string* linkTarget,
                       vnode_id* id) {
  // Answered from the node in hand, without listing the folder.
  if (strcmp(name, ".") == 0) {
    *id = GetVNodeID(dir);
    *traverse = false;
    return 0;
  }
  // A folder that could not be listed is not shown as one without the name.
  if (status_t const listed = fManager.ListDirectory(dir); listed != B_OK) return listed;
  fLock->Lock();
  Entry* entry = dir->FindEntry(name);
  if (entry == nullptr || entry->fNode == nullptr) {
    fLock->Unlock();
    return B_ENTRY_NOT_FOUND;
  }
  // traverse asks on entry whether links are to be followed. It stays true only when the entry is
  // a link, whose target is then in linkTarget; for other nodes it is turned off.
  if (*traverse) {
    if (auto* link = dynamic_cast<SymbolicLink*>(entry->fNode))
      *linkTarget = link->fTarget;
    else
      *traverse = false;
  }
  *id = Register(entry->fNode);
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::ReadNode(vnode_id id, bool, Node** node) {
  fLock->Lock();
  Node* found = fVNodeManager.FindNode(id);
  // Taken before the lock is released, since otherwise the node could be destroyed between being
  // found and being held. WriteNode gives this reference back.
  if (found != nullptr) found->Link();
  fLock->Unlock();
  if (found == nullptr) return -1;
  *node = found;
  return 0;
}

status_t REMFOLD::WriteNode(Node* node, bool) {
  node->Unlink();
  return 0;
}

// Not supported, like the hard and symbolic links below: nothing is changed and -1 is returned.
status_t REMFOLD::RemoveNode(Node*, bool) { return -1; }
status_t REMFOLD::Access(Node*, int) { return 0; }
status_t REMFOLD::Link(Directory*, const char*, Node*, vnode_id*, vnode_id*) { return -1; }
status_t REMFOLD::Symlink(Directory*, const char*, const char*, vnode_id*, vnode_id*) { return -1; }

status_t REMFOLD::ReadLink(Node* node, std::string* target) {
  auto* link = dynamic_cast<SymbolicLink*>(node);
  if (link == nullptr) return -1;
  *target = link->fTarget;
  return 0;
}

status_t REMFOLD::ReadStat(Node* node, usfs_stat* st) {
  fLock->Lock();
  st->dev = fID;
  st->ino = node->fID;
  st->mode = node->fMode;
  st->uid = node->fUID;
  st->gid = node->fGID;
  st->size = node->fSize;
  // The reference count stands in for the link count, so it also rises while the node is held or
  // open.
  st->nlink = node->Links();
  st->rdev = 0;
  st->blksize = 512;
  st->atime = int32(node->fAccessTime);
  st->mtime = int32(node->fModificationTime);
  // The tree keeps no separate time of status change, so both fields show the creation time.
  st->ctime = st->crtime = int32(node->fCreationTime);
  fLock->Unlock();
  return 0;
}

// Emptied while nothing holds its local copy: neither the server's bytes
// nor the old copy's are needed, so the copy is made empty and complete
// now. Left to download, the old bytes would land under what is written
// next. When no open of the mount reads the old copy itself (anew), a new
// file takes its place: truncating a copy that was emptied and written
// before waits for the write-back its last close began, tens of
// milliseconds for a large file.
void REMFOLD::TruncateRemote(FTPFile* file, bool anew) {
  int32 const status = file->fStatus;
  // Leaves the file alone while work on it is in progress or when its status is none of these
  // four.
  if (file->fState != FTPNodeState::kIdle ||
      (status != kFileRemote && status != kFileDownloadFailed && status != kFileMirrored &&
       status != kFileLocal))
    return;
  FileCache& cache = fManager.Cache();
  if (anew) {
    CachedFile* old = cache.Peek(file->fRemotePath.c_str());
    // Only a copy without users may be discarded; one in use is kept and emptied below.
    if (old != nullptr && old->fUseCount == 0) cache.Discard(old);
  }
  // Attaches a cached copy to the file for the length of this call; Unregister at the end is its
  // counterpart.
  if (!file->Register(&cache)) return;
  if (file->fCachedFile->SetSize(0) == B_OK) {
    file->fCachedFile->fComplete = true;
    // A file the server does not have yet stays kFileLocal: Unlink relies on that status to skip
    // the request to the server.
    if (status != kFileLocal) file->fStatus = kFileMirrored;
    file->fAvailable = 0;
  }
  file->Unregister(&cache);
}

status_t REMFOLD::WriteStat(Node* node, usfs_stat* st, long mask, vnode_id* id) {
  status_t result = 0;
  fLock->Lock();
  *id = Register(node);
  // Replaces the permissions and keeps the type: 0x81A4 set to 0700, which is 0x1C0, becomes
  // 0x81C0.
  if ((mask & kWStatMode) != 0) node->fMode = (node->fMode & ~0xFFFu) | (st->mode & 0xFFFu);
  if ((mask & kWStatUID) != 0) node->fUID = st->uid;
  if ((mask & kWStatGID) != 0) node->fGID = st->gid;
  if ((mask & kWStatSize) != 0) {
    node->fSize = st->size;
    auto* file = dynamic_cast<FTPFile*>(node);
    if (file != nullptr) fManager.SizeSet(file, st->size);
    // A copy in use is resized directly, and its result is the one returned. Without one, a size
    // of 0 goes to TruncateRemote, while another size changes just the node and what SizeSet does
    // with it.
    if (file != nullptr && file->fCachedFile != nullptr && file->fCachedFile->fUseCount > 0)
      result = file->fCachedFile->SetSize(st->size);
    else if (file != nullptr && st->size == 0)
      TruncateRemote(file, (mask & kWStatSizeAnew) != 0);
  }
  if ((mask & kWStatATime) != 0) node->fAccessTime = st->atime;
  if ((mask & kWStatMTime) != 0) node->fModificationTime = st->mtime;
  if ((mask & kWStatCRTime) != 0) node->fCreationTime = st->crtime;
  fLock->Unlock();
  return result;
}

// ---- files -------------------------------------------------------------------------------

status_t REMFOLD::Create(Node* dirNode, const char* name, int, int perms, vnode_id* id,
                         FileCookie** cookie, void** node, vnode_id* dirID) {
  auto* dir = dynamic_cast<FTPDirectory*>(dirNode);
  if (dir == nullptr) return B_NOT_A_DIRECTORY;
  // Only an I/O error stops the creation here; Walk, in contrast, passes on whatever error the
  // listing gives.
  if (fManager.ListDirectory(dir) == B_IO_ERROR) return B_IO_ERROR;
  fLock->Lock();
  // Checked under the same lock as the insertion below, because AddEntry itself accepts a second
  // entry with the same name.
  if (dir->FindEntry(name) != nullptr) {
    fLock->Unlock();
    return B_FILE_EXISTS;
  }
  std::string path;
  if (!GetPath(dir, &path)) {
    fLock->Unlock();
    return B_FILE_ERROR;
  }
  path += name;
  auto* file = new FTPFile(this, path.c_str(), MimeTypeFor(name));
  InitFile(file, mode_t(perms & 0777));
  file->fRemote = true;
  dir->AddEntry(new Entry(name, file));
  *node = file;
  *id = Register(file);
  *dirID = Register(dir);
  file->fState = FTPNodeState::kIdle;
  // Marks the file as not yet on the server. The server is not asked here.
  file->fStatus = kFileLocal;
  file->fStreamable = true;
  *cookie = new FTPFileCookie;
  // Two separate holds: this is the one ReadNode would take and WriteNode gives back, and the use
  // count belongs to the cookie and ends in FreeCookie.
  file->Link();
  file->IncreaseUseCount();
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::Open(Node* node, int, FileCookie** cookie) {
  *cookie = new FTPFileCookie;
  // Opening just marks the node as used; bringing the data up to date is left to the first read or
  // write.
  LockNode(node);
  return 0;
}

// Nothing to do yet: the upload and its errors belong to FreeCookie.
status_t REMFOLD::Close(Node*, FileCookie*) { return 0; }

status_t REMFOLD::Read(Node* node, FileCookie* cookie, off_t pos, void* buf, ulong capacity,
                       ulong* len) {
  *len = 0;
  FTPFile* file = nullptr;
  FTPFileCookie* c = nullptr;
  if (status_t const st = FileWithData(fManager, node, cookie, pos, capacity, &file, &c); st != 0)
    return st;
  // Done without the volume lock, so a slow read does not hold up other requests. Fewer bytes than
  // asked may come back, and len reports the real number.
  ssize_t const n = file->fCachedFile->ReadAt(pos, buf, capacity);
  if (n < 0) return -1;
  *len = ulong(n);
  return 0;
}

status_t REMFOLD::Write(Node* node, FileCookie* cookie, off_t pos, const void* buf, ulong* len) {
  // Saved first, because len is also the result and is cleared below.
  ulong const size = *len;
  FTPFile* file = nullptr;
  FTPFileCookie* c = nullptr;
  status_t const st = FileWithData(fManager, node, cookie, pos, size, &file, &c);
  if (st != B_IS_A_DIRECTORY) *len = 0;  // a folder's write leaves the count as it came
  if (st != 0) return st;
  ssize_t const n = file->fCachedFile->WriteAt(pos, buf, size);
  if (n < 0) return -1;
  fLock->Lock();
  file->fModified = true;
  *len = ulong(n);
  // With a size of 100, writing 20 bytes at 90 makes it 110 and marks the cookie as grown, which
  // FreeCookie later turns into a notification. Writing 5 bytes at 90 changes neither.
  if (pos + n > file->fSize) {
    file->fSize = pos + n;
    c->fGrown = true;
  }
  // For these two statuses the data held locally counts as available. The maximum keeps a later
  // write near the start from lowering the mark: after reaching 110, writing 10 bytes at 0 leaves
  // it at 110.
  if (file->fStatus == kFileLocal || file->fStatus == kFileMirrored)
    file->fAvailable = std::max<int64>(file->fAvailable, pos + n);
  fManager.Written(file, pos, size_t(n));
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::FreeCookie(Node* node, FileCookie* cookie) {
  auto* c = dynamic_cast<FTPFileCookie*>(cookie);
  // A release that waited for the upload of what was written reports its
  // failure: the data never reached the server.
  status_t result = 0;
  if (auto* file = dynamic_cast<FTPFile*>(node); file != nullptr && c != nullptr)
    result = fManager.FreeCookie(file, c);
  // Sent after the manager has finished with the cookie and before it is deleted, since fGrown is
  // read from it.
  if (c != nullptr && c->fGrown) NotifyListener(kStatChanged, GetVNodeID(node), 0, 0, "");
  delete cookie;
  // Last, because it may drop the final reference and destroy the node.
  UnlockNode(node);
  return result;
}

// ---- directories -------------------------------------------------------------------------

status_t REMFOLD::MkDir(Directory* dir, const char* name, int perms, vnode_id* dirID,
                        vnode_id* newDirID) {
  auto* parent = dynamic_cast<FTPDirectory*>(dir);
  if (parent == nullptr) return -1;
  if (fManager.ListDirectory(dir) == B_IO_ERROR) return B_IO_ERROR;
  fLock->Lock();
  if (dir->FindEntry(name) != nullptr) {
    fLock->Unlock();
    return B_FILE_EXISTS;
  }
  auto* made = new FTPDirectory(this);
  InitDirectory(made, mode_t(perms & 0777));
  made->fRemote = false;
  made->fStatus = kListed;  // new on the server: nothing to list
  auto* entry = new Entry(name, made);
  // Added before the server is asked, so the name is taken meanwhile and a second request for it
  // gets B_FILE_EXISTS.
  dir->AddEntry(entry);
  // The parent link that GetParent and GetPath climb by; without it the new folder would have no
  // path.
  made->AddEntry(new Entry("..", dir));
  *dirID = Register(dir);
  *newDirID = Register(made);
  // Keeps the folder out of listings while its creation is pending, through
  // IsIdleDirectoryOrOther.
  made->fState = FTPNodeState::kCreating;
  made->Link();  // held while the server is asked
  fLock->Unlock();
  bool const ok = fManager.MakeDir(made);
  if (!ok) {
    // Undoes the insertion: the folder loses its entries, the ".." among them, and its own entry
    // is deleted if it was still in the parent's list.
    fLock->Lock();
    made->RemoveAllEntries();
    if (dir->RemoveEntry(entry)) delete entry;
    fLock->Unlock();
  }
  made->Unlink();
  return ok ? 0 : -1;
}

status_t REMFOLD::Unlink(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) {
  if (fManager.ListDirectory(dir) == B_IO_ERROR) return B_IO_ERROR;
  Entry* entry = nullptr;
  status_t status = 0;
  auto* file = LockedNode<FTPFile>(fLock, dir, name, B_FILE_ERROR, &entry, &status);
  if (file == nullptr) return status;
  // A file that exists only locally needs no request to the server; its entry is simply removed.
  if (file->fStatus != kFileLocal) {
    bool const ok = AskUnlocked(fLock, file, [&] {
      return fManager.RemoveFile(file, dynamic_cast<FTPDirectory*>(dir), name);
    });
    file->Unlink();
    if (!ok) {
      fLock->Unlock();
      return B_FILE_ERROR;
    }
    // The entry found before the wait may be gone or renamed by now. If another request removed
    // it, null comes back and there is nothing left to delete.
    entry = dir->FindEntry(file);
  }
  *dirID = Register(dir);
  *id = Register(file);
  if (entry != nullptr && dir->RemoveEntry(entry)) delete entry;
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::RmDir(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) {
  if (fManager.ListDirectory(dir) == B_IO_ERROR) return B_IO_ERROR;
  // A sub-folder really holds an entry with this name, so without this test the request would go
  // on to remove the parent.
  if (strcmp(name, "..") == 0) return B_ENTRY_NOT_FOUND;
  Entry* entry = nullptr;
  status_t status = 0;
  auto* removed = LockedNode<FTPDirectory>(fLock, dir, name, B_NOT_A_DIRECTORY, &entry, &status);
  if (removed == nullptr) return status;
  bool const ok = AskUnlocked(fLock, removed, [&] { return fManager.RemoveDir(removed); });
  if (!ok) {
    fLock->Unlock();
    removed->Unlink();
    // The reason for a refusal is not known here, so each one is reported as a folder that is not
    // empty.
    return B_DIRECTORY_NOT_EMPTY;
  }
  *dirID = Register(dir);
  *id = Register(removed);
  // Drops the entries below, the ".." among them, before the folder itself is taken out of its
  // parent.
  removed->RemoveAllEntries();
  entry = dir->FindEntry(removed);
  if (entry != nullptr && dir->RemoveEntry(entry)) delete entry;
  fLock->Unlock();
  // The reference from AskUnlocked has kept the folder alive through the steps above; it ends
  // after the last use.
  removed->Unlink();
  return 0;
}

status_t REMFOLD::Rename(Directory* oldDir, const char* oldName, Directory* newDir,
                         const char* newName, vnode_id* oldDirID, vnode_id* newDirID,
                         vnode_id* id) {
  if (fManager.ListDirectory(oldDir) == B_IO_ERROR || fManager.ListDirectory(newDir) == B_IO_ERROR)
    return B_IO_ERROR;
  fLock->Lock();
  Entry* entry = oldDir->FindEntry(oldName);
  Entry* existing = newDir->FindEntry(newName);
  if (entry == nullptr || entry->fNode == nullptr || strcmp(oldName, "..") == 0) {
    fLock->Unlock();
    return B_ENTRY_NOT_FOUND;
  }
  // Nothing is overwritten: the target name must be free. This also covers a rename to the same
  // name in the same folder.
  if (existing != nullptr) {
    fLock->Unlock();
    fprintf(stderr, "REMFOLD: Renaming to an existing entry not yet supported!\n");
    return B_FILE_EXISTS;
  }
  Node* node = entry->fNode;
  auto* dir = dynamic_cast<FTPDirectory*>(node);
  auto* file = dynamic_cast<FTPFile*>(node);
  auto* target = dynamic_cast<FTPDirectory*>(newDir);
  if ((dir == nullptr && file == nullptr) || target == nullptr) {
    fLock->Unlock();
    return -1;
  }
  // A directory cannot go into itself or below itself.
  for (Directory* d = newDir; dir != nullptr && d != nullptr; d = d->GetParent()) {
    // Climbs from the target to the root. Moving /a into /a/b visits b, then a, which is the moved
    // folder, so it is refused before the server is asked. For a file dir is null and the loop
    // does not run.
    if (d == dir) {
      fLock->Unlock();
      return -1;
    }
  }
  bool const ok = AskUnlocked(fLock, node, [&] {
    return dir != nullptr ? fManager.MoveDir(dir, target, newName)
                          : fManager.MoveFile(file, dynamic_cast<FTPDirectory*>(oldDir), oldName,
                                              target, newName);
  });
  if (!ok) {
    fLock->Unlock();
    node->Unlink();
    return -1;
  }
  // Looked up again by node, since the lock was open during the request.
  entry = oldDir->FindEntry(node);
  if (entry != nullptr && oldDir->RemoveEntry(entry)) {
    // The name changes between removal and insertion, so both lists stay sorted.
    entry->fName = newName;
    newDir->AddEntry(entry);
  }
  // A moved folder must also point up to its new parent, or later paths built from it would still
  // lead through the old one.
  if (dir != nullptr) {
    if (Entry* up = dir->FindEntry("..")) {
      dir->RemoveEntry(up);
      delete up;
    }
    dir->AddEntry(new Entry("..", newDir));
  }
  *oldDirID = Register(oldDir);
  *newDirID = Register(newDir);
  *id = Register(node);
  fLock->Unlock();
  node->Unlink();
  return 0;
}

status_t REMFOLD::OpenDir(Directory* dir, DirectoryCookie** cookie) {
  *cookie = new FTPDirectoryCookie;
  LockNode(dir);
  return 0;
}

status_t REMFOLD::RewindDir(Directory*, DirectoryCookie* cookie) {
  auto* c = static_cast<FTPDirectoryCookie*>(cookie);
  fLock->Lock();
  // Position and last name belong together: ReadDir uses the name to find its place again when the
  // list has changed.
  c->fPosition = 0;
  c->fLastName.clear();
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::CloseDir(Directory*, DirectoryCookie*) { return 0; }

status_t REMFOLD::FreeDirCookie(Directory* dir, DirectoryCookie* cookie) {
  delete cookie;
  UnlockNode(dir);
  return 0;
}

// Returns at most one entry per call. Positions 0 and 1 are "." and "..", and position n from 2 on
// is list index n - 2. At the end num and len stay 0 with a status of 0.
status_t REMFOLD::ReadDir(Directory* dir, DirectoryCookie* cookie, long* num, void* buf,
                          ulong capacity, ulong* len) {
  auto* c = static_cast<FTPDirectoryCookie*>(cookie);
  *num = 0;
  *len = 0;
  fLock->Lock();
  int64 position = c->fPosition;
  fLock->Unlock();
  // Never an empty folder for one that could not be listed.
  if (fManager.ListDirectory(dir) == B_IO_ERROR) return B_IO_ERROR;
  fLock->Lock();
  vnode_id const dirID = Register(dir);
  std::string name;
  vnode_id ino = 0;
  bool found = true;
  if (position == 0) {
    name = ".";
    ino = dirID;
  } else if (position == 1) {
    name = "..";
    Directory* parent = dir->GetParent();
    // The root has no parent, so its ".." is the root itself.
    ino = parent != nullptr ? Register(parent) : dirID;
  } else {
    // Continue after the last name when the list has changed meanwhile.
    if (position >= 3) {
      // The entry returned last should still be at this index. Take a, b, c, d with c returned and
      // the position now 5: if a is removed, index 2 holds d instead of c. The first entry after
      // "c" is index 2, so the position becomes 4 and d is returned rather than missed.
      Entry* last = dir->EntryAt(int32(position - 3));
      if (last != nullptr && last->fName != c->fLastName)
        position = dir->IndexOfNextEntry(c->fLastName.c_str()) + 2;
    }
    found = false;
    for (Entry* e; (e = dir->EntryAt(int32(position - 2))) != nullptr; ++position) {
      // The list's own ".." was already answered at position 1, and folders with a pending
      // operation are left out.
      if (e->fName == ".." || !ValidEntry(e)) continue;
      name = e->fName;
      ino = e->fNode != nullptr ? Register(e->fNode) : -1;
      found = true;
      break;
    }
  }
  if (found) {
    size_t used = 0;
    // On failure the cookie's position is not moved, so a call with a larger buffer gets the same
    // entry.
    if (!usfs_put_dirent(static_cast<uint8*>(buf), capacity, &used, fID, fID, ino, dirID,
                         name.c_str())) {
      fLock->Unlock();
      return B_BAD_VALUE;  // too small for the entry: nothing written, nothing consumed
    }
    *num = 1;
    *len = ulong(used);
    c->fLastName = name;
  }
  // Continues from the entry actually found, so the hidden ones passed on the way are not looked
  // at again.
  c->fPosition = position + 1;
  fLock->Unlock();
  return 0;
}

// ---- the volume ------------------------------------------------------------------------------

status_t REMFOLD::ReadFSStat(usfs_fs_info* info) {
  info->dev = fID;
  info->root = fRoot != nullptr ? fRoot->fID : -1;
  info->flags = 0x10004;
  info->block_size = 1024;
  info->io_size = 65536;
  // Fixed figures that are not asked from the server: at 1024 bytes a block they show a volume of
  // 10 GiB with 5 GiB free.
  info->total_blocks = 10485760;
  info->free_blocks = 5242880;
  info->total_nodes = 1024;
  info->free_nodes = 1024;
  snprintf(info->device_name, sizeof info->device_name, "FTPDevice");
  fLock->Lock();
  snprintf(info->volume_name, sizeof info->volume_name, "%s", fVolumeName.c_str());
  fLock->Unlock();
  snprintf(info->fsh_name, sizeof info->fsh_name, "FTP");
  fprintf(stdout, "userland shared flag on\n");
  fflush(stdout);
  return 0;
}

status_t REMFOLD::WriteFSStat(usfs_fs_info* info, long mask) {
  // The name is the one thing that can be changed; a mask without its bit is refused.
  if ((mask & kWFSStatName) == 0) return -1;
  fLock->Lock();
  // The length is limited to the field, so a name that fills it without a terminator is not read
  // past its end.
  fVolumeName.assign(info->volume_name, strnlen(info->volume_name, sizeof info->volume_name));
  fLock->Unlock();
  return 0;
}

status_t REMFOLD::OpenAttrDir(Node*, AttrCookie**) { return -1; }
status_t REMFOLD::CloseAttrDir(Node*, AttrCookie*) { return -1; }
status_t REMFOLD::FreeAttrCookie(Node*, AttrCookie*) { return -1; }
status_t REMFOLD::RewindAttrDir(Node*, AttrCookie*) { return -1; }
status_t REMFOLD::ReadAttrDir(Node*, AttrCookie*, long*, void*, ulong, ulong*) { return -1; }
// Builds a volume from its parameters without mounting it. The caller owns the result, and gets
// null when the object could not be allocated.
FileSystem* MakeREMFOLD(const MountParameters& p) {
  // The cache size is given in units of 1048576 bytes, so 16 becomes 16777216.
  auto* fs = new (std::nothrow)
      REMFOLD(p.address.c_str(), p.port, p.user.c_str(), p.password.c_str(), p.rfcConform,
              (unsigned long)(p.cacheSize) * 1048576UL, p.deleteCache, p.verbose);
  if (fs == nullptr) return nullptr;
  fs->SetInterruptibleDownloads(p.interruptibleDownloads);
  fs->SetWaitForWriteCompletion(p.waitForWriteCompletion);
  fs->SetVerbose(p.verbose);
  fs->SetPassiveConnection(p.passiveConnection);
  // Going through 32 bits first keeps a negative value from being widened with its sign: -1
  // becomes 0xFFFFFFFF even where unsigned long has 64 bits.
  fs->SetEncoding((unsigned long)(uint32(p.encoding)));
  fs->AddAmigaPartitions(p.amigaPartitions.c_str());
  fs->SetVolume(p.volume.c_str());
  return fs;
}
