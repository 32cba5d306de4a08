// The path-based file and folder operations of the FAT volume. On a host
// drive they go to the platform's files and folders inside the drive's host
// folder; on a SCSI drive they need the mounted audio volume (16 otherwise).
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"

namespace {

bool HasWildcard(std::string const& name) { return name.find_first_of("*?") != std::string::npos; }

// A name pattern with "*" and "?"; characters compare exactly. "*.*" is any
// name, with or without an extension.
bool Matches(char const* pattern, char const* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*')
    return Matches(pattern + 1, name) || (*name != 0 && Matches(pattern, name + 1));
  if (*name == 0) return false;
  if (*pattern == '?' || *pattern == *name) return Matches(pattern + 1, name + 1);
  return false;
}

void Split(std::string const& path, std::string* folder, std::string* leaf) {
  size_t const slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *leaf = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *leaf = path.substr(slash + 1);
  }
}

bool Exists(std::string const& path) {
  BEntry entry(path.c_str());
  return entry.InitCheck() == B_OK && entry.Exists();
}

// Removes a folder's contents (and, with self, the folder); the last
// failure, or 0.
int RemoveTree(std::string const& path, bool self) {
  int result = 0;
  BDirectory dir(path.c_str());
  if (dir.InitCheck() != B_OK) return dir.InitCheck();
  BEntry entry;
  while (dir.GetNextEntry(&entry) == B_OK) {
    std::string const child = entry.SystemPath();
    int const status = entry.IsDirectory() ? RemoveTree(child, true) : entry.Remove();
    if (status != B_OK) result = status;
  }
  if (self && result == B_OK) {
    BEntry folder(path.c_str());
    result = folder.Remove();
  }
  return result;
}

void Count(std::string const& path, int* files, long long* bytes, bool recursive) {
  BDirectory dir(path.c_str());
  if (dir.InitCheck() != B_OK) return;
  BEntry entry;
  while (dir.GetNextEntry(&entry) == B_OK) {
    if (files != nullptr) ++*files;
    if (entry.IsDirectory()) {
      if (recursive) Count(entry.SystemPath(), files, bytes, true);
    } else if (bytes != nullptr) {
      off_t size = 0;
      if (entry.GetSize(&size) == B_OK) *bytes += size;
    }
  }
}

}  // namespace

bool Fat32Volume::IsHostFolder(std::string const& path) {
  BEntry entry(path.c_str());
  return entry.InitCheck() == B_OK && entry.IsDirectory();
}

int Fat32Volume::HostStatus(int status) const {
  if (status == B_PERMISSION_DENIED || status == B_READ_ONLY_DEVICE || status == B_NOT_ALLOWED)
    return ERR_WRITE_PROTECTED;
  return status;
}

// ---- files
// ---------------------------------------------------------------------------------------

int Fat32Volume::GetFileBuffer(FileBuffer** out, char const* path, int mode, bool longName,
                               bool viaNetwork) {
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (path == nullptr) return ERR_FILE_NOT_FOUND;
  if (!IsHostDrive()) {
    int const status = AudioGetFileBuffer(out, path, mode, longName);
    return status == 0 && *out == nullptr ? ERR_NO_MEMORY : status;
  }
  if (viaNetwork && FileSystem::IsNetworkDrive(volumeID)) {
    // The volume's paths start at the server's folder, or at the mount
    // folder that shows it; through the network volume's own connection.
    std::string const remote = FTPFileBuffer::RemotePath(path);
    if (remote.empty()) return ERR_FILE_NOT_FOUND;
    *out = new (std::nothrow) FTPFileBuffer(ZString(remote.c_str()), mode);
  } else {
    std::string systemPath;
    if (HostPath(path, &systemPath) != 0) return ERR_FILE_NOT_FOUND;
    *out = new (std::nothrow) BeOSFileBuffer(ZString(systemPath.c_str()), mode);
  }
  return *out != nullptr ? 0 : ERR_NO_MEMORY;
}

int Fat32Volume::FileOpen(FileBuffer** out, char const* path, int mode, bool longName,
                          bool viaNetwork) {
  return OpenThroughBuffer(out, path, mode, longName, viaNetwork);
}

int Fat32Volume::FileClose(FileBuffer* buffer) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!IsMounted()) return ERR_NO_VOLUME;
  if (buffer == nullptr) return ERR_FILE_NOT_FOUND;
  int const mode = buffer->Mode();
  int const status = buffer->Close();
  if (status != 0) return status;
  delete buffer;
  if (mode == 1 || mode == 2) Update(0);
  return 0;
}

// A new host file at a path of the volume, opened into *created: 0, the
// volume's code for a bad or taken path, or the host's status.
int Fat32Volume::NewHostFile(char const* path, BFile* created) {
  std::string file;
  if (HostPath(path, &file) != 0) return ERR_FILE_NOT_FOUND;
  if (Exists(file)) return ERR_DUPLICATE_FILENAME;
  status_t const status =
      created->SetTo(file.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
  return status == B_FILE_EXISTS ? ERR_DUPLICATE_FILENAME : status;
}

int Fat32Volume::CreateFile(char const* path, unsigned char attributes) {
  if (!IsHostDrive()) return AudioCreateFile(path, attributes);
  BFile created;
  return HostStatus(NewHostFile(path, &created));
}

int Fat32Volume::ReserveFile(char const* path, long long size) {
  if (!IsHostDrive()) return AudioReserveFile(path, size);
  BFile created;
  int status = NewHostFile(path, &created);
  if (status == B_OK && size > 0) status = created.SetSize(size);
  if (status == B_DEVICE_FULL) return ERR_DISK_FULL;
  return HostStatus(status);
}

int Fat32Volume::RemoveFile(char const* path) {
  if (path == nullptr) return ERR_FILE_NOT_FOUND;
  if (!IsHostDrive()) return AudioRemoveFile(path);
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  std::string target;
  if (HostPath(path, &target) != 0) return ERR_FILE_NOT_FOUND;
  std::string folder, leaf;
  Split(target, &folder, &leaf);
  int removed = 0;
  int result = 0;
  auto removeOne = [&](BEntry& entry) {
    status_t const status = entry.Remove();
    if (status != B_OK) {
      result = HostStatus(status);
      Printf("Delete %X:%s failed with error code %d\n", static_cast<int>(volumeID), path, result);
      return false;
    }
    ++removed;
    Printf(FILESYS_DebugFlag, "Delete %X:%s\n", static_cast<int>(volumeID), path);
    return true;
  };
  if (HasWildcard(leaf)) {
    BDirectory dir(folder.c_str());
    BEntry entry;
    while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry) == B_OK) {
      char name[B_FILE_NAME_LENGTH];
      if (entry.GetName(name) != B_OK || !entry.IsFile() || !Matches(leaf.c_str(), name)) continue;
      if (!removeOne(entry)) break;
    }
  } else {
    BEntry entry(target.c_str());
    if (entry.InitCheck() == B_OK && entry.Exists() && !entry.IsDirectory()) removeOne(entry);
  }
  if (result != 0) return result;
  return removed > 0 ? 0 : ERR_FILE_NOT_FOUND;
}

int Fat32Volume::RenameFile(char const* path, char const* newName) {
  if (!IsHostDrive()) return AudioRenameFile(path, newName);
  std::string target;
  if (HostPath(path, &target) != 0) return ERR_FILE_NOT_FOUND;
  // A new name, not a path: it must not take the file out of its folder.
  if (newName == nullptr || *newName == 0 || std::strpbrk(newName, "/\\") != nullptr ||
      std::strcmp(newName, ".") == 0 || std::strcmp(newName, "..") == 0)
    return B_BAD_VALUE;
  BEntry entry(target.c_str());
  if (entry.InitCheck() != B_OK || !entry.Exists()) return ERR_FILE_NOT_FOUND;
  status_t const status = entry.Rename(newName, false);
  if (status == B_FILE_EXISTS) return ERR_DUPLICATE_FILENAME;
  return HostStatus(status);
}

int Fat32Volume::MoveFile(char const* path, char const* newPath) {
  if (!IsHostDrive()) return AudioMoveFile(path, newPath);
  std::string from, to;
  if (HostPath(path, &from) != 0 || HostPath(newPath, &to) != 0) return ERR_FILE_NOT_FOUND;
  BEntry entry(from.c_str());
  if (entry.InitCheck() != B_OK || !entry.Exists()) return ERR_FILE_NOT_FOUND;
  std::string folder, leaf;
  if (IsHostFolder(to)) {
    folder = to;
    char name[B_FILE_NAME_LENGTH];
    entry.GetName(name);
    leaf = name;
  } else {
    Split(to, &folder, &leaf);
  }
  BDirectory destination(folder.c_str());
  if (destination.InitCheck() != B_OK) return HostStatus(destination.InitCheck());
  status_t const status = entry.MoveTo(&destination, leaf.c_str(), false);
  if (status == B_FILE_EXISTS) return ERR_DUPLICATE_FILENAME;
  return HostStatus(status);
}

int Fat32Volume::AttribFile(char const* path, unsigned char attributes, int set) {
  if (!IsHostDrive()) return AudioAttribFile(path, attributes, set);
  // Host files carry no FAT attribute byte: an existing file is left as it is.
  return FileSize(path) >= 0 || IsFile(path, 0) ? 0 : ERR_FILE_NOT_FOUND;
}

int Fat32Volume::LoadFile(char const* path, unsigned char** data, unsigned long* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) return ERR_NO_MEMORY;
  if (!IsHostDrive()) return AudioLoadFile(path, data, size);
  std::string file;
  if (HostPath(path, &file) != 0) return ERR_FILE_NOT_FOUND;
  BFile input(file.c_str(), B_READ_ONLY);
  if (input.InitCheck() != B_OK) return ERR_FILE_NOT_FOUND;
  off_t length = 0;
  if (input.GetSize(&length) != B_OK) return ERR_FILE_READ;
  Printf("Loading %c:%s ...\n", DriveLetter(), path);
  // Whole 512-byte sectors, the tail zeroed.
  unsigned long const allocated = static_cast<unsigned long>((length + 511) / 512 * 512);
  auto* bytes = new (std::nothrow) unsigned char[allocated > 0 ? allocated : 1]();
  if (bytes == nullptr) return ERR_NO_MEMORY;
  ssize_t const got = length > 0 ? input.Read(bytes, static_cast<size_t>(length)) : 0;
  if (got != length) {
    delete[] bytes;
    return ERR_FILE_READ;
  }
  *data = bytes;
  *size = allocated;
  return 0;
}

int Fat32Volume::LoadFile(char const* path, FileImage* image, int chainOnly) {
  if (image == nullptr) return ERR_NO_MEMORY;
  if (!IsHostDrive()) return AudioLoadFile(path, image, chainOnly);
  long long const length = FileSize(path);
  unsigned char* data = nullptr;
  unsigned long allocated = 0;
  int const status = LoadFile(path, &data, &allocated);
  if (status != 0) return status;
  std::string name(path);
  size_t const cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  image->Name(name.c_str());
  image->Grow(data, static_cast<unsigned long>(length > 0 ? length : 0));
  delete[] data;
  return length > 0 && image->BlockCount() == 0 ? ERR_NO_MEMORY : 0;
}
int Fat32Volume::RebuildFile(FileImage const* image) {
  if (IsHostDrive() || image == nullptr) return ERR_NO_VOLUME;
  return AudioRebuildFile(image);
}
int Fat32Volume::CompareRecoveryDirs() { return 0; }

long long Fat32Volume::HostFileSize(char const* path) {
  std::string file;
  if (HostPath(path, &file) != 0) return -1;
  BFile input(file.c_str(), B_READ_ONLY);
  off_t size = 0;
  if (input.InitCheck() != B_OK || input.GetSize(&size) != B_OK) return -1;
  return size;
}

// ---- folders
// ----------------------------------------------------------------------------------------

int Fat32Volume::CreateDir(char const* path, int attributes, bool longName) {
  if (!IsHostDrive()) return AudioCreateDir(path, attributes, longName);
  std::string target;
  if (HostPath(path, &target) != 0) return ERR_DIR_NOT_FOUND;
  std::string folder, leaf;
  Split(target, &folder, &leaf);
  BDirectory parent(folder.c_str());
  if (parent.InitCheck() != B_OK) return HostStatus(parent.InitCheck());
  return HostStatus(parent.CreateDirectory(leaf.c_str(), nullptr));
}

int Fat32Volume::RemoveDir(char const* path, int recursive, bool viaDirectory) {
  if (path == nullptr) return ERR_DIR_NOT_FOUND;
  if (!IsHostDrive()) return AudioRemoveDir(path, recursive, viaDirectory);
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  std::string target;
  if (HostPath(path, &target) != 0 || !IsHostFolder(target)) return ERR_DIR_NOT_FOUND;
  // The drive's own folder stays: only what it holds can be removed.
  bool const isRoot = target == hostRoot;
  BDirectory dir(target.c_str());
  if (!recursive && dir.CountEntries() > 0) return ERR_DIR_NOT_EMPTY;
  int status = RemoveTree(target, !isRoot);
  status = HostStatus(status);
  if (status != 0)
    Printf("Delete %s failed with error code %d\n", path, status);
  else
    Printf("Delete Dir %s\n", path);
  return status;
}

int Fat32Volume::ChangeDir(char const* path) {
  if (!IsHostDrive()) {
    RTXSemaphoreBlock lock(FileSystem::SyncSem());
    int const status = InitFindFirst(path, DirMatch::kSubdir);
    if (status == 0) currentEntry = FindFile(path, DirMatch::kSubdir);
    return status;
  }
  std::string target;
  if (HostPath(path, &target) != 0 || !IsHostFolder(target)) return ERR_DIR_NOT_FOUND;
  return 0;
}

int Fat32Volume::CopyDir(char const*, char const*, int, ProgressReporter*) { return 0; }

int Fat32Volume::CountEntries(char const* path, int* files, int* damaged, long long* bytes,
                              int recursive) {
  if (path == nullptr) return ERR_DIR_NOT_FOUND;
  if (!IsHostDrive()) return AudioCountEntries(path, files, damaged, bytes, recursive);
  std::string target;
  if (HostPath(path, &target) != 0 || !IsHostFolder(target)) {
    Printf("No match dir for drive %x\n", static_cast<unsigned>(volumeID));
    return ERR_DIR_NOT_FOUND;
  }
  Count(target, files, bytes, recursive != 0);
  if (files != nullptr) ++*files;  // the folder itself
  return 0;
}

int Fat32Volume::CountMatches(char* pattern, int* count) {
  if (pattern == nullptr) return ERR_FILE_NOT_FOUND;
  if (!IsHostDrive()) return AudioCountMatches(pattern, count);
  std::string target;
  std::string folder, leaf;
  if (HostPath(pattern, &target) != 0) return ERR_DIR_NOT_FOUND;
  Split(target, &folder, &leaf);
  BDirectory dir(folder.c_str());
  if (dir.InitCheck() != B_OK) {
    Printf("No match dir for drive %x\n", static_cast<unsigned>(volumeID));
    return ERR_DIR_NOT_FOUND;
  }
  int matches = 0;
  BEntry entry;
  while (dir.GetNextEntry(&entry) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    if (entry.GetName(name) == B_OK && Matches(leaf.c_str(), name)) ++matches;
  }
  if (count != nullptr) *count += matches;
  return 0;
}

int Fat32Volume::HostInitFindFirst(char const* pattern) {
  std::string target, folder, leaf;
  if (pattern == nullptr || HostPath(pattern, &target) != 0) return ERR_DIR_NOT_FOUND;
  Split(target, &folder, &leaf);
  return IsHostFolder(folder) ? 0 : ERR_DIR_NOT_FOUND;
}

int Fat32Volume::DeInitFindFirst(DirMatch*) { return 0; }

bool Fat32Volume::IsFile(char const* path, unsigned char filter) {
  if (path == nullptr) return false;
  if (!IsHostDrive()) {
    if ((std::strcmp(path, "\\") == 0 || std::strcmp(path, "/") == 0) &&
        filter == DirMatch::kSubdir)
      return IsMounted();
    return FindFile(path, filter) != nullptr;
  }
  std::string target;
  if (HostPath(path, &target) != 0) return false;
  if (target == hostRoot) return IsHostFolder(target);
  std::string folder, leaf;
  Split(target, &folder, &leaf);
  BDirectory dir(folder.c_str());
  return dir.InitCheck() == B_OK && dir.Contains(leaf.c_str(), B_ANY_NODE);
}

bool Fat32Volume::BeFindNext(DirMatch*, char*) { return false; }
