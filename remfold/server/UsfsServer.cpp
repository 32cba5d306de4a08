// usfs: the file-system interface remfold_server serves over iapc.
#include "remfold/server/UsfsServer.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/Process.h"
#include "remfold/server/Global.h"
#include "remfold/server/Handles.h"
#include "remfold/server/MountRoster.h"
#include "remfold/usfs/MountData.h"

using remfold::HandleFor;
using remfold::HandleKind;
using remfold::ObjectFor;

// Turns iapc requests into calls on FileSystem objects and sends the results back.
// dispatch_usfs_server builds a Request, in which a Reader takes the fields in order, Handles
// turns numbers into objects and a Writer gathers the reply; a handler from kHandlers ties them
// together. A handler makes its call only for a whole request with good handles, but replies in
// the same layout either way. usfs_mount and usfs_unmount keep the use count, the registration of
// host and user, and the mount tables in step. gMountsLock guards those tables, gLock the running
// flag.
BLocker* gLock = nullptr;

namespace {

// Read and written under gLock. Once it is false new mounts are refused, but requests on volumes
// already mounted are still served.
bool gRunning = true;
// Mounted volumes plus mounts still being tried. It changes atomically, without gLock.
int32 gUseCount = 0;
FileSystemConstructor gConstructor = nullptr;

// Host and user of each mounted file system, unregistered when it goes,
// and the process that mounted it.
std::mutex gMountsLock;
std::map<FileSystem*, std::pair<std::string, std::string>> gMounts;
// The owner is the mount's nsid, which LetGoOfOrphan reads as a process id.
std::map<FileSystem*, nspace_id> gOwners;
// The requests running on each volume (under gMountsLock), and the volumes
// let go of while one still ran: each goes with the last of them.
std::map<FileSystem*, int32> gActive;
std::vector<FileSystem*> gOrphans;

// LetGoOfOrphan has already taken the volume out of the tables, the registration and the use
// count, so only the object is left to end. Dropping the use here as well would count it twice.
void DestroyOrphan(FileSystem* fs) {
  fs->Unmount();
  delete fs;
}

// Lookup and count happen under one lock, the same under which LetGoOfOrphan takes the handle. A
// request therefore either finds no volume or is counted before the orphan is judged idle.
// LeaveVolume must follow each success.
FileSystem* EnterVolume(uint32 handle) {
  std::lock_guard<std::mutex> guard(gMountsLock);
  auto* fs = static_cast<FileSystem*>(ObjectFor(HandleKind::FileSystem, handle));
  if (fs != nullptr) ++gActive[fs];
  return fs;
}

void LeaveVolume(FileSystem* fs) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(gMountsLock);
    auto at = gActive.find(fs);
    // The count drops inside the test: from 2 to 1 returns here, from 1 to 0 goes on. The entry
    // has to be erased at zero, because LetGoOfOrphan takes the mere presence of an entry to mean
    // that a request is running.
    if (at == gActive.end() || --at->second > 0) return;
    gActive.erase(at);
    auto orphan = std::find(gOrphans.begin(), gOrphans.end(), fs);
    if (orphan != gOrphans.end()) {
      gOrphans.erase(orphan);
      last = true;
    }
  }
  // Done after gMountsLock is released: Unmount may take long, and the mutex is not recursive.
  if (last) DestroyOrphan(fs);
}

BLocker* RunningLock() {
  if (gLock == nullptr) gLock = Global::Instance()->Lock();
  return gLock;
}

// Finds nothing the second time, so a pair is unregistered once for its mount. The strings are
// copied out because erasing the entry destroys them, and UnregisterREMFOLD then runs without the
// lock.
void Forget(FileSystem* fs) {
  std::pair<std::string, std::string> pair;
  {
    std::lock_guard<std::mutex> guard(gMountsLock);
    auto at = gMounts.find(fs);
    if (at == gMounts.end()) return;
    pair = at->second;
    gMounts.erase(at);
    gOwners.erase(fs);
  }
  UnregisterREMFOLD(pair.first.c_str(), pair.second.c_str());
}

// The host and user stay registered until the destructor has finished, so a new mount of the same
// pair is held back in RegisterMount until then.
void DestroyFileSystem(FileSystem* fs) {
  delete fs;
  Forget(fs);
}

void DropUse() {
  // atomic_add returns the value before the change, so 1 means that the count has just reached 0
  // and the last user is gone.
  if (atomic_add(&gUseCount, -1) == 1) FileSystem::StopNotifications();
}

// The fields of a request, read in order; a field past the end marks the
// request malformed and reads as zero.
class Reader {
 public:
  Reader(const uint8* block, size_t length) : fAt(block), fLeft(length) {}
  bool Ok() const { return fOk; }
  // Failure sticks: after one field that does not fit, later ones fail too, even those short
  // enough for the bytes left. Handlers can thus read all their fields and test Ok() once. The
  // pointer returned leads into the request block and lasts only as long as it.
  const uint8* Take(size_t n) {
    if (!fOk || fLeft < n) {
      fOk = false;
      return nullptr;
    }
    const uint8* p = fAt;
    fAt += n;
    fLeft -= n;
    return p;
  }
  int32 I32() {
    const uint8* p = Take(4);
    return p != nullptr ? iapc_get_int32(p) : 0;
  }
  int64 I64() {
    const uint8* p = Take(8);
    return p != nullptr ? iapc_get_int64(p) : 0;
  }
  uint8 U8() {
    const uint8* p = Take(1);
    return p != nullptr ? *p : 0;
  }
  uint32 Handle() { return uint32(I32()); }
  // The terminator must lie within the bytes left, so a string cannot run past the block. With
  // "ab" and its terminator next, end is 2 bytes on and Take(3) moves past all three. A failure
  // gives an empty string, not null, so callers may look at name[0] before testing Ok().
  const char* Str() {
    const void* end = fOk ? memchr(fAt, 0, fLeft) : nullptr;
    if (end == nullptr) {
      fOk = false;
      return "";
    }
    auto const* s =
        reinterpret_cast<const char*>(Take(size_t(static_cast<const uint8*>(end) - fAt) + 1));
    return s != nullptr ? s : "";
  }
  // An in-array: its length, then its bytes.
  const uint8* Array(size_t* n) {
    int32 const len = I32();
    *n = len >= 0 ? size_t(len) : 0;
    // A negative length spoils the whole request. A length of 0 is valid and gives a non-null
    // pointer to no bytes; null comes back only for a malformed request.
    if (len < 0) fOk = false;
    const uint8* p = Take(*n);
    if (p == nullptr) *n = 0;
    return p;
  }
  // A negative capacity counts as 0 and does not spoil the request. The upper bound limits what a
  // handler allocates on the word of the caller.
  size_t Capacity() {
    int32 const capacity = I32();
    return capacity > 0 ? std::min(size_t(capacity), kUsfsMaxCapacity) : 0;
  }

 private:
  const uint8* fAt;
  size_t fLeft;
  bool fOk = true;
};

class Writer {
 public:
  void I32(int32 v) {
    size_t const at = fBytes.size();
    fBytes.resize(at + 4);
    iapc_put_int32(fBytes.data() + at, v);
  }
  void I64(int64 v) {
    size_t const at = fBytes.size();
    fBytes.resize(at + 8);
    iapc_put_int64(fBytes.data() + at, v);
  }
  void U8(uint8 v) { fBytes.push_back(v); }
  // data may be null when n is 0, as an empty vector's data() can be; the range inserted is then
  // empty.
  void Bytes(const void* data, size_t n) {
    auto const* p = static_cast<const uint8*>(data);
    fBytes.insert(fBytes.end(), p, p + n);
  }
  void Array(const void* data, size_t n) {
    I32(int32(n));
    Bytes(data, n);
  }
  // An array of at most capacity bytes filled in place (a read's data, not
  // copied again): BeginArray gives where, EndArray how many it holds. The
  // room for a few fields after it is kept too.
  uint8* BeginArray(size_t capacity) {
    // Reserving now keeps the fields added after the array from moving the data. With capacity
    // 4096 in an empty reply, 4116 bytes are reserved, the length sits at 0 and the data starts at
    // 4. The pointer returned holds only until something else is appended.
    fBytes.reserve(fBytes.size() + 4 + capacity + 16);
    I32(0);
    fArrayAt = fBytes.size();
    fBytes.resize(fArrayAt + capacity);
    return fBytes.data() + fArrayAt;
  }
  void EndArray(size_t n) {
    // Writes the real length over the 0 that BeginArray left, then drops the unused room: 100
    // bytes read into a room of 4096 leave a reply of 104. n must not exceed the capacity, which
    // the caller sees to.
    iapc_put_int32(fBytes.data() + fArrayAt - 4, int32(n));
    fBytes.resize(fArrayAt + n);
  }
  status_t Send(port_id reply) const {
    return iapc_reply(reply, kIapcReplyLast, fBytes.data(), fBytes.size());
  }

 private:
  iapc_bytes fBytes;  // a read's room is not zeroed before the read fills it
  size_t fArrayAt = 0;
};

// The handles of one request, checked against each other. The volume is
// counted as in use while the request runs.
struct Handles {
  FileSystem* fs = nullptr;
  bool ok = true;

  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  // Runs when the Request goes, after its reply has been sent, so ending an orphan here does not
  // hold up the answer.
  ~Handles() {
    if (fs != nullptr) LeaveVolume(fs);
  }

  // Must come before NodeOf and DirectoryOf, which compare against fs. A volume entered earlier is
  // left first, so that the destructor's single LeaveVolume balances the count.
  FileSystem* Volume(uint32 handle) {
    if (fs != nullptr) LeaveVolume(fs);
    fs = EnterVolume(handle);
    if (fs == nullptr) ok = false;
    return fs;
  }
  Node* NodeOf(uint32 handle) {
    auto* node = static_cast<Node*>(ObjectFor(HandleKind::Node, handle));
    // A node handle of another mounted volume is turned down here; otherwise one file system would
    // be handed a node that belongs to another.
    if (node == nullptr || fs == nullptr || node->fFileSystem != fs) {
      ok = false;
      return nullptr;
    }
    return node;
  }
  // The dynamic_cast also turns down a node that exists but is not a directory.
  Directory* DirectoryOf(uint32 handle) {
    auto* dir = dynamic_cast<Directory*>(NodeOf(handle));
    if (dir == nullptr) ok = false;
    return dir;
  }
  template <typename T>
  T* Cookie(HandleKind kind, uint32 handle) {
    // The object comes back as void* and is cast without a check, so T has to be the type that was
    // stored under this kind, such as DirectoryCookie for DirCookie.
    void* cookie = ObjectFor(kind, handle);
    if (cookie == nullptr) ok = false;
    return static_cast<T*>(cookie);
  }
};

// Copies text cut at capacity; the length counts the terminator when it fits.
size_t CopyCut(const std::string& text, std::vector<char>* out, size_t capacity) {
  // "abc" with capacity 10 gives 4 bytes including the terminator; with capacity 3 it gives the 3
  // letters and no terminator. The receiver has to go by the length.
  size_t const n = std::min(text.size() + 1, capacity);
  out->assign(text.c_str(), text.c_str() + n);
  return n;
}

// NodeOf casts the stored void* straight to Node*, so the pointer passed here must have been a
// Node* when it became a void*.
uint32 NodeHandle(void* node) { return HandleFor(HandleKind::Node, node); }

// A name that makes or removes an entry names one entry of its directory:
// not empty, no separator, not "." or "..".
bool EntryName(const char* name) {
  return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0;
}

}  // namespace

// Restores only the running flag; the use count stays as it is.
void ResetUsfsServerForTest() {
  BLocker* lock = RunningLock();
  lock->Lock();
  gRunning = true;
  lock->Unlock();
}

int32 UsfsUseCount() { return atomic_add(&gUseCount, 0); }

void SetFileSystemConstructor(FileSystemConstructor constructor) { gConstructor = constructor; }

void ParseMountOptions(const char* options, MountParameters* p) {
  parse_int_option(options, "cachesize", &p->cacheSize);
  parse_bool_option(options, "deletecache", &p->deleteCache);
  parse_int_option(options, "port", &p->port);
  parse_bool_option(options, "interruptibledl", &p->interruptibleDownloads);
  parse_bool_option(options, "waitforwritecompletion", &p->waitForWriteCompletion);
  parse_bool_option(options, "rfcconform", &p->rfcConform);
  parse_int_option(options, "verbose", &p->verbose);
  parse_bool_option(options, "passiveconnection", &p->passiveConnection);
  parse_int_option(options, "encoding", &p->encoding);
  for (auto [name, value] :
       {std::pair{"amigapartitions", &p->amigaPartitions}, std::pair{"volume", &p->volume}}) {
    const char* start = nullptr;
    size_t length = 0;
    // The value found is a stretch inside options, given by start and length, so it is copied into
    // a string that ends where the value ends before it is unescaped.
    if (parse_string_option(options, name, &start, &length))
      UnescapeOption(std::string(start, length).c_str(), value);
  }
}

namespace {

// The volume of host and user whose mount process has ended without
// unmounting it (killed, or ended while its calls still waited): it is let
// go, so that it does not refuse the next mount. Its object stays, since a
// request of the old process may still be using it. True when one was.
bool LetGoOfOrphan(const char* host, const char* user) {
  FileSystem* orphan = nullptr;
  {
    std::lock_guard<std::mutex> guard(gMountsLock);
    for (auto const& [fs, pair] : gMounts) {
      // A volume with no recorded owner, or with an owner of 0 or less, is not taken for an
      // orphan, since there is no process to ask about.
      auto const owner = gOwners.find(fs);
      if (pair.first == host && pair.second == user && owner != gOwners.end() &&
          owner->second > 0 && !platform::process::Runs(pid_t(owner->second)))
        orphan = fs;
    }
  }
  if (orphan == nullptr) return false;
  // Taken: no new request of it is served, and no unmount of it comes.
  bool idle = false;
  {
    std::lock_guard<std::mutex> guard(gMountsLock);
    // The handle decides who ends the volume. If an unmount took it between the two locked blocks,
    // nothing comes back and this call leaves the volume alone.
    if (remfold::TakeHandle(HandleKind::FileSystem, HandleFor(HandleKind::FileSystem, orphan)) ==
        nullptr)
      return false;
    // Judged under the same lock as the taking of the handle, so no request can enter in between.
    // With requests still running, the volume goes to gOrphans and the last LeaveVolume destroys
    // it.
    idle = gActive.count(orphan) == 0;
    if (!idle) gOrphans.push_back(orphan);
  }
  // Done before the volume is destroyed, so the pair is free for the new mount even while old
  // requests still run.
  Forget(orphan);
  if (idle) DestroyOrphan(orphan);
  // Gives back the use that the orphan's own mount took. Reached from usfs_mount, the new mount is
  // already counted, so with no other volumes the count goes from 2 to 1 and notifications are not
  // stopped.
  DropUse();
  return true;
}

// A mount of host and user: a volume whose process is ending (its folder
// just unmounted) is given a moment to go; one whose process has gone is
// let go of.
bool RegisterMount(const char* host, const char* user) {
  // Sleeps at most 100 times for 20000 microseconds, about 2 seconds in all, and then gives up.
  // Letting go of an orphan leads to another try without a sleep. A pair whose mounting process
  // lives on is refused only after the whole wait.
  for (int waited = 0;; ++waited) {
    if (RegisterREMFOLD(host, user)) return true;
    if (LetGoOfOrphan(host, user)) continue;
    if (waited >= 100) return false;
    snooze(20000);
  }
}

}  // namespace

status_t new_file_system(void* parms, size_t len, FileSystem** fs, nspace_id owner) {
  *fs = nullptr;
  const char* strings[3] = {};
  const char* options = nullptr;
  if (driver_unmarshal_arguments(parms, len, 3, strings, &options) != 0) return B_BAD_VALUE;
  // The pair is claimed before anything is built, so two mounts of the same host and user cannot
  // both reach the constructor. From here on a failure has to give the pair back.
  if (!RegisterMount(strings[0], strings[1])) return -102;
  MountParameters parameters;
  parameters.address = strings[0];
  parameters.user = strings[1];
  parameters.password = strings[2];
  ParseMountOptions(options, &parameters);
  FileSystem* made = gConstructor != nullptr ? gConstructor(parameters) : nullptr;
  if (made == nullptr) {
    // Unregistered directly, since the pair is not in gMounts yet and Forget would find nothing.
    UnregisterREMFOLD(strings[0], strings[1]);
    // Without a file system of this kind in the program nothing can be made.
    return gConstructor != nullptr ? B_NO_MEMORY : B_ERROR;
  }
  {
    std::lock_guard<std::mutex> guard(gMountsLock);
    // From here on DestroyFileSystem gives the pair back, as Forget can now find it.
    gMounts[made] = {parameters.address, parameters.user};
    gOwners[made] = owner;
  }
  *fs = made;
  return 0;
}

// Refuses further mounts and returns how many uses remain, so 0 means that nothing is mounted or
// being mounted. Flag and count are handled under one lock: a mount that still saw the flag true
// had already raised the count, so it is included. If the lock cannot be had, 1 is returned, which
// reads as still in use.
int usfs_stop_server() {
  BLocker* lock = RunningLock();
  if (!lock->Lock()) return 1;
  gRunning = false;
  int const count = atomic_add(&gUseCount, 0);
  lock->Unlock();
  return count;
}

int usfs_mount(nspace_id nsid, const char* device, ulong flags, void* parms, size_t len,
               FileSystem** data, vnode_id* vnid, Node** root) {
  // Counted before the running flag is read. The other way round, usfs_stop_server could return 0
  // while a mount that had just passed the check went ahead.
  atomic_add(&gUseCount, 1);
  BLocker* lock = RunningLock();
  bool running = false;
  if (lock->Lock()) {
    running = gRunning;
    lock->Unlock();
  }
  status_t status = -1;
  if (running) {
    FileSystem* fs = nullptr;
    // The nsid doubles as the owner, so the mounting side has to pass its process id for orphans
    // to be recognised.
    status = new_file_system(parms, len, &fs, nsid);
    if (status == 0) {
      status = fs->Mount(nsid, device, flags, parms, ulong(len));
      if (status == 0 && fs->fRoot != nullptr) {
        *data = fs;
        *vnid = fs->fRoot->fID;
        *root = fs->fRoot;
        return 0;
      }
      if (status == 0) status = B_ERROR;
      // Reached when Mount failed or left no root. new_file_system clears up after its own
      // failures, so this is only for a file system that was made.
      DestroyFileSystem(fs);
    }
  }
  // The failing paths give back the use taken at the top; a successful mount keeps it until
  // usfs_unmount or LetGoOfOrphan.
  DropUse();
  return status;
}

// The caller must have taken the volume's handle already, since ns is deleted here. Unmount runs
// while the object is still whole, and its result does not change the 0 returned.
int usfs_unmount(FileSystem* ns) {
  ns->Unmount();
  DestroyFileSystem(ns);
  DropUse();
  return 0;
}

status_t run_usfs_server_etc(const char* name, int32 max_threads) {
  // Sets gLock before the server's workers start, so that their calls of RunningLock only read it.
  RunningLock();
  // Notification requests wait for an event that may never come: at quit
  // they are answered with the stop marker, so the workers can be ended.
  iapc_set_quit_hook([] { FileSystem::Queue().ReleaseWaiters(); });
  FileSystem::Queue().Reopen();
  return iapc_run_server(name, name_to_id_usfs_server, kUsfsFunctionCount, dispatch_usfs_server,
                         max_threads);
}

status_t run_usfs_server(int32 max_threads) {
  return run_usfs_server_etc("usfs_server", max_threads);
}

namespace {

// One request: its fields, its reply and its handles. Each operation has a
// handler of its own, found by the request's id in kHandlers; those with
// parts of variable length are the stubs.
struct Request {
  // Keeps pointers into the block rather than a copy, so the block must outlive the request.
  Request(int32 call, const uint8* block, size_t length) : id(call), in(block, length) {}

  // Handlers that serve several operations use it to choose the call.
  int32 const id;
  Reader in;
  Writer out;
  Handles h;
  // What the caller gets when ready() is false and no call is made.
  status_t result = B_BAD_VALUE;

  // Runs the call only when the request was whole and its handles good.
  bool ready() const { return in.Ok() && h.ok; }

  void StopServer();
  void usfs_mount_stub();
  void Unmount();
  void usfs_walk_stub();
  void ReadLink();
  void ReadVNode();
  void WriteOrRemoveVNode();
  void RStat();
  void WStat();
  void Access();
  void usfs_create_stub();
  void Open();
  void usfs_read_stub();
  void Write();
  void FreeCookieOrClose();
  void MkDir();
  void SymlinkOrLink();
  void usfs_rename_stub();
  void UnlinkOrRmDir();
  void OpenDirOrAttrDir();
  void usfs_readdir_stub();
  void EndDirCookie();
  void RFSStat();
  void WFSStat();
  void EndAttrCookie();
  void StatAttr();
  void usfs_read_attr_stub();
  void usfs_write_attr_stub();
  void RemoveAttr();
  void usfs_request_notification_stub();
};

void Request::StopServer() {
  result = usfs_stop_server();
  // This is the use count, not a status: a positive value means that volumes are still in use.
  out.I32(result);
}

void Request::usfs_mount_stub() {
  nspace_id const nsid = in.I32();
  const char* device = in.Str();
  ulong const flags = ulong(uint32(in.I32()));
  size_t len = 0;
  const uint8* parms = in.Array(&len);
  FileSystem* fs = nullptr;
  vnode_id vnid = 0;
  Node* root = nullptr;
  // There are no handles to check yet, so Ok() is enough. It also guards the copy below, as parms
  // is null in a malformed request.
  if (in.Ok()) {
    std::vector<uint8> copy(parms, parms + len);
    result = usfs_mount(nsid, device, flags, copy.data(), len, &fs, &vnid, &root);
  }
  // usfs_mount fills fs, vnid and root only on success; after a failure they are still null and 0
  // here.
  out.I32(int32(HandleFor(HandleKind::FileSystem, fs)));
  out.I64(vnid);
  out.I32(int32(NodeHandle(root)));
  out.I32(result);
}

void Request::Unmount() {
  uint32 const handle = in.Handle();
  // Taken, not looked up: a second unmount of the volume finds nothing.
  auto* fs = in.Ok() ? static_cast<FileSystem*>(remfold::TakeHandle(HandleKind::FileSystem, handle))
                     : nullptr;
  if (fs != nullptr) result = usfs_unmount(fs);
  out.I32(result);
}

void Request::usfs_walk_stub() {
  h.Volume(in.Handle());
  Directory* dir = h.DirectoryOf(in.Handle());
  const char* file = in.Str();
  // Less strict than EntryName: "." and ".." may be walked, as nothing is made or removed.
  if (file[0] == '\0' || strchr(file, '/') != nullptr) h.ok = false;
  bool traverse = in.U8() != 0;
  size_t const capacity = in.Capacity();
  std::string target;
  vnode_id vnid = 0;
  nspace_id nsid = 0;
  std::vector<char> path;
  if (ready()) {
    result = h.fs->Walk(dir, file, &traverse, &target, &vnid);
    if (result == 0) {
      nsid = h.fs->fID;
      // Walk may have changed traverse. When it is false path stays empty, and an array of length
      // 0 is sent.
      if (traverse) CopyCut(target, &path, capacity);
    }
  }
  out.Array(path.data(), path.size());
  out.I64(vnid);
  out.I32(nsid);
  out.I32(result);
}

void Request::ReadLink() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  size_t const capacity = in.Capacity();
  std::vector<char> text;
  if (ready()) {
    std::string target;
    result = h.fs->ReadLink(node, &target);
    if (result == 0) CopyCut(target, &text, capacity);
  }
  out.Array(text.data(), text.size());
  out.I32(result);
}

void Request::ReadVNode() {
  h.Volume(in.Handle());
  vnode_id const vnid = in.I64();
  bool const r = in.U8() != 0;
  Node* node = nullptr;
  if (ready()) result = h.fs->ReadNode(vnid, r, &node);
  out.I32(int32(result == 0 ? NodeHandle(node) : 0));
  out.I32(result);
}

// Writes or removes a node, as the id says.
void Request::WriteOrRemoveVNode() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  bool const r = in.U8() != 0;
  if (ready())
    result = id == kUsfsWriteVNode ? h.fs->WriteNode(node, r) : h.fs->RemoveNode(node, r);
  out.I32(result);
}

void Request::RStat() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  usfs_stat st{};
  if (ready()) result = h.fs->ReadStat(node, &st);
  // The encoded stat goes out even after a failure, made from the zeroed struct if no call ran, so
  // that the result stays at the same offset in the reply.
  uint8 bytes[kUsfsStatSize];
  usfs_encode_stat(st, bytes);
  out.Bytes(bytes, sizeof bytes);
  out.I32(result);
}

void Request::WStat() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  const uint8* bytes = in.Take(kUsfsStatSize);
  long const mask = in.I32();
  vnode_id vnid = 0;
  if (ready()) {
    usfs_stat st{};
    // Decoded only once the request is ready, because Take returns null when the block was too
    // short.
    usfs_decode_stat(bytes, &st);
    result = h.fs->WriteStat(node, &st, mask, &vnid);
  }
  out.I64(vnid);
  out.I32(result);
}

void Request::Access() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  int const mode = in.I32();
  if (ready()) result = h.fs->Access(node, mode);
  out.I32(result);
}

void Request::usfs_create_stub() {
  h.Volume(in.Handle());
  // Taken as a plain Node, unlike the directory in MkDir, so a node that is not a directory also
  // gets as far as Create.
  Node* dir = h.NodeOf(in.Handle());
  const char* name = in.Str();
  if (!EntryName(name)) h.ok = false;
  int const omode = in.I32();
  int const perms = in.I32();
  vnode_id vnid = 0, dirID = 0;
  FileCookie* cookie = nullptr;
  void* node = nullptr;
  if (ready()) result = h.fs->Create(dir, name, omode, perms, &vnid, &cookie, &node, &dirID);
  // The cookie and node are given handles only on success; after a failure the reply carries 0 for
  // both.
  bool const made = result == 0;
  out.I64(vnid);
  out.I32(int32(made ? HandleFor(HandleKind::FileCookie, cookie) : 0));
  out.I32(int32(made ? NodeHandle(node) : 0));
  out.I64(dirID);
  out.I32(result);
}

void Request::Open() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  int const omode = in.I32();
  FileCookie* cookie = nullptr;
  if (ready()) result = h.fs->Open(node, omode, &cookie);
  out.I32(int32(result == 0 ? HandleFor(HandleKind::FileCookie, cookie) : 0));
  out.I32(result);
}

void Request::usfs_read_stub() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  auto* cookie = h.Cookie<FileCookie>(HandleKind::FileCookie, in.Handle());
  off_t const pos = in.I64();
  size_t const capacity = in.Capacity();
  // Nothing may be appended to out between this and EndArray, or room could point at memory that
  // has been given up.
  uint8* const room = out.BeginArray(capacity);
  ulong len = 0;
  if (ready()) result = h.fs->Read(node, cookie, pos, room, capacity, &len);
  // If no call was made len is 0, and the unfilled room is cut away instead of sent. A len above
  // the capacity is cut to it, so the reply never claims more than the room held.
  out.EndArray(std::min<size_t>(len, capacity));
  out.I32(result);
}

void Request::Write() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  auto* cookie = h.Cookie<FileCookie>(HandleKind::FileCookie, in.Handle());
  off_t const pos = in.I64();
  size_t len = 0;
  const uint8* bytes = in.Array(&len);
  ulong written = 0;
  if (ready()) {
    // Tells Write how many bytes there are and then takes how many it wrote. It stays 0 when no
    // call is made, so a refused request does not report progress.
    written = len;
    result = h.fs->Write(node, cookie, pos, bytes, &written);
  }
  out.I32(int32(std::min<ulong>(written, len)));
  out.I32(result);
}

// Closes a file, or frees its cookie.
void Request::FreeCookieOrClose() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  auto* cookie = h.Cookie<FileCookie>(HandleKind::FileCookie, in.Handle());
  if (ready()) {
    if (id == kUsfsClose) {
      result = h.fs->Close(node, cookie);
    } else {
      // Forgotten before the cookie is freed, so that no other request can look up a pointer that
      // is about to end. Close leaves the handle alone, since the cookie is still needed for its
      // own free request.
      remfold::ForgetHandle(cookie);
      result = h.fs->FreeCookie(node, cookie);
    }
  }
  out.I32(result);
}

void Request::MkDir() {
  h.Volume(in.Handle());
  Directory* dir = h.DirectoryOf(in.Handle());
  const char* name = in.Str();
  if (!EntryName(name)) h.ok = false;
  int const perms = in.I32();
  vnode_id dirID = 0, newDirID = 0;
  if (ready()) result = h.fs->MkDir(dir, name, perms, &dirID, &newDirID);
  out.I64(dirID);
  out.I64(newDirID);
  out.I32(result);
}

// Makes a symbolic or a hard link.
void Request::SymlinkOrLink() {
  h.Volume(in.Handle());
  Directory* dir = h.DirectoryOf(in.Handle());
  const char* name = in.Str();
  if (!EntryName(name)) h.ok = false;
  vnode_id dirID = 0, vnid = 0;
  // The last field differs by operation, the path as a string or the node as a handle, so each
  // branch reads its own before testing ready().
  if (id == kUsfsSymlink) {
    const char* path = in.Str();
    if (ready()) result = h.fs->Symlink(dir, name, path, &dirID, &vnid);
  } else {
    Node* node = h.NodeOf(in.Handle());
    if (ready()) result = h.fs->Link(dir, name, node, &dirID, &vnid);
  }
  out.I64(dirID);
  out.I64(vnid);
  out.I32(result);
}

void Request::usfs_rename_stub() {
  h.Volume(in.Handle());
  Directory* oldDir = h.DirectoryOf(in.Handle());
  const char* oldName = in.Str();
  // The fields lie as directory, name, directory, name; reading both handles first would take the
  // old name's bytes for a handle.
  Directory* newDir = h.DirectoryOf(in.Handle());
  const char* newName = in.Str();
  if (!EntryName(oldName) || !EntryName(newName)) h.ok = false;
  vnode_id oldID = 0, newID = 0, vnid = 0;
  if (ready()) result = h.fs->Rename(oldDir, oldName, newDir, newName, &oldID, &newID, &vnid);
  out.I64(oldID);
  out.I64(newID);
  out.I64(vnid);
  out.I32(result);
}

// Removes a file or a directory.
void Request::UnlinkOrRmDir() {
  h.Volume(in.Handle());
  Directory* dir = h.DirectoryOf(in.Handle());
  const char* name = in.Str();
  if (!EntryName(name)) h.ok = false;
  vnode_id dirID = 0, vnid = 0;
  if (ready())
    result = id == kUsfsUnlink ? h.fs->Unlink(dir, name, &dirID, &vnid)
                               : h.fs->RmDir(dir, name, &dirID, &vnid);
  out.I64(dirID);
  out.I64(vnid);
  out.I32(result);
}

// Opens a directory or a node's attributes for reading.
void Request::OpenDirOrAttrDir() {
  h.Volume(in.Handle());
  // Kept as a number, because the id decides whether it must name a directory or may name any
  // node.
  uint32 const nodeHandle = in.Handle();
  uint32 cookieHandle = 0;
  if (id == kUsfsOpenDir) {
    Directory* dir = h.DirectoryOf(nodeHandle);
    DirectoryCookie* cookie = nullptr;
    if (ready()) result = h.fs->OpenDir(dir, &cookie);
    // result starts as B_BAD_VALUE, so 0 here means that the call ran and succeeded; otherwise the
    // handle sent is 0.
    if (result == 0) cookieHandle = HandleFor(HandleKind::DirCookie, cookie);
  } else {
    Node* node = h.NodeOf(nodeHandle);
    AttrCookie* cookie = nullptr;
    if (ready()) result = h.fs->OpenAttrDir(node, &cookie);
    if (result == 0) cookieHandle = HandleFor(HandleKind::AttrCookie, cookie);
  }
  out.I32(int32(cookieHandle));
  out.I32(result);
}

// Reads entries of a directory or names of attributes: the decoding of both is one.
void Request::usfs_readdir_stub() {
  h.Volume(in.Handle());
  uint32 const nodeHandle = in.Handle();
  uint32 const cookieHandle = in.Handle();
  size_t const capacity = in.Capacity();
  // Allocated before the handles are checked, with its size bounded by Capacity().
  std::vector<uint8> buffer(capacity);
  long num = 0;
  ulong len = 0;
  if (id == kUsfsReadDir) {
    Directory* dir = h.DirectoryOf(nodeHandle);
    auto* cookie = h.Cookie<DirectoryCookie>(HandleKind::DirCookie, cookieHandle);
    if (ready()) result = h.fs->ReadDir(dir, cookie, &num, buffer.data(), capacity, &len);
  } else {
    Node* node = h.NodeOf(nodeHandle);
    auto* cookie = h.Cookie<AttrCookie>(HandleKind::AttrCookie, cookieHandle);
    if (ready()) result = h.fs->ReadAttrDir(node, cookie, &num, buffer.data(), capacity, &len);
  }
  out.I32(int32(num));
  // Entries are not looked into here: if len passes the capacity the bytes are simply cut, and num
  // goes out as the file system gave it.
  out.Array(buffer.data(), std::min<size_t>(len, capacity));
  out.I32(result);
}

// Rewinds, closes or frees a directory cookie.
void Request::EndDirCookie() {
  h.Volume(in.Handle());
  Directory* dir = h.DirectoryOf(in.Handle());
  auto* cookie = h.Cookie<DirectoryCookie>(HandleKind::DirCookie, in.Handle());
  if (ready()) {
    if (id == kUsfsRewindDir) {
      result = h.fs->RewindDir(dir, cookie);
    } else if (id == kUsfsCloseDir) {
      result = h.fs->CloseDir(dir, cookie);
    } else {
      // As in FreeCookieOrClose, only the branch that frees drops the handle; after a rewind or
      // close the cookie can still be named.
      remfold::ForgetHandle(cookie);
      result = h.fs->FreeDirCookie(dir, cookie);
    }
  }
  out.I32(result);
}

void Request::RFSStat() {
  h.Volume(in.Handle());
  usfs_fs_info info{};
  if (ready()) result = h.fs->ReadFSStat(&info);
  uint8 bytes[kUsfsFsInfoSize];
  usfs_encode_fs_info(info, bytes);
  out.Bytes(bytes, sizeof bytes);
  out.I32(result);
}

void Request::WFSStat() {
  h.Volume(in.Handle());
  const uint8* bytes = in.Take(kUsfsFsInfoSize);
  long const mask = in.I32();
  if (ready()) {
    usfs_fs_info info{};
    // bytes is non-null here, since ready() rules out a block that was too short.
    usfs_decode_fs_info(bytes, &info);
    result = h.fs->WriteFSStat(&info, mask);
  }
  out.I32(result);
}

// Closes, rewinds or frees an attribute cookie.
void Request::EndAttrCookie() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  auto* cookie = h.Cookie<AttrCookie>(HandleKind::AttrCookie, in.Handle());
  if (ready()) {
    if (id == kUsfsCloseAttrDir) {
      result = h.fs->CloseAttrDir(node, cookie);
    } else if (id == kUsfsRewindAttrDir) {
      result = h.fs->RewindAttrDir(node, cookie);
    } else {
      // The handle goes before the cookie does, and node is still passed on, having been checked
      // against the volume.
      remfold::ForgetHandle(cookie);
      result = h.fs->FreeAttrCookie(node, cookie);
    }
  }
  out.I32(result);
}

void Request::StatAttr() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  const char* name = in.Str();
  usfs_attr_info info{};
  if (ready()) result = h.fs->StatAttr(node, name, &info);
  uint8 bytes[kUsfsAttrInfoSize];
  usfs_encode_attr_info(info, bytes);
  out.Bytes(bytes, sizeof bytes);
  out.I32(result);
}

void Request::usfs_read_attr_stub() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  const char* name = in.Str();
  int const type = in.I32();
  // Here the capacity comes before the position, while usfs_read_stub reads the position first;
  // the order of these lines is the request's layout.
  size_t const capacity = in.Capacity();
  off_t const pos = in.I64();
  std::vector<uint8> buffer(capacity);
  ulong len = 0;
  if (ready()) result = h.fs->ReadAttr(node, name, type, buffer.data(), capacity, &len, pos);
  out.Array(buffer.data(), std::min<size_t>(len, capacity));
  out.I32(result);
}

void Request::usfs_write_attr_stub() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  const char* name = in.Str();
  int const type = in.I32();
  size_t len = 0;
  const uint8* bytes = in.Array(&len);
  off_t const pos = in.I64();
  ulong written = 0;
  vnode_id vnid = 0;
  if (ready()) {
    written = len;
    result = h.fs->WriteAttr(node, name, type, bytes, &written, pos);
    // Read only inside the ready() branch, where node is known to be non-null. It is set even when
    // WriteAttr failed.
    vnid = node->fID;
  }
  out.I32(int32(std::min<ulong>(written, len)));
  out.I64(vnid);
  out.I32(result);
}

void Request::RemoveAttr() {
  h.Volume(in.Handle());
  Node* node = h.NodeOf(in.Handle());
  const char* name = in.Str();
  if (ready()) result = h.fs->RemoveAttr(node, name);
  out.I32(result);
}

// Names no volume, because the events of all mounts come through one queue. The call may hold its
// worker thread until an event arrives or the server quits.
void Request::usfs_request_notification_stub() {
  size_t const capacity = in.Capacity();
  int32 op = 0, len = 0;
  nspace_id nsid = 0;
  vnode_id a = 0, b = 0, c = 0;
  std::vector<char> name(capacity);
  bool event = false;
  if (in.Ok()) {
    event =
        FileSystem::RequestNotification(&op, &nsid, &a, &b, &c, name.data(), int32(capacity), &len);
    // The stop marker is op -1 with a final byte of 0. A malformed request also ends in 0 but
    // keeps op at 0, so the two can be told apart.
    if (!event) {
      op = -1;
      nsid = 0;
      a = b = c = 0;
      len = 0;
    }
  }
  out.I32(op);
  out.I32(nsid);
  out.I64(a);
  out.I64(b);
  out.I64(c);
  // A len of -1 becomes 0, and 300 with a capacity of 256 becomes 256, so the copy stays inside
  // name.
  out.Array(name.data(), size_t(std::clamp<int32>(len, 0, int32(capacity))));
  out.U8(event ? 1 : 0);
}

// In the order of the ids, from kUsfsStopServer.
using Handler = void (Request::*)();
// An entry's place is its id less kUsfsStopServer. Operations that share a handler have an entry
// each, so a new id needs a new entry at the matching place.
constexpr Handler kHandlers[] = {
    &Request::StopServer,
    &Request::usfs_mount_stub,
    &Request::Unmount,
    &Request::usfs_walk_stub,
    &Request::ReadLink,
    &Request::ReadVNode,
    &Request::WriteOrRemoveVNode,
    &Request::WriteOrRemoveVNode,
    &Request::RStat,
    &Request::WStat,
    &Request::Access,
    &Request::usfs_create_stub,
    &Request::Open,
    &Request::usfs_read_stub,
    &Request::Write,
    &Request::FreeCookieOrClose,
    &Request::FreeCookieOrClose,
    &Request::MkDir,
    &Request::SymlinkOrLink,
    &Request::SymlinkOrLink,
    &Request::usfs_rename_stub,
    &Request::UnlinkOrRmDir,
    &Request::UnlinkOrRmDir,
    &Request::OpenDirOrAttrDir,
    &Request::usfs_readdir_stub,
    &Request::EndDirCookie,
    &Request::EndDirCookie,
    &Request::EndDirCookie,
    &Request::RFSStat,
    &Request::WFSStat,
    &Request::OpenDirOrAttrDir,
    &Request::EndAttrCookie,
    &Request::EndAttrCookie,
    &Request::EndAttrCookie,
    &Request::usfs_readdir_stub,
    &Request::StatAttr,
    &Request::usfs_read_attr_stub,
    &Request::usfs_write_attr_stub,
    &Request::RemoveAttr,
    &Request::usfs_request_notification_stub,
};
// Catches a missing or surplus entry at compile time, but not two entries in the wrong order.
static_assert(std::size(kHandlers) == size_t(kUsfsFunctionCount));

}  // namespace

status_t dispatch_usfs_server(int32 id, uint8* block, size_t length) {
  // The range check keeps the index within kHandlers, and the 4 bytes are the reply port that
  // leads the block. A request turned down here gets no reply, only the -1 returned to the iapc
  // server.
  if (id < kUsfsStopServer || id > kUsfsRequestNotification || length < 4) return -1;
  port_id const reply = iapc_get_int32(block);
  Request request(id, block + 4, length - 4);
  (request.*kHandlers[id - kUsfsStopServer])();
  // The reply is sent while request still exists, so the volume stays counted as in use until Send
  // has returned.
  return request.out.Send(reply);
}
