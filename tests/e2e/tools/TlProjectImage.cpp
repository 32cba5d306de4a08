// Writes a foreign (OpenTL) project onto a new HFS+ disk image, as the
// end-to-end tests put one at a SCSI id of the simulated machine: the disk
// formatted by the engine's formatter, a project "Song.tl" holding the given
// WAV file in its audio folder, and two tracks written by the OpenTL writer:
//   slot 1 "Kick": silence to 3,000, then the file from 0 to its end;
//   slot 3 "Pad":  silence to 5,000, then the file's samples 200 to 20,200,
//                  then its samples 30,000 to 40,000.
// Usage: tl_project_image IMAGE BYTES WAV
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RTXSemaphore.h"
#include "file/filelib/records/FileSystem.h"
#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/ScsiManager.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/scsi/ImageTarget.h"

namespace {

// The one SCSI id used throughout: the image is installed, formatted, mounted and unmounted under
// it.
constexpr unsigned kId = 1;

// Returns 1 so that a caller can report and leave in one statement; the value travels up through
// Write and becomes the exit status of main.
int Fail(char const* what) {
  std::fprintf(stderr, "tl_project_image: %s\n", what);
  return 1;
}

// Puts the list into a temporary track and stores that track with a record naming its slot,
// project, volume and a freshly generated edit list file. The slot is text counted from 1 while
// index counts from 0, so slot "3" goes with index 2.
void Store(mxProject* song, MACVolume* mac, char const* slot, char const* name, int index,
           SoundEventList* list) {
  TrackObj track;
  track.SetTrackName(name);
  track.InstallNewEditList(list, 0);
  // The generated name is a heap string that this function must release, with std::free and not
  // delete.
  char* ds = song->GenerateUniqueEDLFileName(mac->GetVolumeName(), name);
  TrackQueryInfo record(slot, name, song->GetProjectId(), mac->GetVolumeName(), ds);
  std::free(ds);
  record.SetOrigTrackIndex(static_cast<unsigned short>(index));
  EventListHandler::GlobalPointer()->StoreEventInfo(&record, &track);
}

int Write(std::string const& image, long long bytes, std::string const& wav) {
  std::ifstream in(wav, std::ios::binary);
  // The extra parentheses round the first iterator keep this a variable; without them the line
  // would declare a function.
  std::string const sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also yields no characters, so a missing WAV and an empty one both
  // end here.
  if (sound.empty()) return Fail("no WAV file");
  if (!sim::ImageTarget::CreateImage(image, bytes)) return Fail("cannot make the image");
  SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image));
  TLHfsPlusFormat::HfsPlusFormat format(1);
  format.SetVolumeName("Songs");
  if (!format.InitializeDisk(0, static_cast<int>(kId))) return Fail("format failed");

  VolumeManager manager(5000);
  // The global points at a local object, so it is cleared again before this function returns
  // successfully.
  gVolumeManager = &manager;
  manager.NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
  MacWrap* wrap = MacWrap::GlobalPointer();
  int error = 0;
  // Exactly one partition is accepted, because the calls that follow all address partition number
  // 1.
  if (wrap->GetPartitions(0, kId, &error) != 1 || !wrap->MountPartition(0, kId, 1))
    return Fail("no HFS+ partition");
  auto* handle = new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 1));
  handle->SetFSIndicator(cMacHFSPlus);
  char name[64];
  MACVolume::GenVolumeName(0, kId, 1, name);
  auto* mac = static_cast<MACVolume*>(manager.NewVolume(kMacVolume, name, handle, 1));
  if (mac == nullptr) return Fail("no Mac volume");
  mxProject* song = mac->CreateTLProject("Song.tl");
  if (song == nullptr) return Fail("no project");
  manager.AddProject(song);
  uint32_t tl = 0, folder = 0, audio = 0;
  // Walks down from folder id 2, the root folder of an HFS+ volume. Each lookup needs the id the
  // one before it filled in, so the order matters and the first failure stops the chain.
  if (!mac->GetFolderId(2, "TL Projects", tl) || !mac->GetFolderId(tl, "Song.tl", folder) ||
      !mac->GetFolderId(folder, "Audio Files", audio))
    return Fail("no audio folder");

  char path[300];
  MACVolume::ConvertDirParmsToStr(audio, const_cast<char*>("source.wav"), path);
  auto* ds = new mxDataSet(path, mac, 1, 1);
  if (ds->GetDataSetHandle() == nullptr) return Fail("cannot create the sound file");
  // A short write counts as a failure: the result must equal the full size of the WAV, header
  // included.
  if (ds->vDataSetWrite(0, 1, static_cast<unsigned long>(sound.size()),
                        const_cast<char*>(sound.data()), false) != sound.size())
    return Fail("cannot write the sound file");
  // The data is committed and the writer deleted before the same path is opened again as sound
  // data.
  ds->vDataSetCommitWrites();
  delete ds;
  SoundData* source = SoundDataCreator::ExistingSoundData(mac->GetVolumeName(), path, kSoundWAV);
  if (source == nullptr) return Fail("the sound file does not read back");
  // Holds a reference of its own while the three events below are built on this one object; it is
  // dropped once both tracks are stored.
  source->vIncRefCount();
  auto const length = static_cast<unsigned long>(source->GetSoundDataLength());

  auto* plain = new SoundEventListPlus;
  plain->AppendSilence(3000);
  plain->Append(new UserSoundEvent(source, 0, length, 0, 0, 0, 0));
  Store(song, mac, "1", "Kick", 0, plain);
  auto* cut = new SoundEventListPlus;
  cut->AppendSilence(5000);
  // The arguments after the source are a start and a length, not an end: 200 and 20000 play
  // samples 200 to 20,200. After the silence this piece fills 5,000 to 25,000 on the track and the
  // next one 25,000 to 35,000, so the WAV needs at least 40,000 samples.
  cut->Append(new UserSoundEvent(source, 200, 20000, 0, 0, 0, 0));
  cut->Append(new UserSoundEvent(source, 30000, 10000, 0, 0, 0, 0));
  Store(song, mac, "3", "Pad", 2, cut);
  source->vDecRefCount();

  // Taken down from the inside out: tracks, projects, the volume's table entry, the volume, its
  // device handle, and then the mounted partition.
  delete TrackManager::ExistingPointer();
  if (!manager.RemoveVolumeProjects(mac->GetVolumeName())) return Fail("project not closed");
  manager.GetVolTable(kMacVolume)->RemoveVolume(mac);
  delete mac;
  delete handle;
  if (HMNT_RECORD* m = MountRecord(0, static_cast<unsigned char>(kId), 1); m && m->mounted)
    UnMountPart(m);
  gVolumeManager = nullptr;
  delete MacWrap::ExistingPointer();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: tl_project_image IMAGE BYTES WAV");
  // A private machine root for the library's own files; waits jump ahead.
  char tmpl[] = "/tmp/tlimageXXXXXX";
  // mkdtemp fills in the X's in place and returns the same buffer, so tmpl must be a writable
  // array that lives until the folder is removed.
  char* const root = ::mkdtemp(tmpl);
  if (root == nullptr) return Fail("no temporary folder");
  std::filesystem::create_directories(std::string(root) + "/volumes");
  ::setenv("MORVU_BOOT", root, 1);
  platform::HostPaths::SetRoot("");
  platform::Clock::Get().SetVirtual();
  platform::Clock::Get().SetAutoAdvance(true);
  RTXSemaphore::Init();
  SCSI::Init();
  FileSystem::Init();
  ScsiManager::Init();
  int rc = InitHPlus() == 0 ? 0 : Fail("no HFS+ engine");
  // Runs only when the engine came up; the clean-up below runs either way. A BYTES argument
  // without leading digits becomes 0 here.
  if (rc == 0) rc = Write(argv[1], std::atoll(argv[2]), argv[3]);
  DeleteReadBuffer();
  // The libraries quit in the reverse of their Init order, and their private root is deleted only
  // after that.
  FileSystem::Quit();
  SCSI::Quit();
  RTXSemaphore::Quit();
  std::filesystem::remove_all(root);
  return rc;
}
