// Storage facade: the platform's well-known folders.
#include "platform/storage/FindDirectory.h"

#include <cstring>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

namespace {

// Turns a folder constant into a fixed system path and hands it back as a BPath or in a caller's
// buffer. Both public forms check their output argument, then go through Find, which looks the
// constant up here and creates the folder when asked. The paths are string literals, so a pointer
// to one stays valid after the call.
const char* SystemPathOf(directory_which which) {
  switch (which) {
    case B_BEOS_DIRECTORY: return "/boot/beos";
    case B_BEOS_SYSTEM_DIRECTORY: return "/boot/beos/system";
    case B_BEOS_ADDONS_DIRECTORY: return "/boot/beos/system/add-ons";
    case B_BEOS_BIN_DIRECTORY: return "/boot/beos/bin";
    case B_COMMON_DIRECTORY: return "/boot/home/config";
    case B_COMMON_ADDONS_DIRECTORY: return "/boot/home/config/add-ons";
    case B_COMMON_SETTINGS_DIRECTORY: return "/boot/home/config/settings";
    case B_USER_DIRECTORY: return "/boot/home";
    case B_USER_CONFIG_DIRECTORY: return "/boot/home/config";
    case B_USER_ADDONS_DIRECTORY: return "/boot/home/config/add-ons";
    case B_USER_SETTINGS_DIRECTORY: return "/boot/home/config/settings";
  }
  // The switch has no default, so a number cast to the enum without being listed ends here, and
  // Find turns the null into B_BAD_VALUE.
  return nullptr;
}

status_t Find(directory_which which, bool createIt, const char** out) {
  const char* path = SystemPathOf(which);
  if (path == nullptr) return B_BAD_VALUE;
  if (createIt) {
    status_t rc = create_directory(path, 0755);
    if (rc != B_OK) return rc;
  }
  *out = path;
  return B_OK;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*) {
  if (path == nullptr) return B_BAD_VALUE;
  const char* found = nullptr;
  status_t rc = Find(which, createIt, &found);
  if (rc != B_OK) return rc;
  return path->SetTo(found);
}

status_t find_directory(directory_which which, dev_t, bool createIt, char* returnedPath,
                        int32 pathLength) {
  if (returnedPath == nullptr || pathLength <= 0) return B_BAD_VALUE;
  const char* found = nullptr;
  status_t rc = Find(which, createIt, &found);
  if (rc != B_OK) return rc;
  size_t len = strlen(found);
  // The terminator counts: "/boot/home" has 10 characters and needs a pathLength of at least 11.
  // On refusal the buffer is untouched, but with createIt the folder has been made already.
  if (len + 1 > (size_t)pathLength) return B_NAME_TOO_LONG;
  memcpy(returnedPath, found, len + 1);
  return B_OK;
}
