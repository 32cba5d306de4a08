// Feeds damaged recorder audio disks to the mount and to what the recorder
// does on them: the input's first byte chooses the 20- or the 32-bit table,
// the rest changes the disk's structures (fuzz/AudioImage.h). The volume is
// mounted as an audio volume, walked, recorded on (units taken reserved and
// added to a new take, its header written), changed by name (long names
// made, renamed, moved and removed), its reserved units reclaimed and the
// whole volume checked with repair, mounted again and written back. A
// write past the disk's end, a crash or a loop is a finding.
#include <cstdint>
#include <string>

#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/Fault.h"
#include "fuzz/AudioImage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/VolumeWalk.h"

namespace {

using fuzzsupport::AudioImage;

AudioImage const& Image(int width) {
  static AudioImage const images[2] = {fuzzsupport::BuildAudioImage(2, nullptr),
                                       fuzzsupport::BuildAudioImage(3, nullptr)};
  return images[width == 2 ? 0 : 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  int const width = size > 0 && (data[0] & 1) != 0 ? 2 : 3;
  AudioImage const& image = Image(width);
  Fat32Volume* v =
      fuzzsupport::PutAudioImage(image, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  if (v == nullptr || v->Mount(1) != 0) return 0;
  fuzzsupport::Walk(v, 16);
  // A take on the damaged disk, as the recorder makes one.
  fuzzsupport::RecordTake(v, "\\AUDIO\\00000002.SND", 2, 2);
  v->Update(1);
  if (v->CreateDir("\\USER\\A folder with a long name", 0, true) == 0) {
    fuzzsupport::WriteAudioVolumeFile(v, "\\USER\\A folder with a long name\\Notes of a take.txt",
                                      std::string(100, 'n'), true);
    v->RenameFile("\\USER\\A folder with a long name\\Notes of a take.txt", "Renamed notes.txt");
    v->MoveFile("\\USER\\A folder with a long name\\Renamed notes.txt", "\\USER\\");
    v->RemoveDir("\\USER\\A folder with a long name", 1, true);
  }
  v->RemoveFile("\\USER\\A file with a long name.txt");
  v->RemoveFile("\\AUDIO\\00000001.SND");
  v->ReclaimReservedClusters(1);
  v->Update(1);
  Fault fault(1);
  v->CheckIntegrity(&fault);
  if (v->Mount(1) == 0) {
    fuzzsupport::Walk(v, 16);
    v->Update(1);
    v->Unmount(1);
  }
  return 0;
}
