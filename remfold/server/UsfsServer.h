// usfs: the file-system interface remfold_server serves over iapc, 40
// operations named by their signature strings (function id 256 + position).
// Each request is decoded, its handles are looked up (a handle that was
// never issued, is gone, or names an object of another kind or volume is
// B_BAD_VALUE), the mounted FileSystem is called, and the out-values and the
// result go back to the request's reply port. A request too short for its
// fields gets the reply layout with zero out-values and B_BAD_VALUE.
#pragma once

#include <string>

#include "platform/support/Locker.h"
#include "remfold/server/NodeTree.h"
#include "remfold/usfs/Iapc.h"
#include "remfold/usfs/UsfsSignatures.h"

// The most an out-array of one request may ask for; a larger capacity is
// served as this much.
constexpr size_t kUsfsMaxCapacity = 1024 * 1024;

// What a mount's options give the file system's constructor (defaults as
// the options table has them).
struct MountParameters {
  std::string address;
  std::string user;
  std::string password;
  int cacheSize = 10;  // megabytes
  bool deleteCache = true;
  int port = 21;
  bool interruptibleDownloads = true;
  bool waitForWriteCompletion = true;
  bool rfcConform = true;
  int verbose = 0;
  bool passiveConnection = true;
  int encoding = -1;
  std::string amigaPartitions;  // unescaped once
  std::string volume;           // unescaped
};

// Reads the options text into parameters (absent or unparsable options keep
// their defaults; unknown names are ignored).
void ParseMountOptions(const char* options, MountParameters* parameters);

// Makes the file system of a mount from its parameters (the FTP file system
// installs one); null when it cannot.
typedef FileSystem* (*FileSystemConstructor)(const MountParameters& parameters);
void SetFileSystemConstructor(FileSystemConstructor constructor);

// Unpacks the mount data, registers host and user (-102 when they are
// mounted already) and constructs the file system.
// owner: the process that mounts (its nsid); a volume whose owner has ended
// does not refuse the next mount of its host and user.
status_t new_file_system(void* parms, size_t len, FileSystem** fs, nspace_id owner = -1);

status_t run_usfs_server_etc(const char* name, int32 max_threads);
status_t run_usfs_server(int32 max_threads);
status_t dispatch_usfs_server(int32 id, uint8* block, size_t length);

int usfs_stop_server();
int usfs_mount(nspace_id nsid, const char* device, ulong flags, void* parms, size_t len,
               FileSystem** data, vnode_id* vnid, Node** root);
int usfs_unmount(FileSystem* ns);

// The lock of the running flag and of the mount roster: the Global object's.
extern BLocker* gLock;
// Puts the server's state back to its start (running, nothing mounted).
void ResetUsfsServerForTest();
int32 UsfsUseCount();
