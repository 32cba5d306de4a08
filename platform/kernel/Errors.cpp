// Platform status values.
#include "platform/kernel/Errors.h"

#include <cerrno>

// Translates a host errno value into the platform's status codes with one flat switch, so layers
// above can test a single set of values whichever host call failed. It works only on its argument
// and never reads errno itself, so the caller must save errno before another call overwrites it.
// Common failures get general codes, the rest a B_POSIX_ counterpart. EACCES and EPERM share one
// result, so the mapping cannot be reversed.
status_t platform_status_from_errno(int err) {
  switch (err) {
    case 0: return B_OK;
    case ENOMEM: return B_NO_MEMORY;
    case EIO: return B_IO_ERROR;
    case EACCES:
    case EPERM: return B_PERMISSION_DENIED;
    case EINVAL: return B_BAD_VALUE;
    case ETIMEDOUT: return B_TIMED_OUT;
    // Core.h gives kKilled this same value, so a status from here must not be passed to AfterWait,
    // which would end the calling thread.
    case EINTR: return B_INTERRUPTED;
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so it lands here; a label of its own
    // would be a duplicate case and not compile.
    case EAGAIN: return B_WOULD_BLOCK;
    case ECANCELED: return B_CANCELED;
    case EBUSY: return B_BUSY;
    case EFAULT: return B_BAD_ADDRESS;
    case EBADF: return B_FILE_ERROR;
    case ENOENT: return B_ENTRY_NOT_FOUND;
    case EEXIST: return B_FILE_EXISTS;
    case ENAMETOOLONG: return B_NAME_TOO_LONG;
    case ENOTDIR: return B_NOT_A_DIRECTORY;
    case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
    case ENOSPC: return B_DEVICE_FULL;
    case EROFS: return B_READ_ONLY_DEVICE;
    case EISDIR: return B_IS_A_DIRECTORY;
    case EMFILE: return B_NO_MORE_FDS;
    case EXDEV: return B_CROSS_DEVICE_LINK;
    case ELOOP: return B_LINK_LIMIT;
    case EOPNOTSUPP: return B_UNSUPPORTED;
    case ENOEXEC: return B_NOT_AN_EXECUTABLE;
    case E2BIG: return B_POSIX_E2BIG;
    case ECHILD: return B_POSIX_ECHILD;
    case EDEADLK: return B_POSIX_EDEADLK;
    case EFBIG: return B_POSIX_EFBIG;
    case EMLINK: return B_POSIX_EMLINK;
    case ENFILE: return B_POSIX_ENFILE;
    case ENODEV: return B_POSIX_ENODEV;
    case ENOLCK: return B_POSIX_ENOLCK;
    case ENOSYS: return B_POSIX_ENOSYS;
    case ENOTTY: return B_POSIX_ENOTTY;
    case ENXIO: return B_POSIX_ENXIO;
    case ESPIPE: return B_POSIX_ESPIPE;
    case ESRCH: return B_POSIX_ESRCH;
    case EDOM: return B_POSIX_EDOM;
    case ERANGE: return B_POSIX_ERANGE;
    case EPROTOTYPE: return B_POSIX_EPROTOTYPE;
    case EPROTONOSUPPORT: return B_POSIX_EPROTONOSUPPORT;
    case EPFNOSUPPORT: return B_POSIX_EPFNOSUPPORT;
    case EAFNOSUPPORT: return B_POSIX_EAFNOSUPPORT;
    case EADDRINUSE: return B_POSIX_EADDRINUSE;
    case EADDRNOTAVAIL: return B_POSIX_EADDRNOTAVAIL;
    case ENETDOWN: return B_POSIX_ENETDOWN;
    case ENETUNREACH: return B_POSIX_ENETUNREACH;
    case ENETRESET: return B_POSIX_ENETRESET;
    case ECONNABORTED: return B_POSIX_ECONNABORTED;
    case ECONNRESET: return B_POSIX_ECONNRESET;
    case EISCONN: return B_POSIX_EISCONN;
    case ENOTCONN: return B_POSIX_ENOTCONN;
    case ESHUTDOWN: return B_POSIX_ESHUTDOWN;
    case ECONNREFUSED: return B_POSIX_ECONNREFUSED;
    case EHOSTUNREACH: return B_POSIX_EHOSTUNREACH;
    case ENOPROTOOPT: return B_POSIX_ENOPROTOOPT;
    case ENOBUFS: return B_POSIX_ENOBUFS;
    case EINPROGRESS: return B_POSIX_EINPROGRESS;
    case EALREADY: return B_POSIX_EALREADY;
    case EMSGSIZE: return B_POSIX_EMSGSIZE;
    case ENOTSOCK: return B_POSIX_ENOTSOCK;
    case EPIPE: return B_POSIX_EPIPE;
    // Also takes negative values: a kernel-style -ENOENT ends here, not at B_ENTRY_NOT_FOUND.
    default: return B_ERROR;
  }
}
