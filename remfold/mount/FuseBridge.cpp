// The file-system side of a mounted Remfold volume on Linux: the session,
// its table of calls and the ends of the volume.
#include "remfold/mount/FuseBridge.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sockets.h"
#include "platform/storage/MountInfo.h"
#include "remfold/mount/FuseBridgeShared.h"

namespace remfold {

namespace bridge {

namespace {

void Init(void*, fuse_conn_info* conn) {
  // A truncating open comes with the open, so the volume sees it as one.
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  conn->max_write = kMaxTransfer;
}

// Each call of the kernel counted while it runs; once the volume is ending
// it is refused (a forget needs no answer).
template <bool kAnswered, typename F, F f>
struct Guarded;
template <bool kAnswered, typename... A, void (*f)(fuse_req_t, A...)>
struct Guarded<kAnswered, void (*)(fuse_req_t, A...), f> {
  static void Run(fuse_req_t req, A... a) {
    Bridge* b = Of(req);
    if (!b->Enter()) {
      if constexpr (kAnswered)
        return ReplyError(req, ENOTCONN);
      else
        return fuse_reply_none(req);
    }
    f(req, a...);
    b->Leave();
  }
};
#define GUARDED(f) Guarded<true, decltype(&f), &f>::Run
#define GUARDED_FORGET(f) Guarded<false, decltype(&f), &f>::Run

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops ops = {};
  ops.init = Init;
  ops.lookup = GUARDED(Lookup);
  ops.forget = GUARDED_FORGET(Forget);
  ops.forget_multi = GUARDED_FORGET(ForgetMulti);
  ops.getattr = GUARDED(GetAttr);
  ops.setattr = GUARDED(SetAttr);
  ops.readlink = GUARDED(ReadLink);
  ops.mkdir = GUARDED(MkDir);
  ops.unlink = GUARDED(Unlink);
  ops.rmdir = GUARDED(RmDir);
  ops.rename = GUARDED(Rename);
  ops.open = GUARDED(Open);
  ops.read = GUARDED(Read);
  ops.write = GUARDED(Write);
  ops.flush = GUARDED(Flush);
  ops.release = GUARDED(ReleaseFile);
  ops.fsync = GUARDED(Fsync);
  ops.opendir = GUARDED(OpenDir);
  ops.readdir = GUARDED(ReadDir);
  ops.releasedir = GUARDED(ReleaseDir);
  ops.statfs = GUARDED(StatFS);
  ops.create = GUARDED(Create);
  ops.getxattr = GUARDED(GetXattr);
  ops.setxattr = GUARDED(SetXattr);
  ops.listxattr = GUARDED(ListXattr);
  ops.removexattr = GUARDED(RemoveXattr);
  return ops;
}

}  // namespace

}  // namespace bridge

namespace {

// The notification thread uses the session only while it lasts.
std::mutex gSessionLock;
bool gSessionEnded = false;

void DetachMount(const std::string& directory) { platform::DetachMount(directory); }

// The end of the volume asked by a signal, told by its handler to the
// thread that ends the volume.
int gEndPipe[2] = {-1, -1};
void OnEndSignal(int) {
  char const c = 1;
  ssize_t const ignored = platform::files::Write(gEndPipe[1], &c, 1);
  (void)ignored;
}

// Claimed by the one path that ends the volume.
std::atomic<bool> gEnding{false};

// The device of the FUSE mount at point, "" when there is none.
std::string FuseDeviceAt(const std::string& point) {
  std::string device;
  for (const platform::MountEntry& m : platform::ReadMountInfo())
    if (m.mountPoint == point && m.fsType.rfind("fuse", 0) == 0) device = m.device;  // the top one
  return device;
}

bool DeviceMounted(const std::string& device) {
  for (const platform::MountEntry& m : platform::ReadMountInfo())
    if (m.device == device) return true;
  return false;
}

// Whether the FUSE mount of device is still at point in this namespace. A
// read of the mount table while other mounts change may miss a line, so a
// mount missing from it is looked at once more: the folder's device as the
// kernel resolves it (from what it holds, no request to this process).
bool StillMounted(const std::string& point, const std::string& device) {
  if (DeviceMounted(device)) return true;
  unsigned major = 0, minor = 0;
  if (sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) return false;
  struct statx sx = {};
  return statx(AT_FDCWD, point.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &sx) == 0 &&
         sx.stx_dev_major == major && sx.stx_dev_minor == minor;
}

}  // namespace

status_t MountFtpVolume(const std::string& directory, const void* data, size_t length,
                        void (*report)(status_t status, void* context), void* context,
                        void (*ended)(void* context)) {
  // The mount point must be a folder, as for any mount.
  if (!platform::files::Info(directory).folder) {
    status_t const status = errno == ENOENT ? B_ENTRY_NOT_FOUND : B_NOT_A_DIRECTORY;
    report(status, context);
    return status;
  }
  usfs_handle ns = 0;
  usfs_handle root = 0;
  vnode_id rootID = -1;
  int result = -1;
  status_t status = usfs_mount(nspace_id(platform::process::Self()), "", 0, data, length, &ns,
                               &rootID, &root, &result);
  if (status == B_OK) status = result;
  if (status != B_OK) {
    report(status, context);
    return status;
  }
  bridge::Bridge bridge(ns, rootID, root);
  fuse_lowlevel_ops const ops = bridge::Operations();
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&args, "remfold_mount");
  fuse_opt_add_arg(&args, "-o");
  fuse_opt_add_arg(&args, "fsname=remfold,subtype=ftp");
  fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &bridge);
  fuse_opt_free_args(&args);
  bridge.session = se;
  // The session's own device, read and answered through hooks that ask for
  // passthrough at INIT and put backing ids in open replies.
  fuse_custom_io const io = {platform::fusewire::WriteReply, platform::fusewire::ReadRequest,
                             nullptr, nullptr};
  bool const mounted = se != nullptr && fuse_session_mount(se, directory.c_str()) == 0;
  if (!mounted || fuse_session_custom_io(se, &io, fuse_session_fd(se)) != 0) {
    if (mounted) fuse_session_unmount(se);
    if (se != nullptr) fuse_session_destroy(se);
    usfs_unmount(ns, &result);
    report(B_ERROR, context);
    return B_ERROR;
  }
  // The mount as this namespace lists it: its device is how it is found
  // again (the kernel's path of the folder may differ from the one given).
  std::string const resolved = platform::files::RealPath(directory);
  std::string const device = FuseDeviceAt(!resolved.empty() ? resolved : directory);
  if (platform::process::MakePipe(gEndPipe, true)) platform::process::OnEndRequest(OnEndSignal);
  platform::process::IgnoreBrokenPipes();
  report(B_OK, context);
  // Set by the notification thread once it has claimed the end (before it
  // unmounts the folder).
  std::atomic<bool> serverEnded{false};
  // The server's node-monitor notifications: a changed node's cached
  // attributes are dropped. Taking them also keeps the server's queue short.
  std::thread([se, &bridge, &serverEnded, directory] {
    for (;;) {
      int op = -1;
      nspace_id nsid = 0;
      vnode_id a = 0, b = 0, c = 0;
      char name[256];
      int length = sizeof name;
      bool more = false;
      if (usfs_request_notification(&op, &nsid, &a, &b, &c, name, &length, &more) != B_OK) {
        // The server has ended: nothing can answer the volume's calls any
        // more, so the folder is unmounted rather than left failing them.
        port_info info;
        if (gServer != nullptr && get_port_info(gServer->port, &info) == B_OK) {
          snooze(100000);
          continue;
        }
        std::lock_guard<std::mutex> guard(gSessionLock);
        // The end is this thread's, unless another is under way already.
        if (gSessionEnded || gEnding.exchange(true)) return;
        serverEnded = true;
        fuse_session_exit(se);
        DetachMount(directory);
        return;
      }
      constexpr int kStatChanged = 4;
      std::lock_guard<std::mutex> guard(gSessionLock);
      if (gSessionEnded) return;
      // A stop marker left by the end of an earlier volume does not end this
      // one's notifications.
      if (!more) continue;
      if (op == kStatChanged && nsid == nspace_id(platform::process::Self())) {
        bridge.DropPages(bridge.Ino(a));
        fuse_lowlevel_notify_inval_inode(se, bridge.Ino(a), -1, 0);
      }
    }
  }).detach();
  // The end that does not wait for the session's loop, whose calls may be
  // waiting on the server and whose connection may live on in another
  // namespace: a signal, or the folder gone from this namespace.
  std::thread([se, &bridge, &serverEnded, directory, device, ns, ended, context] {
    namespace sockets = platform::sockets;
    int const info = platform::files::Open("/proc/self/mountinfo", platform::files::kRead);
    for (;;) {
      sockets::Watch p[2] = {{gEndPipe[0], sockets::kReadable, 0}, {info, sockets::kUrgent, 0}};
      int const n = sockets::WaitAnyReady(p, info >= 0 ? 2 : 1, 1000);
      bool const signalled = n > 0 && (p[0].happened & sockets::kReadable) != 0;
      if (!signalled && (device.empty() || StillMounted(directory, device))) continue;
      // The server's end (which unmounts the folder) is the notification
      // thread's, a session's end by itself the loop's.
      if (gEnding.exchange(true)) return;
      fuse_session_exit(se);
      if (signalled) DetachMount(directory);
      if (bridge.Close(std::chrono::seconds(3))) {
        bridge.ForgetAll();
        int result = 0;
        usfs_unmount(ns, &result);
      }
      if (ended != nullptr) ended(context);
      platform::process::EndNow(0);
    }
  }).detach();
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 16);
  fuse_session_loop_mt(se, config);
  fuse_loop_cfg_destroy(config);
  // Another end is under way (the watch of signals and of the folder): it
  // ends the process. The server's end was claimed by the notification thread.
  if (!serverEnded && gEnding.exchange(true))
    for (;;) pause();
  {
    std::lock_guard<std::mutex> guard(gSessionLock);
    gSessionEnded = true;
  }
  fuse_session_unmount(se);
  fuse_session_destroy(se);
  if (serverEnded) return kMountServerEnded;
  bridge.ForgetAll();
  usfs_unmount(ns, &result);
  return B_OK;
}

}  // namespace remfold
