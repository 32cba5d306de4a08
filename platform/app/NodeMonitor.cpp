// Application-kit facade: watching a folder's entries (inotify).
#include "platform/app/NodeMonitor.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/app/Message.h"
#include "platform/storage/HostPaths.h"

namespace {

// Turns inotify events on a folder into B_NODE_MONITOR messages for a target. watch_directory
// fills a Watch, lists the folder and starts a thread that polls, reads and passes events to
// Handle, which reports through Send. Once that thread runs, the name tables are its own and need
// no lock; the map of watches is shared and guarded by gWatchesLock. Stopping takes the target's
// watches out of the map, and their destructor wakes and joins the threads.
struct Watch {
  BMessenger target;
  std::string host;
  dev_t device = 0;
  ino_t folder = 0;
  int inotifyFd = -1;
  int stopFd = -1;
  std::thread thread;
  // Kept because a removed or moved entry can no longer be looked up by name when its event
  // arrives; its inode has to come from here.
  std::map<std::string, ino_t> nodes;  // the folder's entries, by name
  std::set<std::string> writing;       // made, not yet closed by their writer

  void Send(int32 opcode, const std::string& name, ino_t node, ino_t from, ino_t to) {
    BMessage m(B_NODE_MONITOR);
    m.AddInt32("opcode", opcode);
    m.AddInt32("device", int32(device));
    if (opcode == B_ENTRY_MOVED) {
      m.AddInt64("from directory", int64(from));
      m.AddInt64("to directory", int64(to));
    } else {
      m.AddInt64("directory", int64(folder));
    }
    m.AddInt64("node", int64(node));
    m.AddString("name", name.c_str());
    target.SendMessage(&m);
  }

  ino_t NodeOf(const std::string& name, bool* regularEmpty = nullptr) {
    struct stat st {};
    // lstat reports a symbolic link's own inode, not its target's. An entry that has already
    // vanished gives 0 and leaves *regularEmpty as the caller set it.
    if (::lstat((host + "/" + name).c_str(), &st) != 0) return 0;
    if (regularEmpty != nullptr) *regularEmpty = S_ISREG(st.st_mode) && st.st_size == 0;
    return st.st_ino;
  }

  void Handle(const inotify_event* e) {
    // Events without a name do not concern an entry of the folder.
    if (e->len == 0) return;
    std::string const name = e->name;
    if ((e->mask & IN_CREATE) != 0) {
      bool empty = false;
      ino_t const node = NodeOf(name, &empty);
      nodes[name] = node;
      // An empty regular file waits in writing for its close; a folder, a link or a file that
      // already has content is announced at once.
      if (empty)
        writing.insert(name);
      else
        Send(B_ENTRY_CREATED, name, node, 0, 0);
    } else if ((e->mask & IN_CLOSE_WRITE) != 0) {
      // erase returns 1 only for a name still waiting, so closing an older file after a rewrite
      // sends nothing.
      if (writing.erase(name) != 0) Send(B_ENTRY_CREATED, name, nodes[name], 0, 0);
    } else if ((e->mask & IN_DELETE) != 0) {
      ino_t const node = nodes[name];
      nodes.erase(name);
      writing.erase(name);
      Send(B_ENTRY_REMOVED, name, node, 0, 0);
    } else if ((e->mask & IN_MOVED_FROM) != 0) {
      ino_t const node = nodes[name];
      nodes.erase(name);
      writing.erase(name);
      Send(B_ENTRY_MOVED, name, node, folder, 0);
    } else if ((e->mask & IN_MOVED_TO) != 0) {
      ino_t const node = NodeOf(name);
      nodes[name] = node;
      Send(B_ENTRY_MOVED, name, node, 0, folder);
    }
  }

  void Run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // The stop signal is looked at first, so events still queued at that moment are dropped.
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      ssize_t const n = ::read(inotifyFd, buffer, sizeof buffer);
      // The descriptor is non-blocking: a read with nothing to fetch fails and goes back to poll.
      if (n <= 0) continue;
      for (ssize_t at = 0; at < n;) {
        auto const* e = reinterpret_cast<const inotify_event*>(buffer + at);
        Handle(e);
        // Records vary in length, and len counts the name's padding too: with a 16-byte header and
        // len 16, the next record starts 32 bytes on.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

  ~Watch() {
    // The thread uses this object's members and descriptors, so it must have ended before they are
    // closed. A watch that failed during setup has no thread and skips this.
    if (thread.joinable()) {
      uint64_t one = 1;
      ssize_t const n = ::write(stopFd, &one, sizeof one);
      (void)n;
      thread.join();
    }
    if (inotifyFd >= 0) ::close(inotifyFd);
    if (stopFd >= 0) ::close(stopFd);
  }
};

std::mutex gWatchesLock;
std::multimap<std::pair<port_id, int32>, std::unique_ptr<Watch>> gWatches;

std::pair<port_id, int32> KeyOf(const BMessenger& m) { return {m.Port(), m.Token()}; }

}  // namespace

status_t watch_directory(const char* path, const BMessenger& target) {
  if (path == nullptr || !target.IsValid()) return B_BAD_VALUE;
  auto w = std::make_unique<Watch>();
  w->target = target;
  w->host = platform::HostPaths::Map(path);
  struct stat st {};
  if (::stat(w->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return B_ENTRY_NOT_FOUND;
  w->device = st.st_dev;
  w->folder = st.st_ino;
  std::lock_guard<std::mutex> g(gWatchesLock);
  auto const range = gWatches.equal_range(KeyOf(target));
  // Compared by inode and device, so the same folder reached through another path is also refused.
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->folder == w->folder && it->second->device == w->device) return B_BUSY;
  w->inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  w->stopFd = eventfd(0, EFD_CLOEXEC);
  if (w->inotifyFd < 0 || w->stopFd < 0 ||
      inotify_add_watch(w->inotifyFd, w->host.c_str(),
                        IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0)
    return B_ERROR;
  // Listed after the inotify watch is in place: an entry made in between shows up in the listing,
  // as an event, or both, but is not missed.
  if (DIR* d = ::opendir(w->host.c_str())) {
    while (dirent* e = ::readdir(d)) w->nodes[e->d_name] = e->d_ino;
    ::closedir(d);
  }
  // Moving the unique_ptr into the map does not move the Watch itself, so the thread's pointer
  // stays good until the destructor joins it.
  Watch* raw = w.get();
  w->thread = std::thread([raw] { raw->Run(); });
  gWatches.emplace(KeyOf(target), std::move(w));
  return B_OK;
}

status_t stop_watching_directory(const BMessenger& target) {
  // Declared outside the locked block so that the watches are destroyed, and their threads joined,
  // after the lock is released.
  std::multimap<std::pair<port_id, int32>, std::unique_ptr<Watch>> gone;
  {
    std::lock_guard<std::mutex> g(gWatchesLock);
    auto const range = gWatches.equal_range(KeyOf(target));
    for (auto it = range.first; it != range.second;) {
      // Taken before the extraction, after which the iterator no longer leads on through gWatches.
      auto next = std::next(it);
      gone.insert(gWatches.extract(it));
      it = next;
    }
  }
  return gone.empty() ? B_BAD_VALUE : B_OK;
}
