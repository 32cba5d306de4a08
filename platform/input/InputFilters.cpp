// The input server's filter stage for our own windows.
#include "platform/input/InputFilters.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Image.h"
#include "platform/storage/Path.h"

namespace platform::input {

namespace {

// Keeps the loaded filter add-ons in one list and passes messages through it. Each entry pairs a
// filter with the image holding its code, and both live until UnloadFilters. One lock guards the
// list and the folder flag, and it is held while a filter runs, so a filter must not call back
// into these functions.
struct Loaded {
  image_id image;
  BInputServerFilter* filter;
};

std::mutex gLock;
std::vector<Loaded> gFilters;  // guarded by gLock
bool gFoldersLoaded = false;   // guarded by gLock

status_t AddLocked(const char* path) {
  image_id const image = load_add_on(path);
  if (image < 0) return image;
  void* entry = nullptr;
  if (get_image_symbol(image, "instantiate_input_filter", B_SYMBOL_TYPE_TEXT, &entry) != B_OK) {
    unload_add_on(image);
    return B_MISSING_SYMBOL;
  }
  BInputServerFilter* const filter = reinterpret_cast<instantiate_input_filter_func>(entry)();
  if (filter == nullptr || filter->InitCheck() != B_OK) {
    // The filter goes before its image, since its destructor is code inside that image. Deleting
    // null does nothing.
    delete filter;
    unload_add_on(image);
    return B_ERROR;
  }
  gFilters.push_back({image, filter});
  return B_OK;
}

}  // namespace

int32 LoadFilters() {
  std::lock_guard<std::mutex> g(gLock);
  if (!gFoldersLoaded) {
    // Set before the scan, so an add-on that fails to load is passed over and not tried again at
    // each call.
    gFoldersLoaded = true;
    for (const char* folder : {"/boot/beos/system/add-ons/input_server/filters",
                               "/boot/home/config/add-ons/input_server/filters"}) {
      BDirectory dir(folder);
      BEntry entry;
      while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry, true) == B_OK) {
        BPath path;
        if (entry.GetPath(&path) == B_OK && entry.IsFile()) AddLocked(path.Path());
      }
    }
  }
  return int32(gFilters.size());
}

status_t AddFilter(const char* path) {
  std::lock_guard<std::mutex> g(gLock);
  return AddLocked(path);
}

int32 CountFilters() {
  std::lock_guard<std::mutex> g(gLock);
  return int32(gFilters.size());
}

bool FilterEvent(BMessage* message) {
  std::lock_guard<std::mutex> g(gLock);
  for (auto const& f : gFilters)
    if (f.filter->Filter(message, nullptr) == B_SKIP_MESSAGE) return false;
  return true;
}

void UnloadFilters() {
  std::lock_guard<std::mutex> g(gLock);
  for (auto const& f : gFilters) {
    delete f.filter;
    unload_add_on(f.image);
  }
  gFilters.clear();
  // Lets a later LoadFilters scan the folders again.
  gFoldersLoaded = false;
}

}  // namespace platform::input
