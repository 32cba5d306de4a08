// Kernel facade (add-ons): loadable images over dlopen.
#include "platform/storage/Image.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/storage/HostPaths.h"

namespace {
// Loads shared objects through dlopen and hands out integer ids in place of their handles. Loading
// files a handle under a new id, symbol lookup finds it by that id, and unloading takes it out
// again. The map and the counter are shared by all threads under the lock; the error text belongs
// to each thread.
std::mutex gImagesLock;
std::map<image_id, void*> gImages;  // guarded by gImagesLock
image_id gNextImage = 1;
thread_local std::string tLastError;
}  // namespace

image_id load_add_on(const char* path) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string const host = platform::HostPaths::Map(path);
  if (::access(host.c_str(), F_OK) != 0) {
    tLastError = "no such file";
    return B_ENTRY_NOT_FOUND;
  }
  void* const handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Fetched once and kept, because dlerror clears its message when read and a second call would
    // give null.
    const char* const why = dlerror();
    tLastError = why != nullptr ? why : "not loadable";
    return B_NOT_AN_EXECUTABLE;
  }
  std::lock_guard<std::mutex> g(gImagesLock);
  image_id const id = gNextImage++;
  gImages[id] = handle;
  return id;
}

status_t unload_add_on(image_id image) {
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> g(gImagesLock);
    auto const it = gImages.find(image);
    if (it == gImages.end()) return B_BAD_IMAGE_ID;
    handle = it->second;
    // Taken out before dlclose, so a second unload of this id gets B_BAD_IMAGE_ID, and the
    // library's own teardown code runs without the lock held. The id is gone even when dlclose
    // fails.
    gImages.erase(it);
  }
  return dlclose(handle) == 0 ? B_OK : B_ERROR;
}

status_t get_image_symbol(image_id image, const char* name, int32 type, void** location) {
  (void)type;
  if (name == nullptr || location == nullptr) return B_BAD_VALUE;
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> g(gImagesLock);
    auto const it = gImages.find(image);
    if (it == gImages.end()) return B_BAD_IMAGE_ID;
    handle = it->second;
  }
  void* const symbol = dlsym(handle, name);
  if (symbol == nullptr) return B_MISSING_SYMBOL;
  *location = symbol;
  return B_OK;
}

const char* load_add_on_error() { return tLastError.c_str(); }
