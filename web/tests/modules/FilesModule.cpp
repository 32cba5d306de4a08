// A request module of the tests, built as a real add-on: it serves files
// and folder listings below the host's web root, answers the catch-all
// resource with 404, checks the host's realms first, and logs through the
// server's log function. Files are streamed, not read whole, from
// descriptors kept open between requests. Built in variants (MODULE_VARIANT):
//   0 files: the file server above;
//   1 echo: bids for text/plain as files does and answers "echo";
//   2 no-entry: lacks handle_request (must not load);
//   3 refuses: its init_module fails (must not load);
//   4 slow: answers "slow" for text/x-slow after its gate file goes away.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/storage/HostPaths.h"
#include "web/RequestPB.h"

#ifndef MODULE_VARIANT
#define MODULE_VARIANT 0
#endif

namespace {

[[maybe_unused]] std::string HostOf(RequestPB* pb, const char* systemPath) {
  std::string root = platform::HostPaths::Map(pb->webroot->Path());
  return root + systemPath;
}

[[maybe_unused]] bool ReadFile(const std::string& path, std::string* out) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
  ::close(fd);
  return n == 0;
}

[[maybe_unused]] int32 Answer(RequestPB* pb, int32 code, const char* type, std::string body) {
  HTTPResponse response;
  response.SetStatus(code);
  response.SetContentType(type);
  response.SetBody(std::move(body));
  pb->request->SendResponse(&response);
  pb->moduleResult = true;
  return 0;
}

// The files served lately, kept open as a static server keeps them: a
// request then costs no more than the look at the path the server made
// anyway, instead of an open, fstat and close. An entry serves only while
// the path still names the same file
// unchanged, so a file replaced, rewritten or removed is opened afresh. A
// request holds its entry while it sends, so a descriptor is closed only
// when its entry has left and no request still reads from it.
class OpenFiles {
 public:
  struct File {
    File(int descriptor, const struct stat& stamps) : fd(descriptor), st(stamps) {}
    ~File() { ::close(fd); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int const fd;
    struct stat const st;
  };
  using Handle = std::shared_ptr<const File>;

  // The file kept for the path, if it is still the file at the path: by
  // the status the server found for it this request, else by its own look.
  Handle Find(RequestPB* pb, const std::string& path) {
    Handle file;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto const it = index_.find(path);
      if (it == index_.end()) return nullptr;
      order_.splice(order_.begin(), order_, it->second);
      file = it->second->second;
    }
    struct stat now {};
    bool const seen = PW_ResourceStatus(pb, &now) || ::stat(path.c_str(), &now) == 0;
    if (seen && Unchanged(file->st, now)) return file;
    Drop(path, file);
    return nullptr;
  }

  void Keep(const std::string& path, Handle file) {
    Handle evicted;  // closed outside the lock
    std::lock_guard<std::mutex> g(lock_);
    auto const it = index_.find(path);
    if (it != index_.end()) {
      it->second->second.swap(file);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(path, std::move(file));
    index_.emplace(path, order_.begin());
    if (order_.size() > kLimit) {
      evicted = std::move(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kLimit = 64;

  static bool Unchanged(const struct stat& was, const struct stat& now) {
    return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_size == now.st_size &&
           was.st_mtim.tv_sec == now.st_mtim.tv_sec && was.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           was.st_ctim.tv_sec == now.st_ctim.tv_sec && was.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
  }

  // Only the entry found: another request may have kept a newer one.
  void Drop(const std::string& path, const Handle& file) {
    Handle dropped;
    std::lock_guard<std::mutex> g(lock_);
    auto const it = index_.find(path);
    if (it == index_.end() || it->second->second != file) return;
    dropped = std::move(it->second->second);
    order_.erase(it->second);
    index_.erase(it);
  }

  std::mutex lock_;
  std::list<std::pair<std::string, Handle>> order_;  // the latest used first
  std::unordered_map<std::string, std::list<std::pair<std::string, Handle>>::iterator> index_;
};

OpenFiles openFiles;

[[maybe_unused]] int32 SendFile(RequestPB* pb, const OpenFiles::File& file) {
  HTTPResponse response;
  response.SetStatus(200);
  response.SetContentType(pb->mimeType);
  response.LendBodyFile(file.fd, uint64(file.st.st_size));
  pb->request->SendResponse(&response);
  pb->moduleResult = true;
  return 0;
}

}  // namespace

extern "C" {

#if MODULE_VARIANT == 3
status_t init_module() { return -1; }
#else
status_t init_module() { return 0; }
#endif

bool can_handle_resource(const char* mimeType, http_method method, int32* priority) {
  if (method != METHOD_GET && method != METHOD_HEAD) return false;
#if MODULE_VARIANT == 4
  if (std::strcmp(mimeType, "text/x-slow") != 0) return false;
  *priority = 50;
  return true;
#else
  if (std::strcmp(mimeType, "application/x-vnd.CGI") == 0) return false;
  if (MODULE_VARIANT == 1 && std::strcmp(mimeType, "text/plain") != 0) return false;
  *priority = std::strcmp(mimeType, "application/x-vnd.PWV.404") == 0 ? 1 : 5;
  return true;
#endif
}

#if MODULE_VARIANT != 2
int32 handle_request(RequestPB* pb) {
  if (!pb->realms->Authorize(pb->request, pb->uri->path)) {
    pb->moduleResult = true;
    return 0;
  }
  pb->logPrintf("%ld Module: %s %s\n", long(pb->connection), pb->mimeType,
                pb->resourcePath->Path());
#if MODULE_VARIANT == 1
  return Answer(pb, 200, "text/plain", "echo\n");
#elif MODULE_VARIANT == 4
  std::string const gate = HostOf(pb, "/gate");
  while (::access(gate.c_str(), F_OK) == 0) ::usleep(1000);
  return Answer(pb, 200, "text/plain", "slow\n");
#else
  if (std::strcmp(pb->mimeType, "application/x-vnd.PWV.404") == 0)
    return Answer(pb, 404, "text/html", "<html><body>not here</body></html>\n");
  std::string const host = HostOf(pb, pb->resourcePath->Path());
  if (OpenFiles::Handle const kept = openFiles.Find(pb, host)) return SendFile(pb, *kept);
  int const fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return Answer(pb, 404, "text/plain", "gone\n");
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return Answer(pb, 403, "text/plain", "unreadable\n");
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    std::string index;
    if (ReadFile(host + "/index.html", &index)) return Answer(pb, 200, "text/html", index);
    return Answer(pb, 200, "text/html", "<html><body>folder</body></html>\n");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Answer(pb, 403, "text/plain", "unreadable\n");
  }
  // The file goes out as it is read, however large: never whole in memory.
  auto const file = std::make_shared<const OpenFiles::File>(fd, st);
  openFiles.Keep(host, file);
  return SendFile(pb, *file);
#endif
}
#endif

}  // extern "C"
