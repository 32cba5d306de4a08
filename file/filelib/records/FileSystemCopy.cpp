// The volume manager's copy services: files and folder trees between any two
// volumes, a file of an audio-volume folder, whole audio disks, and the
// host folders that keep the crash-recovery copies.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/CopyReporter.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/ProgressReporter.h"
#include "file/filelib/audio/VolumeWaveClusterData.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/SystemPaths.h"

namespace {

// The file name with extension of a drive-letter path.
std::string LeafOf(char const* path) {
  std::string const p = path != nullptr ? path : "";
  // A colon also ends the volume part, so "X:song.wav" gives "song.wav". A path that ends in a
  // separator gives an empty name, which CopyDir then refuses through IsPlainName.
  size_t const cut = p.find_last_of("/\\:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// A name that can stand as one component of a path on every kind of volume.
bool IsPlainName(std::string const& name) {
  // The backslash is refused along with the slash because paths here are split at both. A leaf
  // holding either would reach another folder once Child has joined it to a path.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// Gives null for a null volume, for another kind of volume and for a Fat32Volume that is not a
// host drive. Callers use the result both as the test and as the pointer.
Fat32Volume* HostDrive(FileVolume* volume) {
  auto* fat = dynamic_cast<Fat32Volume*>(volume);
  return fat != nullptr && fat->IsHostDrive() ? fat : nullptr;
}

// The host path that a path remainder of a host drive names; empty when the
// volume is not a host drive or refuses the path.
std::string HostFileOf(FileVolume* volume, char const* rest) {
  Fat32Volume* fat = HostDrive(volume);
  std::string system;
  // A refused path and a volume that is no host drive look the same to the caller: both give an
  // empty string, which Compare takes to mean that there is no host path to go by.
  if (fat == nullptr || fat->HostPath(rest, &system) != 0) return "";
  return platform::SystemPaths::ToHost(system);
}

// A path remainder of one volume compared as the volume compares names.
std::string Canon(char const* rest) {
  // Separators become '/', doubled, leading and trailing ones vanish, and letters go to upper
  // case. "\Foo//Bar/" becomes "FOO/BAR", and the root of a volume becomes the empty string, which
  // Within relies on.
  std::string out;
  for (char const* p = rest != nullptr ? rest : ""; *p != 0; ++p) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be.
    char const c =
        *p == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// A match of leading characters is not enough, as the next one must be a separator. "A/B/C" lies
// within "A/B", but "A/BC" does not, since its character at index 3 is 'C'. An empty outer path is
// the root and holds every path.
bool Within(std::string const& inner, std::string const& outer) {
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
          (outer.empty() || inner[outer.size()] == '/'));
}

// Whether the destination names the very source (a file) or, for folders,
// whether either tree holds the other: a copy then would read what it writes
// or remove its own source.
enum class Overlap { kNone, kSame, kDestInSource, kSourceInDest };

// Works in two ways. If both sides have host paths, the host file system decides, whichever
// volumes they came through. Otherwise the two paths can overlap only on one and the same volume,
// and their remainders are compared as text.
Overlap Compare(FileVolume* src, char const* srcRest, FileVolume* dest, char const* destRest) {
  std::string const a = HostFileOf(src, srcRest);
  std::string const b = HostFileOf(dest, destRest);
  if (!a.empty() && !b.empty()) {
    std::error_code ec;
    // This asks whether both names reach the same file, so links and different spellings are
    // caught where comparing text would miss them. It answers false when the destination does not
    // exist yet, and the path comparison below then decides.
    if (std::filesystem::equivalent(a, b, ec)) return Overlap::kSame;
    // The weak form accepts a path whose last parts do not exist, which is the usual state of a
    // destination. Links in the existing part are resolved first, so the containment test sees
    // real locations.
    std::string const ca = std::filesystem::weakly_canonical(a, ec).string();
    if (ec) return Overlap::kNone;
    std::string const cb = std::filesystem::weakly_canonical(b, ec).string();
    if (ec) return Overlap::kNone;
    if (ca == cb) return Overlap::kSame;
    if (Within(cb, ca)) return Overlap::kDestInSource;
    if (Within(ca, cb)) return Overlap::kSourceInDest;
    return Overlap::kNone;
  }
  // One host path and one non-host path cannot name the same place, so a mixed pair ends here
  // along with two different volumes.
  if (src != dest || !a.empty() || !b.empty()) return Overlap::kNone;
  std::string const ca = Canon(srcRest);
  std::string const cb = Canon(destRest);
  if (ca == cb) return Overlap::kSame;
  if (Within(cb, ca)) return Overlap::kDestInSource;
  if (Within(ca, cb)) return Overlap::kSourceInDest;
  return Overlap::kNone;
}

// A null folder counts as the root, so the result then starts with the separator.
std::string Child(char const* folder, char const* name) {
  std::string path = folder != nullptr ? folder : "";
  path += '/';
  path += name;
  return path;
}

}  // namespace

// ---- one file ---------------------------------------------------------------------------------

int FileSystem::CopyFile(char const* destPath, char const* srcPath, bool longNames, bool useFtp,
                         CopyReporter* reporter) {
  // CopyDir holds this same semaphore while its walk calls back into CopyFile and CopyDir, so the
  // semaphore has to admit a thread that already holds it. The cancel test comes after the wait
  // and so also sees a request made meanwhile.
  RTXSemaphoreBlock lock(syncSem);
  if (isCancelling()) {
    Printf("CopyFile cancel request detected\n");
    return ERR_USER_CANCELLED;
  }
  Printf("Copy %s to %s\n", FileSystem::ShownPath(srcPath).c_str(),
         FileSystem::ShownPath(destPath).c_str());

  char const* srcRest = nullptr;
  char const* destRest = nullptr;
  // GetVolume picks the volume from the front of the path and sets the second argument to what
  // follows. The remainders are what the volume's own methods take, while the full paths are kept
  // for FileSize and the messages.
  FileVolume* src = GetVolume(srcPath, &srcRest, true);
  FileVolume* dest = GetVolume(destPath, &destRest, true);
  if (src == nullptr || dest == nullptr) return ERR_NO_VOLUME;
  int const srcId = src->VolumeID();
  int const destId = dest->VolumeID();

  // Opening the destination empties it: onto itself nothing would be left.
  if (Compare(src, srcRest, dest, destRest) == Overlap::kSame) {
    Printf("Can't copy %s onto itself\n", FileSystem::ShownPath(srcPath).c_str());
    return ERR_DUPLICATE_FILENAME;
  }

  // The source is opened before the destination, so a missing or unreadable source leaves an
  // existing destination file untouched.
  FileBuffer* in = nullptr;
  int status = src->FileOpen(&in, srcRest, 0, longNames, useFtp);
  if (status != 0) {
    Printf("Can't open source file: %X:%s Err %d [%s]\n", srcId, srcRest, status,
           ErrorText(status));
    return status;
  }
  FileBuffer* out = nullptr;
  status = dest->FileOpen(&out, destRest, 1, longNames, useFtp);
  if (status != 0) {
    Printf("Can't open dest file: %X:%s Err %d [%s]\n", destId, destRest, status,
           ErrorText(status));
    // FileClose returning 0 means that the buffer is gone. Any other result leaves it with this
    // function, which then has to delete it. The closing steps further down keep the same rule.
    if (src->FileClose(in) != 0) delete in;
    return status;
  }

  bool const viaFtp = useFtp && IsNetworkDrive(destId);
  unsigned long const clusterBytes = src->BytesPerCluster();
  // A cluster size of zero is handled like a failed allocation. Neither returns at once: both
  // files are open by now, so the error goes through the common closing and removal steps below.
  std::unique_ptr<unsigned char[]> buffer(
      clusterBytes > 0 ? new (std::nothrow) unsigned char[clusterBytes]() : nullptr);
  unsigned long total = 0;
  std::string const name = LeafOf(srcPath);
  if (buffer == nullptr) {
    Printf("no memory for copy buffer\n");
    status = ERR_NO_MEMORY;
  } else {
    if (reporter != nullptr) reporter->Report(name.c_str(), 0, CopyReporter::kStarting);
    int const chunk = static_cast<int>(clusterBytes);
    // The loop moves one source cluster at a time and ends at a read that succeeds with no bytes.
    // With 32768-byte clusters and full reads, a 70000-byte file takes reads of 32768, 32768 and
    // 4464, then one of 0. Testing for a cancel on each pass limits the wait to one cluster.
    while (status == 0) {
      if (isCancelling()) {
        Printf("File copy cancel request detected\n");
        status = ERR_USER_CANCELLED;
        break;
      }
      int got = 0;
      status = in->Read(buffer.get(), chunk, &got);
      if (status != 0 || got <= 0) break;
      int written = 0;
      status = out->Write(buffer.get(), got, &written);
      // A write that reports success but stores nothing ends the loop with status still 0. The
      // size comparison after closing is what turns such a copy into an error.
      if (status != 0 || written <= 0) break;
      total += static_cast<unsigned long>(written);
    }
    if (reporter != nullptr) reporter->Report(name.c_str(), total, CopyReporter::kDone);
    buffer.reset();
  }

  if (src->FileClose(in) != 0) delete in;
  // Both sizes are asked for by path after the file in question has been closed, so data still
  // held in a buffer cannot make the destination look short.
  long long const srcSize = FileSize(srcPath);
  long long destSize = -1;
  int closed = 0;
  // On a network drive the buffer is closed directly and asked for its own size, which has to
  // happen before it is deleted. Here the buffer is deleted whether or not the close worked,
  // unlike on the volume path below.
  if (viaFtp) {
    closed = out->Close();
    destSize = out->FileSize();
    delete out;
  } else {
    closed = dest->FileClose(out);
    if (closed != 0) delete out;
    destSize = FileSize(destPath);
  }
  // A destination that could not be closed may not hold what was written.
  if (status == 0 && closed != 0) status = closed;
  // A size of -1 means unknown, and the check is then left out. A destination longer than the
  // source passes, as only missing bytes are looked for.
  if (srcSize != -1 && destSize != -1 && destSize < srcSize) {
    Printf("destination file imcomplete:  %09llx of %09llx written\n", destSize, srcSize);
    status = ERR_FILE_WRITE;
  }
  // A copy that did not finish leaves no part-file that could pass for the
  // copy.
  if (status != 0) {
    int const removed = dest->RemoveFile(destRest);
    Printf("Remove incomplete %X:%s rc %d\n", destId, destRest, removed);
  }
  return status;
}

// ---- a folder tree ------------------------------------------------------------------------------

namespace {

// The source folder of a copy opened or listed before anything of the
// destination goes: 0, or why it cannot be read.
int CheckCopySource(FileVolume* src, char const* srcRest, Fat32Volume* srcHost,
                    std::string& srcFolder) {
  // The three branches follow the same order as the choice of walk at the end of CopyDir: host
  // drive, HFS, then any other volume. For a host drive the resolved folder is also handed back in
  // srcFolder, where HostFolder reads it later.
  if (srcHost != nullptr) {
    int const resolved = srcHost->HostPath(srcRest, &srcFolder);
    BDirectory probe(srcFolder.c_str());
    status_t const opened = resolved != 0 ? resolved : probe.InitCheck();
    if (opened != B_OK) {
      Printf("Can't open source folder: %X:%s Err %d\n", src->VolumeID(), srcRest,
             static_cast<int>(opened));
      return opened;
    }
  } else if (FileSystem::HFS() != nullptr && FileSystem::HFS()->owns(src)) {
    // An HFS folder is listed by the HFS engine's own match.
    HFSDirMatch probe;
    std::string const pattern = Child(srcRest, "*.*");
    int const found = FileSystem::HFS()->list != nullptr
                          ? FileSystem::HFS()->list(src, &probe, pattern.c_str())
                          : ERR_NO_VOLUME;
    if (found != 0) {
      Printf("Can't list HFS folder %X:%s\n", src->VolumeID(), srcRest);
      // Positive results are passed on as error codes, while negative ones all become
      // ERR_DIR_NOT_FOUND. HfsFolder treats the same call in the same way.
      return found > 0 ? found : ERR_DIR_NOT_FOUND;
    }
  } else {
    DirMatch probe;
    std::string const pattern = Child(srcRest, "*.*");
    int const found = src->InitFindFirst(&probe, pattern.c_str(), DirMatch::kBrowse);
    // The probe is released before its result is looked at, so the failing way out needs no
    // release of its own.
    src->DeInitFindFirst(&probe);
    if (found != 0) {
      Printf("Can't open source folder: %X:%s Err %d [%s]\n", src->VolumeID(), srcRest, found,
             ErrorText(found));
      return found;
    }
  }
  return 0;
}

// The entries of a source folder copied one by one into the new folder, by
// the kind of volume the source is on.
struct CopyWalk {
  // The pointers are borrowed from the running CopyDir call, so a walk must not outlive it. Child
  // paths are built from the full paths, because CopyDir and CopyFile resolve the volume again,
  // while srcRest serves for listing patterns and messages.
  FileSystem& fs;
  char const* destPath;
  char const* srcPath;
  char const* srcRest;
  bool longNames;
  bool useFtp;
  CopyReporter* reporter;

  // Stops at the first entry that fails, unlike the two walks below, which go on to the next
  // entry. What has been copied up to then stays in the destination.
  int HostFolder(std::string const& srcFolder) const {
    int status = 0;
    BDirectory dir(srcFolder.c_str());
    BEntry entry;
    while (status == 0 && dir.GetNextEntry(&entry) == B_OK) {
      char leaf[B_FILE_NAME_LENGTH];
      if (entry.GetName(leaf) != B_OK) continue;
      bool const folder = entry.IsDirectory();
      // Anything that is neither a folder nor a regular file, a device or a pipe for example, is
      // passed over without counting as a failure.
      if (!folder && !entry.IsFile()) continue;
      if (!IsPlainName(leaf)) {
        // A host name holding a backslash would name another path here.
        Printf("Can't copy %s/%s: the name holds a path separator\n", srcRest, leaf);
        status = B_BAD_VALUE;
        break;
      }
      std::string const to = Child(destPath, leaf);
      std::string const from = Child(srcPath, leaf);
      // CopyDir and this walk call each other, one level per nested folder. Each nested folder
      // therefore gets the full set of checks, and a cancel is noticed at the next file or folder.
      status = folder ? fs.CopyDir(to.c_str(), from.c_str(), longNames, useFtp, reporter)
                      : fs.CopyFile(to.c_str(), from.c_str(), longNames, useFtp, reporter);
    }
    return status;
  }

  // A failed entry does not stop the walk. The status holds the last failure and a later success
  // does not clear it, so 0 means that no entry failed.
  int HfsFolder(FileVolume* src) const {
    int status = 0;
    HFSDirMatch match;
    std::string const pattern = Child(srcRest, "*.*");
    int const found = FileSystem::HFS()->list(src, &match, pattern.c_str());
    if (found != 0) return found > 0 ? found : ERR_DIR_NOT_FOUND;
    for (HFSDirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
      char const* leaf = e->Name();
      if (!IsPlainName(leaf)) {
        Printf("Skipping %s/%s: not a file name\n", srcRest, leaf);
        status = B_BAD_VALUE;
        continue;
      }
      std::string const to = Child(destPath, leaf);
      std::string const from = Child(srcPath, leaf);
      int const child = e->IsDirectory()
                            ? fs.CopyDir(to.c_str(), from.c_str(), longNames, useFtp, reporter)
                            : fs.CopyFile(to.c_str(), from.c_str(), longNames, useFtp, reporter);
      if (child != 0) status = child;
      if (status == ERR_USER_CANCELLED) break;
    }
    return status;
  }

  int AudioFolder(FileVolume* src) const {
    int status = 0;
    // An audio volume: everything that can be copied is, the last failure is
    // reported, and only a cancel stops the walk.
    DirMatch match;
    std::string const pattern = Child(srcRest, "*.*");
    int const found = src->InitFindFirst(&match, pattern.c_str(), DirMatch::kBrowse);
    if (found != 0) return found;
    for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
      // Deleted slots and long-name slots share the folder with the real entries. The long name is
      // fetched through the match instead, along with the short one.
      if (e->IsEmpty() || e->IsLongFilename()) continue;
      char shortName[16] = {};
      char longName[DirMatch::kLongNameSize + 1] = {};
      match.GetFileName(shortName, longNames ? longName : nullptr);
      // The long name is used only if it was asked for and the entry has one, so an entry without
      // it still gets copied under its short name.
      char const* leaf = longNames && longName[0] != 0 ? longName : shortName;
      if (!IsPlainName(leaf)) {
        Printf("Skipping %s/%s: not a file name\n", srcRest, leaf);
        status = B_BAD_VALUE;
        continue;
      }
      // A broken chain would copy clusters of other files, or loop.
      ::FAT const* table = src->FAT();
      Directory const* holder = match.Dir();
      // A first cluster of 0 stands for an entry without a chain, such as an empty file, and there
      // is nothing to check then. The same value is used when the table or the folder is not
      // available, which also leaves out the check.
      unsigned long const first =
          table != nullptr && holder != nullptr ? holder->FirstCluster(e) : 0;
      if (table != nullptr && first != 0 && !table->IsValidMetaClusterChain(first)) {
        Printf("Skipping damaged %s/%s\n", srcRest, leaf);
        status = ERR_INVALID_CLUSTER;
        continue;
      }
      // An entry that is neither a subfolder nor a normal file matches no branch below. Its result
      // stays 0, so it is left out without being reported.
      int child = 0;
      std::string const to = Child(destPath, leaf);
      std::string const from = Child(srcPath, leaf);
      if (e->IsSubdir())
        child = fs.CopyDir(to.c_str(), from.c_str(), longNames, useFtp, reporter);
      else if (e->IsNormal())
        child = fs.CopyFile(to.c_str(), from.c_str(), longNames, useFtp, reporter);
      if (child != 0) status = child;
      if (status == ERR_USER_CANCELLED) break;
    }
    // The match stays open across the nested copies, which may use matches of their own on the
    // same volume. Every way out of the loop, a cancel included, passes here to release it.
    src->DeInitFindFirst(&match);
    return status;
  }
};

}  // namespace

// The order of steps protects existing data: overlap, source and destination name are all checked
// before the old destination is removed. An existing folder is replaced, not merged. After the new
// folder is made, a walk chosen by the kind of source volume fills it.
int FileSystem::CopyDir(char const* destPath, char const* srcPath, bool longNames, bool useFtp,
                        CopyReporter* reporter) {
  RTXSemaphoreBlock lock(syncSem);
  if (isCancelling()) {
    Printf("CopyDir cancel request detected\n");
    return ERR_USER_CANCELLED;
  }
  char const* srcRest = nullptr;
  char const* destRest = nullptr;
  FileVolume* src = GetVolume(srcPath, &srcRest, true);
  FileVolume* dest = GetVolume(destPath, &destRest, true);
  if (src == nullptr || dest == nullptr) return ERR_NO_VOLUME;
  int const destId = dest->VolumeID();
  std::string const name = LeafOf(destPath);
  // A destination ending in a separator, such as the root of a drive, has an empty leaf and stops
  // here. Without this test the removal below could be aimed at a whole volume.
  if (!IsPlainName(name)) {
    Printf("Can't make folder %s: not a folder name\n", FileSystem::ShownPath(destPath).c_str());
    return B_BAD_VALUE;
  }
  // The old destination is removed before the copy: it must hold neither
  // the source nor lie inside it.
  switch (Compare(src, srcRest, dest, destRest)) {
    case Overlap::kNone: break;
    case Overlap::kSame:
    case Overlap::kSourceInDest:
      Printf("Can't copy %s onto %s: it holds the source\n", FileSystem::ShownPath(srcPath).c_str(),
             FileSystem::ShownPath(destPath).c_str());
      return ERR_DUPLICATE_FILENAME;
    case Overlap::kDestInSource:
      Printf("Can't copy %s into itself (%s)\n", FileSystem::ShownPath(srcPath).c_str(),
             FileSystem::ShownPath(destPath).c_str());
      return ERR_DUPLICATE_FILENAME;
  }

  // The source is checked before anything of the destination goes.
  Fat32Volume* srcHost = HostDrive(src);
  std::string srcFolder;
  int const checked = CheckCopySource(src, srcRest, srcHost, srcFolder);
  if (checked != 0) return checked;

  // On a host drive the new folder is a host folder below the drive's own.
  Fat32Volume* destHost = HostDrive(dest);
  std::string destFolder;
  // A destination that is not on a SCSI drive has to be a host drive, or the copy ends with
  // ERR_NO_VOLUME. That result also guards the use of destHost after it.
  if (!IsSCSI(destId)) {
    int const resolved =
        destHost != nullptr ? destHost->HostPath(destRest, &destFolder) : ERR_NO_VOLUME;
    if (resolved != 0) return resolved;
    // The removal below goes by destRest, but the lookup and the creation go by name, so both must
    // mean the same folder. The drive's own root is refused because removing it would take
    // everything on the drive.
    if (destFolder == destHost->HostRoot() || LeafOf(destFolder.c_str()) != name) {
      Printf("Can't make folder %s: not a folder name\n", FileSystem::ShownPath(destPath).c_str());
      return B_BAD_VALUE;
    }
  }

  if (reporter != nullptr) reporter->Report(name.c_str(), 0, CopyReporter::kStarting);

  int status = 0;
  if (IsSCSI(destId)) {
    if (dest->IsFile(destRest, DirMatch::kSubdir)) {
      Printf("%s already on file\n", FileSystem::ShownPath(destPath).c_str());
      dest->RemoveDir(destRest, 1, false);
    }
    status = dest->CreateDir(destRest, DirMatch::kSubdir, longNames);
    Printf("Create Directory %x:%s rc %d\n", destId, destRest, status);
  } else {
    // The parent is the part before the last separator: "/data/songs" gives "/data". For "/songs"
    // that part is empty, and the host root is opened instead.
    std::string const parentPath = destFolder.substr(0, destFolder.rfind('/'));
    BDirectory parent(parentPath.empty() ? "/" : parentPath.c_str());
    status = parent.InitCheck();
    if (status == B_OK) {
      if (parent.CountEntries() > 0 && parent.Contains(name.c_str())) {
        Printf("%s already on file\n", FileSystem::ShownPath(destPath).c_str());
        dest->RemoveDir(destRest, 1, false);
      }
      status = parent.CreateDirectory(name.c_str(), nullptr);
    }
    Printf("Create Directory %x:%s rc %d\n", destId, destRest, status);
  }
  if (status != 0) return status;

  // Reported as soon as the folder exists, not when it is full. The files and folders inside send
  // their own reports during the walk.
  if (reporter != nullptr) reporter->Report(name.c_str(), 0, CopyReporter::kDone);

  CopyWalk const walk{*this, destPath, srcPath, srcRest, longNames, useFtp, reporter};
  if (srcHost != nullptr) return walk.HostFolder(srcFolder);
  if (HFS() != nullptr && HFS()->owns(src)) return walk.HfsFolder(src);
  return walk.AudioFolder(src);
}

// ---- a file of an audio-volume folder -----------------------------------------------------------

int FileSystem::CopyFile(char const* destPath, Directory const* dir, DirEntry const* entry,
                         ProgressReporter* reporter) {
  if (entry == nullptr) return ERR_FILE_NOT_FOUND;
  // The whole file is the range from 0 to the entry's size, so this form and the one with a range
  // share the same path through the volume.
  return CopyFile(destPath, dir, entry, 0, static_cast<long long>(entry->Size()), reporter);
}

int FileSystem::CopyFile(char const* destPath, Directory const* dir, DirEntry const* entry,
                         long long offset, long long length, ProgressReporter* reporter) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(destPath, &rest, true);
  if (volume == nullptr) return ERR_NO_VOLUME;
  // The source is given by folder and entry rather than by path, so destPath alone decides which
  // volume does the copying.
  return volume->CopyFile(rest, dir, entry, offset, length, reporter);
}

// ---- whole disks
// ------------------------------------------------------------------------------------

int FileSystem::CopyVolume(int srcId, int destId, ProgressReporter* reporter, int withWaveData) {
  // Both disks are unmounted first, and one that stays mounted ends the copy. The source is then
  // mounted again here, while the destination is left to CopyVolumeByFiles, which has to format it
  // before it can be mounted.
  if (!IsSCSI(srcId) || !IsSCSI(destId)) return ERR_NO_VOLUME;
  ResetVolume(srcId);
  ResetVolume(destId);
  FileVolume* src = Volume(srcId);
  FileVolume* dest = Volume(destId);
  if (src != nullptr && src->IsMounted()) src->Unmount(1);
  if (dest != nullptr && dest->IsMounted()) dest->Unmount(1);
  if (src == nullptr || dest == nullptr || src->IsMounted() || dest->IsMounted())
    return ERR_NO_VOLUME;
  if (src == dest) return ERR_DUPLICATE_FILENAME;
  // Source and destination get different error codes, so the caller can tell which of the two
  // disks is not an audio volume.
  if (VolFileSysType(srcId) != kAudioFAT32) return ERR_NOT_AUDIO_VOLUME_2;
  if (VolFileSysType(destId) != kAudioFAT32) return ERR_NOT_AUDIO_VOLUME_3;

  int status = src->Mount(0);
  if (status == 0) status = CopyVolumeByFiles(src, dest, reporter, withWaveData);
  // Both volumes are unmounted even after a failed copy. The first error in time is the one
  // returned: the copy's own, then the destination's, then the source's.
  int const destDown = dest->Unmount(1);
  int const srcDown = src->Unmount(1);
  if (status == 0) status = destDown;
  if (status == 0) status = srcDown;
  return status;
}

int FileSystem::CopyVolumeByFiles(FileVolume* src, FileVolume* dest, ProgressReporter* reporter,
                                  int withWaveData) {
  int const srcId = src->VolumeID();
  int const destId = dest->VolumeID();
  ::BootSector const* boot = src->BootSector();
  ::FAT* srcFat = src->FAT();
  if (boot == nullptr || srcFat == nullptr || src->RootDir() == nullptr) return ERR_NO_VOLUME;
  // The free counts are in groups of perMeta clusters, while NumClusters is in single clusters.
  // Multiplying brings them to the same unit: with 4 clusters to a group, 1000 free groups are
  // 4000 free clusters. The lower bound of 1 keeps the factor usable.
  unsigned long const perMeta = std::max(1u, static_cast<unsigned>(boot->MetaClusters()));
  unsigned long const clusters = boot->NumClusters();
  unsigned long const srcFree = srcFat->FreeClusterCount(true) * perMeta;
  unsigned long const sectorsPerCluster = boot->SectorsPerCluster();
  unsigned long const bytesPerSector = boot->BytesPerSector();
  unsigned long const clusterBytes = boot->BytesPerCluster();
  unsigned const reserved = boot->ReservedSectors();
  char label[16] = {};
  std::snprintf(label, sizeof label, "%s", boot->VolumeLabel());
  // Volume labels are padded with spaces to a fixed length. Trimming from the end turns "SONGS
  // " into "SONGS" and keeps spaces inside the label.
  for (size_t n = std::strlen(label); n > 0 && label[n - 1] == ' '; --n) label[n - 1] = 0;

  // The boot area (loader in the reserved sectors, partition sector code)
  // goes over as the system images.
  std::unique_ptr<FileImage[]> images(new (std::nothrow) FileImage[FileImage::kSystemFileCount]);
  if (images == nullptr) return ERR_NO_MEMORY;
  // Grow returns 0 when it fails, the opposite of the status calls around it.
  if (images[0].Grow(static_cast<unsigned long>(reserved) * 512) == 0 || images[1].Grow(512UL) == 0)
    return ERR_NO_MEMORY;
  std::vector<unsigned char> sector(std::max(512UL, bytesPerSector));
  // The images are made of 512-byte blocks whatever the sector size. A 2048-byte sector fills four
  // blocks, so sector i supplies blocks 4i to 4i + 3, and those that Block does not return are
  // passed over.
  unsigned long const perSector = std::max(1UL, bytesPerSector / 512);
  for (unsigned i = 0; i * perSector < static_cast<unsigned long>(images[0].BlockCount()); ++i) {
    int const read = src->ReadSectors(sector.data(), boot->FirstSector() + i, 1);
    if (read != 0) return read;
    for (unsigned long b = 0; b < perSector; ++b)
      if (unsigned char* block = images[0].Block(static_cast<int>(i * perSector + b)))
        std::memcpy(block, sector.data() + 512 * b, 512);
  }
  // This reads sector 0 of the drive itself, not the first sector of the volume that the loop
  // above started from.
  int status = src->ReadSectors(sector.data(), 0UL, 1U);
  if (status != 0) return status;
  std::memcpy(images[1].Block(0), sector.data(), 512);

  // Formatting wipes the destination, so it comes after every read of the source's boot area: a
  // source that fails there costs the destination nothing. The new volume takes the source's
  // cluster size, reserved sectors and cluster grouping, but it may differ in total size.
  status = Initialize(destId, 3, static_cast<int>(clusterBytes), label, nullptr,
                      static_cast<int>(reserved), 0, static_cast<int>(perMeta));
  if (status == 0 && !dest->IsMounted()) status = dest->Mount(0);
  if (status == 0) status = dest->TransferSystem(images.get());
  if (status != 0) return status;
  if (dest->FAT() == nullptr || dest->RootDir() == nullptr) return ERR_NO_VOLUME;
  // The free count can be taken only after formatting, which is why the test for enough room comes
  // this late.
  unsigned long const destFree = dest->FAT()->FreeClusterCount(true) * perMeta;

  // The guard keeps the unsigned subtraction from wrapping round. A volume of 100000 clusters with
  // 60000 free has 40000 in use.
  unsigned long const used = clusters > srcFree ? clusters - srcFree : 0;
  if (reporter != nullptr) {
    reporter->Reset();
    // Progress is counted in 512-byte blocks. With 40000 clusters of 64 sectors, the total is
    // 2560000 blocks for 512-byte sectors and four times that for 2048-byte ones.
    reporter->TotalBlocks(sectorsPerCluster * used * std::max(1UL, bytesPerSector / 512));
  }
  if (destFree < used) {
    Printf("CopyVolume: %X: has %lu free clusters, %X: uses %lu\n", destId, destFree, srcId, used);
    return ERR_DISK_FULL;
  }

  // The records belong to the whole FileSystem, so leftovers of an earlier copy have to go before
  // this one starts. CopyVolumeWaveData works through the list afterwards.
  EmptyVolumeWaveData();
  status = src->RootDir()->CopyDir(dest->RootDir(), reporter, withWaveData);
  if (status == 0 && withWaveData) {
    // A result other than 0 from the reporter ends the work, so it can stop the copy before the
    // overviews are written.
    if (reporter != nullptr) status = reporter->Report(static_cast<DirEntry const*>(nullptr), -7);
    if (status == 0)
      status = CopyVolumeWaveData(static_cast<unsigned char>(srcId),
                                  static_cast<unsigned char>(destId), 1);
  }
  // The volume is updated even after a failed copy. Its result counts only if the copy itself went
  // well.
  int const updated = dest->Update(0);
  return status != 0 ? status : updated;
}

// Copies by position instead of by file, so unit n of the source lands at unit n of the
// destination. A unit is one group of clusters, and its size comes from the source's boot sector.
int FileSystem::CopyVolumeExact(int srcId, int destId, ProgressReporter* reporter) {
  if (!IsSCSI(srcId) || !IsSCSI(destId)) return ERR_NO_VOLUME;
  ResetVolume(srcId);
  ResetVolume(destId);
  FileVolume* src = Volume(srcId);
  FileVolume* dest = Volume(destId);
  // Unlike CopyVolume, this does not unmount a mounted disk but refuses it. The sectors are copied
  // underneath the file system, which would not see the change.
  if (src == nullptr || dest == nullptr || src->IsMounted() || dest->IsMounted())
    return ERR_NO_VOLUME;
  if (src == dest) return ERR_DUPLICATE_FILENAME;
  unsigned const from = static_cast<unsigned>(srcId);
  unsigned const to = static_cast<unsigned>(destId);

  // The geometry is the source boot sector's; the sector copy needs nothing
  // of its allocation table, so the boot sector is read as it stands.
  unsigned long srcBlocks = 0;
  unsigned short srcSectorSize = 512;
  int status = SCSI::CheckDrive(from, &srcBlocks, &srcSectorSize);
  if (status != 0) return status;
  BootSector* boot = nullptr;
  status = BootSector::Read(srcId, &boot, srcSectorSize);
  // Read hands over the boot sector it allocated, and wrapping it at once frees it on each early
  // return. The plain pointer is used for the calculations only until the reset further down.
  std::unique_ptr<BootSector> bootSector(boot);
  if (status == 0 && (boot == nullptr || !boot->IsValid())) status = ERR_INVALID_BOOT;
  if (status != 0) return status;
  unsigned long const perMeta = boot->MetaClusters();
  unsigned long const sectorsPerCluster = boot->SectorsPerCluster();
  unsigned long const bytesPerSector = boot->BytesPerSector();
  unsigned long const sectorsPerUnit = perMeta * sectorsPerCluster;
  unsigned long const bytesPerUnit = perMeta * boot->BytesPerCluster();
  // The unit sizes are divisors below, so zero has to stop here. The sector sizes must agree
  // because the boot sector counts in its own sectors and the drive in its own.
  if (sectorsPerUnit == 0 || bytesPerUnit == 0 || bytesPerSector != srcSectorSize)
    return ERR_INVALID_BOOT;
  unsigned long units = boot->NumClusters() / perMeta;
  // Units count from sector 0 of the drive: the whole volume, up to its
  // last sector, is covered.
  unsigned long const volumeEnd = boot->FirstSector() + boot->TotalSectors();
  // The division rounds up, so a last part-filled unit is included. With 64 sectors to a unit and
  // a volume ending at sector 1032, that gives 17 units.
  units = std::max(units, (volumeEnd + sectorsPerUnit - 1) / sectorsPerUnit);
  // The source drive's own size has the last word, so a boot sector that claims more than the
  // drive holds causes no reads past its end.
  units = std::min(units, srcBlocks / sectorsPerUnit);
  bootSector.reset();

  unsigned long destBlocks = 0;
  unsigned short destSectorSize = 512;
  int tags = 0;
  status = SCSI::CheckDrive(to, &destBlocks, &destSectorSize, nullptr, &tags);
  if (status != 0) return status;
  status =
      SCSI::SetDriveParameters(to, bytesPerUnit, destSectorSize, 0, tags, src->AudioMegaCount());
  // The source is read in its own sectors, which may differ in size.
  if (status == 0)
    status = SCSI::SetDriveParameters(from, bytesPerUnit, bytesPerSector, 0, tags,
                                      src->AudioMegaCount());
  if (status != 0) return status;
  // The product is formed in 64 bits because the byte size of a large disk does not fit in 32. For
  // example, 1000000 blocks of 512 bytes make 15625 units of 32768 bytes.
  unsigned long const destUnits = static_cast<unsigned long>(
      static_cast<unsigned long long>(destBlocks) * destSectorSize / bytesPerUnit);
  if (destUnits != 0 && destUnits < units) {
    Printf("CopyVolumeExact: %X: holds %lu of %lu units\n", destId, destUnits, units);
    units = destUnits;
  }
  src->Unmount(1);

  unsigned long const blocksPerUnit = sectorsPerUnit * (bytesPerSector / 512);
  if (reporter != nullptr) {
    reporter->Reset();
    reporter->TotalBlocks(units * blocksPerUnit);
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytesPerUnit]);
  if (buffer == nullptr) return ERR_NO_MEMORY;

  // The boot area and the first units go sector by sector.
  unsigned long const destPerUnit = bytesPerUnit / destSectorSize;
  unsigned long const direct = std::min(units, 10UL);
  for (unsigned long unit = 0; unit < direct && status == 0; ++unit) {
    int64_t const start = RTXSystem::Time();
    status = SCSI::ReadSectors(from, buffer.get(), unit * sectorsPerUnit,
                               static_cast<unsigned short>(bytesPerSector),
                               static_cast<int>(sectorsPerUnit));
    if (status == 0)
      status = SCSI::WriteSectors(to, buffer.get(), unit * destPerUnit, destSectorSize,
                                  static_cast<int>(destPerUnit));
    // The time passed on covers the read and the write of this unit. A reporter result other than
    // 0 becomes the status and ends both this loop and the batches after it.
    if (status == 0 && reporter != nullptr)
      status = reporter->Report(blocksPerUnit, RTXSystem::Time() - start);
  }
  buffer.reset();

  // The rest through the storage engine, a batch at a time.
  int const batch = Storage::MaxClusters();
  std::unique_ptr<ClusterID[]> sources(new (std::nothrow) ClusterID[batch]);
  std::unique_ptr<ClusterID[]> destinations(new (std::nothrow) ClusterID[batch]);
  // An error from the direct copy takes precedence over the lack of memory. The batch loop tests
  // the status too, so it does nothing after such an error.
  if (sources == nullptr || destinations == nullptr) return status != 0 ? status : ERR_NO_MEMORY;
  // Goes on where the direct copy stopped, with a shorter last batch. For 100 units, 10 of them
  // already copied, and batches of 64, it copies units 10 to 73 and then 74 to 99.
  for (unsigned long unit = direct; unit < units && status == 0;) {
    int const n = static_cast<int>(std::min<unsigned long>(batch, units - unit));
    for (int i = 0; i < n; ++i) {
      // Unit numbers can serve as cluster numbers because SetDriveParameters was given the unit
      // size for both drives.
      sources[i] = ClusterID(from, unit + i);
      destinations[i] = ClusterID(to, unit + i);
    }
    int64_t const start = RTXSystem::Time();
    status = SCSI::CopyClusters(sources.get(), destinations.get(), n);
    if (status == 0 && reporter != nullptr)
      status = reporter->Report(blocksPerUnit * n, RTXSystem::Time() - start);
    unit += n;
  }
  return status;
}

// ---- waveform overviews of a copied disk
// -------------------------------------------------------------

namespace {

char const kWaveFolder[] = "\\WAVEFORM";
char const kWavePattern[] = "\\WAVEFORM\\WAVE*.RAW";

// The first overview file of a volume: its short name, or false.
bool FindWaveFile(FileVolume* volume, char* name) {
  DirMatch match;
  DirEntry* entry = nullptr;
  if (volume->InitFindFirst(&match, kWavePattern, 0) == 0) entry = match.FindFirst(0);
  // The name has to be taken before the match is released. Both callers pass a buffer of 16
  // characters.
  if (entry != nullptr) match.GetFileName(name, nullptr);
  volume->DeInitFindFirst(&match);
  return entry != nullptr;
}

bool SeekTo(FileBuffer* buffer, unsigned long position) {
  // Buffers of different kinds answer Seek differently; where they stand
  // tells.
  buffer->Seek(position);
  return buffer->CurPos() == position;
}

}  // namespace

// An overview file is treated as an array indexed by cluster number, with perCluster bytes for
// each cluster. The records are filled from the source's file and written to the destination's at
// their new cluster numbers. The list is emptied on every way out.
int FileSystem::CopyVolumeWaveData(unsigned char srcId, unsigned char destId, int removeOld) {
  // Sorting by source cluster makes the reads go forward through the file. The second sort, by
  // destination cluster, does the same for the writes.
  volumeWaveData.sort(srcCmpClusterID);
  int status = 0;
  char waveName[16] = {};
  char path[kPathSize];
  FileVolume* src = Volume(srcId);
  FileVolume* dest = Volume(destId);
  unsigned long perCluster = 0;
  auto const sizeFor = [](FileVolume* volume) {
    // One byte stands for 1024 bytes of audio data, so a 32768-byte cluster takes 32 bytes and
    // cluster 5 starts at byte 160. The limit of kWaveBytes is what one record can hold.
    return std::min<unsigned long>(volume->BytesPerCluster() / 1024,
                                   VolumeWaveClusterData::kWaveBytes);
  };

  if (src != nullptr && src->IsMounted()) {
    perCluster = sizeFor(src);
    FileBuffer* in = nullptr;
    if (!FindWaveFile(src, waveName)) {
      status = ERR_FILE_NOT_FOUND;
      Printf("Can't open %s file err %d\n", kWavePattern, status);
      EmptyVolumeWaveData();
      return status;
    }
    std::snprintf(path, sizeof path, "%s\\%s", kWaveFolder, waveName);
    status = src->FileOpen(&in, path, 0, false, false);
    if (status != 0) {
      Printf("Can't open %s file err %d\n", path, status);
      EmptyVolumeWaveData();
      return status;
    }
    Printf("Read %d:%s\n", srcId, path);
    for (auto* r = volumeWaveData.peekHead(); r != nullptr; r = volumeWaveData.next(r)) {
      int got = 0;
      int read = ERR_FILE_READ;
      if (SeekTo(in, r->srcClusterID() * perCluster))
        read = in->Read(r->WaveData(), static_cast<int>(perCluster), &got);
      // A short read counts as a failure, since the rest of the record would not come from the
      // file. The loop still goes on with the other records, and the status keeps the last error.
      if (read == 0 && got != static_cast<int>(perCluster)) read = ERR_FILE_READ;
      if (read != 0) {
        Printf("CopyVolumeWaveData read %s failed\n", path);
        status = read;
      }
    }
    if (src->FileClose(in) != 0) delete in;
  }

  volumeWaveData.sort(destCmpClusterID);
  if (dest != nullptr && dest->IsMounted() && dest->BootSector() != nullptr) {
    // The size is taken from the destination only if no mounted source has set it. Reads and
    // writes thus use the same number of bytes per record.
    if (perCluster == 0) perCluster = sizeFor(dest);
    ::BootSector const* boot = dest->BootSector();
    unsigned long long const sectors = boot->TotalDataSectors();
    unsigned long const bytesPerSector = boot->BytesPerSector();
    // The file needs one byte per kilobyte of data area. With 512-byte sectors, 2000000 sectors
    // give 1000000 bytes; 2048-byte sectors count double. The inner lower bound of 1 keeps a zero
    // sector size from dividing by zero.
    long long const kilobytes = static_cast<long long>(
        bytesPerSector >= 1024 ? sectors * (bytesPerSector / 1024)
                               : sectors / (1024 / std::max(1UL, bytesPerSector)));
    // The pattern is passed on, not a single name, so the removal is not tied to what the source's
    // file is called.
    if (removeOld) dest->RemoveFile(kWavePattern);
    if (!dest->IsFile(kWaveFolder, DirMatch::kSubdir))
      dest->CreateDir(kWaveFolder, DirMatch::kSubdir, false);
    char destName[16] = {};
    bool have = FindWaveFile(dest, destName);
    if (have) {
      std::snprintf(path, sizeof path, "%s\\%s", kWaveFolder, destName);
    } else if (waveName[0] != 0) {
      std::snprintf(path, sizeof path, "%s\\%s", kWaveFolder, waveName);
      int const made = dest->ReserveFile(path, kilobytes);
      Printf("Create %s [%d] rc %d\n", path, static_cast<int>(kilobytes), made);
      have = made == 0;
      if (!have) status = made;
    }
    if (have) {
      FileBuffer* out = nullptr;
      int const opened = dest->FileOpen(&out, path, 1, false, false);
      if (opened != 0) {
        Printf("Can't open %s file err %d\n", path, opened);
        EmptyVolumeWaveData();
        return opened;
      }
      Printf("Write %d:%s\n", destId, path);
      out->TruncateFlag(0);
      for (auto* r = volumeWaveData.peekHead(); r != nullptr; r = volumeWaveData.next(r)) {
        int written = 0;
        int wrote = ERR_FILE_WRITE;
        if (SeekTo(out, r->destClusterID() * perCluster))
          wrote = out->Write(r->WaveData(), static_cast<int>(perCluster), &written);
        if (wrote != 0) {
          Printf("Write %s failed\n", path);
          status = wrote;
        }
      }
      int const closed = dest->FileClose(out);
      // The close can fail after good writes, so its error replaces the status.
      if (closed != 0) {
        delete out;
        status = closed;
      }
    }
  }
  EmptyVolumeWaveData();
  return status;
}

// ---- crash-recovery folders
// ------------------------------------------------------------------------

namespace {

// Visits every entry of a host folder whose modification time can be read.
template <class Visit>
status_t EachTimedEntry(char const* folder, Visit&& visit) {
  // The null test here also serves MostRecentRecoveryFileName and GetNewestRecoveryEntry, which
  // pass the folder on unchecked.
  if (folder == nullptr) return B_BAD_VALUE;
  BDirectory dir(folder);
  status_t const status = dir.InitCheck();
  if (status != B_OK) return status;
  BEntry entry;
  while (dir.GetNextEntry(&entry) == B_OK) {
    time_t modified = 0;
    // An entry without a readable time cannot be ranked by age, so it is left out instead of
    // ending the listing.
    if (entry.GetModificationTime(&modified) != B_OK) continue;
    visit(entry, modified);
  }
  return B_OK;
}

}  // namespace

// Removes at most one entry per call, the oldest. With a limit of 10, a folder of 10 entries goes
// down to 9, which makes room for one new copy, and a folder of 9 is left alone.
int FileSystem::PruneRecoveryDirectory(char* folder, int limit) {
  if (folder == nullptr) return B_BAD_VALUE;
  BDirectory dir(folder);
  if (dir.InitCheck() != B_OK) return dir.InitCheck();
  if (dir.CountEntries() < limit) return 0;
  BEntry oldest;
  time_t oldestTime = 0;
  bool found = false;
  status_t status = EachTimedEntry(folder, [&](BEntry const& entry, time_t modified) {
    // The strict comparison keeps the first of several entries with the same time. The found flag
    // is needed because oldestTime starts at 0, which no normal time would be below.
    if (!found || modified < oldestTime) {
      oldest = entry;
      oldestTime = modified;
      found = true;
    }
  });
  // An empty folder gets here when the limit is 0 or less. The status is B_OK then, so having
  // nothing to remove counts as success.
  if (status != B_OK || !found) return status;
  status = oldest.Remove();
  if (status != B_OK)
    Printf("PruneRecoveryDirectory: can't remove from %s err %d\n", folder, status);
  return status;
}

int FileSystem::MostRecentRecoveryFileName(char* folder, char* path) {
  if (path == nullptr) return B_BAD_VALUE;
  BEntry newest;
  time_t newestTime = 0;
  bool found = false;
  status_t const status = EachTimedEntry(folder, [&](BEntry const& entry, time_t modified) {
    // Files and folders are ranked alike, since the kind of entry is not tested here.
    if (!found || modified > newestTime) {
      newest = entry;
      newestTime = modified;
      found = true;
    }
  });
  if (status != B_OK) return status;
  if (!found) return B_ENTRY_NOT_FOUND;
  char name[B_FILE_NAME_LENGTH];
  status_t const named = newest.GetName(name);
  if (named != B_OK) return named;
  // The caller's buffer must hold B_PATH_NAME_LENGTH characters. A longer path is cut to fit.
  std::snprintf(path, B_PATH_NAME_LENGTH, "%s/%s", folder, name);
  return 0;
}

int FileSystem::GetNewestRecoveryEntry(BEntry* entry, char* folder, long long size) {
  if (entry == nullptr) return B_BAD_VALUE;
  BEntry newest;
  time_t newestTime = 0;
  bool found = false;
  status_t const status = EachTimedEntry(folder, [&](BEntry const& candidate, time_t modified) {
    BFile file(&candidate, B_READ_ONLY);
    off_t bytes = 0;
    // Returning here ends the visit of this one entry, not the listing. An entry that cannot be
    // opened or measured is therefore no candidate.
    if (file.InitCheck() != B_OK || file.GetSize(&bytes) != B_OK) return;
    // A size of 0 accepts files of any length. Any other value must match exactly, so a newer file
    // of a different length loses to an older one that fits.
    if (size != 0 && bytes != size) return;
    if (!found || modified > newestTime) {
      newest = candidate;
      newestTime = modified;
      found = true;
    }
  });
  if (status != B_OK) return status;
  // The caller's entry is written only on success, so it keeps its old value when nothing fits.
  if (!found) return B_ENTRY_NOT_FOUND;
  *entry = newest;
  return 0;
}
