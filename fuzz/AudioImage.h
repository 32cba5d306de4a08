// The recorder's audio disk for the fuzz targets: a 4 MB disk at SCSI id 4
// laid out as INIT DISK lays a native disk (32 KB clusters, units of three,
// label "MORVU_BWAV"), once with the 20-bit and once with the 32-bit table,
// and filled through the volume: the recorder's folders, a recorded take
// with its header unit, a file with a long name. A target's `fill` adds
// its own files before the image is kept.
//
// An input changes a kept image by XOR over its windows: the first sector
// of the first units (the root, the folders, the take), the first table
// sectors of both copies, the first boot-area sectors and the partition
// sector. An empty input is the sound disk, so the fuzzer starts from a
// mountable volume and every byte it sets is a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MorvuSwitches.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FatSlot.h"
#include "fuzz/ImageDisk.h"

namespace fuzzsupport {

constexpr unsigned kAudioDiskId = 4;
constexpr size_t kAudioDiskBytes = 4 * 1024 * 1024;
constexpr unsigned long kAudioUnit = 3 * 32768;

struct AudioImage {
  std::vector<unsigned char> bytes;
  std::vector<std::pair<size_t, size_t>> windows;  // offset, length
};

// A fresh volume object for the disk in the id's slot, of the recorder's own
// format.
inline Fat32Volume* NewAudioVolume() { return NewFatVolume(kAudioDiskId, FileSystem::kAudioFAT32); }

inline ImageDisk* AudioDisk() {
  static ImageDisk* disk = [] {
    InitDisks();
    // The crash-recovery copies go to the host's disk: not per input.
    MORVU_useCFTFlag = 0;
    auto* d = new ImageDisk(kAudioDiskId, kAudioDiskBytes);
    SCSI::InstallDevice(kAudioDiskId, d);
    return d;
  }();
  return disk;
}

// False when the file could not be made or written whole.
inline bool WriteAudioVolumeFile(Fat32Volume* v, char const* path, std::string const& bytes,
                                 bool longName) {
  FileBuffer* buffer = nullptr;
  if (v->FileOpen(&buffer, path, 1, longName, false) != 0) return false;
  int written = 0;
  bool const wrote = buffer->Write(bytes.data(), static_cast<int>(bytes.size()), &written) == 0 &&
                     written == static_cast<int>(bytes.size());
  if (v->FileClose(buffer) != 0) {
    delete buffer;
    return false;
  }
  return wrote;
}

// A take as the recording engine leaves it: header record, units taken
// reserved and added, the header written at the next update.
inline void RecordTake(Fat32Volume* v, char const* path, int units, unsigned fileNumber) {
  if (v->CreateFile(path, 0) != 0) return;
  DirMatch m;
  if (v->InitFindFirst(&m, path, 0) != 0) return;
  DirEntry* e = m.FindFirst(0);
  if (e == nullptr) return;
  AudioFile file(v, m.Dir(), e);
  char description[256] = "PROJ001 Fuzz disk          TRK001";
  file.CreateBWAVHeader(fileNumber, 48000, 3, 0, 0, 0, 1, 0, description);
  std::vector<unsigned char> pcm(kAudioUnit);
  unsigned long bytes = 0;
  for (int k = 0; k < units; ++k) {
    unsigned long unit = 0;
    unsigned long cluster = v->FAT()->GetRawAudioCluster(&unit, true);
    if (cluster == 0) break;
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<unsigned char>(i * 7 + k);
    v->WriteCluster(pcm.data(), unit);
    int flags = RFATFile::kReserved;
    if (file.AddCluster(&cluster, kAudioUnit, &flags) != 0) break;
    bytes += kAudioUnit;
  }
  file.UpdateBWAVHeader(0, 0, bytes, 1, 0, description, 0);
}

// width: 2 for the 20-bit table, 3 for the 32-bit one.
inline AudioImage BuildAudioImage(int width, std::function<void(Fat32Volume*)> const& fill) {
  ImageDisk* disk = AudioDisk();
  std::fill(disk->data.begin(), disk->data.end(), 0);
  Fat32Volume* v = NewAudioVolume();
  if (v == nullptr) Fail("no volume slot");
  int const format = 3 | ((width + 1) << 8);
  if (theFileSystem->Initialize(static_cast<int>(kAudioDiskId), format, 32768, "MORVU_BWAV",
                                nullptr, 0, 0, 3) != 0)
    Fail("cannot lay out the audio disk");
  v = dynamic_cast<Fat32Volume*>(theFileSystem->Volume(static_cast<int>(kAudioDiskId)));
  if (v == nullptr || (!v->IsMounted() && v->Mount(0) != 0)) Fail("cannot mount the audio disk");
  for (char const* folder : {"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\USER"})
    if (v->CreateDir(folder, folder[1] == 'U' ? 0x10 : 0x02, false) != 0)
      Fail("cannot make a folder");
  RecordTake(v, "\\AUDIO\\00000001.SND", 3, 1);
  if (!WriteAudioVolumeFile(v, "\\USER\\A file with a long name.txt", std::string(700, 'x'), true))
    Fail("cannot write a file of the sound disk");
  if (fill) fill(v);
  if (v->Update(1) != 0) Fail("cannot write the audio disk");
  BootSector const* boot = v->BootSector();
  size_t const sector = boot->BytesPerSector();
  size_t const bias = static_cast<size_t>(boot->HiddenSectors());
  size_t const fat = static_cast<size_t>(boot->FirstFATSector());
  size_t const perFAT = static_cast<size_t>(boot->SectorsPerFAT());
  size_t const data = static_cast<size_t>(boot->FirstDataSector());
  v->Unmount(1);

  AudioImage image;
  image.bytes = disk->data;
  auto window = [&](size_t first, size_t sectors) {
    if ((first + sectors) * sector <= image.bytes.size())
      image.windows.emplace_back(first * sector, sectors * sector);
  };
  // The folders and the table first: what a short input reaches.
  for (size_t unit = 0; unit < 4; ++unit) window(data + unit * (kAudioUnit / sector), 1);
  window(fat, 1);
  window(bias, 3);
  window(fat + perFAT, 1);
  window(0, 1);
  for (size_t unit = 4; unit < 8; ++unit) window(data + unit * (kAudioUnit / sector), 1);
  if (perFAT > 1) window(fat + 1, perFAT < 4 ? perFAT - 1 : 3);
  return image;
}

// The image of the width the input's first byte chooses, changed by the
// rest of the input, on the disk; a new volume object for it.
inline Fat32Volume* PutAudioImage(AudioImage const& image, uint8_t const* delta, size_t size) {
  ImageDisk* disk = AudioDisk();
  disk->data = image.bytes;
  size_t at = 0;
  for (auto const& [offset, length] : image.windows)
    for (size_t i = 0; i < length && at < size; ++i) disk->data[offset + i] ^= delta[at++];
  return NewAudioVolume();
}

}  // namespace fuzzsupport
