// A small settings file of the platform's settings folder, held in memory as a message.
#include "TPreferences.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FindDirectory.h"

namespace {

constexpr uint32 kPrefsCode = 0x70726566;  // 'pref'

// Logs to the debug output and, before that exists (settings are read
// before the runtime starts), to standard error.
void Report(const std::string& line) {
  Printf("%s", line.c_str());
  if (RTXDebug::DebugDevice() == nullptr) std::fprintf(stderr, "Morvu24: %s\n", line.c_str());
}

}  // namespace

TPreferences::TPreferences(const char* name) : BMessage(kPrefsCode), status(B_OK) {
  // The folder is made when missing: a fresh machine root has none yet.
  BPath folder;
  status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, true);
  if (status != B_OK) return;
  // A plain file name: nothing may reach outside the settings folder.
  if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
      strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
    status = B_BAD_VALUE;
    return;
  }
  status = path.SetTo(folder.Path(), name);
  if (status != B_OK) {
    path.Unset();
    return;
  }
  BEntry entry(path.Path());
  if (!entry.Exists()) {
    status = B_ENTRY_NOT_FOUND;
    return;
  }
  BFile file(path.Path(), B_READ_ONLY);
  status = file.InitCheck();
  if (status != B_OK) {
    SetAside(status == B_IS_A_DIRECTORY ? "a folder" : "cannot be read");
    return;
  }
  std::string why;
  status = Unflatten(&file, &why);
  if (status != B_OK) {
    MakeEmpty();
    SetAside(why.empty() ? "cannot be read" : why.c_str());
    return;
  }
  what = kPrefsCode;
}

// The file stays, under a name of its own beside the new one.
void TPreferences::SetAside(const char* reason) {
  std::string const base = std::string(path.Path()) + ".damaged";
  BEntry entry(path.Path());
  std::string kept;
  status_t rc = B_FILE_EXISTS;
  for (int n = 1; n <= 99 && rc == B_FILE_EXISTS; ++n) {
    kept = n == 1 ? base : base + "-" + std::to_string(n);
    rc = entry.Rename(kept.c_str(), false);
  }
  if (rc == B_OK) {
    Report(std::string("Settings file ") + path.Path() + ": init check failed (" + reason +
           "); starting on defaults, the old file is kept as " + kept);
  } else {
    Report(std::string("Settings file ") + path.Path() + ": init check failed (" + reason +
           "); starting on defaults, the old file cannot be moved aside");
  }
}

TPreferences::~TPreferences() {
  if (path.InitCheck() != B_OK) return;
  std::string const temp = std::string(path.Path()) + ".tmp";
  status_t rc;
  {
    BFile file(temp.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    rc = file.InitCheck();
    if (rc == B_OK) rc = Flatten(&file);
    if (rc == B_OK) rc = file.Sync();
  }
  BEntry entry(temp.c_str());
  if (rc == B_OK) rc = entry.Rename(path.Path(), true);
  if (rc != B_OK) {
    entry.Remove();
    Report(std::string("Settings file ") + path.Path() + ": not written (" +
           (rc == B_DEVICE_FULL ? "disk full" : "write failed") + ")");
  }
}

#define MORVU_PREFS_SETTER(Name, T)                             \
  status_t TPreferences::Set##Name(const char* name, T value) { \
    if (Has##Name(name)) return Replace##Name(name, 0, value);  \
    return Add##Name(name, value);                              \
  }
MORVU_PREFS_SETTER(Bool, bool)
MORVU_PREFS_SETTER(Int8, int8)
MORVU_PREFS_SETTER(Int16, int16)
MORVU_PREFS_SETTER(Int32, int32)
MORVU_PREFS_SETTER(Int64, int64)
MORVU_PREFS_SETTER(Float, float)
MORVU_PREFS_SETTER(Double, double)
MORVU_PREFS_SETTER(String, const char*)
MORVU_PREFS_SETTER(Message, const BMessage*)
#undef MORVU_PREFS_SETTER
