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

#include "Drivers/Audio.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/tests/FatFixture.h"
#include "graphics/Grafix.h"
#include "model/Song.h"
#include "sim/clock/ClockDriver.h"

namespace projecttest {

// One disk group of 24 tracks on volume 0, which is also the system volume.
class VolumeEngine : public QD6 {
 public:
  VolumeEngine() { TracksPerDisk(24); }
  FileVolume* SaveVolume() const override { return volume; }
  FileVolume* OpSysVolume() const override { return volume; }
  FileVolume* Volume(int disk) const override { return disk == 0 ? volume : nullptr; }
  int Volume2Group(int disk) const override { return disk == 0 && volume != nullptr ? 0 : -1; }
  int Volume2Disk(int disk) const override { return disk == 0 && volume != nullptr ? 0 : -1; }
  int GroupFirstVolume(int group) const override {
    return group == 0 && volume != nullptr ? 0 : -1;
  }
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
  }
  void TearDown() override {
    M_SaveStepHook = nullptr;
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

  // The names in a folder of the image, as mtools lists them.
  std::set<std::string> Names(std::string const& folder) {
    platform::RunResult r = Tool("/usr/bin/mdir", {"-b", "-i", path, "::" + folder});
    std::set<std::string> names;
    size_t at = 0;
    while (at < r.output.size()) {
      size_t const end = r.output.find('\n', at);
      std::string line =
          r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? r.output.size() : end + 1;
      size_t const slash = line.rfind('/');
      if (slash != std::string::npos) line = line.substr(slash + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) names.insert(line);
    }
    return names;
  }
  // A file of the image as mcopy reads it; "<none>" when it is not there.
  std::string Extract(std::string const& file) {
    std::string const host = temp + "/extract.bin";
    ::unlink(host.c_str());
    platform::RunResult r = Tool("/usr/bin/mcopy", {"-n", "-i", path, "::" + file, host});
    if (!r.Succeeded()) return "<none>";
    return ReadHostFile(host);
  }

  std::unique_ptr<Grafix> grafix;
  VolumeEngine* engine = nullptr;
  std::unique_ptr<PlainAudio> audio;
  Controller* controller = nullptr;
  std::string image;
};

}  // namespace projecttest
