// The web server's loaded request modules and the roster that loads them from the module folder.
#include "web/HModule.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/app/NodeMonitor.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/InsideRoot.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Image.h"
#include "platform/storage/MimeGuess.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeType.h"
#include "web/PWApp.h"
#include "web/VHost.h"

extern char** environ;

HModuleRoster* hmodule_roster = nullptr;
std::vector<HModule*> HModuleRoster::moduleList;
std::shared_mutex HModuleRoster::listLock;

namespace {
constexpr const char* kDirectoryType = "application/x-vnd.Be-directory";
constexpr const char* kOctetType = "application/octet-stream";

// The type attribute of the files a worker served last, kept by device,
// node and change time: setting the attribute changes that time, so a kept
// answer is still the file's. An answer is kept only once the clock has
// moved past the change time by more than the file system's timestamps can
// blur: a change within the same tick would leave that time as it was. A
// time with digits below the millisecond is a file system's that keeps fine
// times, stamped from a clock that ticks at least every 10 ms, so a tenth
// of a second is plenty; a time rounded to the millisecond or the second
// may be coarser, and waits two seconds.
struct KnownType {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec changed{};
  status_t status = B_ERROR;
  char type[B_MIME_TYPE_LENGTH] = "";
};
constexpr size_t kKnownTypes = 64;
thread_local KnownType tKnownTypes[kKnownTypes];

bool SettledSince(const timespec& changed) {
  using namespace std::chrono;
  auto const settle = changed.tv_nsec % 1000000 != 0 ? milliseconds(100) : milliseconds(2000);
  auto const at = seconds(changed.tv_sec) + nanoseconds(changed.tv_nsec);
  return system_clock::now().time_since_epoch() > at + settle;
}

// The host path of an entry below the web root: the root's own with the
// entry's relative path after it, as mapping the entry's path gives when
// that path is the root's joined with it unchanged (both normal); else the
// entry's path mapped.
std::string EntryHost(const BPath& webroot, const std::string& rootHost, const BPath& entry,
                      const std::string& resource) {
  std::string_view const root(webroot.Path());
  std::string_view const path(entry.Path());
  std::string_view const rel = std::string_view(resource).substr(1);
  bool const joined = root.size() > 1 && root[0] == '/' &&
                      path.size() == root.size() + 1 + rel.size() &&
                      path.substr(0, root.size()) == root && path[root.size()] == '/' &&
                      path.substr(root.size() + 1) == rel;
  if (!joined || rootHost.empty()) return entry.HostPath();
  std::string host;
  host.reserve(rootHost.size() + 1 + rel.size());
  host += rootHost;
  host += '/';
  host += rel;
  return host;
}

status_t NodeType(int fd, const char* host, const struct stat& st, char* type) {
  KnownType& k = tKnownTypes[size_t(st.st_ino) % kKnownTypes];
  if (k.ino == st.st_ino && k.dev == st.st_dev && k.changed.tv_sec == st.st_ctim.tv_sec &&
      k.changed.tv_nsec == st.st_ctim.tv_nsec) {
    if (k.status == B_OK) strxcpy(type, k.type, B_MIME_TYPE_LENGTH);
    return k.status;
  }
  status_t const status = get_node_type(fd, host, type);
  if (SettledSince(st.st_ctim)) {
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.changed = st.st_ctim;
    k.status = status;
    if (status == B_OK) strxcpy(k.type, type, sizeof k.type);
  }
  return status;
}

// The entry's path below the web root once every link is followed (no
// leading "/"), or false when it cannot be told. A link inside the root may
// lead into a folder a realm covers; the realm is asked by this path too.
bool RealPathBelowRoot(const std::string& rootHost, const std::string& entryHost,
                       std::string* rel) {
  char root[PATH_MAX];
  char real[PATH_MAX];
  if (::realpath(rootHost.c_str(), root) == nullptr ||
      ::realpath(entryHost.c_str(), real) == nullptr)
    return false;
  size_t const n = std::strlen(root);
  bool const top = n == 1 && root[0] == '/';
  if (std::strncmp(root, real, n) != 0 || (!top && real[n] != '/')) return false;
  *rel = real + (top ? 1 : n + 1);
  return !rel->empty();
}
}  // namespace

// ---- HModule -----------------------------------------------------------------

HModule::~HModule() { UnloadModule(); }

status_t HModule::LoadModule(BPath* path) {
  if (image_ >= 0 || path == nullptr || path->InitCheck() != B_OK) return -1;
  image_id const image = load_add_on(path->Path());
  if (image < 0) return -1;
  void* handle = nullptr;
  void* can = nullptr;
  if (get_image_symbol(image, "handle_request", B_SYMBOL_TYPE_TEXT, &handle) != B_OK ||
      get_image_symbol(image, "can_handle_resource", B_SYMBOL_TYPE_TEXT, &can) != B_OK) {
    unload_add_on(image);
    return -1;
  }
  void* init = nullptr;
  if (get_image_symbol(image, "init_module", B_SYMBOL_TYPE_TEXT, &init) == B_OK &&
      reinterpret_cast<init_module_func>(init)() != 0) {
    unload_add_on(image);
    return -1;
  }
  BEntry entry(path->Path());
  BNode node(&entry);
  node.GetNodeRef(&nodeRef_);
  name_ = path->Leaf();
  handleRequest_ = reinterpret_cast<handle_request_func>(handle);
  canHandle_ = reinterpret_cast<can_handle_resource_func>(can);
  image_ = image;
  enabled_.store(true);
  return 0;
}

status_t HModule::UnloadModule() {
  if (image_ < 0) return -1;
  {
    std::unique_lock<std::mutex> g(lock_);
    unloader_ = find_thread(nullptr);
    enabled_.store(false);
    idle_.wait(g, [this] { return inFlight_.load() == 0; });
  }
  void* shutdown = nullptr;
  if (get_image_symbol(image_, "shutdown_module", B_SYMBOL_TYPE_TEXT, &shutdown) == B_OK)
    reinterpret_cast<shutdown_module_func>(shutdown)();
  status_t const rc = unload_add_on(image_);
  image_ = -1;
  handleRequest_ = nullptr;
  canHandle_ = nullptr;
  name_.clear();
  return rc;
}

bool HModule::Enter() {
  // Counted in, then checked (both sequentially consistent): an unloader
  // that disables the module meanwhile sees this call counted, or the call
  // sees the module disabled and goes out again.
  inFlight_.fetch_add(1);
  if (enabled_.load()) return true;
  Leave();
  return false;
}

void HModule::Leave() {
  if (inFlight_.fetch_sub(1) == 1 && !enabled_.load()) {
    // Under the lock, which the unloader holds from its look at the count
    // until it waits: the wake-up cannot fall between the two.
    std::lock_guard<std::mutex> g(lock_);
    idle_.notify_all();
  }
}

bool HModule::CanHandleResource(const char* mimeType, http_method method, int32* priority) {
  if (!Enter()) return false;
  bool const can = canHandle_(mimeType, method, priority);
  Leave();
  return can;
}

int32 HModule::CallHandleRequest(RequestPB* pb) {
  int32 const rc = handleRequest_(pb);
  Leave();
  return rc;
}

int32 HModule::HandleRequest(RequestPB* pb) {
  if (!Enter()) return -1;
  return CallHandleRequest(pb);
}

// ---- HModuleRoster -------------------------------------------------------------

HModuleRoster::HModuleRoster() : BHandler("HModuleRoster") {}

HModuleRoster::~HModuleRoster() {
  StopWatching();
  UnloadAllModules();
}

int32 HModuleRoster::CountModules() {
  std::shared_lock<std::shared_mutex> g(listLock);
  return int32(moduleList.size());
}

status_t HModuleRoster::LoadModules(BPath* folder) {
  if (folder == nullptr) return B_BAD_VALUE;
  BDirectory dir(folder->Path());
  if (dir.InitCheck() != B_OK) return dir.InitCheck();
  BEntry entry;
  while (dir.GetNextEntry(&entry, true) == B_OK) {
    BPath path;
    if (entry.GetPath(&path) == B_OK) LoadModule(&path);
  }
  return 0;
}

status_t HModuleRoster::LoadModule(BPath* path) {
  if (path == nullptr) return -1;
  BNode node(path->Path());
  if (node.InitCheck() != B_OK) return -1;
  auto* module = new HModule;
  if (module->LoadModule(path) != 0) {
    delete module;
    return -1;
  }
  std::unique_lock<std::shared_mutex> g(listLock);
  moduleList.push_back(module);
  return 0;
}

status_t HModuleRoster::UnloadModule(node_ref* ref) {
  HModule* found = nullptr;
  {
    std::unique_lock<std::shared_mutex> g(listLock);
    for (auto it = moduleList.begin(); it != moduleList.end(); ++it) {
      node_ref r;
      (*it)->GetNodeRef(&r);
      if (r == *ref) {
        found = *it;
        moduleList.erase(it);
        break;
      }
    }
  }
  // Outside the list's lock: this waits for the calls inside the module.
  delete found;
  return found != nullptr ? 0 : -1;
}

status_t HModuleRoster::UnloadModule(const char* name) {
  HModule* found = nullptr;
  {
    std::unique_lock<std::shared_mutex> g(listLock);
    for (auto it = moduleList.begin(); it != moduleList.end(); ++it) {
      if (std::strcmp((*it)->GetName(), name) == 0) {
        found = *it;
        moduleList.erase(it);
        break;
      }
    }
  }
  delete found;
  return found != nullptr ? 0 : -1;
}

void HModuleRoster::UnloadAllModules() {
  std::vector<HModule*> all;
  {
    std::unique_lock<std::shared_mutex> g(listLock);
    all.swap(moduleList);
  }
  for (HModule* m : all) delete m;
}

status_t HModuleRoster::StartWatching(BPath* folder) {
  if (watching_ || folder == nullptr) return -1;
  BDirectory dir(folder->Path());
  if (dir.InitCheck() != B_OK) return -1;
  dir.GetNodeRef(&folderRef_);
  status_t const rc = watch_directory(folder->Path(), BMessenger(this));
  if (rc == B_OK) {
    watching_ = true;
    folder_ = folder->Path();
  }
  return rc;
}

void HModuleRoster::StopWatching() {
  if (!watching_) return;
  stop_watching_directory(BMessenger(this));
  watching_ = false;
}

void HModuleRoster::MessageReceived(BMessage* message) {
  if (message->what != B_NODE_MONITOR) {
    BHandler::MessageReceived(message);
    return;
  }
  int32 opcode = 0;
  int32 device = 0;
  int64 node = 0;
  const char* name = nullptr;
  message->FindInt32("opcode", &opcode);
  message->FindInt32("device", &device);
  message->FindInt64("node", &node);
  message->FindString("name", &name);
  BPath path;
  if (name != nullptr) path.SetTo(folder_.c_str(), name);
  node_ref ref{static_cast<dev_t>(device), static_cast<ino_t>(node)};
  switch (opcode) {
    case B_ENTRY_CREATED: LoadModule(&path); break;
    case B_ENTRY_REMOVED: UnloadModule(&ref); break;
    case B_ENTRY_MOVED: {
      int64 to = 0;
      message->FindInt64("to directory", &to);
      if (ino_t(to) != folderRef_.node)
        UnloadModule(&ref);
      else
        LoadModule(&path);
      break;
    }
    default: break;
  }
}

// ---- resolution ------------------------------------------------------------------

namespace {

// The entry the resolution found for the block a module is handling on this
// thread, so the module need not look at the file again.
struct Resolved {
  const RequestPB* pb = nullptr;
  std::string resourcePath;
  struct stat st {};
};
thread_local Resolved* tResolved = nullptr;

// Makes the entry known for the module's call (a module resolving a block
// again nests another), and forgets it after.
class ResolvedScope {
 public:
  explicit ResolvedScope(Resolved* resolved) : outer_(tResolved) { tResolved = resolved; }
  ~ResolvedScope() { tResolved = outer_; }
  ResolvedScope(const ResolvedScope&) = delete;
  ResolvedScope& operator=(const ResolvedScope&) = delete;

 private:
  Resolved* const outer_;
};

}  // namespace

bool PW_ResourceStatus(const RequestPB* pb, struct stat* st) {
  Resolved const* const r = tResolved;
  if (r == nullptr || r->pb != pb || pb->resourcePath == nullptr ||
      r->resourcePath != pb->resourcePath->Path())
    return false;
  *st = r->st;
  return true;
}

int32 HModuleRoster::HandleRequest(RequestPB* pb) {
  VHost* const host = pb->vhost;
  const char* const uriPath = pb->uri->path;
  std::string const rootHost = pb->webroot->HostPath();

  // Walk up from the full path to the nearest entry that exists.
  std::string resource = std::string("/") + uriPath;
  bool found = false;
  bool full = true;
  VResource* matched = nullptr;
  struct stat foundStatus {};
  char nodeType[B_MIME_TYPE_LENGTH] = "";
  const char* chooseType = nullptr;
  std::string existingHost;  // the nearest entry that exists, as a host path
  while (resource != "/" && !resource.empty()) {
    BPath entryPath(pb->webroot->Path(), resource.c_str() + 1);
    std::string const entryHost =
        entryPath.InitCheck() == B_OK ? EntryHost(*pb->webroot, rootHost, entryPath, resource) : "";
    struct stat st {};
    int const fd = entryHost.empty() ? -ENOENT : platform::LookInsideRoot(rootHost, entryHost, &st);
    bool const known = fd == platform::kEntryKnown;
    int const error = fd >= 0 || known ? 0 : -fd;
    // A link (or anything) that leads out of the web root is not served.
    if (error == EXDEV) {
      pb->request->SendHTMLMessage(403);
      return -1;
    }
    if (error == 0) {
      // Without a descriptor the attribute is read by the path.
      status_t const typed = NodeType(known ? -1 : fd, entryHost.c_str(), st, nodeType);
      if (!known) platform::files::Close(fd);
      if (typed != B_OK &&
          (S_ISDIR(st.st_mode) || guess_mime_type(entryPath.Leaf(), nodeType) != B_OK))
        strxcpy(nodeType, S_ISDIR(st.st_mode) ? kDirectoryType : kOctetType, sizeof nodeType);
      found = true;
      existingHost = entryHost;
      foundStatus = st;
      chooseType = nodeType;
      if (const char* over = host->MatchVRes(uriPath, true, &matched)) chooseType = over;
      break;
    }
    if (!entryHost.empty() && error != ENOENT && error != ENOTDIR) break;
    full = false;
    size_t const slash = resource.rfind('/');
    resource.erase(slash == 0 ? 1 : slash);
  }

  // The module asks the realms by the request's path; an entry reached
  // through a link is asked for here by its own path as well, so a realm
  // guards its files (and its folder's listing) by whatever path they are
  // reached.
  if (found && pb->realms != nullptr && pb->realms->CountRealms() > 0) {
    std::string real;
    if (!RealPathBelowRoot(rootHost, existingHost, &real)) {
      pb->request->SendHTMLMessage(403);
      return -1;
    }
    if (real != resource.substr(1)) {
      std::string const asked = real + (uriPath + (resource.size() - 1));
      if (!pb->realms->Authorize(pb->request, asked.c_str())) return -1;
    }
  }

  if (found && !full && std::strcmp(nodeType, kDirectoryType) == 0) {
    found = false;
    matched = nullptr;
  }
  char resourceType[B_MIME_TYPE_LENGTH] = "";
  if (!found) {
    const char* const type = host->MatchVRes(uriPath, false, &matched);
    if (type == nullptr) {
      pb->request->SendHTMLMessage(404);
      return -1;
    }
    strxcpy(resourceType, type, sizeof resourceType);
    strxcpy(nodeType, type, sizeof nodeType);
    chooseType = resourceType;
  }

  BPath resourcePath("/", resource.size() > 1 ? resource.c_str() + 1 : nullptr);
  pb->resourcePath = &resourcePath;
  pb->handleRequest = &HModuleRoster::HandleRequest;
  pb->logPrintf = &log_printf;
  pb->modules = &moduleList;
  pb->mimeType = nodeType;
  pb->extras = matched != nullptr ? matched->Extras() : nullptr;
  if (matched != nullptr) pb->resourceFlag = matched->SecondFlag();

  HModule* chosen = nullptr;
  {
    std::shared_lock<std::shared_mutex> g(listLock);
    int32 best = 0;
    for (HModule* m : moduleList) {
      int32 priority = 0;
      if (m->CanHandleResource(chooseType, pb->request->GetMethod(), &priority) &&
          priority > best) {
        best = priority;
        chosen = m;
      }
    }
    // Counted in before the list may change: it cannot be unloaded under us.
    if (chosen != nullptr && !chosen->Enter()) chosen = nullptr;
  }
  if (chosen == nullptr) {
    pb->request->SendHTMLMessage(501);
    return -1;
  }
  // The status found this request, for a module that serves the entry.
  Resolved resolved;
  if (found) {
    resolved.pb = pb;
    resolved.resourcePath = resourcePath.Path();
    resolved.st = foundStatus;
  }
  ResolvedScope const scope(found ? &resolved : nullptr);
  int32 const rc = chosen->CallHandleRequest(pb);
  pb->resourcePath = nullptr;
  return rc;
}
