// An engine that serves the audio files of \\AUDIO on volume 0 by
// identifier, as the engine with disks does, for the project tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>

#include "tests/support/AudioFolderFiles.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "control/inc/ClusterMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include <string>
#include <vector>

namespace projecttest {

// Serves the audio files of \AUDIO on volume 0 by identifier, as the engine
// with disks does.
class FileEngine : public projecttest::VolumeEngine {
 public:
  // By the name in the folder's entries, as renames leave it.
  AudioFile* GetFile(FileID id) override {
    return testsupport::AudioFileByID(volume, testsupport::AudioFolder(volume), id);
  }
  AudioFile* NewVolumeFile(int v, FileID* id) {
    if (v != 0 || full) return nullptr;
    *id = FileID(next++);
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id->ID());
    if (volume->CreateFile(path, 0) != 0) return nullptr;
    return GetFile(*id);
  }
  // Marks as the engine with disks keeps them, in memory: the files that
  // some region marked, and the clusters through the map.
  // The waveform passes asked of the engine, by group.
  int CreateWaveClusterData(int group, LongOpBlock*) override {
    waves.push_back("make " + std::to_string(group));
    return 0;
  }
  int RestoreWaveClusterData(int group, FileVolume* from, FileMap* map) override {
    waves.push_back("restore " + std::to_string(group) + (from != nullptr ? " volume" : "") +
                    (map != nullptr ? " map" : ""));
    return 0;
  }
  std::vector<std::string> waves;
  int ClearMarks() override {
    marked.clear();
    testsupport::ClearArchiveMarks(AudioDir(0));
    return 0;
  }
  int MarkRegion(Region* region, int, int, ClusterMap* map) override {
    AudioFile* f = GetFile(region->File());
    if (f == nullptr) return 23;
    f->Entry()->Attributes(static_cast<unsigned char>(f->Entry()->Attributes() | 0x20));
    f->Dir()->SetDirty(f->Entry());
    delete f;
    marked.insert(region->File().ID());
    return map != nullptr ? map->MarkRegion(region) : 0;
  }
  // Deletes every unmarked file of \\AUDIO with its chain.
  int ReclaimSpace() override {
    DirMatch m;
    if (volume->InitFindFirst(&m, "\\AUDIO\\*.*", 0) != 0) return 0;
    m.FindFirst(0);
    Directory* dir = m.Dir();
    for (int i = 0; dir != nullptr && i < dir->EntryCount(); i++) {
      DirEntry* e = dir->Entry(i);
      if (e == nullptr || e->IsLongFilename() || e->Name()[0] == 0 ||
          static_cast<unsigned char>(e->Name()[0]) == 0xE5 || std::strncmp(e->Ext(), "SND", 3) != 0)
        continue;
      unsigned long const id = std::strtoul(std::string(e->Name(), 8).c_str(), nullptr, 16);
      if (marked.count(id) == 0) dir->RemoveEntry(e, 1);
    }
    return volume->Update(1);
  }
  Directory* AudioDir(int v) const override {
    if (v != 0) return nullptr;
    DirMatch m;
    if (volume->InitFindFirst(&m, "\\AUDIO\\*.*", 0) != 0) return nullptr;
    m.FindFirst(0);
    return m.Dir();
  }
  std::set<unsigned long> marked;
  unsigned long next = 0x100;
  bool full = false;
};

// The fixture with that engine, \\AUDIO on the image and the file system's
// cluster size set to the volume's.
class AudioProjectTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    files = SwapEngine<FileEngine>();
    saved = ClusterMap::engine;
    ClusterMap::engine.newVolumeFile = [](int v, FileID* id) {
      return static_cast<FileEngine*>(theQD6)->NewVolumeFile(v, id);
    };
    ClusterMap::engine.updateFileInfo = [](AudioFile*, unsigned long, SampleNumber const&) {};
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"}).Succeeded());
    Mount(image);
    files->volume = engine->volume;
    bytes = Volume()->BytesPerAudioCluster();
    savedBytes = FileSystem::BytesPerCluster();
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
  }
  void TearDown() override {
    ClusterMap::engine = saved;
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    ProjectTest::TearDown();
  }
  // Project 7 current and loaded, with no region on its 24 tracks.
  void EmptyCurrent(char const* tag) {
    Current(tag);
    for (int t = 0; t < 24; t++)
      if (RegionList* l = controller->Song()->RegionList(t)) l->DestroyAll();
  }
  // The files' volume on a recorder-made native Broadcast-WAV image (see
  // MakeRecorderImage) with the folders, the cluster sizes following it.
  void MountRecorderVolume(std::initializer_list<char const*> folders) {
    image = MakeRecorderImage();
    files->volume = MountImage(image, FileSystem::kAudioFAT32);
    ASSERT_NE(files->volume, nullptr);
    ASSERT_EQ(static_cast<Fat32Volume*>(Volume())->Initialize("RECORDER", 512), 0) << log->Text();
    for (char const* folder : folders)
      ASSERT_EQ(Volume()->CreateDir(folder, 0, false), 0) << folder;
    ASSERT_TRUE(Volume()->IsNativeBWAV());
    bytes = Volume()->BytesPerAudioCluster();
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
  }
  // Creates \AUDIO\<id>.SND and opens it.
  void CreateAudioFile(unsigned long id, std::unique_ptr<AudioFile>* f) {
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id);
    ASSERT_EQ(Volume()->CreateFile(path, 0), 0) << path;
    f->reset(files->GetFile(FileID(id)));
    ASSERT_NE(*f, nullptr) << path;
  }
  // Adds a cluster to the file and writes one cluster of `data` into it.
  void AppendCluster(AudioFile* f, std::string const& data) {
    unsigned long cluster = 0;
    int flags = 0;
    ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0);
    ASSERT_EQ(Volume()->WriteClusters(data.data(), f->Tail(), bytes / 512), 0);
  }
  // A file of n clusters whose cluster i holds bytes of 'a' + i.
  std::vector<unsigned long> MakeFile(unsigned long id, int n) {
    char path[40];
    std::snprintf(path, sizeof path, "\\AUDIO\\%08lx.SND", id);
    EXPECT_EQ(Volume()->CreateFile(path, 0), 0);
    AudioFile* f = files->GetFile(FileID(id));
    EXPECT_NE(f, nullptr);
    std::vector<unsigned long> chain;
    for (int i = 0; f != nullptr && i < n; i++) {
      unsigned long c = 0;
      int flags = 0;
      EXPECT_EQ(f->AddCluster(&c, 0, &flags), 0);
      chain.push_back(f->Tail());
      std::string data(bytes, static_cast<char>('a' + i));
      EXPECT_EQ(Volume()->WriteClusters(data.data(), f->Tail(), bytes / 512), 0);
    }
    delete f;
    EXPECT_EQ(Volume()->Update(1), 0);
    return chain;
  }
  // Region over clusters [first, first + count) of the file.
  Region Over(unsigned long id, int first, int count) {
    return Region(SampleNumber(kBias + 1000 * first), FileID(id), SampleNumber(first * spc),
                  SampleNumber(count * spc));
  }
  // Track t's list of the current song, each region as `one` writes it.
  std::string TrackWith(int t, std::function<std::string(Region const&)> const& one) {
    RegionList const* l = controller->Song()->RegionList(t);
    std::string out;
    if (l == nullptr) return out;
    for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) out += one(*l->GetNext(p));
    return out;
  }
  // The same as "start:file:offset:length ".
  std::string Track(int t) {
    return TrackWith(t, [](Region const& r) {
      return std::to_string(r.StartSample().Sample() - kBias) + ":" +
             std::to_string(static_cast<unsigned long>(r.File())) + ":" +
             std::to_string(r.FileOffset().Sample()) + ":" + std::to_string(r.Length().Sample()) +
             " ";
    });
  }
  // The chain of a file as the allocation table links it now.
  std::vector<unsigned long> Chain(unsigned long id) {
    std::vector<unsigned long> out;
    AudioFile* f = files->GetFile(FileID(id));
    if (f == nullptr) return out;
    for (unsigned long c = f->FirstAudioCluster();
         c != 0 && f->IsValidCluster(c) && out.size() < 64; c = f->NextCluster(c, 1))
      out.push_back(c);
    delete f;
    return out;
  }
  unsigned long FreeClusters() {
    FAT* fat = static_cast<Fat32Volume*>(Volume())->FAT();
    unsigned long n = 0;
    for (unsigned long c = 2; c < fat->NumClusters(); c++)
      if (fat->IsFree(fat->NextCluster(c))) n++;
    return n;
  }
  // A file's bytes as runs: "a1024 b1024".
  static std::string Runs(std::string const& data) {
    std::string out;
    for (size_t i = 0; i < data.size();) {
      size_t j = i;
      while (j < data.size() && data[j] == data[i]) j++;
      out +=
          (data[i] == 0 ? std::string("0") : std::string(1, data[i])) + std::to_string(j - i) + " ";
      i = j;
    }
    return out;
  }
  std::string Name(unsigned long id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lX.SND", id);
    return name;
  }
  FileEngine* files = nullptr;
  ClusterMap::Engine saved{};
  unsigned long bytes = 0;
  unsigned long savedBytes = 0;
  long long spc = 0;
};

}  // namespace projecttest
