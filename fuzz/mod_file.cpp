// Feeds a tracker module (.MOD) to the module import's reader, as IMPORT
// MOD reads the file it was given: the whole file, its layout taken or the
// file refused whole. A module taken has its channel and sample counts
// from its tag, and every position of its order plays a pattern that lies
// inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialog/edit/ModImportDialogs.h"
#include "file/filelib/audio/DirEntry.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The memory volume with directory entries, which the reader sizes the
// file by: an audio disk's volume (SCSI id 0), whose files the reader finds
// by their entries. On a host drive's id the reader would look for the
// file in the drive's host folder instead and never reach the module.
class EntryVolume : public recordmem::MemoryVolume {
 public:
  EntryVolume() : recordmem::MemoryVolume(0) {}
  DirEntry* FindFile(char const* path, unsigned char) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    entry.Size(it->second.data.size());
    return &entry;
  }
  DirEntry entry;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  fuzzsupport::Volume();  // the machine root, the log and the file system
  static EntryVolume* volume = new EntryVolume;
  volume->files["SONG.MOD"].data.assign(reinterpret_cast<char const*>(data), size);
  ModFile mod("SONG.MOD");
  int const status = mod.Load(volume);
  if (status != 0) return 0;
  if (size < static_cast<size_t>(ModFile::kHeaderBytes)) std::abort();
  int const channels = mod.NumChannels();
  if (channels != 4 && channels != 6 && channels != 8) std::abort();
  if (mod.NumSamples() != 15 && mod.NumSamples() != 31) std::abort();
  if (mod.SongLength() > 128) std::abort();
  for (int p = 0; p < mod.NumPatterns(); ++p) {
    unsigned char const* pattern = mod.Pattern(p);
    if (pattern == nullptr) std::abort();
  }
  if (mod.Pattern(mod.NumPatterns()) != nullptr) std::abort();
  // The patterns lie within the file.
  if (static_cast<size_t>(ModFile::kHeaderBytes) +
          static_cast<size_t>(mod.NumPatterns()) * static_cast<size_t>(channels) * 256 >
      size)
    std::abort();
  return 0;
}
