// What the system asks of host files and folders of the machine root: a
// path's kind, size and times, a folder's names, making and removing,
// reading and writing through a descriptor, syncing to disk, free room,
// a folder held against a second user. Device paths that a simulator may
// serve go through platform/devfs/Drivers.h instead.
#pragma once

#include <sys/stat.h>   // struct stat and its S_IS tests, as the storage kit gives them
#include <sys/types.h>  // off_t, ssize_t, mode_t

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::files {

struct PathInfo {
  bool exists = false;
  bool file = false;    // a plain file
  bool folder = false;  // a folder
  bool link = false;    // a symbolic link (only when links are not followed)
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
  int64_t changed = 0;   // the inode's change time, seconds since 1970
  mode_t permissions = 0;
};

// What stands at path; exists false (errno set) when nothing does.
PathInfo Info(std::string const& path, bool followLinks = true);
// What an open stream's file is.
PathInfo StreamInfo(FILE* stream);
bool IsFolder(std::string const& path);
// True when the caller may read (or run) the file.
bool CanRead(std::string const& path);
bool CanRun(std::string const& path);
// The absolute path with links resolved, empty when it does not resolve.
std::string RealPath(std::string const& path);

struct FolderEntry {
  std::string name;
  bool folder = false;
};
// A folder's entries without "." and "..", in the order the host gives
// them. *opened (may be null) is false when the folder cannot be read.
std::vector<FolderEntry> List(std::string const& folder, bool* opened = nullptr);
// Only the names, sorted.
std::vector<std::string> Names(std::string const& folder);

// Whether a file name matches a shell wildcard pattern ("*.WAV", "TAKE?"),
// letters compared without regard to case.
bool NameMatchesFolded(char const* pattern, char const* name);

// 0, or the host's error number (EEXIST when something is there).
int MakeFolder(std::string const& path, mode_t mode);
bool RemoveFile(std::string const& path);
// A symbolic link at link to target; false (errno set) when it cannot be.
bool MakeLink(std::string const& target, std::string const& link);
// What a symbolic link points to; empty when path is none.
std::string LinkTarget(std::string const& path);

// A new empty file from a pattern ending in "XXXXXX"; its path, or empty.
std::string MakeTempFile(std::string const& pattern);

// The descriptor calls on a host file: Open takes the open flags (kRead ...).
enum Access { kRead = 0, kWrite = 1, kReadWrite = 2 };
int Open(std::string const& path, Access access);  // -1 and errno on failure
ssize_t Read(int fd, void* buffer, size_t size);   // retried on EINTR
ssize_t Write(int fd, void const* buffer, size_t size);
bool Close(int fd);
// The process's standard input.
int StandardInput();
// Opens for appending, made (rw for all, less the umask) when missing.
int OpenAppend(std::string const& path);
// A new file from *pattern (ending in "XXXXXX", which becomes the name),
// open for writing, with the permissions a file made plainly would get.
int OpenTemporary(std::string* pattern);
// To byte offset from the start; the new offset or -1.
int64_t Seek(int fd, int64_t offset);
bool TruncateDescriptor(int fd, int64_t length);
bool SyncDescriptor(int fd);
// What an open descriptor's file is.
PathInfo DescriptorInfo(int fd);
bool Rename(std::string const& from, std::string const& to);

// To the disk: one file (by path, or an open stream after its flush), or
// every file the host holds.
bool SyncFile(std::string const& path);
bool SyncStream(FILE* stream);
void SyncAll();
// Starts `flush` (every file the host holds, unless said) on a thread of
// its own and waits for it at most `micros`; true when it ended within
// them. It goes on after a false: the host's flush waits for every other
// program's writes too, which must not hold up its caller.
bool SyncAllFor(int64_t micros, void (*flush)() = &SyncAll);
// Sets an open stream's file permissions.
bool SetPermissions(FILE* stream, mode_t mode);
// Cuts or extends an open stream's file to length bytes (flush it first).
bool TruncateStream(FILE* stream, int64_t length);
// Sets a file's access and modification times (seconds since 1970).
bool SetTimes(std::string const& path, int64_t accessed, int64_t modified);

// The room left to an unprivileged writer in the file system of path, in
// bytes; -1 when it cannot be told.
int64_t FreeBytes(std::string const& path);
// The file system of path: its block size, and its size and the room left
// to an unprivileged writer in bytes. False when it cannot be told.
struct Room {
  int64_t blockSize = 0;
  int64_t total = 0;
  int64_t available = 0;
};
bool RoomOf(std::string const& path, Room* room);

// The process's own program file, and its current folder.
std::string ProgramFile();
std::string CurrentFolder();
bool SetCurrentFolder(std::string const& path);

// Holds the folder for this process alone until the descriptor is closed.
// The descriptor, or -1 with *busy true when another process holds it
// (errno tells any other failure).
int LockFolder(std::string const& path, bool* busy);

}  // namespace platform::files
