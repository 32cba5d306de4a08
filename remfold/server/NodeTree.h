// The in-memory tree of a mounted volume: directories hold named entries,
// entries hold nodes, and a node the kernel side knows carries a vnode id
// from the volume's vnode manager. FileSystem is the interface the usfs
// requests call; the FTP file system derives from it.
#pragma once

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "remfold/server/NotificationQueue.h"
#include "remfold/usfs/UsfsTypes.h"

// Models a mounted volume as a tree shared by the requests that arrive for it. A directory's
// entries give nodes their names, reference and use counts decide how long a node lives, and the
// vnode manager maps ids back to nodes. Requests enter through the virtual methods of FileSystem,
// which receive nodes and cookies and hand results back through pointers. Changes that do not come
// from a request travel the other way, through NotifyListener and one queue shared by the process.
// Nodes point back to their file system, so it has to outlive them.
class Directory;
class FileSystem;

// What a file system keeps for one open file, directory or attribute
// directory; each file system derives its own.
class FileCookie {
 public:
  // FreeCookie deletes through this base type, so the destructor must be virtual. It also makes
  // the type polymorphic, which the dynamic_cast to a file system's own cookie needs.
  virtual ~FileCookie() = default;
};
class DirectoryCookie {
 public:
  // Virtual for the same reason: FreeDirCookie deletes the derived cookie through a
  // DirectoryCookie pointer.
  virtual ~DirectoryCookie() = default;
};
class AttrCookie {
 public:
  virtual ~AttrCookie() = default;
};

// Holds what files, folders and links have in common, and is not copyable because counts and ids
// belong to one object in the tree.
class Node {
 public:
  explicit Node(FileSystem* fileSystem);
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The reference count keeps the node alive; the call that brings it to 0
  // destroys it.
  void Link();
  // The node may be gone when this returns, so a caller that still needs it must hold a reference
  // of its own.
  void Unlink();
  // A use is a reference too, so an open node outlives its entry.
  void IncreaseUseCount();
  // Pairs with one earlier IncreaseUseCount. It can drop the last reference, so it belongs at the
  // end of a release, after the last access to the node.
  void DecreaseUseCount();
  int32 UseCount() const { return fUseCount.load(); }
  int32 Links() const { return fLinks.load(); }

  void AddPermissions(FILE* stream, int bits) const;
  virtual void Print(FILE* stream) const;

  FileSystem* fFileSystem;
  // Negative while the node is not registered with the vnode manager. REMFOLD registers a node the
  // first time its id is asked for.
  vnode_id fID;
  // Type and permissions together: the low twelve bits are what a mode change replaces, and the
  // bits above them tell a file from a folder.
  uint32 fMode;
  // Atomic because references are also dropped without the volume lock, as REMFOLD::WriteNode
  // does. ReadStat reports this count as the number of links.
  std::atomic<int32> fLinks;
  int32 fUID;
  int32 fGID;
  off_t fSize;
  time_t fCreationTime;
  time_t fModificationTime;
  time_t fAccessTime;
  bool fRemote;
  std::atomic<int32> fUseCount;
};

class Entry {
 public:
  Entry(const char* name, Node* node);
  virtual ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  virtual void Print(FILE* stream) const;

  // The key the directory is sorted by. Change it only while the entry is out of its directory's
  // list, as Rename does, or lookups by name would search a list that is out of order.
  std::string fName;
  // May be null, so code that walks entries tests it before use.
  Node* fNode;
};

int CompareEntryName(const Entry* a, const Entry* b);

class Directory : public Node {
 public:
  explicit Directory(FileSystem* fileSystem) : Node(fileSystem) {}
  ~Directory() override;

  // Sorted by name; equal names are not refused.
  void AddEntry(Entry* entry);
  // Returns null when no entry has the name. The pointer holds only while the volume lock is kept,
  // since another request may delete the entry afterwards.
  Entry* FindEntry(const char* name) const;
  // Finds the entry again after the lock was let go: a node held by a reference is still valid
  // then, while an entry pointer from before may not be.
  Entry* FindEntry(const Node* node) const;
  // Takes the entry out of the list without destroying it; false when absent.
  bool RemoveEntry(Entry* entry);
  // The position of the first entry whose name sorts after name.
  int32 IndexOfNextEntry(const char* name) const;
  // Null where there is no parent, which is what ends the upward walks in GetPath and Rename.
  Directory* GetParent() const;
  // Empties this directory and, depth first, every sub-directory but "..".
  void RemoveAllEntries();
  void PrintEntries(FILE* stream, bool recursive) const;

  int32 CountEntries() const { return int32(fEntries.size()); }
  Entry* EntryAt(int32 index) const {
    // An index outside the list gives null instead of failing, so ReadDir can step until nothing
    // comes back. With three entries, 0 to 2 are valid and -1 and 3 give null.
    return index >= 0 && index < CountEntries() ? fEntries[size_t(index)] : nullptr;
  }

  // Plain pointers: an entry taken out with RemoveEntry belongs to the caller, who deletes it or
  // adds it to another directory.
  std::vector<Entry*> fEntries;
};

class File : public Node {
 public:
  explicit File(FileSystem* fileSystem) : Node(fileSystem) {}
  ~File() override = default;
};

class SymbolicLink : public Node {
 public:
  // A null target is stored as an empty string, because a std::string cannot be built from a null
  // pointer.
  SymbolicLink(FileSystem* fileSystem, const char* target)
      : Node(fileSystem), fTarget(target != nullptr ? target : "") {}
  ~SymbolicLink() override = default;

  std::string fTarget;
};

class Attribute {
 public:
  Attribute(const char* name, long type) : fName(name != nullptr ? name : ""), fType(int32(type)) {}
  // Copies the bytes, so the source may go away afterwards. They may contain zeros, which makes
  // GetSize, and not a terminator, the measure of their length.
  void SetData(const void* data, size_t size) {
    fData.assign(static_cast<const char*>(data), size);
  }
  void SetType(long type) { fType = int32(type); }
  // Points into the attribute's own storage and is valid until the data is set again or the
  // attribute is moved or destroyed.
  const void* GetData() const { return fData.c_str(); }
  size_t GetSize() const { return fData.size(); }
  int32 GetType() const { return fType; }
  const char* GetName() const { return fName.c_str(); }

  std::string fName;
  int32 fType;
  std::string fData;
};

class FreeNodeChunk {
 public:
  // The capacity of one chunk; 1025 free ids therefore need a second one.
  static constexpr int32 kSize = 1024;
  bool Put(vnode_id id);  // false when full
  vnode_id Get();         // -1 when empty
  bool InChunk(vnode_id id) const;

  int32 fCount = 0;
  // Not initialised by the declaration, unlike fCount, which starts at 0.
  vnode_id fIDs[kSize];
};

int CompareVNodeID(const Node* a, const Node* b);

// Turns ids back into nodes for requests that carry just an id. It does not own the nodes, so a
// registered node must be taken out before its memory goes, which REMFOLD::DoneNode does.
class VNodeManager {
 public:
  VNodeManager() = default;
  ~VNodeManager();
  VNodeManager(const VNodeManager&) = delete;
  VNodeManager& operator=(const VNodeManager&) = delete;

  void RegisterNode(Node* node);
  void UnregisterNode(Node* node);
  Node* FindNode(vnode_id id) const;
  void ReplaceNode(Node* old, Node* replacement);
  // Counts up from 0 without looking at the free list, so an id given back through Put is not
  // handed out here again. The increment is not atomic: callers need the volume lock.
  vnode_id Get() { return fNextID++; }
  void Put(vnode_id id) { FreeListPut(id); }
  void FreeListPut(vnode_id id);
  vnode_id FreeListGet();
  bool IsFreeListEmpty() const;
  bool AssertExists(vnode_id id) const;
  int32 CountFreeChunks() const { return int32(fFreeList.size()); }

  vnode_id fNextID = 0;
  std::vector<FreeNodeChunk*> fFreeList;
  std::vector<Node*> fNodes;  // not owned, ascending id
};

// The methods that answer with status_t report success as 0 and put their results into the
// pointers passed in.
class FileSystem {
 public:
  explicit FileSystem(Directory* root);
  virtual ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  virtual status_t Mount(nspace_id nsid, const char* device, ulong flags, void* parms,
                         ulong len) = 0;
  virtual status_t Unmount() = 0;
  virtual status_t Walk(Directory* dir, const char* name, bool* traverse, std::string* linkTarget,
                        vnode_id* id) = 0;
  virtual status_t ReadLink(Node* node, std::string* target) = 0;
  virtual status_t ReadNode(vnode_id id, bool reenter, Node** node) = 0;
  virtual status_t WriteNode(Node* node, bool reenter) = 0;
  virtual status_t RemoveNode(Node* node, bool reenter) = 0;
  virtual status_t ReadStat(Node* node, usfs_stat* st) = 0;
  virtual status_t WriteStat(Node* node, usfs_stat* st, long mask, vnode_id* id) = 0;
  virtual status_t Access(Node* node, int mode) = 0;
  virtual status_t Create(Node* dir, const char* name, int omode, int perms, vnode_id* id,
                          FileCookie** cookie, void** node, vnode_id* dirID) = 0;
  virtual status_t Open(Node* node, int omode, FileCookie** cookie) = 0;
  virtual status_t Read(Node* node, FileCookie* cookie, off_t pos, void* buf, ulong capacity,
                        ulong* len) = 0;
  // len goes both ways: the number of bytes offered on entry, the number written on return.
  virtual status_t Write(Node* node, FileCookie* cookie, off_t pos, const void* buf,
                         ulong* len) = 0;
  virtual status_t FreeCookie(Node* node, FileCookie* cookie) = 0;
  virtual status_t Close(Node* node, FileCookie* cookie) = 0;
  virtual status_t MkDir(Directory* dir, const char* name, int perms, vnode_id* dirID,
                         vnode_id* newDirID) = 0;
  virtual status_t Symlink(Directory* dir, const char* name, const char* path, vnode_id* dirID,
                           vnode_id* id) = 0;
  virtual status_t Link(Directory* dir, const char* name, Node* node, vnode_id* dirID,
                        vnode_id* id) = 0;
  virtual status_t Rename(Directory* oldDir, const char* oldName, Directory* newDir,
                          const char* newName, vnode_id* oldDirID, vnode_id* newDirID,
                          vnode_id* id) = 0;
  virtual status_t Unlink(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) = 0;
  virtual status_t RmDir(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) = 0;
  virtual status_t OpenDir(Directory* dir, DirectoryCookie** cookie) = 0;
  virtual status_t ReadDir(Directory* dir, DirectoryCookie* cookie, long* num, void* buf,
                           ulong capacity, ulong* len) = 0;
  virtual status_t RewindDir(Directory* dir, DirectoryCookie* cookie) = 0;
  virtual status_t CloseDir(Directory* dir, DirectoryCookie* cookie) = 0;
  virtual status_t FreeDirCookie(Directory* dir, DirectoryCookie* cookie) = 0;
  virtual status_t ReadFSStat(usfs_fs_info* info) = 0;
  virtual status_t WriteFSStat(usfs_fs_info* info, long mask) = 0;
  virtual status_t OpenAttrDir(Node* node, AttrCookie** cookie) = 0;
  virtual status_t CloseAttrDir(Node* node, AttrCookie* cookie) = 0;
  virtual status_t FreeAttrCookie(Node* node, AttrCookie* cookie) = 0;
  virtual status_t RewindAttrDir(Node* node, AttrCookie* cookie) = 0;
  virtual status_t ReadAttrDir(Node* node, AttrCookie* cookie, long* num, void* buf, ulong capacity,
                               ulong* len) = 0;
  virtual status_t StatAttr(Node* node, const char* name, usfs_attr_info* info) = 0;
  virtual status_t ReadAttr(Node* node, const char* name, int type, void* buf, ulong capacity,
                            ulong* len, off_t pos) = 0;
  virtual status_t WriteAttr(Node* node, const char* name, int type, const void* buf, ulong* len,
                             off_t pos) = 0;
  virtual status_t RemoveAttr(Node* node, const char* name) = 0;
  // Called by every node's destructor, so that the file system drops what
  // refers to the node.
  virtual void DoneNode(Node* node) = 0;

  void InitRoot();
  void Print(FILE* stream) const;
  void NotifyListener(int op, vnode_id a, vnode_id b, vnode_id c, const char* name);
  // Static, because one queue serves the mounts of the process; nsid tells the receiver which
  // volume an event belongs to.
  static bool RequestNotification(int32* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb,
                                  vnode_id* vnidc, char* name, int32 capacity, int32* len);
  static void StopNotifications();
  static NotificationQueue& Queue();

  nspace_id fID;
  // Null once the volume is unmounted or its mount has failed, so methods that can run after that
  // test it.
  Directory* fRoot;
  // Part of the base class, so it still exists while a derived destructor releases the tree and
  // its nodes unregister themselves.
  VNodeManager fVNodeManager;
};
