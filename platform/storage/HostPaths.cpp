// The one path mapper between the paths the recorder uses and host paths.
#include "platform/storage/HostPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex gRootLock;
std::string gRootOverride;
// Whether gRootOverride is set: the root is asked for at every path mapped,
// and without an override the lock need not be taken.
std::atomic<bool> gRootOverridden{false};

bool StartsWithDir(std::string_view path, std::string_view dir) {
  if (path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  return path.size() == dir.size() || path[dir.size()] == '/';
}

std::string HomeFolder() {
  if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

std::string MakeAbsolute(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return "/" + path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

namespace {

// Set once the calling thread's cache is destroyed: a caller at exit (an
// atexit handler runs after the main thread's thread_local objects are gone)
// still gets the root. Trivially destructible, so it outlives them.
thread_local bool tRootCacheGone = false;

struct RootCache {
  std::string lastGiven;
  std::string lastRoot;
  std::string other;
  RootCache() = default;
  RootCache(const RootCache&) = delete;
  RootCache& operator=(const RootCache&) = delete;
  ~RootCache() { tRootCacheGone = true; }
};

// The root as Root() gives it, in a buffer of the calling thread's (or in
// `late` once that buffer is gone): valid until the thread asks again.
const std::string& CurrentRoot(std::string& late) {
  const char* given = nullptr;
  std::string overridden;
  if (gRootOverridden.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(gRootLock);
    overridden = gRootOverride;
  }
  if (!overridden.empty())
    given = overridden.c_str();
  else if (const char* env = getenv("MORVU_BOOT"); env != nullptr)
    given = env;
  bool const absolute = given != nullptr && given[0] == '/';
  // An absolute root already seen by this thread is not normalised again.
  RootCache* cache = nullptr;
  if (!tRootCacheGone) {
    thread_local RootCache perThread;
    cache = &perThread;
  }
  if (cache != nullptr && absolute && cache->lastGiven == given) return cache->lastRoot;
  std::string root = given != nullptr ? given : "";
  if (!root.empty()) root = HostPaths::Normalize(MakeAbsolute(root));
  // A root of "/" would hand the host's own folders to the recorder.
  bool const usable = absolute && root != "/";
  if (!usable && (root.empty() || root == "/"))
    root = HostPaths::Normalize(HomeFolder() + "/.local/share/morvu24/boot");
  if (cache == nullptr) {
    late = std::move(root);
    return late;
  }
  if (usable) {
    cache->lastGiven = given;
    cache->lastRoot = std::move(root);
    return cache->lastRoot;
  }
  cache->other = std::move(root);
  return cache->other;
}

// Hands `take` each part of a path but the empty ones and "."; false as soon
// as `take` refuses one.
template <class Take>
bool EachPart(std::string_view path, Take take) {
  while (!path.empty()) {
    size_t const slash = path.find('/');
    std::string_view const part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (!part.empty() && part != "." && !take(part)) return false;
  }
  return true;
}

}  // namespace

std::string HostPaths::Root() {
  std::string late;
  return CurrentRoot(late);
}

std::string HostPaths::VolumesDir() { return Root() + "/volumes"; }

void HostPaths::SetRoot(std::string_view root) {
  std::lock_guard<std::mutex> lock(gRootLock);
  gRootOverride = std::string(root);
  gRootOverridden.store(!gRootOverride.empty(), std::memory_order_release);
}

bool HostPaths::IsNormal(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  const char* p = path.data();
  const char* const end = p + path.size();
  if (*p == '/') ++p;
  for (;;) {
    auto const* const slash = static_cast<const char*>(std::memchr(p, '/', size_t(end - p)));
    const char* const partEnd = slash != nullptr ? slash : end;
    size_t const n = size_t(partEnd - p);
    if (n == 0 || (n <= 2 && p[0] == '.' && (n == 1 || p[1] == '.'))) return false;
    if (slash == nullptr) return true;
    p = slash + 1;
  }
}

std::string HostPaths::Normalize(std::string_view path) {
  if (path.empty()) return std::string();
  if (IsNormal(path)) return std::string(path);
  const bool absolute = path[0] == '/';
  // Every path mapped passes here: the thread's list is reused, not grown anew.
  thread_local std::vector<std::string_view> parts;
  parts.clear();
  EachPart(path, [&](std::string_view part) {
    if (part != "..")
      parts.push_back(part);
    else if (!parts.empty() && parts.back() != "..")
      parts.pop_back();
    else if (!absolute)
      parts.push_back(part);  // a relative path may climb above where it starts
    return true;
  });
  std::string out;
  out.reserve(path.size() + 1);
  if (absolute) out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string HostPaths::Map(std::string_view path) {
  if (path.empty()) return std::string();
  if (path[0] != '/') return std::string(path);
  // Most paths mapped are normal already: taken as they stand.
  std::string normal;
  if (!IsNormal(path)) normal = Normalize(path);
  std::string_view const n = normal.empty() ? path : std::string_view(normal);
  if (StartsWithDir(n, "/dev")) return std::string(n);
  std::string late;
  std::string const& root = CurrentRoot(late);
  std::string host;
  if (StartsWithDir(n, "/boot")) {
    host.reserve(root.size() + n.size() - 5);
    host += root;
    host += n.substr(5);
    return host;
  }
  // The root's "/tmp" is the boot volume's temporary folder, no volume.
  if (StartsWithDir(n, "/tmp")) return root + "/var" + std::string(n);
  std::string_view const volumes = "/volumes";
  host.reserve(root.size() + volumes.size() + n.size());
  host += root;
  host += volumes;
  if (n != "/") host += n;
  return host;
}

std::optional<std::string> HostPaths::Unmap(std::string_view hostPath) {
  if (hostPath.empty()) return std::string();
  if (hostPath[0] != '/') return std::string(hostPath);
  std::string n = Normalize(hostPath);
  const std::string root = Root();
  const std::string volumes = root + "/volumes";
  if (StartsWithDir(n, volumes)) {
    std::string rest = n.substr(volumes.size());
    return rest.empty() ? std::string("/") : rest;
  }
  if (StartsWithDir(n, root)) return "/boot" + n.substr(root.size());
  if (StartsWithDir(n, "/dev")) return n;
  // Paths the host resolved (realpath, links) name the root by its real path.
  char real[PATH_MAX];
  if (realpath(root.c_str(), real) != nullptr && root != real) {
    const std::string realRoot = real;
    if (StartsWithDir(n, realRoot + "/volumes")) {
      std::string rest = n.substr(realRoot.size() + 8);
      return rest.empty() ? std::string("/") : rest;
    }
    if (StartsWithDir(n, realRoot)) return "/boot" + n.substr(realRoot.size());
  }
  return std::nullopt;
}

status_t HostPaths::Resolve(std::string_view root, std::string_view untrustedRelative,
                            std::string* result) {
  if (result == nullptr || root.empty() || root.find('\0') != std::string_view::npos ||
      untrustedRelative.find('\0') != std::string_view::npos)
    return B_BAD_VALUE;
  if (!untrustedRelative.empty() && untrustedRelative[0] == '/') return B_PERMISSION_DENIED;

  std::vector<std::string_view> parts;
  bool const inside = EachPart(untrustedRelative, [&](std::string_view part) {
    if (part != "..")
      parts.push_back(part);
    else if (parts.empty())
      return false;  // above the root
    else
      parts.pop_back();
    return true;
  });
  if (!inside) return B_PERMISSION_DENIED;

  std::string out(root);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (std::string_view part : parts) {
    if (out.back() != '/') out += '/';
    out += part;
  }
  *result = std::move(out);
  return B_OK;
}

}  // namespace platform
