// The in-memory tree of a mounted volume: directories hold named entries, entries hold nodes.
#include "remfold/server/NodeTree.h"

#include <algorithm>
#include <deque>

#include "remfold/server/Handles.h"

// ---- nodes ---------------------------------------------------------------------

Node::Node(FileSystem* fileSystem)
    : fFileSystem(fileSystem),
      fID(-1),
      fMode(0),
      fLinks(0),
      fUID(0),
      fGID(0),
      fSize(0),
      fCreationTime(0),
      fModificationTime(0),
      fAccessTime(0),
      fRemote(true),
      fUseCount(0) {}

// The handle goes first, so a request still carrying it finds nothing. By the time DoneNode runs
// the derived parts are already destroyed, so it must treat the pointer as a plain Node.
Node::~Node() {
  remfold::ForgetHandle(this);
  if (fFileSystem != nullptr) fFileSystem->DoneNode(this);
}

void Node::Link() { fLinks.fetch_add(1); }

// fetch_sub returns the value before the subtraction, so 1 means the last link has gone. A new
// node starts at 0 links and lives until a first link is made and dropped.
void Node::Unlink() {
  if (fLinks.fetch_sub(1) == 1) delete this;
}

// A use also counts as a link, so a node in use outlives the removal of its last entry.
void Node::IncreaseUseCount() {
  fLinks.fetch_add(1);
  fUseCount.fetch_add(1);
}

void Node::DecreaseUseCount() {
  // The use count must drop first: once the link is given up, the node may be deleted, here or by
  // another thread.
  fUseCount.fetch_sub(1);
  if (fLinks.fetch_sub(1) == 1) delete this;
}

// Only the low three bits are tested, so Print can pass the shifted mode unmasked.
void Node::AddPermissions(FILE* stream, int bits) const {
  fprintf(stream, "%s%s%s", (bits & 4) ? "r" : "-", (bits & 2) ? "w" : "-", (bits & 1) ? "x" : "-");
}

void Node::Print(FILE* stream) const {
  if (fID == 0)
    fprintf(stream, "ROOTNODE");
  else if (fID == -1)
    fprintf(stream, "UNASSIGNEDNODE");
  else
    fprintf(stream, "vnid %ld ", long(fID));
  // The top four bits hold the file type and the low nine the permissions: 0x41ED prints as
  // "drwxr-xr-x".
  uint32 const type = fMode & 0xf000;
  fprintf(stream, "%s", type == 0x4000 ? "d" : type == 0xa000 ? "l" : type == 0x8000 ? "-" : "?");
  AddPermissions(stream, int(fMode >> 6));
  AddPermissions(stream, int(fMode >> 3));
  AddPermissions(stream, int(fMode));
  fprintf(stream, " %d %d %d %ld", int(fLinks.load()), int(fGID), int(fUID), long(fSize));
  for (time_t t : {fCreationTime, fModificationTime, fAccessTime}) {
    char text[32] = "";
    ctime_r(&t, text);
    // ctime_r ends its text with a newline, which would break the one-line output.
    text[strcspn(text, "\n")] = '\0';
    fprintf(stream, " %s", text);
  }
}

// ---- entries and directories -----------------------------------------------

Entry::Entry(const char* name, Node* node) : fName(name != nullptr ? name : ""), fNode(node) {
  // The entry holds this link until its destructor gives it back, which may delete the node.
  if (fNode != nullptr) fNode->Link();
}

Entry::~Entry() {
  if (fNode != nullptr) fNode->Unlink();
}

void Entry::Print(FILE* stream) const {
  fprintf(stream, "%s ", fName.c_str());
  if (fNode != nullptr)
    fNode->Print(stream);
  else
    fprintf(stream, "node is null");
}

int CompareEntryName(const Entry* a, const Entry* b) {
  return strcmp(a->fName.c_str(), b->fName.c_str());
}

namespace {

// Two forms are needed because lower_bound passes the element first and upper_bound the key first.
bool NameBefore(const Entry* e, const char* name) { return strcmp(e->fName.c_str(), name) < 0; }
bool NameAfter(const char* name, const Entry* e) { return strcmp(name, e->fName.c_str()) < 0; }

}  // namespace

Directory::~Directory() {
  std::vector<Entry*> entries;
  // With the list emptied beforehand, code reached from a node's destructor cannot meet entries
  // that are already freed.
  entries.swap(fEntries);
  for (Entry* e : entries) delete e;
}

// The directory takes ownership of the entry. Equal names are not refused: a later one goes behind
// the earlier, and FindEntry by name returns the first.
void Directory::AddEntry(Entry* entry) {
  auto at = std::upper_bound(fEntries.begin(), fEntries.end(), entry->fName.c_str(), NameAfter);
  fEntries.insert(at, entry);
}

Entry* Directory::FindEntry(const char* name) const {
  if (name == nullptr) name = "";
  auto at = std::lower_bound(fEntries.begin(), fEntries.end(), name, NameBefore);
  return at != fEntries.end() && (*at)->fName == name ? *at : nullptr;
}

// The entries are sorted by name, so this has to scan; of several entries for one node it gives
// the first by name.
Entry* Directory::FindEntry(const Node* node) const {
  for (Entry* e : fEntries)
    if (e->fNode == node) return e;
  return nullptr;
}

// The entry is only taken out of the list; deleting it, and so dropping its link, is left to the
// caller.
bool Directory::RemoveEntry(Entry* entry) {
  auto at = std::find(fEntries.begin(), fEntries.end(), entry);
  if (at == fEntries.end()) return false;
  fEntries.erase(at);
  return true;
}

// The name need not exist, so a listing can resume after an entry that has since been removed.
// With "a", "c" and "d", "b" gives 1, "c" gives 2 and "d" gives 3, the end.
int32 Directory::IndexOfNextEntry(const char* name) const {
  if (name == nullptr) name = "";
  return int32(std::upper_bound(fEntries.begin(), fEntries.end(), name, NameAfter) -
               fEntries.begin());
}

Directory* Directory::GetParent() const {
  Entry* e = FindEntry("..");
  return e != nullptr ? dynamic_cast<Directory*>(e->fNode) : nullptr;
}

// Emptying subdirectories first breaks the cycle in which a parent's entry links the child and the
// child's ".." links the parent; otherwise neither count would reach zero.
void Directory::RemoveAllEntries() {
  while (!fEntries.empty()) {
    Entry* e = fEntries.front();
    fEntries.erase(fEntries.begin());
    // Following ".." would climb into the parent and empty that as well.
    if (e->fName != "..")
      if (auto* sub = dynamic_cast<Directory*>(e->fNode)) sub->RemoveAllEntries();
    delete e;
  }
}

// The walk is breadth first: subdirectories queue up behind the directories already waiting.
// Headings show the entry's name, not its full path.
void Directory::PrintEntries(FILE* stream, bool recursive) const {
  std::deque<std::pair<std::string, const Directory*>> queue{{"", this}};
  bool first = true;
  while (!queue.empty()) {
    auto [name, dir] = queue.front();
    queue.pop_front();
    if (!first) fprintf(stream, "\nDirectory of %s\n", name.c_str());
    first = false;
    for (Entry* e : dir->fEntries) {
      e->Print(stream);
      fprintf(stream, "\n");
      if (recursive && e->fName != "..")
        if (auto* sub = dynamic_cast<const Directory*>(e->fNode)) queue.emplace_back(e->fName, sub);
    }
    fprintf(stream, "Directory has %d entries\n", int(dir->fEntries.size()));
  }
}

// ---- vnode ids ---------------------------------------------------------------

bool FreeNodeChunk::Put(vnode_id id) {
  if (fCount >= kSize) return false;
  fIDs[fCount++] = id;
  return true;
}

// The id put in last comes out first; -1 means the chunk is empty.
vnode_id FreeNodeChunk::Get() { return fCount > 0 ? fIDs[--fCount] : -1; }

bool FreeNodeChunk::InChunk(vnode_id id) const {
  return std::find(fIDs, fIDs + fCount, id) != fIDs + fCount;
}

// Comparing instead of subtracting avoids a difference that does not fit the int result.
int CompareVNodeID(const Node* a, const Node* b) {
  return a->fID < b->fID ? -1 : a->fID > b->fID ? 1 : 0;
}

namespace {

bool IdBefore(const Node* n, vnode_id id) { return n->fID < id; }

}  // namespace

VNodeManager::~VNodeManager() {
  for (FreeNodeChunk* c : fFreeList) delete c;
}

// The node must not be registered already, or it would stand in fNodes twice under one id.
void VNodeManager::RegisterNode(Node* node) {
  node->fID = fNextID++;
  auto at = std::lower_bound(fNodes.begin(), fNodes.end(), node->fID, IdBefore);
  fNodes.insert(at, node);
}

void VNodeManager::UnregisterNode(Node* node) {
  auto at = std::lower_bound(fNodes.begin(), fNodes.end(), node->fID, IdBefore);
  // The pointer is compared too, so a node that is not registered leaves both the list and the
  // free ids alone.
  if (at == fNodes.end() || *at != node) return;
  fNodes.erase(at);
  FreeListPut(node->fID);
}

Node* VNodeManager::FindNode(vnode_id id) const {
  auto at = std::lower_bound(fNodes.begin(), fNodes.end(), id, IdBefore);
  return at != fNodes.end() && (*at)->fID == id ? *at : nullptr;
}

// The old node must leave the list before its id changes, since the search goes by id. The id
// passes on and is not freed; with -1 in its place, a later UnregisterNode of the old node does
// nothing.
void VNodeManager::ReplaceNode(Node* old, Node* replacement) {
  if (old->fID < 0) return;
  auto at = std::lower_bound(fNodes.begin(), fNodes.end(), old->fID, IdBefore);
  if (at != fNodes.end() && *at == old) fNodes.erase(at);
  replacement->fID = old->fID;
  old->fID = -1;
  fNodes.insert(std::lower_bound(fNodes.begin(), fNodes.end(), replacement->fID, IdBefore),
                replacement);
}

void VNodeManager::FreeListPut(vnode_id id) {
  // Only the last chunk takes ids; a new one is added when there is none or the last is full.
  if (fFreeList.empty() || !fFreeList.back()->Put(id)) {
    fFreeList.push_back(new FreeNodeChunk);
    fFreeList.back()->Put(id);
  }
}

vnode_id VNodeManager::FreeListGet() {
  // A chunk emptied by an earlier Get is deleted here, on the next call, so that the one before it
  // can serve.
  while (!fFreeList.empty() && fFreeList.back()->fCount == 0) {
    delete fFreeList.back();
    fFreeList.pop_back();
  }
  return fFreeList.empty() ? -1 : fFreeList.back()->Get();
}

bool VNodeManager::IsFreeListEmpty() const {
  // Checking the front is enough: ids are taken from the back, so the front chunk runs empty only
  // after those behind it are gone.
  return fFreeList.empty() || fFreeList.front()->fCount == 0;
}

// True when the id waits in the free list, not when a node carries it.
bool VNodeManager::AssertExists(vnode_id id) const {
  for (const FreeNodeChunk* c : fFreeList)
    if (c->InChunk(id)) return true;
  return false;
}

// ---- file systems ------------------------------------------------------------

FileSystem::FileSystem(Directory* root) : fID(-1), fRoot(root) { InitRoot(); }

FileSystem::~FileSystem() { remfold::ForgetHandle(this); }

void FileSystem::InitRoot() {
  if (fRoot == nullptr) return;
  time_t const now = time(nullptr);
  // The root has no id until it is registered.
  fRoot->fID = -1;
  fRoot->fMode = 16895;
  fRoot->fUID = fRoot->fGID = 0;
  fRoot->fCreationTime = fRoot->fModificationTime = fRoot->fAccessTime = now;
}

void FileSystem::Print(FILE* stream) const {
  if (fRoot != nullptr) fRoot->PrintEntries(stream, true);
}

// One queue serves all file systems of the process, which is why NotifyListener sends fID along.
NotificationQueue& FileSystem::Queue() {
  static NotificationQueue* queue = new NotificationQueue;
  return *queue;
}

void FileSystem::NotifyListener(int op, vnode_id a, vnode_id b, vnode_id c, const char* name) {
  Queue().Enqueue(op, fID, a, b, c, name);
}

bool FileSystem::RequestNotification(int32* op, nspace_id* nsid, vnode_id* vnida, vnode_id* vnidb,
                                     vnode_id* vnidc, char* name, int32 capacity, int32* len) {
  *len = capacity;
  // len carries the capacity of name in, as Dequeue gets the buffer's size in no other argument.
  return Queue().Dequeue(op, nsid, vnida, vnidb, vnidc, name, len);
}

// This stops the shared queue, and so affects every file system in the process.
void FileSystem::StopNotifications() { Queue().Stop(); }
