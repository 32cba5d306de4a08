// A file system held in memory, for the tests of the usfs interface and of
// the node tree: the framework's nodes and vnode ids, files with their
// bytes, directories read in name order, attributes, and the notifications
// a file system posts when entries come and go.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remfold/server/NodeTree.h"
#include "remfold/server/UsfsServer.h"

// The open mode stays with the cookie from Create or Open; Read and Write here do not consult it.
class MemFileCookie : public FileCookie {
 public:
  explicit MemFileCookie(int o) : omode(o) {}
  int omode = 0;
};
class MemDirCookie : public DirectoryCookie {
 public:
  std::string last;  // the name read last
  // Tells a fresh cookie from one that has a name to continue after; while false, ReadDir takes
  // the entry at index 0.
  bool started = false;
};
class MemAttrCookie : public AttrCookie {
 public:
  // Index in the node's attribute list; it moves on only once the entry is in the caller's buffer,
  // so a buffer too small skips nothing.
  size_t next = 0;
};

namespace memfs {

// Node-monitor operations the tests post.
enum : int32 { kEntryCreated = 1, kEntryRemoved = 2 };

class MemFile : public File {
 public:
  // Type bits of a regular file plus rw-r--r--; ReadStat passes fMode on unchanged.
  explicit MemFile(FileSystem* fs) : File(fs) { fMode = 0x8000 | 0644; }
  std::string data;
};

class MemDirectory : public Directory {
 public:
  // Type bits of a directory plus rwxr-xr-x.
  explicit MemDirectory(FileSystem* fs) : Directory(fs) { fMode = 0x4000 | 0755; }
};

// One table for the whole process, keyed by node address and shared by all instances. DoneNode
// must erase a node's list, or a later node at the same address would inherit it. Indexing creates
// an empty list for a node that has none.
inline std::map<Node*, std::vector<Attribute>>& Attributes() {
  static std::map<Node*, std::vector<Attribute>> attributes;
  return attributes;
}

class MemoryFileSystem : public FileSystem {
 public:
  // The root is made while this object is still under construction, so node constructors must not
  // reach for params or other members of this class.
  explicit MemoryFileSystem(const MountParameters& p)
      : FileSystem(new MemDirectory(this)), params(p) {
    fRoot->Link();  // the volume's own reference
  }
  // Entries go first, while fRoot still points at the root. It is cleared before the constructor's
  // reference is given back, so whatever that release runs finds no root.
  ~MemoryFileSystem() override {
    fRoot->RemoveAllEntries();
    Directory* root = fRoot;
    fRoot = nullptr;
    root->Unlink();
  }
  // Counts mounted file systems, not constructed ones: a refused Mount leaves it unchanged.
  static int& Live() {
    static int live = 0;
    return live;
  }

  status_t Mount(nspace_id nsid, const char*, ulong, void*, ulong) override {
    // This password makes a mount fail on demand, before any state has changed.
    if (params.password == "wrong") return -101;
    fID = nsid;
    fVNodeManager.RegisterNode(fRoot);
    ++Live();
    return 0;
  }
  status_t Unmount() override {
    --Live();
    return 0;
  }
  // traverse works both ways: the caller sets it to ask for links to be followed, and it stays
  // true only if the node is a link, whose path then goes to target. With a link to "b" and true,
  // the result is true and "b"; with a plain file it turns false. The id is that of the node
  // itself in both cases.
  status_t Walk(Directory* dir, const char* name, bool* traverse, std::string* target,
                vnode_id* id) override {
    Node* node = nullptr;
    if (strcmp(name, ".") == 0) {
      node = dir;
    } else if (strcmp(name, "..") == 0) {
      // A directory without a parent, such as the root, is its own parent.
      node = dir->GetParent() != nullptr ? dir->GetParent() : dir;
    } else {
      Entry* e = dir->FindEntry(name);
      if (e == nullptr) return B_ENTRY_NOT_FOUND;
      node = e->fNode;
    }
    // A negative id means not yet registered; the id returned below must be one ReadNode can look
    // up.
    if (node->fID < 0) fVNodeManager.RegisterNode(node);
    auto* link = dynamic_cast<SymbolicLink*>(node);
    if (*traverse && link != nullptr)
      *target = link->fTarget;
    else
      *traverse = false;
    *id = node->fID;
    return 0;
  }
  status_t ReadLink(Node* node, std::string* target) override {
    auto* link = dynamic_cast<SymbolicLink*>(node);
    if (link == nullptr) return B_BAD_VALUE;
    *target = link->fTarget;
    return 0;
  }
  status_t ReadNode(vnode_id id, bool, Node** node) override {
    *node = fVNodeManager.FindNode(id);
    return *node != nullptr ? 0 : B_ENTRY_NOT_FOUND;
  }
  // The nodes are themselves the storage, so nothing is written back or removed here.
  status_t WriteNode(Node*, bool) override { return 0; }
  status_t RemoveNode(Node*, bool) override { return 0; }
  // The size comes from fSize, not from the stored bytes, which is why Write has to update it.
  status_t ReadStat(Node* node, usfs_stat* st) override {
    st->dev = fID;
    st->ino = node->fID;
    st->mode = node->fMode;
    st->nlink = node->Links();
    st->size = node->fSize;
    st->mtime = int32(node->fModificationTime);
    return 0;
  }
  // Takes over the modification time alone, whatever the other fields hold.
  status_t WriteStat(Node* node, usfs_stat* st, long, vnode_id* id) override {
    node->fModificationTime = st->mtime;
    *id = node->fID;
    return 0;
  }
  status_t Access(Node*, int) override { return 0; }
  // All checks come before the allocation, so a refused call leaves the tree as it was.
  // Registration must precede the copying of ids and the notification, which both need the new
  // file's id.
  status_t Create(Node* dirNode, const char* name, int omode, int, vnode_id* id,
                  FileCookie** cookie, void** node, vnode_id* dirID) override {
    auto* dir = dynamic_cast<Directory*>(dirNode);
    if (dir == nullptr) return B_NOT_A_DIRECTORY;
    if (dir->FindEntry(name) != nullptr) return B_FILE_EXISTS;
    if (Full()) return B_DEVICE_FULL;
    auto* file = new MemFile(this);
    dir->AddEntry(new Entry(name, file));
    fVNodeManager.RegisterNode(file);
    *id = file->fID;
    *dirID = dir->fID;
    *node = file;
    *cookie = new MemFileCookie(omode);
    NotifyListener(kEntryCreated, dir->fID, file->fID, 0, name);
    return 0;
  }
  status_t Open(Node* node, int omode, FileCookie** cookie) override {
    if (dynamic_cast<MemFile*>(node) == nullptr) return B_IS_A_DIRECTORY;
    *cookie = new MemFileCookie(omode);
    node->IncreaseUseCount();
    return 0;
  }
  // A read past the end succeeds with no bytes. In a file of 10 bytes, position 8 with capacity 5
  // gives 2 bytes; position 15 is pulled back to 10 and gives 0. The cast relies on Open having
  // refused other kinds of node.
  status_t Read(Node* node, FileCookie*, off_t pos, void* buf, ulong capacity,
                ulong* len) override {
    auto* file = static_cast<MemFile*>(node);
    if (pos < 0) return B_BAD_VALUE;
    size_t const from = std::min(size_t(pos), file->data.size());
    *len = std::min<size_t>(capacity, file->data.size() - from);
    memcpy(buf, file->data.data() + from, *len);
    return 0;
  }
  status_t Write(Node* node, FileCookie*, off_t pos, const void* buf, ulong* len) override {
    auto* file = dynamic_cast<MemFile*>(node);
    // Small files only: the fuzz target writes wherever its input says.
    if (file == nullptr || pos < 0 || size_t(pos) + *len > kMaxFile) return B_BAD_VALUE;
    // Growing fills any gap with zero bytes: writing 3 bytes at position 12 of a 10-byte file
    // makes it 15 long, with bytes 10 and 11 zero.
    if (file->data.size() < size_t(pos) + *len) file->data.resize(size_t(pos) + *len);
    memcpy(file->data.data() + pos, buf, *len);
    file->fSize = off_t(file->data.size());
    return 0;
  }
  status_t FreeCookie(Node*, FileCookie* cookie) override {
    delete cookie;
    return 0;
  }
  // Only the use count changes here; the cookie lives until FreeCookie. Create hands out a cookie
  // without raising the count in this class, hence the test for zero.
  status_t Close(Node* node, FileCookie*) override {
    if (node->UseCount() > 0) node->DecreaseUseCount();
    return 0;
  }
  status_t MkDir(Directory* dir, const char* name, int, vnode_id* dirID,
                 vnode_id* newDirID) override {
    if (dir->FindEntry(name) != nullptr) return B_FILE_EXISTS;
    if (Full()) return B_DEVICE_FULL;
    auto* sub = new MemDirectory(this);
    dir->AddEntry(new Entry(name, sub));
    // The parent is a real entry of the new directory, so ReadDir lists it and an empty directory
    // counts one entry, which Remove allows for.
    sub->AddEntry(new Entry("..", dir));
    fVNodeManager.RegisterNode(sub);
    *dirID = dir->fID;
    *newDirID = sub->fID;
    NotifyListener(kEntryCreated, dir->fID, sub->fID, 0, name);
    return 0;
  }
  // The path is stored as given and not resolved, so its target need not exist.
  status_t Symlink(Directory* dir, const char* name, const char* path, vnode_id* dirID,
                   vnode_id* id) override {
    if (Full()) return B_DEVICE_FULL;
    auto* link = new SymbolicLink(this, path);
    link->fMode = 0xa000 | 0777;
    dir->AddEntry(new Entry(name, link));
    fVNodeManager.RegisterNode(link);
    *dirID = dir->fID;
    *id = link->fID;
    return 0;
  }
  status_t Link(Directory*, const char*, Node*, vnode_id*, vnode_id*) override {
    return B_UNSUPPORTED;
  }
  // A taken target name is refused, even when it is the entry being renamed.
  status_t Rename(Directory* oldDir, const char* oldName, Directory* newDir, const char* newName,
                  vnode_id* oldDirID, vnode_id* newDirID, vnode_id* id) override {
    Entry* e = oldDir->FindEntry(oldName);
    if (e == nullptr) return B_ENTRY_NOT_FOUND;
    if (newDir->FindEntry(newName) != nullptr) return B_FILE_EXISTS;
    Node* node = e->fNode;
    // The new entry is added before the old one goes, so the node is never without an entry in
    // between.
    newDir->AddEntry(new Entry(newName, node));
    oldDir->RemoveEntry(e);
    delete e;
    *oldDirID = oldDir->fID;
    *newDirID = newDir->fID;
    *id = node->fID;
    return 0;
  }
  // Shared by Unlink and RmDir; directory says which kind the caller expects.
  status_t Remove(Directory* dir, const char* name, bool directory, vnode_id* dirID, vnode_id* id) {
    Entry* e = dir->FindEntry(name);
    if (e == nullptr) return B_ENTRY_NOT_FOUND;
    auto* sub = dynamic_cast<Directory*>(e->fNode);
    // RmDir on a file gives B_NOT_A_DIRECTORY, Unlink on a directory B_IS_A_DIRECTORY.
    if (directory != (sub != nullptr)) return directory ? B_NOT_A_DIRECTORY : B_IS_A_DIRECTORY;
    // One entry is the ".." that MkDir put there, so only a count of two or more means contents.
    if (sub != nullptr && sub->CountEntries() > 1) return B_DIRECTORY_NOT_EMPTY;
    if (sub != nullptr) sub->RemoveAllEntries();
    *dirID = dir->fID;
    *id = e->fNode->fID;
    // The ids are copied and the listener told while the entry still exists; after the delete
    // below, e can no longer be read.
    NotifyListener(kEntryRemoved, dir->fID, *id, 0, name);
    dir->RemoveEntry(e);
    delete e;
    return 0;
  }
  status_t Unlink(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) override {
    return Remove(dir, name, false, dirID, id);
  }
  status_t RmDir(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) override {
    return Remove(dir, name, true, dirID, id);
  }
  status_t OpenDir(Directory*, DirectoryCookie** cookie) override {
    *cookie = new MemDirCookie;
    return 0;
  }
  // One entry a call (as many readers ask), continuing after the last name.
  status_t ReadDir(Directory* dir, DirectoryCookie* dirCookie, long* num, void* buf, ulong capacity,
                   ulong* len) override {
    auto* cookie = static_cast<MemDirCookie*>(dirCookie);
    int32 const index = cookie->started ? dir->IndexOfNextEntry(cookie->last.c_str()) : 0;
    *num = 0;
    *len = 0;
    Entry* e = dir->EntryAt(index);
    // Success with a count of zero marks the end of the directory.
    if (e == nullptr) return 0;
    size_t used = 0;
    if (!usfs_put_dirent(static_cast<uint8*>(buf), capacity, &used, fID, fID,
                         e->fNode != nullptr ? e->fNode->fID : -1, dir->fID, e->fName.c_str()))
      return B_BAD_VALUE;
    // The cookie advances only after the entry fitted, so a retry with a larger buffer gets the
    // same name.
    cookie->started = true;
    cookie->last = e->fName;
    *num = 1;
    *len = used;
    return 0;
  }
  // Resets the cookie in place, so the caller's pointer stays valid.
  status_t RewindDir(Directory*, DirectoryCookie* cookie) override {
    *static_cast<MemDirCookie*>(cookie) = MemDirCookie();
    return 0;
  }
  status_t CloseDir(Directory*, DirectoryCookie*) override { return 0; }
  status_t FreeDirCookie(Directory*, DirectoryCookie* cookie) override {
    delete cookie;
    return 0;
  }
  status_t ReadFSStat(usfs_fs_info* info) override {
    info->dev = fID;
    info->root = fRoot->fID;
    info->block_size = 1024;
    // A volume without a name shows its server's address; WriteFSStat can set a name later.
    snprintf(info->volume_name, sizeof info->volume_name, "%s",
             params.volume.empty() ? params.address.c_str() : params.volume.c_str());
    snprintf(info->fsh_name, sizeof info->fsh_name, "ftp");
    return 0;
  }
  status_t WriteFSStat(usfs_fs_info* info, long) override {
    params.volume = info->volume_name;
    return 0;
  }
  status_t OpenAttrDir(Node*, AttrCookie** cookie) override {
    *cookie = new MemAttrCookie;
    return 0;
  }
  status_t CloseAttrDir(Node*, AttrCookie*) override { return 0; }
  status_t FreeAttrCookie(Node*, AttrCookie* cookie) override {
    delete cookie;
    return 0;
  }
  status_t RewindAttrDir(Node*, AttrCookie* cookie) override {
    static_cast<MemAttrCookie*>(cookie)->next = 0;
    return 0;
  }
  // Works like ReadDir, one entry a call and zero at the end, but keeps its place by index.
  status_t ReadAttrDir(Node* node, AttrCookie* attrCookie, long* num, void* buf, ulong capacity,
                       ulong* len) override {
    auto* cookie = static_cast<MemAttrCookie*>(attrCookie);
    auto& list = Attributes()[node];
    *num = 0;
    *len = 0;
    if (cookie->next >= list.size()) return 0;
    size_t used = 0;
    if (!usfs_put_dirent(static_cast<uint8*>(buf), capacity, &used, fID, fID, 0, node->fID,
                         list[cookie->next].GetName()))
      return B_BAD_VALUE;
    ++cookie->next;
    *num = 1;
    *len = used;
    return 0;
  }
  // The pointer leads into the node's vector, so it holds only until an attribute is added or
  // removed.
  Attribute* FindAttr(Node* node, const char* name) {
    for (Attribute& a : Attributes()[node])
      if (a.fName == name) return &a;
    return nullptr;
  }
  status_t StatAttr(Node* node, const char* name, usfs_attr_info* info) override {
    Attribute* a = FindAttr(node, name);
    if (a == nullptr) return B_ENTRY_NOT_FOUND;
    info->type = uint32(a->GetType());
    info->size = int64(a->GetSize());
    return 0;
  }
  status_t ReadAttr(Node* node, const char* name, int, void* buf, ulong capacity, ulong* len,
                    off_t pos) override {
    Attribute* a = FindAttr(node, name);
    if (a == nullptr) return B_ENTRY_NOT_FOUND;
    // An offset equal to the size is accepted and yields 0 bytes; beyond it the call fails, where
    // Read would clamp. With 6 bytes, offset 4 gives 2.
    if (pos < 0 || size_t(pos) > a->GetSize()) return B_BAD_VALUE;
    *len = std::min<size_t>(capacity, a->GetSize() - size_t(pos));
    memcpy(buf, static_cast<const char*>(a->GetData()) + pos, *len);
    return 0;
  }
  // Replaces the whole value, so only offset 0 is accepted. The limit of 64 applies to new names;
  // an existing attribute can still be rewritten when the list is full.
  status_t WriteAttr(Node* node, const char* name, int type, const void* buf, ulong* len,
                     off_t pos) override {
    if (pos != 0) return B_BAD_VALUE;
    Attribute* a = FindAttr(node, name);
    if (a == nullptr && Attributes()[node].size() >= 64) return B_DEVICE_FULL;
    if (a == nullptr) {
      Attributes()[node].emplace_back(name, type);
      a = &Attributes()[node].back();
    }
    a->SetType(type);
    a->SetData(buf, *len);
    return 0;
  }
  status_t RemoveAttr(Node* node, const char* name) override {
    auto& list = Attributes()[node];
    for (auto at = list.begin(); at != list.end(); ++at)
      if (at->fName == name) {
        // Erasing invalidates the iterator, so the loop must end here.
        list.erase(at);
        return 0;
      }
    return B_ENTRY_NOT_FOUND;
  }
  // A node that was never registered has a negative id and must not be unregistered, but its
  // attributes are dropped all the same.
  void DoneNode(Node* node) override {
    if (node->fID >= 0) fVNodeManager.UnregisterNode(node);
    Attributes().erase(node);
  }

  static constexpr size_t kMaxFile = 1 << 20;
  static constexpr int32 kMaxNodes = 4096;
  // Counts registered nodes, the root among them once mounted. Create, MkDir and Symlink ask
  // before allocating.
  bool Full() const { return int32(fVNodeManager.fNodes.size()) >= kMaxNodes; }

  MountParameters params;
};

// Returns it unmounted: Mount must follow to set the id and register the root.
inline FileSystem* Make(const MountParameters& p) { return new MemoryFileSystem(p); }

}  // namespace memfs
