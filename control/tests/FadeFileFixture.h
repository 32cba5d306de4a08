// Crossfades rendered for real: audio files on a FAT image disk (made by
// mkfs.vfat, read back by mtools), their clusters' samples on the simulated
// DSP board, which renders the queued operations through the storage front
// end. Clusters of 1024 samples (2 KB), the board's edit grid of 16.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/tests/BoardDrivers.h"
#include "control/tests/GridAudio.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "Fade.h"
#include "engine/QD6.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "tests/support/FatFixture.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"

namespace fadetest {

constexpr long long S = 1024;  // samples per cluster
constexpr long long kBias = SampleNumber::kBias;

using controltest::GridAudio;

// The engine's file side over one mounted volume (disk group 0), and its
// renders handed to the board.
class DiskEngine : public QD6 {
 public:
  int IsReal() const override { return 1; }
  FileVolume* Volume(int disk) const override { return disk == 0 ? volume : nullptr; }
  int GroupFirstVolume(int group) const override {
    return group == 0 && volume != nullptr ? 0 : -1;
  }
  unsigned long DiskFree(int group) const override { return group == 0 ? freeKb : 0; }
  AudioFile* GetNewFile(FileID* id, int track, unsigned long bytes, int a, int b) override {
    if (full) return nullptr;
    return GetNewVolumeFile(0, id, track, bytes, a, b, SampleNumber(0));
  }
  AudioFile* GetNewVolumeFile(int, FileID* id, int, unsigned long, int, int,
                              SampleNumber) override {
    if (full || volume == nullptr) return nullptr;
    FileID const made(nextId++);
    if (volume->CreateFile(Name(made).c_str(), 0) != 0) return nullptr;
    *id = made;
    return Open(made);
  }
  AudioFile* GetFile(FileID id) override { return Open(id); }
  int DeleteFile(FileID id, int) override {
    deleted.push_back(id.ID());
    return volume->RemoveFile(Name(id).c_str());
  }
  int UpdateVolumes() override { return volume->Update(1); }
  int MungeClusters(MungeOp const* ops, int count, int spc) override {
    batches++;
    return theStorage->ComputeMungeBlock(ops, static_cast<unsigned short>(count), spc);
  }
  // The board's gain render as far as the edit needs it: each region into
  // a new file of its samples halved, at the same place.
  int GainChange(int, ::RegionList* source, ::RegionList* result, double startDB,
                 double endDB) override {
    gains.push_back({startDB, endDB});
    for (RegionList::Position p = source->GetHeadPosition(); p != nullptr;) {
      Region const* r = source->GetNext(p);
      std::unique_ptr<AudioFile> from(Open(r->File()));
      FileID id;
      std::unique_ptr<AudioFile> to(GetNewVolumeFile(0, &id, 0, 0, 0, 0, SampleNumber(0)));
      if (!from || !to) return 33;
      long long const spc = static_cast<long long>(volume->SamplesPerCluster());
      long long const n = r->Length().Sample();
      unsigned long c = 0;
      for (long long k = 0; k * spc < n; ++k) {
        c = to->GrowFile(c);
        std::vector<int32_t> v(spc, 0);
        for (long long i = 0; i < spc && k * spc + i < n; ++i) {
          long long const o = r->FileOffset().Sample() + k * spc + i;
          unsigned long const unit = from->NextCluster(from->FirstAudioCluster(), o / spc);
          v[i] = store->Get(from->RawAudioCluster(unit).ID(), spc)[o % spc] / 2;
        }
        store->Write(to->RawAudioCluster(c).ID(), 0, v.data(), spc);
      }
      to->SetFileSize(FileSystem::Samples2Bytes(r->Length()));
      result->AddTail(new Region(r->StartSample(), id, SampleNumber(0), r->Length()), 1);
    }
    volume->Update(1);
    return 0;
  }
  std::vector<std::pair<double, double>> gains;
  std::shared_ptr<sim::t31::ClusterStore> store;
  static std::string Name(FileID id) {
    char name[40];
    std::snprintf(name, sizeof name, "\\AUDIO\\%08lX.SND", id.ID());
    return name;
  }
  AudioFile* Open(FileID id) {
    DirMatch m;
    if (volume->InitFindFirst(&m, Name(id).c_str(), 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    return e != nullptr ? new AudioFile(volume, m.Dir(), e) : nullptr;
  }

  Fat32Volume* volume = nullptr;
  unsigned long nextId = 0x100;
  bool full = false;
  unsigned long freeKb = 1u << 30;
  std::vector<unsigned long> deleted;
  int batches = 0;
};

class FadeFileTest : public fattest::FatTest {
 public:
  void SetUp() override {
    FatTest::SetUp();
    ASSERT_TRUE(sim::t31::WriteFirmwareImages(Host("home/morvu/drivers")));
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(S * FileSystem::ByteRatio()));
    oldEngine = theQD6;
    theQD6 = &engine;
    std::string const image = temp + "/audio.img";
    ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "4", "-S",
                                                       "512", "-C", image, "16384"})
                    .Succeeded());
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"}).Succeeded());
    engine.volume = MountImage(image, FileSystem::kAudioFAT32);
    ASSERT_NE(engine.volume, nullptr);
    ASSERT_EQ(engine.volume->SamplesPerCluster(), static_cast<unsigned long>(S));
    ASSERT_EQ(sim::t31::InstallBoards({}), B_OK);
    controltest::StartBoardDrivers();
    if (HasFatalFailure()) return;
    store = sim::t31::InstalledBoard(0)->Store();
    engine.store = store;
    Fade::InitMunge();
  }
  void TearDown() override {
    Fade::InitMunge();
    RegionList::SetFadeRenderer(nullptr);
    for (auto& f : files) delete f.second;
    files.clear();
    controltest::StopBoardDrivers();
    theQD6 = oldEngine;
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    FatTest::TearDown();
  }

  // A recorded file of n clusters whose samples come from seed.
  FileID Recorded(int clusters, int seed) {
    FileID id;
    AudioFile* f = engine.GetNewVolumeFile(0, &id, 0, 0, 0, 0, SampleNumber(0));
    EXPECT_NE(f, nullptr);
    unsigned long c = 0;
    for (int k = 0; k < clusters; ++k) {
      c = f->GrowFile(c);
      EXPECT_NE(c, 0u);
      std::vector<int32_t> v(S);
      for (long long i = 0; i < S; ++i) v[i] = Pattern(seed, k * S + i);
      store->Write(f->RawAudioCluster(c).ID(), 0, v.data(), S);
      OnDisk(c, v);
    }
    delete f;
    EXPECT_EQ(engine.volume->Update(1), 0);
    return id;
  }
  // The samples of a file's cluster on the image too, as the board's
  // disk holds them for whoever reads the file (the top of the 24 bits in
  // each sample's bytes, little-endian).
  void OnDisk(unsigned long cluster, std::vector<int32_t> const& v) {
    size_t const width = FileSystem::Samples2Bytes(SampleNumber(1));
    std::vector<unsigned char> bytes(engine.volume->BytesPerCluster(), 0);
    for (size_t i = 0; i < v.size() && (i + 1) * width <= bytes.size(); ++i)
      for (size_t b = 0; b < width; ++b)
        bytes[i * width + b] = static_cast<unsigned char>(
            static_cast<uint32_t>(v[i]) >> (8 * (b + 3 - std::min<size_t>(width, 3))));
    EXPECT_EQ(engine.volume->WriteCluster(bytes.data(), cluster), 0);
  }
  static int32_t Pattern(int seed, long long offset) {
    return static_cast<int32_t>((offset * 7919 + seed * 104729) % 0x200000) - 0x100000;
  }

  // What the list plays from first over n samples, read from the board's
  // clusters through each region's file.
  std::vector<int32_t> Play(RegionList const& list, long long first, long long n) {
    std::vector<int32_t> out(static_cast<size_t>(n), 0);
    for (RegionList::Position p = list.GetHeadPosition(); p != nullptr;) {
      Region const* r = list.GetNext(p);
      AudioFile* f = FileOf(r->File());
      if (f == nullptr) {
        ADD_FAILURE() << "no file " << std::hex << r->File().ID();
        continue;
      }
      for (long long s = r->StartSample().Sample(); s <= r->EndSample().Sample(); ++s) {
        if (s < first || s >= first + n) continue;
        long long const offset = r->Sample2Offset(SampleNumber(s)).Sample();
        unsigned long const unit = f->NextCluster(f->FirstAudioCluster(), offset / S);
        out[s - first] = store->Get(f->RawAudioCluster(unit).ID(), S)[offset % S];
      }
    }
    return out;
  }
  // Compares what track t of the song plays over [first, first + n) with
  // expect(p), passing over the samples within `window` of a join; the first
  // five that differ are reported, at their place from `origin`.
  void ExpectPlayed(::Song& song, int t, long long first, long long n, long long origin,
                    long long window, std::function<int32_t(long long)> const& expect,
                    std::vector<long long> const& joins) {
    std::vector<int32_t> const got = Play(*song.RegionList(t), first, n);
    int bad = 0;
    for (long long i = 0; i < n && bad < 5; ++i) {
      long long const p = first + i;
      bool near = false;
      for (long long j : joins) near = near || (p >= j - window && p <= j + window);
      if (near || got[i] == expect(p)) continue;
      ADD_FAILURE() << "track " << t << " sample " << p - origin << ": " << got[i] << " not "
                    << expect(p);
      bad++;
    }
  }
  AudioFile* FileOf(FileID id) {
    auto it = files.find(id.ID());
    if (it != files.end()) return it->second;
    AudioFile* f = engine.Open(id);
    if (f != nullptr) files[id.ID()] = f;
    return f;
  }
  // Free clusters of the image as mtools counts them.
  long long FreeClusters() {
    platform::RunResult d = Tool("/usr/bin/mdir", {"-i", path, "::"});
    size_t const at = d.output.rfind("bytes free");
    EXPECT_NE(at, std::string::npos) << d.output;
    size_t begin = d.output.rfind('\n', at);
    std::string number;
    for (size_t i = begin == std::string::npos ? 0 : begin; i < at; ++i)
      if (d.output[i] >= '0' && d.output[i] <= '9') number += d.output[i];
    return std::stoll(number) / (S * FileSystem::ByteRatio());
  }

  GridAudio audio;
  DiskEngine engine;
  std::shared_ptr<sim::t31::ClusterStore> store;
  std::map<unsigned long, AudioFile*> files;
  unsigned long savedBytes = 0;
  QD6* oldEngine = nullptr;
};

}  // namespace fadetest
