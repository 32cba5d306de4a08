// One folder of the host file system, named by a system path that ends in
// "/" once set. It finds the program's and the user's folders, creates
// folders, tests for entries, enumerates them by kind, counts entries and
// bytes (optionally through the whole tree), counts and removes entries whose
// path matches a wildcard pattern, empties folders, changes extensions,
// splits path texts and copies a file's data and attributes.
//
// Failures of the host file system throw RTXFileException (ConvertOSError of
// the platform status, naming the folder) unless an operation says it
// returns a status; the removals return the platform's statuses.
//
// Walks never follow links: a link is an entry of its own (kind 3), removed
// as a link, never descended into. An entry that vanishes while a folder is
// walked is passed over, never delivered with a made-up kind or size.
//
// Not shared between threads; CountEntries and RemoveAll use the object's own
// enumeration, so no other enumeration may be open on it meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZString.h"

class BDirectory;
class BeDirEntry;

class BeDirectory {
 public:
  enum BEntryType : int32_t {
    kAnyEntry = 0,
    kFileEntry = 1,
    kDirectoryEntry = 2,
    kSymLinkEntry = 3
  };
  // 0 the program's folder, 1 the user settings folder, others the home folder.
  enum BFindType : int32_t { kAppDirectory = 0, kSettingsDirectory = 1, kHomeDirectory = 2 };

  // The buffer CountMatches writes a match's path into, unless told otherwise.
  static constexpr size_t kMatchBufferSize = 256;
  // Attempts RemoveAll makes at an entry that will not go.
  static constexpr int kRemoveAttempts = 16;

  BeDirectory();
  explicit BeDirectory(ZString path);
  BeDirectory(BeDirectory const&) = delete;
  BeDirectory& operator=(BeDirectory const&) = delete;
  // 1: ends any enumeration.
  virtual ~BeDirectory();

  // Adds a missing trailing "/" (an empty path becomes "/").
  void SetDirectory(ZString path);
  ZString GetDirectory() const { return path; }
  // Appends a sub-path: one leading "/" dropped, a trailing "/" added.
  void Append(ZString subPath);
  // Throws with the name "<< FindDirectory >>" when the folder cannot be
  // found (the program's folder: when the program lies outside the machine).
  void FindDirectory(BFindType which);
  // The folder with every missing parent, mode 0755.
  void CreateDirectory() const;
  bool Contains(ZString name, BEntryType kind);

  void InitEnum(BEntryType kind);
  // The next entry of the kind asked for: leaf name, kind (1 file,
  // 2 directory, 3 link, 0 other) and size as the host reports it. False at
  // the end of the folder.
  bool GetNextEntry(ZString& name, BEntryType& kind, long long& size);
  void EndEnum();

  // Adds the entries and bytes of the folder (and with recursive of every
  // sub-folder) to the caller's totals and returns the count. A walk that
  // throws leaves the totals as they were.
  int CountEntries(int& count, long long& bytes, int recursive);
  // Counts the entries whose full path matches the pattern in the buffer
  // and leaves the last match's path there. A match whose path does not fit
  // bufferSize bytes (terminator included) is counted but not copied, and
  // the result is B_NAME_TOO_LONG instead of 0.
  int CountMatches(char* pattern, int& count, size_t bufferSize = kMatchBufferSize);
  // Wildcard match of the first patternLength bytes of the pattern against
  // the first nameLength bytes of the name: "*" takes the shortest run up
  // to the next pattern character (no backtracking), "?" any character but
  // a blank, a pattern ending in ".*" also takes a name that stops or
  // differs where the full stop would be. Case matters.
  bool IsMatch(ZString pattern, int patternLength, ZString name, int nameLength) const;

  // B_ENTRY_NOT_FOUND when the folder holds no entry of that name and kind.
  int Remove(ZString name, BEntryType kind) const;
  // 0 when every matching entry went, else the status of the last removal
  // that failed.
  int RemoveAllMatches(ZString pattern) const;
  // Empties the folder, leaving the folder itself; logs "Delete %s%s" for
  // every entry removed. 0 when everything went, else the status of the
  // last entry that would not go (after kRemoveAttempts tries). A folder of
  // the tree that cannot be opened throws, naming it.
  int RemoveAll();
  int RemoveOldestModified() const;
  // False when the folder holds no entry of the name; never replaces an
  // existing entry of the new name (that throws).
  bool SetFileExtension(ZString name, ZString extension) const;

  static ZString GetDirectoryPart(ZString path);
  static ZString GetFilePart(ZString path);
  static ZString GetParentDirectory(ZString path);
  static ZString GetRootDirectory(ZString path);
  static bool DirectoryExists(ZString path);

  // Copies the data in blocks of 65,536 bytes, then the attributes; returns
  // what CopyAttrs returns. A write the host ends short throws (disk full).
  int CopyFile(BeDirEntry& source, BeDirEntry& destination);
  // 0 when every attribute was copied (or there is none), else the status
  // of the last one that failed; B_NO_INIT when either entry is not open.
  int CopyAttrs(BeDirEntry& source, BeDirEntry& destination);

 private:
  [[noreturn]] void Throw(long status) const;
  void Open(BDirectory* dir) const;  // on the path; throws naming it
  // Calls visit(entry, fullPath) for every entry whose full path matches the
  // pattern; host failures throw naming the folder.
  template <class Visit>
  void ForEachMatch(ZString const& pattern, Visit&& visit) const;
  // Calls visit(entry) for every entry of the folder, links not followed;
  // host failures throw naming the folder.
  template <class Visit>
  void ForEachEntry(Visit&& visit) const;

  ZString path;
  BEntryType filter = kAnyEntry;
  BDirectory* enumDir = nullptr;
};
