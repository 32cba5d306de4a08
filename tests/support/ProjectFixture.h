// A controller whose engine serves one audio volume: an image disk made by
// mkfs.vfat, mounted as the recorder mounts it, holding the save files and
// the preferences. The controller is not started: tests call its executing
// methods on their own thread, as the controller task would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileBuffer.h"
#include "tests/support/FatFixture.h"
#include "iface/Grafix.h"
#include "tests/support/WaveCacheRestore.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "sim/clock/ClockDriver.h"
#include "tests/support/DiskImage.h"

namespace projecttest {

// Disk groups of 24 tracks: group 0 on volume 0, which is also the system
// volume, and, when a second disk is served, group 1 on volume 1.
class VolumeEngine : public QD6 {
 public:
  VolumeEngine() { TracksPerDisk(24); }
  // The machine's DSP cards, 24 tracks each.
  void Cards(int cards) { SetNumTracks(24 * cards); }
  FileVolume* SaveVolume() const override { return volume; }
  FileVolume* OpSysVolume() const override { return volume; }
  FileVolume* Volume(int disk) const override {
    return disk == 0 ? volume : disk == 1 ? second : nullptr;
  }
  int Volume2Group(int disk) const override { return Volume(disk) != nullptr ? disk : -1; }
  int Volume2Disk(int disk) const override { return Volume(disk) != nullptr ? 0 : -1; }
  int GroupFirstVolume(int group) const override {
    return group >= 0 && group <= 1 && Volume(group) != nullptr ? group : -1;
  }
  FileVolume* second = nullptr;
  int Mount() override {
    mounts++;
    return QD6::Mount();
  }
  int Unmount(int eject) override {
    unmounts++;
    return QD6::Unmount(eject);
  }
  FileVolume* volume = nullptr;
  int mounts = 0;
  int unmounts = 0;
};

class PlainAudio : public Audio {};

inline constexpr long long kBias = SampleNumber::kBias;

// A song told apart by its tag: its name and a region on each of the 24
// tracks of the group (files of group 0, as a group-0 disk reads them).
inline void MakeSong(Song* s, char const* tag, int regions = 1) {
  s->Reset(1);
  s->Name(tag);
  unsigned long const salt = static_cast<unsigned long>(tag[0]) << 12;
  for (int t = 0; t < 24; t++)
    for (int r = 0; r < regions; r++) {
      if (s->RegionList(t) == nullptr) s->RegionList(t, new RegionList(10));
      s->RegionList(t)->AddTail(
          new Region(SampleNumber(kBias + 100000LL * r + 1000 * t), FileID(salt + 64 * t + r),
                     SampleNumber(64 * r), SampleNumber(500 + t)),
          1);
    }
}

// The regions of `list` on the song's track t in place of what it held;
// `list` is deleted. The song keeps its own list: the setter would leave
// the one it replaces to nobody, and the engine may still hold it.
inline void SetTrack(Song* s, int t, RegionList* list) {
  RegionList* own = s->RegionList(t);
  if (own == nullptr) {
    s->RegionList(t, list);
    return;
  }
  own->DestroyAll();
  while (!list->IsEmpty()) own->AddTail(list->RemoveHead(), 1);
  delete list;
}

// Name and every region of the 24 tracks, to compare songs whole.
inline std::string Signature(Song const& s) {
  std::string out = s.Name();
  for (int t = 0; t < 24; t++) {
    RegionList const* l = s.RegionList(t);
    out += "|";
    if (l == nullptr) continue;
    for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
      Region const* r = l->GetNext(p);
      out += std::to_string(r->StartSample().Sample()) + "," +
             std::to_string(static_cast<unsigned long>(r->File())) + "," +
             std::to_string(r->FileOffset().Sample()) + "," + std::to_string(r->Length().Sample()) +
             ";";
    }
  }
  return out;
}

class ProjectTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    FatTest::SetUp();
    RTXEvent::Init();
    RTXQueue::Init();
    RTXTask::Init();
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    RTXTimer::Init();
    grafix = std::make_unique<Grafix>();
    engine = new VolumeEngine;
    theQD6 = engine;  // kept by QD6::Create
    audio = std::make_unique<PlainAudio>();
    controller = new Controller;
    image = MakeVolumeImage("vol.img", 8192);
    Mount(image);
    fillRatio = RegionList::ClusterFillRatio();
  }
  void TearDown() override {
    // A recalled project sets the lists' fill ratio for the whole program.
    RegionList::ClusterFillRatio(fillRatio);
    M_SaveStepHook = nullptr;
    if (secondKind >= 0) FileSystem::VolFileSysType(4, secondKind);
    delete controller;
    controller = nullptr;
    audio.reset();
    QD6::Quit();
    grafix.reset();
    RTXTimer::Quit();
    sim::UnregisterClockDriver();
    RTXTask::Quit();
    RTXQueue::Quit();
    RTXEvent::Quit();
    FatTest::TearDown();
  }

  // FAT16 with 1 KB clusters and the recorder's folders.
  std::string MakeVolumeImage(std::string const& name, int kilobytes) {
    std::string const file = temp + "/" + name;
    ::unlink(file.c_str());
    platform::RunResult r =
        fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "2", "-S", "512", "-n",
                                               "AUDIOVOL", "-C", file, std::to_string(kilobytes)});
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    for (char const* folder : {"PROJECTS", "RECOVERY", "BACKUP"}) {
      platform::RunResult m = Tool("/usr/bin/mmd", {"-i", file, std::string("::") + folder});
      EXPECT_TRUE(m.Succeeded()) << m.errors;
    }
    return file;
  }
  // Serves the image as volume 0 afresh: nothing of an earlier mount is
  // kept in memory.
  void Mount(std::string const& file) {
    engine->volume = MountImage(file);
    ASSERT_NE(engine->volume, nullptr);
  }
  FileVolume* Volume() const { return engine->volume; }
  // Puts another engine in the fixture's place (and theQD6's): the one it
  // replaces is deleted, as nothing keeps it; the new one goes with the
  // TearDown's QD6::Quit.
  void ReplaceEngine(VolumeEngine* next) {
    delete engine;
    engine = next;
    theQD6 = next;
  }
  // The engine replaced by a new one of type E on the same volume.
  template <class E>
  E* SwapEngine() {
    auto* next = new E;
    next->volume = engine->volume;
    ReplaceEngine(next);
    return next;
  }
  // A second disk at its own id, as volume 1 (group 1); its volume the one
  // given (made for id 4), or a plain one.
  void MountSecond(std::string const& file, Fat32Volume* volume = nullptr) {
    constexpr unsigned kSecondId = 4;
    SCSI::InstallDevice(kSecondId, new sim::ImageTarget(kSecondId, file));
    auto* mounted = volume != nullptr ? volume : new Fat32Volume(kSecondId, 0);
    ASSERT_TRUE(fattest::PutVolume(fs, kSecondId, mounted));
    if (secondKind < 0) secondKind = FileSystem::VolFileSysType(kSecondId);
    FileSystem::VolFileSysType(kSecondId, FileSystem::kFAT32);
    ASSERT_EQ(mounted->Mount(0), 0) << log->Text();
    engine->second = mounted;
    secondPath = file;
  }
  std::set<std::string> SecondNames(std::string const& folder) {
    std::string const keep = path;
    path = secondPath;
    std::set<std::string> names = Names(folder);
    path = keep;
    return names;
  }
  std::string secondPath;
  int secondKind = -1;

  // The names in a folder of the image, as mtools lists them.
  std::set<std::string> Names(std::string const& folder) {
    return testsupport::MdirNames(Tool("/usr/bin/mdir", {"-b", "-i", path, "::" + folder}).output);
  }
  // A file of the image as mcopy reads it; "<none>" when it is not there.
  std::string Extract(std::string const& file) {
    std::string const host = temp + "/extract.bin";
    ::unlink(host.c_str());
    platform::RunResult r = Tool("/usr/bin/mcopy", {"-n", "-i", path, "::" + file, host});
    if (!r.Succeeded()) return "<none>";
    return ReadHostFile(host);
  }

  // Project 7 current and loaded, its song made from the tag.
  void Current(char const* tag, int regions = 1) {
    controller->Prefs()->CurProject(7);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 0, 0), 0) << log->Text();
    MakeSong(controller->Song(), tag, regions);
  }
  std::string Loaded(int project = 7) {
    int const status = controller->LoadProject(project, 1, nullptr, 1, 0);
    return status == 0 ? Signature(*controller->Song()) : "status " + std::to_string(status);
  }
  std::string Expected(char const* tag, int regions = 1) {
    Song s(SampleNumber(0), 0, nullptr);
    MakeSong(&s, tag, regions);
    return Signature(s);
  }
  void WriteVolumeFile(char const* file, std::string const& bytes) {
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(Volume()->FileOpen(&buffer, file, 1, false, false), 0) << file;
    int written = 0;
    ASSERT_EQ(buffer->Write(bytes.data(), static_cast<int>(bytes.size()), &written), 0);
    ASSERT_EQ(Volume()->FileClose(buffer), 0);
  }

  std::unique_ptr<Grafix> grafix;
  VolumeEngine* engine = nullptr;
  std::unique_ptr<PlainAudio> audio;
  Controller* controller = nullptr;
  std::string image;
  int fillRatio = 0;
};

}  // namespace projecttest
