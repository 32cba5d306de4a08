// Feeds damaged project and song files to their loading from a recorder
// audio disk (fuzz/AudioImage.h, both table widths): the disk holds a text
// project PROJ01.TXT, a binary project PROJ02.BIN and a text song, all
// saved by the recorder's own save. The input changes one project and the
// song by XOR (byte 0: bit 0 the 20-bit table, bit 1 the binary project,
// bit 2 the second group of 24 tracks, bit 3 cut each file at its change; bytes
// 1 and 2: the length of the project's change, the rest is the song's).
// The files are written through the volume, loaded as the controller loads
// them, saved again and loaded once more: what was saved must load.
#include <cstdint>
#include <string>
#include <vector>

#include "FileID.h"
#include "SampleNumber.h"
#include "control/inc/ProjectFiles.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "fuzz/AudioImage.h"
#include "fuzz/FuzzSupport.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"

namespace {

using fuzzsupport::AudioImage;

constexpr char kSong[] = "\\PROJECTS\\SONG01.TXT";
// A disk's files hold one group of 24 tracks.
constexpr int kTracks = Song::kFileTracks;

struct Seed {
  AudioImage image;
  std::string text, binary, song;  // the files as saved
};

std::string ReadFile(Fat32Volume* v, char const* path) {
  FileBuffer* buffer = nullptr;
  std::string out;
  if (v->FileOpen(&buffer, path, 0, false, false) != 0) return out;
  char chunk[4096];
  for (int got = 0; buffer->Read(chunk, sizeof chunk, &got) == 0 && got > 0;)
    out.append(chunk, static_cast<size_t>(got));
  v->FileClose(buffer);
  return out;
}

// A song with regions on every track, undo levels and a name.
void MakeSong(Song* s) {
  s->Reset(1);
  s->Name("Fuzz project");
  for (int t = 0; t < Song::kTracks; t++) {
    if (s->RegionList(t) == nullptr) s->RegionList(t, new RegionList(10));
    for (int r = 0; r < 3; r++)
      s->RegionList(t)->AddTail(
          new Region(SampleNumber(SampleNumber::kBias + 100000LL * r + 1000 * t),
                     FileID(0x00100000ul + 64ul * static_cast<unsigned long>(t) +
                            static_cast<unsigned long>(r)),
                     SampleNumber(64 * r), SampleNumber(500 + t)),
          1);
  }
}

Seed const& Seeds(int width) {
  static Seed seeds[2];
  Seed& seed = seeds[width == 2 ? 0 : 1];
  if (seed.image.bytes.empty()) {
    seed.image = fuzzsupport::BuildAudioImage(width, [&](Fat32Volume* v) {
      Song song(SampleNumber(0), 0, nullptr);
      MakeSong(&song);
      M_SetProjectFnames(1);
      if (M_SaveProject(1, &song, v, 1, M_TmpPath, M_TxtPath, M_BinPath, kTracks, 0) != 0)
        fuzzsupport::Fail("cannot save the text project");
      seed.text = ReadFile(v, M_TxtPath);
      M_SetProjectFnames(2);
      if (M_SaveProject(2, &song, v, 0, M_TmpPath, M_TxtPath, M_BinPath, kTracks, 0) != 0)
        fuzzsupport::Fail("cannot save the binary project");
      seed.binary = ReadFile(v, M_BinPath);
      if (M_SaveSong(&song, v, kSong, kTracks, 0, 1, 99) != 0)
        fuzzsupport::Fail("cannot save the song");
      seed.song = ReadFile(v, kSong);
    });
  }
  return seed;
}

// The saved file changed by the input's bytes.
std::string Changed(std::string file, uint8_t const* delta, size_t size, bool cut) {
  for (size_t i = 0; i < size; ++i) {
    if (i < file.size())
      file[i] = static_cast<char>(file[i] ^ delta[i]);
    else
      file.push_back(static_cast<char>(delta[i]));
  }
  if (cut && size < file.size()) file.resize(size);
  return file;
}

int Load(Song* song, Fat32Volume* v, int project, int first) {
  M_SetProjectFnames(project);
  int any = 0, here = 0, replace = 1, mode = 0;
  long rate = 0;
  return M_LoadProject(song, project, v, M_TxtPath, M_BinPath, kTracks, first, 0, &any, &here,
                       &replace, &mode, &rate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  uint8_t const flags = size > 0 ? data[0] : 0;
  int const width = (flags & 1) != 0 ? 2 : 3;
  bool const binary = (flags & 2) != 0;
  int const first = (flags & 4) != 0 ? kTracks : 0;
  bool const cut = (flags & 8) != 0;
  size_t const split = size >= 3 ? static_cast<size_t>(data[1] | data[2] << 8) : 0;
  uint8_t const* rest = size >= 3 ? data + 3 : data + size;
  size_t const restSize = size >= 3 ? size - 3 : 0;
  size_t const projectSize = split < restSize ? split : restSize;

  Seed const& seed = Seeds(width);
  Fat32Volume* v = fuzzsupport::PutAudioImage(seed.image, nullptr, 0);
  if (v == nullptr || v->Mount(1) != 0) fuzzsupport::Fail("the sound disk does not mount");
  int const project = binary ? 2 : 1;
  M_SetProjectFnames(project);
  // The sound disk has room for every file an input makes.
  if (!fuzzsupport::WriteAudioVolumeFile(
          v, binary ? M_BinPath : M_TxtPath,
          Changed(binary ? seed.binary : seed.text, rest, projectSize, cut), false) ||
      !fuzzsupport::WriteAudioVolumeFile(
          v, kSong, Changed(seed.song, rest + projectSize, restSize - projectSize, cut), false))
    fuzzsupport::Fail("cannot write the changed files");

  Song song(SampleNumber(0), 0, nullptr);
  if (Load(&song, v, project, first) == 0) {
    // What the recorder saves it must load again.
    M_SetProjectFnames(3);
    if (M_SaveProject(3, &song, v, binary ? 0 : 1, M_TmpPath, M_TxtPath, M_BinPath, kTracks,
                      first) == 0) {
      Song again(SampleNumber(0), 0, nullptr);
      if (Load(&again, v, 3, first) != 0) fuzzsupport::Fail("a saved project does not load");
    }
  }
  Song loose(SampleNumber(0), 0, nullptr);
  if (M_LoadSong(&loose, v, kSong, kTracks, first) == 0) {
    if (M_SaveSong(&loose, v, "\\PROJECTS\\SONG02.TXT", kTracks, first, 1, 99) == 0) {
      Song again(SampleNumber(0), 0, nullptr);
      if (M_LoadSong(&again, v, "\\PROJECTS\\SONG02.TXT", kTracks, first) != 0)
        fuzzsupport::Fail("a saved song does not load");
    }
  }
  v->Unmount(1);
  return 0;
}
