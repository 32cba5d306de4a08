// What the system asks of host files and folders of the machine root: a path's kind.
#include "platform/kernel/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::files {

namespace {

// Thin wrappers over the host's file calls: they describe, list, open, read, write, sync and lock
// files and folders, and turn failures into plain values such as false, -1, an empty string or an
// empty PathInfo. Queries by path, descriptor or stream all end in one conversion from struct
// stat, so they fill the same fields. Descriptors handed out belong to the caller, who must close
// them. Apart from the bounded flush, which shares a small state with its helper thread, nothing
// is kept between calls.
PathInfo Described(struct stat const& st) {
  PathInfo info;
  info.exists = true;
  info.file = S_ISREG(st.st_mode);
  info.folder = S_ISDIR(st.st_mode);
  info.link = S_ISLNK(st.st_mode);
  info.size = static_cast<int64_t>(st.st_size);
  info.modified = static_cast<int64_t>(st.st_mtime);
  info.changed = static_cast<int64_t>(st.st_ctime);
  // The mask drops the file type but keeps the set-id and sticky bits: 0100644 becomes 0644.
  info.permissions = st.st_mode & 07777;
  return info;
}

}  // namespace

// A dangling link shows the difference: followed, stat fails and exists stays false; not followed,
// lstat describes the link itself. Any other failure, such as an unsearchable parent folder, also
// reads as not existing.
PathInfo Info(std::string const& path, bool followLinks) {
  struct stat st {};
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
  return Described(st);
}

PathInfo StreamInfo(FILE* stream) {
  return stream != nullptr ? DescriptorInfo(fileno(stream)) : PathInfo{};
}

bool IsFolder(std::string const& path) { return Info(path).folder; }

bool CanRead(std::string const& path) { return ::access(path.c_str(), R_OK) == 0; }

// For a folder, X_OK means it may be searched, so this can be true for one.
bool CanRun(std::string const& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string RealPath(std::string const& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string out = real != nullptr ? real : "";
  // realpath allocated the result; after a failure this frees null, which does nothing.
  std::free(real);
  return out;
}

std::vector<FolderEntry> List(std::string const& folder, bool* opened) {
  std::vector<FolderEntry> out;
  DIR* dir = ::opendir(folder.c_str());
  // Lets the caller tell an unreadable folder from an empty one, as both return an empty list.
  if (opened != nullptr) *opened = dir != nullptr;
  if (dir == nullptr) return out;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // d_type describes the entry itself, so a link to a folder is not marked as a folder.
    out.push_back({e->d_name, e->d_type == DT_DIR});
  }
  ::closedir(dir);
  return out;
}

std::vector<std::string> Names(std::string const& folder) {
  std::vector<std::string> names;
  for (FolderEntry& e : List(folder)) names.push_back(std::move(e.name));
  // readdir promises no order; this sorts by byte value, so "Z" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

bool NameMatchesFolded(char const* pattern, char const* name) {
  // Without FNM_PERIOD or FNM_PATHNAME, a * also matches a leading dot or a slash: "*.TXT" matches
  // ".notes.txt".
  return ::fnmatch(pattern, name, FNM_CASEFOLD) == 0;
}

bool MakeLink(std::string const& target, std::string const& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

std::string LinkTarget(std::string const& path) {
  char target[PATH_MAX];
  ssize_t const n = ::readlink(path.c_str(), target, sizeof target - 1);
  // readlink adds no terminator, so the length must come from n.
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

int MakeFolder(std::string const& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

bool RemoveFile(std::string const& path) { return ::unlink(path.c_str()) == 0; }

std::string MakeTempFile(std::string const& pattern) {
  std::string path = pattern;
  // mkstemp writes the chosen name over the trailing XXXXXX, hence the copy. The empty file stays
  // behind and keeps the name taken.
  int const fd = ::mkstemp(path.data());
  if (fd < 0) return "";
  ::close(fd);
  return path;
}

int Open(std::string const& path, Access access) {
  int const flags = access == kWrite ? O_WRONLY : access == kReadWrite ? O_RDWR : O_RDONLY;
  return ::open(path.c_str(), flags | O_CLOEXEC);
}

ssize_t Read(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Retries only an interrupted call; the count may be less than size, and the caller must write the
// rest.
ssize_t Write(int fd, void const* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool Close(int fd) { return ::close(fd) == 0; }

int StandardInput() { return STDIN_FILENO; }

int OpenAppend(std::string const& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

int OpenTemporary(std::string* pattern) {
  int const fd = ::mkostemp(pattern->data(), O_CLOEXEC);
  if (fd >= 0) {
    // mkostemp creates the file as 0600; this gives it the mode an ordinary create would: a umask
    // of 022 yields 0644.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

int64_t Seek(int fd, int64_t offset) {
  return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), SEEK_SET));
}

bool TruncateDescriptor(int fd, int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool SyncDescriptor(int fd) { return ::fsync(fd) == 0; }

PathInfo DescriptorInfo(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return Described(st);
}

bool Rename(std::string const& from, std::string const& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// fsync covers the file's data whoever wrote it, so a read-only descriptor is enough, and a folder
// can be synced too.
bool SyncFile(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool const ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// fflush must come first: fsync cannot see bytes still in the stream's own buffer.
bool SyncStream(FILE* stream) { return std::fflush(stream) == 0 && ::fsync(fileno(stream)) == 0; }

void SyncAll() { ::sync(); }

bool SyncAllFor(int64_t micros, void (*flush)()) {
  struct Flush {
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
  };
  // Shared ownership, because after a time-out this function returns while the detached thread
  // still has to lock and set the state.
  auto const state = std::make_shared<Flush>();
  try {
    std::thread([state, flush] {
      flush();
      std::lock_guard<std::mutex> const lock(state->m);
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (std::system_error const&) {
    flush();  // no thread: the caller waits for the whole flush
    return true;
  }
  std::unique_lock<std::mutex> lock(state->m);
  // False means the flush is still running, not that it failed. The limit is host time, unaffected
  // by the Clock's mode; a negative one counts as zero.
  return state->ended.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(micros, 0)),
                               [&] { return state->done; });
}

bool SetPermissions(FILE* stream, mode_t mode) { return ::fchmod(fileno(stream), mode) == 0; }

bool RoomOf(std::string const& path, Room* room) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return false;
  // statvfs counts blocks in f_frsize units: 1000 blocks of 4096 give 4,096,000 bytes. f_bavail
  // leaves out space reserved for root.
  room->blockSize = static_cast<int64_t>(s.f_frsize);
  room->total = static_cast<int64_t>(s.f_blocks) * room->blockSize;
  room->available = static_cast<int64_t>(s.f_bavail) * room->blockSize;
  return true;
}

bool TruncateStream(FILE* stream, int64_t length) {
  return stream != nullptr && ::ftruncate(fileno(stream), static_cast<off_t>(length)) == 0;
}

bool SetTimes(std::string const& path, int64_t accessed, int64_t modified) {
  struct utimbuf times {};
  times.actime = static_cast<time_t>(accessed);
  times.modtime = static_cast<time_t>(modified);
  return ::utime(path.c_str(), &times) == 0;
}

int64_t FreeBytes(std::string const& path) {
  struct statvfs s {};
  // -1 keeps a failed query apart from a full disk, which gives 0.
  if (::statvfs(path.c_str(), &s) != 0) return -1;
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

std::string ProgramFile() {
  char self[PATH_MAX];
  ssize_t const n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
}

std::string CurrentFolder() {
  char here[PATH_MAX];
  return ::getcwd(here, sizeof here) != nullptr ? here : "";
}

// The current folder belongs to the whole process, so relative paths change meaning for every
// thread.
bool SetCurrentFolder(std::string const& path) { return ::chdir(path.c_str()) == 0; }

int LockFolder(std::string const& path, bool* busy) {
  *busy = false;
  int const fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc;
  do {
    // The lock lasts as long as the returned descriptor stays open. It belongs to this one open,
    // so a second call for the same folder finds it busy even within the same process.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return fd;
  // Saved because close may overwrite errno, which both the busy test and the caller read.
  int const error = errno;
  ::close(fd);
  *busy = error == EWOULDBLOCK;
  errno = error;
  return -1;
}

}  // namespace platform::files
