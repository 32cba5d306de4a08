// A folder below the program's system folder on the system volume, as the
// menu entries that list one (the disc images, the project templates) find
// it.
#pragma once

#include <string>

#include "file/filelib/records/FileSystem.h"

class FileVolume;

struct SystemFolder {
  char letter[8] = {};
  char root[FileSystem::kPathSize] = {};
  std::string dir;   // its system path
  std::string path;  // with the drive letter
  FileVolume* volume = nullptr;
};

// False without a file system, a system path or a volume for the folder.
bool FindSystemFolder(char const* folder, SystemFolder* f);
