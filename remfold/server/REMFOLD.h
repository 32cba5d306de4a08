// The file system remfold_server mounts for each FTP server: the server's
// directory tree as nodes, listed on first use; file contents through a
// local copy that goes back to the server when its last user lets go;
// creating, removing and renaming as FTP commands. All work on the server
// runs as jobs of the volume's connection manager, one at a time.
#pragma once

#include <string>

#include "remfold/server/FTPManager.h"
#include "remfold/server/UsfsServer.h"

// Carries out, for one FTP server, the file-system calls that the request handlers in
// UsfsServer.cpp make after turning handles into nodes and cookies. Mount comes first and has to
// leave a root node; Unmount comes before the destructor for a volume that was mounted. The
// overrides answer with a status and fill their out-parameters, which the handlers send back. The
// handlers take no volume lock around a call, so several overrides may run on one object at the
// same time. They share the one FTPManager member, to which options such as the encoding are
// passed straight on.
class REMFOLD : public SharedLocker, public FileSystem {
 public:
  REMFOLD(const char* host, int port, const char* user, const char* password, bool rfcConform,
          unsigned long cacheSize, bool deleteCache, int verbose);
  ~REMFOLD() override;

  // A result of 0 is not enough: usfs_mount turns success without fRoot into B_ERROR. After a
  // failure the object is deleted without a call of Unmount, so clearing up a half-made mount
  // falls to this method and the destructor.
  status_t Mount(nspace_id nsid, const char* device, ulong flags, void* parms, ulong len) override;
  // The result is ignored by both callers, usfs_unmount and DestroyOrphan, and the object is
  // deleted right after.
  status_t Unmount() override;
  // traverse is read again after success: linkTarget is sent only while it is true. Left true with
  // an empty target, the reply still carries a path of one byte, the terminator.
  status_t Walk(Directory* dir, const char* name, bool* traverse, std::string* linkTarget,
                vnode_id* id) override;
  status_t ReadLink(Node* node, std::string* target) override;
  // On a result of 0 the node is given a handle, so it has to be set by then.
  status_t ReadNode(vnode_id id, bool reenter, Node** node) override;
  status_t WriteNode(Node* node, bool reenter) override;
  status_t RemoveNode(Node* node, bool reenter) override;
  status_t ReadStat(Node* node, usfs_stat* st) override;
  status_t WriteStat(Node* node, usfs_stat* st, long mask, vnode_id* id) override;
  status_t Access(Node* node, int mode) override;
  // The pointer stored in node is later cast from void* straight back to Node*, so it must be
  // stored as a Node*; a pointer to a derived type can have another address.
  status_t Create(Node* dir, const char* name, int omode, int perms, vnode_id* id,
                  FileCookie** cookie, void** node, vnode_id* dirID) override;
  status_t Open(Node* node, int omode, FileCookie** cookie) override;
  // buf is the reply's own memory and is not zeroed. len decides how much of it is sent, so it may
  // count only bytes that were filled in.
  status_t Read(Node* node, FileCookie* cookie, off_t pos, void* buf, ulong capacity,
                ulong* len) override;
  // len holds the bytes offered on entry and the bytes written on return.
  status_t Write(Node* node, FileCookie* cookie, off_t pos, const void* buf, ulong* len) override;
  // The cookie's handle is already forgotten when this runs, while Close is a request of its own
  // that leaves the handle in place.
  status_t FreeCookie(Node* node, FileCookie* cookie) override;
  status_t Close(Node* node, FileCookie* cookie) override;
  status_t MkDir(Directory* dir, const char* name, int perms, vnode_id* dirID,
                 vnode_id* newDirID) override;
  status_t Symlink(Directory* dir, const char* name, const char* path, vnode_id* dirID,
                   vnode_id* id) override;
  status_t Link(Directory* dir, const char* name, Node* node, vnode_id* dirID,
                vnode_id* id) override;
  status_t Rename(Directory* oldDir, const char* oldName, Directory* newDir, const char* newName,
                  vnode_id* oldDirID, vnode_id* newDirID, vnode_id* id) override;
  status_t Unlink(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) override;
  status_t RmDir(Directory* dir, const char* name, vnode_id* dirID, vnode_id* id) override;
  status_t OpenDir(Directory* dir, DirectoryCookie** cookie) override;
  // num returns the count of entries and len the bytes they take. capacity can be 0, when the
  // request asked for no room or a negative size.
  status_t ReadDir(Directory* dir, DirectoryCookie* cookie, long* num, void* buf, ulong capacity,
                   ulong* len) override;
  status_t RewindDir(Directory* dir, DirectoryCookie* cookie) override;
  status_t CloseDir(Directory* dir, DirectoryCookie* cookie) override;
  status_t FreeDirCookie(Directory* dir, DirectoryCookie* cookie) override;
  status_t ReadFSStat(usfs_fs_info* info) override;
  status_t WriteFSStat(usfs_fs_info* info, long mask) override;
  status_t OpenAttrDir(Node* node, AttrCookie** cookie) override;
  status_t CloseAttrDir(Node* node, AttrCookie* cookie) override;
  status_t FreeAttrCookie(Node* node, AttrCookie* cookie) override;
  status_t RewindAttrDir(Node* node, AttrCookie* cookie) override;
  status_t ReadAttrDir(Node* node, AttrCookie* cookie, long* num, void* buf, ulong capacity,
                       ulong* len) override;
  status_t StatAttr(Node* node, const char* name, usfs_attr_info* info) override;
  status_t ReadAttr(Node* node, const char* name, int type, void* buf, ulong capacity, ulong* len,
                    off_t pos) override;
  // len goes in and out as in Write. The handler reads the node's fID after the call, so the node
  // must outlive it.
  status_t WriteAttr(Node* node, const char* name, int type, const void* buf, ulong* len,
                     off_t pos) override;
  status_t RemoveAttr(Node* node, const char* name) override;
  void DoneNode(Node* node) override;

  void SetInterruptibleDownloads(bool value) { fManager.SetInterruptibleDownloads(value); }
  void SetWaitForWriteCompletion(bool value) { fManager.SetWaitForWriteCompletion(value); }
  void SetPassiveConnection(bool value) { fManager.SetPassiveConnection(value); }
  void SetEncoding(unsigned long value) { fManager.SetEncoding(value); }
  void AddAmigaPartitions(const char* list) { fManager.AddAmigaPartitions(list); }
  void SetVerbose(int) {}
  void SetVolume(const char* name);

  static bool GetPath(Directory* dir, std::string* path);
  static bool Copy(const void* data, size_t size, void* buf, size_t bufSize, size_t* len,
                   off_t pos);
  static status_t REMFOLDError(status_t clientStatus);

  vnode_id GetVNodeID(Node* node);
  void LockNode(Node* node);
  void UnlockNode(Node* node);
  bool ValidEntry(const Entry* entry) const;
  static void InitNode(Node* node, mode_t mode);
  static void InitFile(File* file, mode_t mode);
  static void InitDirectory(Directory* dir, mode_t mode);

  bool CreateIcon(FTPFile* file, void* buf, size_t size, size_t* len, off_t pos, bool large);
  bool StatTrackerAttr(FTPDirectory* dir, const char* name, usfs_attr_info* info);
  bool ReadTrackerAttr(FTPDirectory* dir, const char* name, long type, void* buf, size_t size,
                       size_t* len, off_t pos);
  bool WriteTrackerAttr(FTPDirectory* dir, const char* name, long type, const void* buf,
                        size_t* len, off_t pos);
  bool RemoveTrackerAttr(FTPDirectory* dir, const char* name);

  // Refers to a member, so the reference ends with this object.
  FTPManager& Manager() { return fManager; }
  const std::string& Home() const { return fHome; }

 private:
  // Under the lock: the node's id, registering it first.
  vnode_id Register(Node* node);
  void TruncateRemote(FTPFile* file, bool anew);

  // Declared before fManager, so it is built earlier and destroyed later: whatever takes the lock
  // while the manager is going down still finds it.
  BLocker fVolumeLock;
  FTPManager fManager;
  std::string fHost;
  std::string fUser;
  std::string fHome;
  std::string fVolumeName;
};

// The program's file system of a mount (installed with
// SetFileSystemConstructor).
FileSystem* MakeREMFOLD(const MountParameters& parameters);
