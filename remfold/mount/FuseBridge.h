// The file-system side of a mounted Remfold volume on Linux, in place of
// the kernel's "ftp" add-on: a FUSE session at the mount point whose calls
// go to remfold_server as usfs requests. Inode numbers are the volume's
// vnode ids plus one (FUSE's root is 1, the volume's root is 0); a node
// handle is read once per inode and written back when the kernel forgets it.
#pragma once

#include <cstddef>
#include <string>

#include "remfold/mount/UsfsClient.h"

namespace remfold {

// The mount call: asks the server on the connection of the process (gServer)
// to mount the data block, then mounts the FUSE session at directory (a host
// path). 0 once both are done, the server's status (-100, -101, -102 ...)
// when it refused, -1 or a platform error when the folder cannot be mounted.
// report gets that status as soon as it is known; on success the session
// then runs in this process until the folder is unmounted, and the volume
// is unmounted on the server too before the call returns. When the server
// ends while the volume is mounted, the folder is unmounted and the call
// returns kMountServerEnded.
//
// SIGTERM, SIGINT or SIGHUP, or the folder unmounted in this process's
// mount namespace while copies of the mount live on in others, end the
// volume whatever its calls are doing: the folder is unmounted here, the
// volume on the server once its calls are done (a few seconds at most),
// ended(context) is called and the process exits, which ends the FUSE
// connection in every namespace.
constexpr status_t kMountServerEnded = B_DEV_NOT_READY;
status_t MountFtpVolume(const std::string& directory, const void* data, size_t length,
                        void (*report)(status_t status, void* context), void* context,
                        void (*ended)(void* context) = nullptr);

}  // namespace remfold
