// A folder below the program's system folder, found on the system volume.
#include "dialog/frame/SystemFolders.h"

#include "file/filelib/records/FileVolume.h"

bool FindSystemFolder(char const* folder, SystemFolder* f) {
  if (theFileSystem == nullptr) return false;
  char system[FileSystem::kPathSize] = {};
  if (theFileSystem->GetSystemPath(f->letter, f->root, system, folder) != 0) return false;
  f->dir = std::string(system) + "/" + folder;
  f->path = std::string(f->letter) + ":" + f->dir;
  f->volume = theFileSystem->GetVolume(f->path.c_str(), nullptr, true);
  return f->volume != nullptr;
}
