// A recorder with a real audio disk (a FAT image served at a SCSI id, its
// \AUDIO files named by identifier), the controller's project files on it,
// and the simulated tape drive of the machine at kTape over a SIMH tape
// image. The archiver task runs on its own thread; the test plays the
// dialogs (marks, confirmations, set steps) and the controller task.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "archiver/ArchiverTask.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/AudioFileEngine.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/DataSet.h"
#include "model/FileMap.h"
#include "model/Project.h"
#include "model/System.h"
#include "platform/devfs/DeviceRegistry.h"
#include "sim/scsi/ScsiTarget.h"
#include "tests/support/FatTools.h"
#include "tests/support/FsckFat.h"

namespace archivertest {

// The engine with disks makes restored files on the track's group when
// that group's disk has room for them, and reads every take from it.
class TakeEngine : public projecttest::FileEngine {
 public:
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int, int) override {
    if (track < 0 || track >= 24 || volume == nullptr) return nullptr;
    if (volume->FreeBytes() < static_cast<long long>(bytes) + 4096) {
      Printf("No space in group %c for %08xH bytes", 'A', static_cast<unsigned>(bytes));
      return nullptr;
    }
    return NewVolumeFile(0, id);
  }
  // Every take lies on the one audio disk.
  int File2Volume(FileID) const override { return 0; }
  // A disk is formatted as the recorder's engine formats it.
  int InitDisk(int id, int clusterBytes, int metaClusters, int kind, int waves, int x) override {
    RealQD6B formatter;
    return formatter.InitDisk(id, clusterBytes, metaClusters, kind, waves, x);
  }
};

class ProjectArchiveTest : public projecttest::AudioProjectTest {
 protected:
  static constexpr int kProject = 7;
  static constexpr int kTracks = 4;

  void SetUp() override {
    AudioProjectTest::SetUp();
    // The fixture's engine, with restores.
    files = SwapEngine<TakeEngine>();
    storage = new Storage;
    theStorage = storage;
    cardCount = 1;
    tapeImage = temp + "/backup.tap";
    std::ofstream(tapeImage, std::ios::binary).flush();
  }
  void TearDown() override {
    archiver.reset();
    AudioProjectTest::TearDown();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kArchiveDisk));
    theStorage = nullptr;
    delete storage;
    cardCount = 0;
  }

  // The tape drive at kTape over the image, of that capacity in bytes.
  void LoadTape(long long capacity = 1LL << 30) {
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    sim::ScsiTarget::Identity identity;
    identity.vendor = "SONY";
    identity.product = "SDX-700C";
    identity.type = 1;
    identity.removable = true;
    tape = std::make_shared<sim::TapeTarget>(identity, tapeImage, capacity);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kTape), tape), B_OK);
    ASSERT_NE(SCSI::Scan(kTape), nullptr);
  }

  // A removable FAT32 disk at kArchiveDisk, as the archive medium, of
  // clusters of that many sectors.
  static constexpr unsigned kArchiveDisk = 5;
  void LoadArchiveDisk(int sectorsPerCluster = 2) {
    archiveImage = temp + "/archive.img";
    ::unlink(archiveImage.c_str());
    platform::RunResult r =
        Tool("/usr/sbin/mkfs.vfat",
             {"--mbr=y", "-F", "32", "-s", std::to_string(sectorsPerCluster), "-S", "512", "-n",
              "ARCHIVE", "-C", archiveImage, std::to_string(80 * 1024)});
    ASSERT_TRUE(r.Succeeded()) << r.output << r.errors;
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kArchiveDisk));
    sim::ScsiTarget::Identity identity;
    identity.removable = true;
    identity.product = "ARCHIVE DISK";
    disk = std::make_shared<sim::DiskTarget>(identity, archiveImage);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kArchiveDisk), disk),
              B_OK);
    ASSERT_NE(SCSI::Scan(kArchiveDisk), nullptr);
    FileSystem::VolFileSysType(kArchiveDisk, FileSystem::kFAT32);
  }
  // The archive disk's volume for mtools: "IMAGE@@OFFSET" of its first
  // partition (the recorder's format puts it a track in).
  std::string ArchiveVolume() const {
    std::ifstream in(archiveImage, std::ios::binary);
    unsigned char mbr[512] = {};
    in.read(reinterpret_cast<char*>(mbr), sizeof mbr);
    unsigned long long lba = 0;
    if (in && mbr[510] == 0x55 && mbr[511] == 0xAA && mbr[0x1C2] != 0)
      lba = mbr[0x1C6] | mbr[0x1C7] << 8 | mbr[0x1C8] << 16 |
            static_cast<unsigned long long>(mbr[0x1C9]) << 24;
    return archiveImage + "@@" + std::to_string(lba * 512);
  }
  // A file or folder listing of the archive disk as mtools sees it.
  std::string ArchiveFile(std::string const& file) {
    std::string const host = temp + "/archived.bin";
    ::unlink(host.c_str());
    platform::RunResult r =
        Tool("/usr/bin/mcopy", {"-n", "-i", ArchiveVolume(), "::" + file, host});
    return r.Succeeded() ? ReadHostFile(host) : "<none>";
  }
  // fsck.fat's check of the archive disk's volume.
  platform::RunResult FsckArchive() {
    std::string const part = temp + "/archive.part";
    bool const inPartition = fsckfat::CopyPartition(archiveImage, part);
    return Tool("/usr/sbin/fsck.fat", {"-n", inPartition ? part : archiveImage});
  }
  std::string ArchiveDir(std::string const& folder) {
    platform::RunResult r = Tool("/usr/bin/mdir", {"-b", "-i", ArchiveVolume(), "::" + folder});
    return r.output + r.errors;
  }

  // Another tape in the drive: the bus is scanned again (the audio disk
  // served again as it is on its image).
  void SwapTape(std::string const& newImage) {
    SCSI::Quit();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    tapeImage = newImage;
    std::ofstream(tapeImage, std::ios::binary).flush();
    SCSI::Init();
    LoadTape();
    Mount(image);
    files->volume = engine->volume;
    archiver->SaveVolume(Volume());
  }

  // A recorder disk: FAT32 whose data area starts on a whole audio cluster,
  // initialised by the volume itself (so its audio clusters are
  // metaclusters and its AUDIO folder keeps the on-disk ".WAV" table), a
  // machine that knows no project yet.
  void NativeDisk(std::string const& name) {
    image = temp + "/" + name;
    ASSERT_EQ(fattools::MakeRecorderImage(image, "RECORDER"), "");
    Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Initialize("RECORDER", 512), 0) << log->Text();
    for (char const* folder : {"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\BACKUP", "\\RESTORE"})
      ASSERT_EQ(v->CreateDir(folder, 0, false), 0) << folder;
    ASSERT_EQ(v->Unmount(0), 0);
    ASSERT_EQ(v->Mount(0), 0) << log->Text();
    ASSERT_TRUE(v->IsNativeBWAV());
    engine->volume = v;
    files->volume = v;
    files->next = 0x200;
    bytes = v->BytesPerAudioCluster();
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
    ASSERT_NO_FATAL_FAILURE(StartOnFreshVolume(v));
  }

  // The archiver task on the device, its save volume the audio disk.
  void StartArchiver(int device) {
    archiver = std::make_unique<ArchiverTask>();
    archiver->SaveVolume(Volume());
    archiver->Device(device);
    archiver->RestoreMap(&restoreMap);
    ASSERT_EQ(archiver->Schedule(), B_OK);
    ASSERT_TRUE(Settle());
  }

  // A take: a file of n clusters whose bytes follow from the seed, as a
  // recording leaves different samples in every cluster.
  std::string MakeTake(unsigned long id, int n, unsigned seed) {
    if (Volume()->IsNativeBWAV())
      MakeWaveFile(id, n);
    else
      MakeFile(id, n);
    AudioFile* f = files->GetFile(FileID(id));
    EXPECT_NE(f, nullptr);
    std::string all;
    unsigned x = seed * 2654435761u + 1;
    for (unsigned long c = f != nullptr ? f->FirstAudioCluster() : 0;
         f != nullptr && c != 0 && f->IsValidCluster(c); c = f->NextCluster(c, 1)) {
      std::string data(bytes, '\0');
      for (char& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 23);
      }
      EXPECT_EQ(Volume()->WriteClusters(data.data(), c, bytes / 512), 0);
      all += data;
    }
    delete f;
    EXPECT_EQ(Volume()->Update(1), 0);
    return all;
  }

  // A file of n clusters as recording leaves it on a broadcast-wave disk:
  // its header cluster in front, the on-disk entry a ".WAV" file.
  void MakeWaveFile(unsigned long id, int n) {
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id);
    ASSERT_EQ(Volume()->CreateFile(path, 0), 0);
    std::unique_ptr<AudioFile> f(files->GetFile(FileID(id)));
    ASSERT_NE(f, nullptr);
    char description[256] = {};
    std::snprintf(description, sizeof description, "PROJ%03d TAKE %08lx", kProject, id);
    f->CreateBWAVHeader(static_cast<unsigned long>(f->Dir()->EntryIndex(f->Entry())), 48000, 2, 0,
                        0, 0, 0, 0, description);
    for (int i = 0; i < n; i++) {
      unsigned long c = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&c, 0, &flags), 0);
    }
    f->UpdateBWAVHeader(0, 0, static_cast<unsigned long>(n) * bytes, 0, 0, description, 0);
    ASSERT_EQ(Volume()->Update(1), 0);
    f.reset();
    ASSERT_EQ(Volume()->Update(1), 0);
  }

  // Project 7 with four tracks of takes, the first one edited into two
  // regions, and a locate point; the takes' bytes by file.
  void MakeProject(char const* name, int base = 3) {
    for (int t = 0; t < kTracks; t++) takes[0x101 + t] = MakeTake(0x101 + t, base + t, 17 + t);
    Project* entry = controller->System()->Projects()->GetProject(kProject);
    entry->Name(name);
    entry->Timestamp();
    controller->Prefs()->CurProject(kProject);
    ASSERT_EQ(controller->LoadProject(kProject, 1, nullptr, 0, 0), 0) << log->Text();
    Song* song = controller->Song();
    for (int t = 0; t < kTracks; t++) {
      // The song's own lists are filled: the setter would leave the one it
      // replaces to nobody.
      if (song->RegionList(t) == nullptr) song->RegionList(t, new RegionList(10));
      song->RegionList(t)->DestroyAll();
      long long const clusters = base + t;
      if (t == 0) {
        // A cut: the first cluster, then the rest later on.
        song->RegionList(t)->AddTail(new Region(SampleNumber(projecttest::kBias), FileID(0x101),
                                                SampleNumber(0), SampleNumber(spc)),
                                     1);
        song->RegionList(t)->AddTail(
            new Region(SampleNumber(projecttest::kBias + 10 * spc), FileID(0x101),
                       SampleNumber(spc), SampleNumber((clusters - 1) * spc)),
            1);
      } else {
        song->RegionList(t)->AddTail(
            new Region(SampleNumber(projecttest::kBias + 1000 * t), FileID(0x101 + t),
                       SampleNumber(0), SampleNumber(clusters * spc)),
            1);
      }
    }
    song->AddPoint(new LocatePoint(SampleNumber(projecttest::kBias + 4 * spc), 1, "CHORUS"));
    ASSERT_EQ(controller->SaveProject(kProject, 1, 0), 0) << log->Text();
    ASSERT_EQ(controller->SaveSystem(0), 0);
    signature = Regions(kProject);
  }

  // The project selected and marked for the backup, as the backup dialog
  // leaves it.
  void MarkForBackup(int format) {
    controller->ArchiveFormat(format);
    archiver->IncludeUndoLevels(99);
    archiver->TimeRange(Archiver::kAll);
    archiver->BackupMap(&offsets);
    controller->System()->Projects()->GetProject(kProject)->SelectedFlag(1);
    archiver->WorkingDataSet()->Name("SESSION");
    ASSERT_EQ(controller->DoMarkProject(kProject, archiver->WorkingDataSet()), 0) << log->Text();
    archiver->AddBlockCount(offsets.GroupCount(0) + 64);
  }

  // Every track's regions (start, length, file bytes) and the locate
  // points of a project as loaded from the disk now.
  std::string Regions(int project) {
    EXPECT_EQ(controller->LoadProject(project, 0, nullptr, 1, 0), 0) << log->Text();
    Song* song = controller->TempSong();
    std::string out;
    for (int t = 0; t < 24; t++) {
      RegionList* l = song->RegionList(t);
      if (l == nullptr) continue;
      for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
        Region* r = l->GetNext(p);
        out += std::to_string(t) + ":" + std::to_string(r->StartSample().Sample()) + "+" +
               std::to_string(r->Length().Sample()) + "@" +
               std::to_string(r->FileOffset().Sample()) + "=" + Digest(TakeBytes(r->File().ID())) +
               ";";
      }
    }
    for (int i = 0; i < song->NumPoints(); i++)
      out += std::string(song->SortedPoint(i)->Name()) + "@" +
             std::to_string(song->SortedPoint(i)->SongOffset().Sample()) + ";";
    return out;
  }
  // A file of \AUDIO as mtools reads it.
  std::string TakeBytes(unsigned long id) { return Extract("/AUDIO/" + Name(id)); }
  static std::string Digest(std::string const& bytes) {
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return std::to_string(bytes.size()) + "#" + std::to_string(h);
  }

  // The archiver's save volume the new one, and a machine that knows no
  // project yet.
  void StartOnFreshVolume(FileVolume* v) {
    if (archiver != nullptr) archiver->SaveVolume(v);
    controller->System()->Projects()->ResetAll();
    controller->Prefs()->CurProject(1);
    ASSERT_EQ(controller->LoadProject(1, 1, nullptr, 0, 0), 0) << log->Text();
    ASSERT_EQ(controller->SaveProject(1, 1, 0), 0);
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  // A fresh audio disk in place of the one the project was made on.
  void FreshDisk(int kilobytes = 8192) {
    image = MakeVolumeImage("fresh.img", kilobytes);
    for (char const* folder : {"AUDIO", "RESTORE"})
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, std::string("::") + folder}).Succeeded());
    Mount(image);
    files->volume = engine->volume;
    files->next = 0x200;
    ASSERT_NO_FATAL_FAILURE(StartOnFreshVolume(Volume()));
  }

  bool Settle() { return Settled(*archiver); }
  bool WaitForState(int s) { return ParkedIn(*archiver, {s}); }
  bool WaitForAny(std::initializer_list<int> states) { return ParkedIn(*archiver, states); }
  std::vector<std::string> Messages() { return TakeMessages(*archiver); }

  // A backup's walk up to its first set step, which then runs.
  void StartSetStep() {
    ASSERT_EQ(archiver->Backup(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    ASSERT_NO_FATAL_FAILURE(ConfirmToSetStep());
  }
  // The dialog's walk of a backup: the medium confirmed (formatted when
  // blank), one set step per data set, the run's end.
  void RunBackup() {
    ASSERT_NO_FATAL_FAILURE(StartSetStep());
    ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
    ASSERT_EQ(archiver->Set(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  }
  // The set steps on the medium that came next, to the run's end: one, or
  // two where a set was cut by the change.
  void FinishSets() {
    ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->Set(), 0);
    ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << log->Text();
    if (archiver->State() == Archiver::kSet) {
      ASSERT_EQ(archiver->Set(), 0);
      ASSERT_TRUE(WaitForState(Archiver::kIdle)) << log->Text();
    }
  }
  // The dialog's walk of an export, or of a backup in Broadcast-WAV form,
  // once its projects are marked: the medium confirmed, the set step, and
  // the state that step ends in.
  void RunExport() {
    ASSERT_EQ(archiver->Export(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    ASSERT_NO_FATAL_FAILURE(ConfirmToSetStep());
    ASSERT_TRUE(WaitForAny({Archiver::kIdle, Archiver::kExportingFiles, Archiver::kSet}))
        << log->Text();
  }
  // The restore of every set of the medium's catalogue, to its first set
  // step.
  void StartRestore() {
    ASSERT_EQ(archiver->Reset(), 0);
    ASSERT_EQ(archiver->Restore(1, 0xFFFFFFFFUL), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    ASSERT_GT(archiver->Catalog()->SetCount(), 0) << log->Text();
    for (int i = 0; i < archiver->Catalog()->SetCount(); i++)
      archiver->Catalog()->DataSet(i)->SelectedFlag(1);
    ConfirmToSetStep();
  }
  // The medium, or the restore's chosen sets, confirmed: to the first set
  // step, which then runs to the next step or to the end.
  void ConfirmToSetStep() {
    ASSERT_EQ(archiver->Confirm(1), 0);
    ASSERT_EQ(archiver->Ready(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->Set(), 0);
  }
  void RunConfirmedRestore() {
    ASSERT_NO_FATAL_FAILURE(ConfirmToSetStep());
    ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << log->Text();
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  }
  void RunRestore() {
    StartRestore();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << log->Text();
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  }
  // The restored project merged into the system: its number, 0 for none.
  int MergeRestored(char const* name) {
    ::DataSet* set = archiver->Catalog()->DataSet(0);
    EXPECT_NE(set, nullptr);
    if (set == nullptr) return 0;
    EXPECT_EQ(controller->DoMergeProjects(set, nullptr), 0) << log->Text();
    for (int n = 1; n <= 999; n++)
      if (Project const* p = controller->System()->Projects()->GetProject(n);
          p->IsDefined() && std::strncmp(p->Name(), name, std::strlen(name)) == 0)
        return n;
    return 0;
  }

  Storage* storage = nullptr;
  std::string tapeImage;
  std::shared_ptr<sim::TapeTarget> tape;
  std::shared_ptr<sim::DiskTarget> disk;
  std::string archiveImage;
  std::unique_ptr<ArchiverTask> archiver;
  OffsetMap offsets;
  FileMap restoreMap{1};
  std::map<unsigned long, std::string> takes;
  std::string signature;
};

}  // namespace archivertest
