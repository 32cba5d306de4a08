// One entry of the file manager's lists: a file or folder and what it may be used for.
#include <algorithm>
#include <cstring>

#include "file/filelib/records/CFileManagementData.h"
#include "nonansi.h"

bool CFileManagementData::IsValidEntry(int kind) const {
  switch (kind) {
    case 0: return true;
    case 1: return !IsDirectory();
    case 2: return IsValidDir();
    default: return false;
  }
}

int CFileManagementData::GetValidEntry(char* name, int* outFlags) const {
  if (name != nullptr) {
    char fileName[256];
    char ext[256];
    _splitpath(srcPath, nullptr, nullptr, fileName, ext);
    size_t const nameLength = std::strlen(fileName);
    size_t const extLength = std::min(std::strlen(ext), 255 - nameLength);
    std::memcpy(name, fileName, nameLength);
    std::memcpy(name + nameLength, ext, extLength);
    name[nameLength + extLength] = '\0';
  }
  if (outFlags != nullptr) *outFlags = flags;
  return flags;
}
