// What the audio-volume benchmarks share: a FAT32 disk image with 32 KB
// clusters made by mkfs.vfat, put on the SCSI bus and mounted as the one
// audio volume, and an engine that knows only that volume.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/scsi/ImageTarget.h"

namespace bench {

// Runs a set-up command quietly; a failed set-up ends the benchmark.
inline void RunOrAbort(std::string const& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::abort();
}

// A fresh folder /tmp/morvu-bench-NAME-XXXXXX holding boot/SUB, with boot
// as the machine root; the disk image goes at folder/disk.img.
inline std::string MakeBenchFolder(std::string const& name, std::string const& sub) {
  std::string pattern = "/tmp/morvu-bench-" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::create_directories(pattern + "/boot/" + sub);
  setenv("MORVU_BOOT", (pattern + "/boot").c_str(), 1);
  platform::HostPaths::SetRoot("");
  return pattern;
}

// The folder of a benchmark (as MakeBenchFolder makes it), the path of its
// disk image and the audio volume mounted from it.
struct BenchDisk {
  // False when the folder is there already.
  bool Make(std::string const& name, std::string const& sub) {
    if (!dir.empty()) return false;
    dir = MakeBenchFolder(name, sub);
    image = dir + "/disk.img";
    return true;
  }
  std::string dir;
  std::string image;
  Fat32Volume* volume = nullptr;
};

// The SCSI bus and the volume manager started; both stopped, and the
// benchmark's folder removed, when the program ends.
inline void StartVolumes(std::string const& folder) {
  static std::string removed;
  removed = folder;
  SCSI::Init();
  FileSystem::Init();
  std::atexit([] {
    FileSystem::Quit();
    SCSI::Quit();
    std::filesystem::remove_all(removed);
  });
}

// A fresh FAT32 image of `bytes` with 64 sectors to a cluster.
inline void MakeFat32Image(std::string const& image, long long bytes) {
  RunOrAbort("/usr/sbin/mkfs.vfat --mbr=y -F 32 -s 64 -S 512 -n BENCH -C " + image + " " +
             std::to_string(bytes / 1024));
}

// The image as the disk of SCSI id `id`, mounted as an audio volume with
// its \AUDIO folder; the volume manager owns and deletes it.
inline Fat32Volume* MountAudioVolume(unsigned id, std::string const& image) {
  SCSI::InstallDevice(id, new sim::ImageTarget(id, image));
  theFileSystem->ResetVolume(id);
  SystemVolume* slot = theFileSystem->SysVolume(id);
  if (slot == nullptr) std::abort();
  FileVolume* old = slot->GetFileVolume();
  auto* volume = new Fat32Volume(id, 0);
  slot->SetFileVolume(volume);
  delete old;
  FileSystem::VolFileSysType(id, FileSystem::kAudioFAT32);
  if (volume->Mount(0) != 0 || volume->CreateDir("\\AUDIO", 0, false) != 0) std::abort();
  FileSystem::BytesPerCluster(static_cast<int>(volume->BytesPerCluster()));
  return volume;
}

// Audio file n of the \AUDIO folder.
inline std::string AudioFileName(unsigned n) {
  char name[32];
  std::snprintf(name, sizeof name, "\\AUDIO\\%08X.SND", n);
  return name;
}

// A new audio file `name` of the volume, as the engine opens one; null when
// it could not be made.
inline AudioFile* NewAudioFile(Fat32Volume* volume, std::string const& name) {
  if (volume->CreateFile(name.c_str(), 0) != 0) return nullptr;
  DirMatch m;
  if (volume->InitFindFirst(&m, name.c_str(), 0) != 0) return nullptr;
  DirEntry* e = m.FindFirst(0);
  return e != nullptr ? new AudioFile(volume, m.Dir(), e) : nullptr;
}

// A new file `name` of the volume written a cluster at a time: fill(block,
// k) fills cluster k into the block (it keeps what the cluster before left)
// and returns how many of its bytes to write.
template <class Fill>
void WriteClusters(Fat32Volume* volume, std::string const& name, long long clusters, Fill fill) {
  if (volume->CreateFile(name.c_str(), 0) != 0) std::abort();
  FileBuffer* f = nullptr;
  if (volume->FileOpen(&f, name.c_str(), 1, false, false) != 0) std::abort();
  std::vector<unsigned char> block(volume->BytesPerCluster(), 0);
  for (long long k = 0; k < clusters; ++k) {
    int const n = fill(block, k);
    int written = 0;
    if (f->Write(block.data(), n, &written) != 0) std::abort();
  }
  volume->FileClose(f);
}

// The engine of a machine whose only disk is `volume` (set by the bench).
class OneVolumeEngine : public QD6 {
 public:
  OneVolumeEngine() { TracksPerDisk(24); }
  FileVolume* Volume(int v) const override { return v == 0 ? volume : nullptr; }
  FileVolume* SaveVolume() const override { return volume; }
  int GroupFirstVolume(int group) const override { return group == 0 ? 0 : -1; }
  int Volume2Group(int v) const override { return v == 0 ? 0 : -1; }
  int Volume2Disk(int v) const override { return v == 0 ? 0 : -1; }
  Fat32Volume* volume = nullptr;
};

// A fresh FAT32 image of `bytes` for the disk, mounted as the audio volume
// of SCSI id `id` and made the engine's only disk.
inline void MountFreshVolume(BenchDisk& disk, unsigned id, long long bytes,
                             OneVolumeEngine* engine) {
  MakeFat32Image(disk.image, bytes);
  disk.volume = MountAudioVolume(id, disk.image);
  engine->volume = disk.volume;
}

// The file of take t, the numbers from 0x100 on.
inline std::string TakeFileName(int t) { return AudioFileName(static_cast<unsigned>(0x100 + t)); }

}  // namespace bench
