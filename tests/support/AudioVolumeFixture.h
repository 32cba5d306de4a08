// The import's and the export's recorder: an audio volume (a FAT32 image
// made by mkfs.vfat) with its folders, the running controller over it and
// the archiver task on a host drive whose archive folder is the test's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MorvuSwitches.h"
#include "archiver/ArchiverTask.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/ImportFixture.h"
#include "control/inc/ContCommand.h"
#include "tests/support/AudioFileEngine.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"

namespace archivertest {

using projecttest::kBias;

// New audio files in \AUDIO of the volume; none once the test says the
// disk is full.
class ImportEngine : public projecttest::FileEngine {
 public:
  AudioFile* GetNewFile(FileID* id, int, unsigned long, int, int) override {
    made++;
    AudioFile* file = NewVolumeFile(0, id);
    // Another writer takes the room the import counted on.
    if (fillAfterCheck && file != nullptr)
      volume->ReserveFile("\\FILLER.BIN", volume->FreeBytes() - 100 * 1024);
    return file;
  }
  // A file on the volume itself, as the RA2424 import asks for it.
  AudioFile* GetNewVolumeFile(int v, FileID* id, int, unsigned long, int, int,
                              SampleNumber) override {
    return volume != nullptr && v == volume->VolumeID() ? NewVolumeFile(0, id) : nullptr;
  }
  bool fillAfterCheck = false;
  // As the engine with disks: the word length of the audio files follows.
  int SetAudioFormat(int code) override {
    FileSystem::ByteRatio(code == 2 ? 3 : 2);
    return QD6::SetAudioFormat(code);
  }
  int made = 0;
  // Every file of the test lies on the one volume.
  int File2Volume(FileID) const override { return 0; }
};

class AudioVolumeTest : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    if (HasFatalFailure()) return;
    auto* e = new ImportEngine;
    theQD6 = e;
    delete files;
    files = e;
    engine = e;
    imports = e;
    // Room beyond the space kept for recording on every track of the disk.
    std::string const big = temp + "/audio.img";
    platform::RunResult r = fattools::Tool(
        "/usr/sbin/mkfs.vfat",
        {"--mbr=y", "-F", "32", "-s", "2", "-S", "512", "-n", "AUDIOVOL", "-C", big, "180000"});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
    for (char const* folder : {"::AUDIO", "::PROJECTS", "::RECOVERY", "::BACKUP", "::WAVEFORM"})
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", big, folder}).Succeeded());
    image = big;
    Mount(big);
    files->volume = engine->volume;
    bytes = Volume()->BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    savedRatio = FileSystem::ByteRatio();
    controller->Prefs()->CurProject(7);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 0, 0), 0) << log->Text();
    controller->Song()->Reset(1);
    controller->Prefs()->ImportDestination(0);
    controller->Prefs()->DefaultStartMask(0);
    display = std::make_unique<Display>(nullptr);
    // The animator reads the boards from its first tick on: a test's own
    // are in place before the controller starts.
    if (std::unique_ptr<Audio> own = Boards()) {
      boards = std::move(own);
      audio.reset();
    }
    ASSERT_EQ(controller->Schedule(), B_OK);

    folder = Host("home/import");
    std::filesystem::create_directories(folder);
    archiver = std::make_unique<ArchiverTask>();
    archiver->Device(kHostDrive);
    archiver->BackgroundModeFlag(1);
    archiver->ArchiveFolderPath("/boot/home/import");
    ASSERT_EQ(archiver->Schedule(), B_OK);
  }
  void TearDown() override {
    archiver.reset();
    delete controller;
    controller = nullptr;
    boards.reset();
    display.reset();
    FileSystem::ByteRatio(savedRatio);
    MORVU_grafixWaveFlag = 0;
    AudioProjectTest::TearDown();
  }

  // Audio boards of the test's own in place of the plain ones.
  virtual std::unique_ptr<Audio> Boards() { return nullptr; }
  // The step run on the controller's task between two of its ticks, as the
  // recorder's own song changes run: the tick reads the song meanwhile.
  int OnController(std::function<int()> step) {
    struct Step : ContCommand {
      explicit Step(std::function<int()> s) : ContCommand(0, 0, 0, 0, 0), step(std::move(s)) {}
      char const* Name() const override { return "TestStep"; }
      int Execute() override { return step(); }
      std::function<int()> step;
    } command(std::move(step));
    return controller->SendCommand(&command, 0);
  }

  std::string Path(std::string const& name) const { return folder + "/" + name; }
  void Sox(std::string const& name, std::string const& options, double seconds) {
    std::string const out =
        archivertest::Shell("sox -n " + options + " '" + Path(name) + "' synth " +
                            std::to_string(seconds) + " sine 300-3000 vol 0.7");
    ASSERT_TRUE(std::filesystem::exists(Path(name))) << out;
  }
  void Bwav(std::string const& name, int rate, int channels, int format, long frames,
            unsigned long long reference) {
    ASSERT_NO_FATAL_FAILURE(
        importtest::WriteBwav(Path(name), rate, channels, format, frames, reference));
  }
  // sox's reading of one channel of a file as raw signed samples.
  std::string SoxRaw(std::string const& file, int channel, int bits,
                     std::string const& effects = "") {
    std::string const out = temp + "/sox.raw";
    ::unlink(out.c_str());
    archivertest::Shell("sox '" + file + "' -t raw -e signed -b " + std::to_string(bits) + " '" +
                        out + "' remix " + std::to_string(channel) + " " + effects);
    std::ifstream in(out, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int Add(std::string const& name, int track, int rate = 0, int bits = 0) {
    std::string copy = name;
    return archiver->AddFile(copy.data(), &track, rate, bits, 0);
  }
  // The import request, run unattended on the archiver task to its end.
  void Import() {
    ASSERT_EQ(archiver->Import(), 0);
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int stable = 0;
    while (stable < 4 && std::chrono::steady_clock::now() < end) {
      stable = archiver->Parked() && archiver->State() == Archiver::kIdle ? stable + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(stable, 4) << "state " << archiver->State();
  }
  // The audio of a region as mtools copies its file out of the volume.
  std::string RegionBytes(Region const* r, int bps) {
    std::string const raw = Extract("AUDIO/" + Name(r->File().ID()));
    // Each cluster holds whole samples; the bytes past them are unused.
    size_t const used = bytes / bps * bps;
    std::string all;
    for (size_t at = 0; at < raw.size(); at += bytes)
      all += raw.substr(at, std::min(used, raw.size() - at));
    size_t const from = static_cast<size_t>(r->FileOffset().Sample()) * bps;
    size_t const n = static_cast<size_t>(r->Length().Sample()) * bps;
    return from <= all.size() ? all.substr(from, n) : std::string();
  }
  // A take of \AUDIO holding the samples, whole samples to a cluster.
  void Take(unsigned long id, std::string const& samples, int bps) {
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id);
    ASSERT_EQ(Volume()->CreateFile(path, 0), 0);
    AudioFile* f = files->GetFile(FileID(id));
    ASSERT_NE(f, nullptr);
    size_t const per = bytes / bps * bps;
    for (size_t at = 0; at < samples.size(); at += per) {
      unsigned long c = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&c, 0, &flags), 0);
      std::string data(bytes, '\0');
      std::string const part = samples.substr(at, per);
      std::memcpy(data.data(), part.data(), part.size());
      ASSERT_EQ(Volume()->WriteClusters(data.data(), f->Tail(), bytes / 512), 0);
    }
    delete f;
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  std::vector<Region const*> Regions(RegionList const* list) {
    std::vector<Region const*> out;
    if (list == nullptr) return out;
    for (RegionList::Position p = list->GetHeadPosition(); p != nullptr;)
      out.push_back(list->GetNext(p));
    return out;
  }
  std::vector<std::string> Messages() { return archivertest::TakeMessages(*archiver); }

  static constexpr int kHostDrive = FileSystem::kNumSCSI + 2;
  std::string folder;
  ImportEngine* imports = nullptr;
  std::unique_ptr<Display> display;
  std::unique_ptr<Audio> boards;
  std::unique_ptr<ArchiverTask> archiver;
  int savedRatio = 2;
};

}  // namespace archivertest
