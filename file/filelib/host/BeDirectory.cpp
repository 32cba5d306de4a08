// One folder of the host file system, named by a system path that ends in "/" once set.
#include "file/filelib/host/BeDirectory.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "RTXException.h"
#include "file/filelib/host/BeDirEntry.h"
#include "file/filelib/host/HostStatus.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Node.h"
#include "platform/storage/Path.h"
#include "platform/storage/SystemPaths.h"

namespace {

constexpr long kCopyBlock = 65536;
constexpr size_t kAttrBufferMin = 1024;
constexpr char const* kFindName = "<< FindDirectory >>";

// A folder path we may open: absolute, and not the host's device folder (a
// relative path would resolve against the working folder, outside the
// machine root).
status_t CheckPath(char const* text) {
  if (text == nullptr || text[0] == '\0') return B_ENTRY_NOT_FOUND;
  std::string const n = platform::SystemPaths::Normalize(text);
  if (n.empty() || n[0] != '/') return B_PERMISSION_DENIED;
  if (n == "/dev" || n.compare(0, 5, "/dev/") == 0) return B_PERMISSION_DENIED;
  return B_OK;
}

// The platform's node kinds for an entry kind.
int32 NodeMask(BeDirectory::BEntryType kind) {
  switch (kind) {
    case BeDirectory::kFileEntry: return B_FILE_NODE;
    case BeDirectory::kDirectoryEntry: return B_DIRECTORY_NODE;
    case BeDirectory::kSymLinkEntry: return B_SYMLINK_NODE;
    default: return B_ANY_NODE;
  }
}

BeDirectory::BEntryType KindOf(mode_t mode) {
  if (S_ISREG(mode)) return BeDirectory::kFileEntry;
  if (S_ISDIR(mode)) return BeDirectory::kDirectoryEntry;
  if (S_ISLNK(mode)) return BeDirectory::kSymLinkEntry;
  return BeDirectory::kAnyEntry;
}

// Only a leaf names an entry of the folder itself; "x/y" or ".." would
// reach into another folder.
bool IsLeaf(ZString const& name) {
  char const* n = name.StringData();
  if (n[0] == '\0' || std::strchr(n, '/') != nullptr) return false;
  return std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0;
}

bool EndsWithSlash(ZString const& s) {
  long const n = s.GetByteLength();
  return n > 0 && s[n - 1] == '/';
}

// Ends the object's enumeration however the walk leaves.
class EnumGuard {
 public:
  explicit EnumGuard(BeDirectory* d) : dir(d) {}
  ~EnumGuard() { dir->EndEnum(); }
  EnumGuard(EnumGuard const&) = delete;
  EnumGuard& operator=(EnumGuard const&) = delete;

 private:
  BeDirectory* dir;
};

// Calls visit(name, kind, size) for every entry of the folder, listed
// through the folder's own enumeration.
template <class Visit>
void ForEachListed(BeDirectory* dir, Visit&& visit) {
  EnumGuard guard(dir);
  dir->InitEnum(BeDirectory::kAnyEntry);
  ZString name;
  BeDirectory::BEntryType kind;
  long long size;
  while (dir->GetNextEntry(name, kind, size)) visit(name, kind, size);
}

}  // namespace

BeDirectory::BeDirectory() = default;

BeDirectory::BeDirectory(ZString p) { SetDirectory(p); }

BeDirectory::~BeDirectory() { EndEnum(); }

void BeDirectory::Throw(long status) const { ThrowHostStatus(status, path.StringData()); }

void BeDirectory::Open(BDirectory* dir) const {
  status_t status = CheckPath(path.StringData());
  if (status == B_OK) status = dir->SetTo(path.StringData());
  if (status != B_OK) Throw(status);
}

void BeDirectory::SetDirectory(ZString p) {
  path = p;
  if (!EndsWithSlash(path)) path += "/";
}

void BeDirectory::Append(ZString subPath) {
  ZString sub = subPath;
  if (!EndsWithSlash(sub)) sub += "/";
  if (sub[0] == '/') sub = sub.Mid(1);
  path += sub;
}

void BeDirectory::FindDirectory(BFindType which) {
  if (which != kAppDirectory) {
    BPath found;
    directory_which const constant =
        which == kSettingsDirectory ? B_USER_SETTINGS_DIRECTORY : B_USER_DIRECTORY;
    status_t const status = find_directory(constant, &found, false);
    if (status != B_OK) ThrowHostStatus(status, kFindName);
    SetDirectory(found.Path());
    return;
  }

  // The running program's file, as the system sees it.
  std::error_code ec;
  std::filesystem::path const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) ThrowHostStatus(B_ENTRY_NOT_FOUND, kFindName);
  std::optional<std::string> const program = platform::SystemPaths::FromHost(exe.string());
  if (!program) ThrowHostStatus(B_ENTRY_NOT_FOUND, kFindName);  // outside the machine

  BEntry entry;
  status_t status = entry.SetTo(program->c_str(), false);
  BPath file;
  if (status == B_OK) status = entry.GetPath(&file);
  BPath folder;
  if (status == B_OK) status = file.GetParent(&folder);
  if (status != B_OK) ThrowHostStatus(status, kFindName);
  SetDirectory(folder.Path());
}

void BeDirectory::CreateDirectory() const {
  status_t status = CheckPath(path.StringData());
  if (status == B_OK) status = create_directory(path.StringData(), 0755);
  if (status != B_OK) Throw(status);
}

bool BeDirectory::Contains(ZString name, BEntryType kind) {
  BDirectory dir;
  Open(&dir);
  if (!IsLeaf(name)) return false;
  return dir.Contains(name.StringData(), NodeMask(kind));
}

void BeDirectory::InitEnum(BEntryType kind) {
  EndEnum();
  filter = kind;
  enumDir = new (std::nothrow) BDirectory;
  if (enumDir == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  status_t status = CheckPath(path.StringData());
  if (status == B_OK) status = enumDir->SetTo(path.StringData());
  if (status == B_OK) status = enumDir->Rewind();
  if (status != B_OK) {
    EndEnum();
    Throw(status);
  }
}

bool BeDirectory::GetNextEntry(ZString& name, BEntryType& kind, long long& size) {
  if (enumDir == nullptr) Throw(B_NO_INIT);
  for (;;) {
    BEntry entry;
    status_t status = enumDir->GetNextEntry(&entry, false);
    if (status == B_ENTRY_NOT_FOUND) return false;
    if (status != B_OK) Throw(status);

    // Kind and size from one look at the entry, so they agree.
    struct stat st;
    status = entry.GetStat(&st);
    if (status == B_ENTRY_NOT_FOUND) continue;  // gone since the folder was listed
    if (status != B_OK) Throw(status);

    BEntryType const found = KindOf(st.st_mode);
    if ((filter == kFileEntry || filter == kDirectoryEntry || filter == kSymLinkEntry) &&
        found != filter)
      continue;

    char leaf[B_FILE_NAME_LENGTH];
    status = entry.GetName(leaf);
    if (status != B_OK) Throw(status);
    name = leaf;
    kind = found;
    size = static_cast<long long>(st.st_size);
    return true;
  }
}

void BeDirectory::EndEnum() {
  delete enumDir;
  enumDir = nullptr;
}

int BeDirectory::CountEntries(int& count, long long& bytes, int recursive) {
  int entries = 0;
  long long total = 0;
  ForEachListed(this, [&](ZString const& name, BEntryType kind, long long size) {
    if (kind == kDirectoryEntry && recursive != 0) {
      BeDirectory sub(path + name);
      sub.CountEntries(entries, total, recursive);
    }
    ++entries;
    total += size;
  });
  count += entries;
  bytes += total;
  return count;
}

template <class Visit>
void BeDirectory::ForEachEntry(Visit&& visit) const {
  BDirectory dir;
  Open(&dir);
  for (;;) {
    BEntry entry;
    status_t const status = dir.GetNextEntry(&entry, false);
    if (status == B_ENTRY_NOT_FOUND) break;
    if (status != B_OK) Throw(status);
    visit(entry);
  }
}

template <class Visit>
void BeDirectory::ForEachMatch(ZString const& pattern, Visit&& visit) const {
  int const patternLength = static_cast<int>(pattern.GetByteLength());
  ForEachEntry([&](BEntry& entry) {
    BPath full;
    status_t const status = entry.GetPath(&full);
    if (status != B_OK) Throw(status);
    ZString const fullPath(full.Path());
    if (IsMatch(pattern, patternLength, fullPath, static_cast<int>(fullPath.GetByteLength())))
      visit(entry, full.Path());
  });
}

int BeDirectory::CountMatches(char* pattern, int& count, size_t bufferSize) {
  count = 0;
  int result = 0;
  ForEachMatch(ZString(pattern), [&](BEntry&, char const* full) {
    ++count;
    size_t const length = std::strlen(full);
    if (length < bufferSize)
      std::memcpy(pattern, full, length + 1);
    else
      result = B_NAME_TOO_LONG;  // never a path cut short
  });
  return result;
}

bool BeDirectory::IsMatch(ZString pattern, int patternLength, ZString name, int nameLength) const {
  char const* const p = pattern.StringData();
  char const* const n = name.StringData();
  int const pEnd = patternLength < 0 ? 0 : std::min<int>(patternLength, pattern.GetByteLength());
  int const nEnd = nameLength < 0 ? 0 : std::min<int>(nameLength, name.GetByteLength());
  int i = 0;
  int j = 0;
  auto dotStarLeft = [&] { return pEnd - i == 2 && p[i] == '.' && p[i + 1] == '*'; };

  while (i < pEnd && j < nEnd) {
    if (p[i] == '*') {
      ++i;
      if (i == pEnd || dotStarLeft()) return true;
      while (n[j] != p[i]) {
        if (++j >= nEnd) return false;
      }
      ++i;
      ++j;
    } else if (p[i] == '?') {
      if (n[j] == ' ') return false;
      ++i;
      ++j;
    } else if (p[i] == n[j]) {
      ++i;
      ++j;
    } else {
      return dotStarLeft();
    }
  }
  if (i == pEnd && j == nEnd) return true;
  if (pEnd - i == 1 && p[i] == '*') return true;
  return dotStarLeft();
}

int BeDirectory::Remove(ZString name, BEntryType kind) const {
  BDirectory dir;
  Open(&dir);
  if (!IsLeaf(name) || !dir.Contains(name.StringData(), NodeMask(kind))) return B_ENTRY_NOT_FOUND;
  BEntry entry;
  dir.FindEntry(name.StringData(), &entry, false);
  return entry.Remove();  // an entry that went meanwhile stays unset: its status
}

int BeDirectory::RemoveAllMatches(ZString pattern) const {
  int result = 0;
  ForEachMatch(pattern, [&](BEntry& entry, char const*) {
    status_t const status = entry.Remove();
    if (status != B_OK) result = status;
  });
  return result;
}

int BeDirectory::RemoveAll() {
  int result = 0;
  ForEachListed(this, [&](ZString const& name, BEntryType kind, long long) {
    int status = 0;
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
      if (kind == kDirectoryEntry) {
        BeDirectory sub(path + name);
        sub.RemoveAll();
      }
      status = Remove(name, kAnyEntry);
      if (status == 0) {
        Printf("Delete %s%s\n", path.StringData(), name.StringData());
        break;
      }
    }
    if (status != 0) result = status;
  });
  return result;
}

int BeDirectory::RemoveOldestModified() const {
  time_t oldest = 0x7FFFFFFF;
  BEntry candidate;
  ForEachEntry([&](BEntry& entry) {
    time_t modified;
    status_t const status = entry.GetModificationTime(&modified);
    if (status != B_OK) Throw(status);
    if (modified < oldest) {
      oldest = modified;
      candidate = entry;
    }
  });
  return candidate.Remove();
}

bool BeDirectory::SetFileExtension(ZString name, ZString extension) const {
  BDirectory dir;
  Open(&dir);
  if (!IsLeaf(name) || !dir.Contains(name.StringData(), B_ANY_NODE)) return false;
  // The new name stays in this folder.
  if (std::strchr(extension.StringData(), '/') != nullptr)
    ThrowHostStatus(B_BAD_VALUE, name.StringData());
  BEntry entry;
  status_t status = dir.FindEntry(name.StringData(), &entry, false);
  if (status != B_OK) ThrowHostStatus(status, name.StringData());
  ZString const renamed = BeDirEntry::RequestFileExtension(name, extension);
  status = entry.Rename(renamed.StringData(), false);
  if (status != B_OK) ThrowHostStatus(status, name.StringData());
  return true;
}

ZString BeDirectory::GetDirectoryPart(ZString p) {
  long const slash = p.ReverseFind('/');
  return slash < 0 ? ZString() : p.Left(slash + 1);
}

ZString BeDirectory::GetFilePart(ZString p) {
  if (EndsWithSlash(p)) return ZString();
  long const slash = p.ReverseFind('/');
  return slash < 0 ? p : p.Mid(slash + 1);
}

ZString BeDirectory::GetParentDirectory(ZString p) {
  if (p.IsEmpty()) return ZString();
  ZString const trimmed = EndsWithSlash(p) ? p.Left(p.GetByteLength() - 1) : p;
  long const slash = trimmed.ReverseFind('/');
  return slash < 0 ? p : trimmed.Left(slash + 1);
}

ZString BeDirectory::GetRootDirectory(ZString p) { return p.IsEmpty() ? ZString() : ZString("/"); }

bool BeDirectory::DirectoryExists(ZString p) {
  if (CheckPath(p.StringData()) != B_OK) return false;
  BDirectory dir(p.StringData());
  return dir.InitCheck() == B_OK;
}

int BeDirectory::CopyFile(BeDirEntry& source, BeDirEntry& destination) {
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    long const got = source.Read(buffer.data(), kCopyBlock);
    if (got <= 0) break;
    long const put = destination.Write(buffer.data(), got);
    if (put != got) ThrowHostStatus(B_DEVICE_FULL, destination.GetFullPath().StringData());
  }
  return CopyAttrs(source, destination);
}

int BeDirectory::CopyAttrs(BeDirEntry& source, BeDirEntry& destination) {
  BNode* const from = source.FileNode();
  BNode* const to = destination.FileNode();
  if (from == nullptr || to == nullptr) return B_NO_INIT;
  from->RewindAttrs();
  to->RewindAttrs();

  std::vector<unsigned char> buffer(kAttrBufferMin);
  int result = 0;
  char name[B_FILE_NAME_LENGTH];
  while (from->GetNextAttrName(name) == B_OK) {
    attr_info info;
    if (from->GetAttrInfo(name, &info) != B_OK || info.size < 0) continue;
    size_t const size = static_cast<size_t>(info.size);
    if (size > buffer.size()) buffer.resize(size);

    int status;
    ssize_t const got = from->ReadAttr(name, info.type, 0, buffer.data(), size);
    if (got < 0) {
      status = static_cast<int>(got);
    } else {
      attr_info existing;
      status_t found = to->GetAttrInfo(name, &existing);
      if (found == B_OK && existing.size < info.size) found = to->RemoveAttr(name);
      if (found != B_OK && found != B_ENTRY_NOT_FOUND) {
        status = found;
      } else {
        ssize_t const put =
            to->WriteAttr(name, info.type, 0, buffer.data(), static_cast<size_t>(got));
        status = put == got && static_cast<size_t>(got) == size ? 0 : -1;
      }
    }
    if (status != 0) result = status;
  }
  return result;
}
