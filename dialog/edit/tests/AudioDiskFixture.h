// The dialogs over a real audio disk: a FAT32 image made by mkfs.vfat and
// initialised by the recorder as a Broadcast-WAV disk (512-byte clusters),
// served as the engine's one volume and the save volume, with the file
// system of a private machine root (the boot drive "C" is a host folder).
// The controller runs as its task; tests walk the screens with keys and
// read the disk back with mtools, sox and libsndfile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/KeyScript.h"
#include "control/inc/ClusterMap.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/AudioFolderFiles.h"
#include "tests/support/FatFixture.h"
#include "tests/support/DiskImage.h"
#include "tests/support/FatTools.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "tests/support/scsi/ImageTarget.h"

namespace disktest {

using namespace dialogtest;

inline constexpr long long kBias = SampleNumber::kBias;

// One volume, group 0, holding the audio files in \AUDIO by identifier.
class DiskEngine : public controltest::RecordingEngine {
 public:
  DiskEngine() { TracksPerDisk(24); }
  FileVolume* SaveVolume() const override { return volume; }
  FileVolume* OpSysVolume() const override { return volume; }
  FileVolume* Volume(int disk) const override { return disk == 0 ? volume : nullptr; }
  int Volume2Group(int disk) const override { return disk == 0 && volume != nullptr ? 0 : -1; }
  int Volume2Disk(int disk) const override { return disk == 0 && volume != nullptr ? 0 : -1; }
  int GroupFirstVolume(int group) const override {
    return group == 0 && volume != nullptr ? 0 : -1;
  }
  Directory* AudioDir(int v) const override {
    return v == 0 ? testsupport::AudioFolder(volume) : nullptr;
  }
  AudioFile* GetFile(FileID id) override {
    return testsupport::AudioFileByID(volume, AudioDir(0), id);
  }
  // The archive mark of the files some region uses, as the disks keep it.
  int ClearMarks() override {
    testsupport::ClearArchiveMarks(AudioDir(0));
    return 0;
  }
  int MarkRegion(Region* region, int, int, ClusterMap* map) override {
    std::unique_ptr<AudioFile> f(GetFile(region->File()));
    if (f == nullptr) return 23;
    f->Entry()->Attributes(static_cast<unsigned char>(f->Entry()->Attributes() | 0x20));
    f->Dir()->SetDirty(f->Entry());
    return map != nullptr ? map->MarkRegion(region) : 0;
  }
  void UpdateFileInfo(AudioFile* file, unsigned long dataBytes, unsigned long offsetBytes,
                      SampleNumber start, int track, int project, int kind, int now) override {
    char description[256] = {};
    theController->BuildBWAVHeaderDescription(description, 256, project, track, start);
    file->UpdateBWAVHeader(static_cast<unsigned long long>(start.Unbias().Sample()), offsetBytes,
                           dataBytes, track, kind, description, now);
  }
  // A new file in \\AUDIO for a track.
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int, int) override {
    (void)bytes;
    newFiles.push_back(track);
    if (volume == nullptr || full) return nullptr;
    *id = FileID(next++);
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id->ID());
    if (volume->CreateFile(path, 0) != 0) return nullptr;
    return GetFile(*id);
  }
  std::vector<int> newFiles;
  unsigned long next = 0x100;
  bool full = false;
  // The waveform overviews made (last only or all).
  int MakeWaves(LongOpBlock*, int lastOnly) override {
    waves.push_back(lastOnly);
    return 0;
  }
  // The disk as the engine's mounted audio volume, when a test says so.
  int IsMountedAudioVolume(int v) const override { return mountedAudio && v == 0 ? 1 : 0; }
  FileVolume* volume = nullptr;
  std::vector<int> waves;
  bool mountedAudio = false;
};

class AudioDiskTest : public dialogtest::KeyScript<DialogTest> {
 protected:
  // The disk at SCSI id 0 is volume 0 to the engine and the file system alike.
  static constexpr unsigned kId = 0;

  controltest::CountingEngine* MakeEngine() override {
    disk = new DiskEngine;
    recorder = disk;
    return disk;
  }
  void SetUp() override {
    DialogTest::SetUp();
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      ASSERT_EQ(SCSI::Init(), 0);
      FileSystem::Init();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    ASSERT_NE(theFileSystem, nullptr);
    savedMap = ClusterMap::engine;
    ClusterMap::engine.updateFileInfo = [](AudioFile*, unsigned long, SampleNumber const&) {};
    image = machine.temp + "/audio.img";
    ASSERT_EQ(fattools::MakeRecorderImage(image, "TABLES"), "");
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image));
    auto* mounted = new Fat32Volume(kId, 0);
    ASSERT_TRUE(fattest::PutVolume(theFileSystem, kId, mounted));
    savedKind = FileSystem::VolFileSysType(kId);
    FileSystem::VolFileSysType(kId, FileSystem::kAudioFAT32);
    ASSERT_EQ(mounted->Mount(0), 0) << log->Text();
    ASSERT_EQ(mounted->Initialize("RECORDER", 512), 0) << log->Text();
    for (char const* folder : {"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\BACKUP"})
      ASSERT_EQ(mounted->CreateDir(folder, 0, false), 0) << folder;
    // Mounted again as initialised, so that the drive's clusters are the
    // volume's audio clusters.
    ASSERT_EQ(mounted->Unmount(0), 0);
    ASSERT_EQ(mounted->Mount(0), 0) << log->Text();
    ASSERT_TRUE(mounted->IsNativeBWAV());
    disk->volume = mounted;
    bytes = mounted->BytesPerAudioCluster();
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
    fillRatio = RegionList::ClusterFillRatio();
    disk->Mount();
    disk->InstalledTracksMask(ChannelMaskTemplate<PhysicalChannelMaskType>(0xFFFFFF, 0));
    controller->Prefs()->SingleDiskConfigID(0);
    controller->Prefs()->FileNameOption(0);
    controller->Prefs()->FileNameFormat(0);
  }
  void TearDown() override {
    DialogTest::TearDown();
    RegionList::ClusterFillRatio(fillRatio);
    ClusterMap::engine = savedMap;
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    FileSystem::VolFileSysType(kId, savedKind);
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    FileSystem::Quit();
    SCSI::Quit();
    platform::Clock::Get().SetAutoAdvance(false);
  }

  FileVolume* Volume() const { return disk->volume; }
  // A project on the disk, made current, with nothing on its tracks.
  void Current(int n, char const* name) {
    controller->Prefs()->CurProject(n);
    ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 0, 0), 0) << log->Text();
    controller->Song()->Reset(1);
    ASSERT_EQ(controller->DoNameProject(n, name, nullptr, nullptr), 0);
  }
  static int16_t Counter(long long at) { return static_cast<int16_t>((at * 7 + 3) & 0xFFFF); }
  // A file as recording leaves it: clusters of samples that count the time
  // line from `at` (unbiased), its header naming the project and track.
  void Recorded(int project, int track, unsigned long id, long long at, int clusters) {
    char name[40];
    std::snprintf(name, sizeof name, "\\AUDIO\\%08lx.SND", id);
    ASSERT_EQ(Volume()->CreateFile(name, 0), 0);
    std::unique_ptr<AudioFile> f(disk->GetFile(FileID(id)));
    ASSERT_NE(f, nullptr);
    char description[256] = {};
    theController->BuildBWAVHeaderDescription(description, 256, project, track,
                                              SampleNumber(kBias + at));
    f->CreateBWAVHeader(static_cast<unsigned long>(f->Dir()->EntryIndex(f->Entry())), 48000, 2,
                        static_cast<unsigned long long>(at), 0, 0, track, 0, description);
    std::string data(bytes, '\0');
    for (int c = 0; c < clusters; c++) {
      unsigned long cluster = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0);
      for (long long k = 0; k < spc; k++) {
        auto const v = static_cast<uint16_t>(Counter(at + c * spc + k));
        data[static_cast<size_t>(2 * k)] = static_cast<char>(v & 0xFF);
        data[static_cast<size_t>(2 * k + 1)] = static_cast<char>(v >> 8);
      }
      ASSERT_EQ(Volume()->WriteClusters(data.data(), f->Tail(), bytes / 512), 0);
    }
    f->UpdateBWAVHeader(static_cast<unsigned long long>(at), 0,
                        static_cast<unsigned long>(clusters) * bytes, track, 0, description, 0);
    ASSERT_EQ(Volume()->Update(1), 0);
    f.reset();
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  // A region of the current song: clusters [from, from + count) of the
  // file at `at` (unbiased).
  void Place(int track, unsigned long id, long long at, int from, int count) {
    Song* s = controller->Song();
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(new Region(SampleNumber(kBias + at), FileID(id),
                                             SampleNumber(from * spc), SampleNumber(count * spc)),
                                  1);
  }

  // A program's run; its errors in the test's failure.
  platform::RunResult Tool(std::string const& program, std::vector<std::string> args) {
    return fattools::Tool(program, std::move(args), "C.UTF-8");
  }
  bool Run(std::string const& program, std::vector<std::string> args) {
    platform::RunResult const r = Tool(program, std::move(args));
    EXPECT_TRUE(r.Succeeded()) << program << ": " << r.output << r.errors;
    return r.Succeeded();
  }
  // The names in a folder of the image, as mtools lists them.
  std::set<std::string> Names(std::string const& folder) {
    return testsupport::MdirNames(Tool("/usr/bin/mdir", {"-b", "-i", image, "::" + folder}).output);
  }
  // A file of the image copied out by mtools; empty when that fails.
  std::string CopyOut(std::string const& path) {
    std::string const host = machine.temp + "/out-" + std::to_string(copies++) + ".wav";
    return Run("/usr/bin/mcopy", {"-n", "-i", image, "::" + path, host}) ? host : "";
  }
  // Dialog ticks until row 0 reads the text: the controller's long
  // commands wait on the clock (the link's slaves).
  void Until(std::string row0) {
    row0.resize(16, ' ');
    for (int i = 0; i < 400 && Row0() != row0; i++) DialogTicks(1);
    EXPECT_EQ(Row0(), row0);
  }
  // Dialog ticks until the screen reads both rows: mounting and unmounting
  // the floppy give the drive time to settle.
  void Shown(std::string row0, std::string row1) {
    row0.resize(16, ' ');
    row1.resize(16, ' ');
    for (int i = 0; i < 400 && (Plain(Row0(), row0) != row0 || Plain(Row1(), row1) != row1); i++)
      DialogTicks(1);
    Screen(row0, row1);
  }
  void Type(std::string const& text) {
    for (char c : text)
      Key(c == ' '               ? static_cast<unsigned>(Buttons::SPACE)
          : c >= '0' && c <= '9' ? 109u + static_cast<unsigned>(c - '0')
                                 : 119u + static_cast<unsigned>(c - 'A'));
  }
  // From the main screen through the menus to an entry, and into it.
  void Menu(std::vector<std::string> const& path) {
    ASSERT_TRUE(OnMain());
    Key(Buttons::MENUPREV);
    for (std::string const& entry : path) {
      WalkTo(entry);
      Key(Buttons::ENTER);
    }
  }

  DiskEngine* disk = nullptr;
  std::string image;
  unsigned long bytes = 0;
  unsigned long savedBytes = 0;
  long long spc = 0;
  int savedKind = 0;
  int fillRatio = 0;
  int copies = 0;
  ClusterMap::Engine savedMap{};
};

}  // namespace disktest
