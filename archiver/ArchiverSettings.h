// What the archiver reads of the controller's archive settings and
// preferences (the defaults when there is no controller), and the text
// formatting its paths and names share.
#pragma once

#include <cstdio>
#include <string>

#include "control/inc/Controller.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"

namespace archiver {

inline int ArchiveFormat() { return theController != nullptr ? theController->ArchiveFormat() : 3; }
inline int WriteMode() { return theController != nullptr ? theController->ArchiveWriteMode() : 0; }
inline Prefs* ThePrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }
inline int BackupMode() { return ThePrefs() != nullptr ? ThePrefs()->BackupMode() : 0; }
inline int ExportType() { return ThePrefs() != nullptr ? ThePrefs()->ExportType() : 0; }
inline bool NetworkTransfer() {
  return ThePrefs() != nullptr && ThePrefs()->NetworkTransferProtocolFlag() != 0;
}
inline char const* ZipFileName() {
  return theController != nullptr ? theController->ZipFileName() : "";
}
inline char const* ArchiveDirName() {
  return theController != nullptr ? theController->ArchiveDirName() : "";
}

// The set number in a name "DSET<n>..."; -1 when there is none.
inline int SetNumberOf(char const* name) {
  int n = -1;
  if (name == nullptr || std::sscanf(name, "DSET%d", &n) != 1 || n < 0) return -1;
  return n;
}

// The status a data-set file's suffix stands for; -1 for another suffix.
inline int StatusOfSuffix(std::string const& name) {
  if (name.size() >= 4) {
    std::string const suffix = name.substr(name.size() - 4);
    if (suffix == ".TXT") return 2;
    if (suffix == ".TMP") return 0;
    if (suffix == ".BYE") return 3;
  }
  return -1;
}

template <typename... A>
std::string Format(char const* format, A... args) {
  int const n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// A name or path as the log and the LCD show it: in the display code page;
// a text the conversion refuses stays as it is.
inline std::string FromUTF8(char const* text) {
  if (text == nullptr) return "";
  char converted[1025];
  long length = sizeof converted - 1;
  if (FileSystem::ConvertFromUTF8(text, converted, &length) != 0 || length <= 0) return text;
  return std::string(converted, static_cast<size_t>(length));
}

}  // namespace archiver
