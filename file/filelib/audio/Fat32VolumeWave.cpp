// The waveform overview file of an audio volume ("\WAVEFORM\WAVExy.RAW"),
// and copies of single files onto the volume and off it to the host.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "ZString.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"

namespace {

constexpr char kWaveFolder[] = "\\WAVEFORM";
constexpr char kWavePattern[] = "\\WAVEFORM\\WAVE*.RAW";
constexpr int kCopyBytes = 4096;

// A name read from the disk, made safe as one component of a host path.
std::string HostComponent(char const* name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

}  // namespace

int Fat32Volume::RawWaveDataFileName(char* name) {
  if (IsHostDrive()) return FileVolume::RawWaveDataFileName(name);
  DirMatch m;
  int const status = InitFindFirst(&m, kWavePattern, 0);
  if (status != 0) return status;
  DirEntry* e = m.FindFirst(0);
  if (e != nullptr && name != nullptr) {
    char file[13] = {};
    e->MakeFilename(file);
    std::snprintf(name, sizeof kWaveFolder + 1 + sizeof file, "%s\\%s", kWaveFolder, file);
  }
  return 0;
}

int Fat32Volume::CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
                          ProgressReporter* reporter) {
  if (entry == nullptr) return ERR_FILE_NOT_FOUND;
  return CopyFile(path, dir, entry, 0, static_cast<long long>(entry->Size()), reporter);
}

int Fat32Volume::CopyFile(char const* path, Directory const* dir, DirEntry const* entry,
                          long long from, long long length, ProgressReporter* reporter) {
  if (IsHostDrive()) return ERR_NO_VOLUME;
  if (path == nullptr || dir == nullptr || entry == nullptr) return ERR_FILE_NOT_FOUND;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int status = InitFindFirst(&m, path, DirMatch::kNormal);
  if (status != 0) return status;
  DirEntry* target = m.FindFirst(0);
  // The copy frees the target's chain before it reads the source: a file
  // copied onto itself would be lost.
  if (target == entry) return ERR_DUPLICATE_FILENAME;
  if (target == nullptr) target = CreateNamedEntry(&m, path, 0, false);
  if (target == nullptr) return ERR_FILE_WRITE;
  status = m.Dir()->CopyEntry(target, dir, entry, from, length, reporter, 0, 0);
  if (status != 0) return status;
  return Update(1);
}

int Fat32Volume::CopyMorvuFileToHost(char const* hostPath, char const* volumePath,
                                     ProgressReporter* reporter) {
  if (IsHostDrive()) return ERR_NO_VOLUME;
  if (hostPath == nullptr || volumePath == nullptr) return ERR_FILE_NOT_FOUND;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int status = InitFindFirst(&m, volumePath, DirMatch::kNormal);
  if (status != 0) return status;
  DirEntry* e = m.FindFirst(0);
  if (e == nullptr) {
    Printf("%s open error %d [%s]\n", volumePath, ERR_FILE_NOT_FOUND,
           ErrorText(ERR_FILE_NOT_FOUND));
    return ERR_FILE_NOT_FOUND;
  }
  char name[13] = {};
  e->MakeFilename(name);
  unsigned long const size = e->Size();
  FileBuffer* raw = nullptr;
  status = GetFileBuffer(&raw, volumePath, 0, false, false);
  std::unique_ptr<FileBuffer> in(raw);
  if (status == 0 && in == nullptr) status = ERR_FILE_OPEN;
  if (status == 0) status = in->Open(false);
  if (status != 0) {
    Printf("%s open error %d [%s]\n", name, status, ErrorText(status));
    return status;
  }
  std::unique_ptr<FileBuffer> out(new (std::nothrow) BeOSFileBuffer(ZString(hostPath), 1));
  status = out != nullptr ? out->Open(false) : ERR_FILE_OPEN;
  if (status != 0) {
    Printf("%s open error %d [%s]\n", hostPath, status, ErrorText(status));
    in->Close();
    return status;
  }
  if (reporter == nullptr)
    Printf("COPY %s [%09llx]\n", name, static_cast<unsigned long long>(size));
  unsigned char buffer[kCopyBytes];
  status = Directory::CopyEntry(out.get(), in.get(), 0, static_cast<long long>(size), buffer,
                                kCopyBytes, reporter);
  int const closedOut = out->Close();
  int const closedIn = in->Close();
  if (status == 0) status = closedOut != 0 ? closedOut : closedIn;
  if (status != 0) return status;
  return Update(1);
}

int Fat32Volume::CopyVolWaveFileToRecovery() {
  if (IsHostDrive()) return 0;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  DirMatch m;
  int status = InitFindFirst(&m, kWavePattern, 0);
  if (status != 0) return status;
  DirEntry* e = m.FindFirst(0);
  if (e == nullptr) return 0;
  char file[13] = {};
  e->MakeFilename(file);
  char volumePath[32];
  std::snprintf(volumePath, sizeof volumePath, "%s\\%s", kWaveFolder, file);
  std::string const disk = ::FAT::RecoveryDiskFolder(volumeID);
  if (disk.empty()) return ERR_DIR_NOT_FOUND;
  std::string const waves = disk + "/waves";
  if (!IsHostFolder(waves)) {
    BDirectory parent(disk.c_str());
    if (parent.InitCheck() != B_OK || parent.CreateDirectory("waves", nullptr) != B_OK)
      return ERR_DIR_NOT_FOUND;
  }
  std::string const host = waves + "/" + HostComponent(file);
  return CopyMorvuFileToHost(host.c_str(), volumePath, nullptr);
}
