// Crash-recovery copies of the allocation table against a real crash: a
// writer process records clusters onto a simulated disk image, has their
// links copied to the system disk once a "second" and announces each
// second's clusters; it is killed with SIGKILL in the middle of a run of
// writes. The next start finds the volume open and restores it from the
// copy: every announced cluster is in the file with its data, and fsck.vfat
// finds nothing else in use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/CFTManager.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/DirEntryAccess.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/audio/RecoverySync.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/tests/RecordedCluster.h"
#include "tests/support/FatFixture.h"
#include "tests/support/FatTools.h"
#include "tests/support/VolumeFixture.h"
#include "platform/storage/File.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/FsckFat.h"
#include "tests/support/scsi/ImageTarget.h"

namespace crash_recovery_test {

namespace {

constexpr int kId = 4;
constexpr long long kMB = 1024LL * 1024;
constexpr int kClustersPerSecond = 4;
char const kWriterEnv[] = "MORVU_CFT_WRITER";
char const kFile[] = "/AUDIO/00000001.WAV";

std::string ClusterData(size_t bytes, unsigned long k) {
  std::string out;
  while (out.size() < bytes) out += "take cluster " + std::to_string(k) + "|";
  out.resize(bytes);
  return out;
}

class CrashRecoveryTest : public voltest::VolumeTest {
 protected:
  // `count` audio clusters recorded into the file, as the board gives them,
  // numbered on from `from`; returns what they hold.
  std::string RecordClusters(Fat32Volume* v, AudioFile& file, int count, int from = 0) {
    unsigned long const unit = v->BytesPerCluster();
    std::string all;
    for (int k = from; k < from + count; ++k) {
      std::string const data = ClusterData(unit, static_cast<unsigned long>(k));
      EXPECT_EQ(audiotest::RecordCluster(v, file, data, unit), 0) << log->Text();
      all += data;
    }
    return all;
  }
  // A new take's entry in \AUDIO, named after its place in the folder as
  // the recorder names it; `m` holds the folder until DeInitFindFirst.
  void NewTake(Fat32Volume* v, DirMatch* m, DirEntry** e, char (&name)[16]) {
    ASSERT_EQ(v->InitFindFirst(m, "\\AUDIO\\*.*", 0), 0);
    ASSERT_NE(m->Dir(), nullptr);
    *e = m->Dir()->CreateEntry("00000000.SND", 0);
    ASSERT_NE(*e, nullptr);
    std::snprintf(name, sizeof name, "%08x.SND", m->Dir()->EntryIndex(*e));
    m->Dir()->Pattern(*e, name);
  }
  // In the writer's process only the writer runs.
  void SetUp() override {
    voltest::VolumeTest::SetUp();
    if (std::getenv(kWriterEnv) != nullptr &&
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) != "Writer")
      GTEST_SKIP();
  }
  // A take being recorded into \AUDIO: its folder held by `m` until
  // DeInitFindFirst, its entry and name, the file open over it and what its
  // clusters hold.
  struct Take {
    DirMatch m;
    DirEntry* e = nullptr;
    char name[16] = {};
    std::optional<AudioFile> file;
    std::string all;
  };
  // A new take with a mono header of `description` and `count` clusters
  // recorded into it.
  void RecordTake(Fat32Volume* v, Take* take, char* description, int count) {
    ASSERT_NO_FATAL_FAILURE(NewTake(v, &take->m, &take->e, take->name));
    take->file.emplace(v, take->m.Dir(), take->e);
    take->file->CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    take->all = RecordClusters(v, *take->file, count);
    ASSERT_FALSE(HasFailure());
  }
  void TearDown() override {
    manager.reset();
    MORVU_useCFTFlag = 0;
    MORVU_cftDebug = 0;
    CFTManager::InstallPlayOpenVol(nullptr);
    voltest::VolumeTest::TearDown();
  }

  // A small disk at kId, forced to FAT32 (whose boot region holds the open
  // flag), with the system disk's home folder where the system files go.
  void FormatFat32Disk(std::string const& image) {
    std::filesystem::create_directories(Host("home/!MORVU!"));
    ASSERT_TRUE(sim::ImageTarget::CreateImage(image, 64 * kMB));
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image, {}));
    fs->ResetVolume(kId);
    ASSERT_EQ(fs->Initialize(kId, 3 | (4 << 8), 4096, "!MORVU!", nullptr, 0, 0, 1), 0)
        << log->Text();
  }

  // A new recorder-format disk (units of three clusters, wave files) at kId.
  void FormatRecorderDisk(std::string const& image) {
    std::filesystem::create_directories(Host("home/!MORVU!"));
    ASSERT_TRUE(sim::ImageTarget::CreateImage(image, 2200 * kMB));
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image, {}));
    fs->ResetVolume(kId);
    ASSERT_EQ(fs->Initialize(kId, 3, 32768, "!MORVU!", nullptr, 0, 0, 3), 0) << log->Text();
  }

  Fat32Volume* MountAt(std::string const& image, SCSIDevice* device = nullptr) {
    SCSI::InstallDevice(kId, device != nullptr ? device : new sim::ImageTarget(kId, image, {}));
    fs->ResetVolume(kId);
    auto* v = dynamic_cast<Fat32Volume*>(fs->Volume(kId));
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return nullptr;
    EXPECT_EQ(v->Mount(0), 0) << log->Text();
    return v->IsMounted() ? v : nullptr;
  }

  // The image mounted with record recovery on, its crash-recovery task (run
  // by hand through `manager`) there and the volume counted as playing.
  Fat32Volume* MountRecovering(std::string const& image, SCSIDevice* device = nullptr) {
    MORVU_useCFTFlag = 1;
    manager.emplace();
    CFTManager::InstallPlayOpenVol([] { return true; });
    return MountAt(image, device);
  }

  // A fresh recorder disk, mounted for recovery when asked; null when a
  // step failed.
  Fat32Volume* NewRecorderDisk(std::string const& image, bool recovering) {
    FormatRecorderDisk(image);
    if (HasFatalFailure()) return nullptr;
    return recovering ? MountRecovering(image) : MountAt(image);
  }

  // A fresh recorder disk mounted for recovery with an empty \AUDIO, opened
  // for recording as the recorder opens it: the open flag on the disk and
  // the task's messages of it handled. Null when a step failed. With
  // `target` the disk is reached through a recording target, given there.
  Fat32Volume* RecorderDiskOpenForRecording(std::string const& image,
                                            fattest::RecordingTarget** target = nullptr) {
    FormatRecorderDisk(image);
    if (HasFatalFailure()) return nullptr;
    SCSIDevice* device = nullptr;
    if (target != nullptr) device = *target = new fattest::RecordingTarget(kId, image);
    Fat32Volume* v = MountRecovering(image, device);
    if (v == nullptr) return nullptr;
    EXPECT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
    EXPECT_EQ(v->Update(1), 0);
    v->OpenForCFT();
    EXPECT_EQ(v->Update(1), 0);
    manager->ProcessPending();
    return HasFailure() ? nullptr : v;
  }

  // A fresh recorder disk mounted for recovery, with an empty take
  // \AUDIO\00000001.SND found into the take; null when a step failed.
  Fat32Volume* RecorderDiskWithTake(std::string const& image, Take* take) {
    Fat32Volume* v = NewRecorderDisk(image, true);
    if (v == nullptr) return nullptr;
    EXPECT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
    EXPECT_EQ(v->CreateFile("\\AUDIO\\00000001.SND", 0), 0);
    EXPECT_EQ(v->InitFindFirst(&take->m, "\\AUDIO\\00000001.SND", 0), 0);
    take->e = take->m.FindFirst(0);
    return take->e != nullptr ? v : nullptr;
  }

  // The next start after a crash: the image mounted, still open for
  // recording, and restored from the copies. Null when a step failed.
  Fat32Volume* MountRestored(std::string const& image) {
    Fat32Volume* v = MountAt(image);
    if (v == nullptr) return nullptr;
    EXPECT_FALSE(v->ClosedForCFT(nullptr));
    int const restored = v->RecoverFromCFT();
    EXPECT_EQ(restored, 0) << log->Text();
    return restored == 0 ? v : nullptr;
  }

  // The names in the audio folder of the recorder disk's image, as mtools
  // reads them off the disk.
  static std::string AudioFolderOnImage(std::string const& image) {
    platform::RunResult const r = fattools::Tool(
        "/usr/bin/mdir", {"-b", "-i", image + "@@" + std::to_string(32 * 512), "::/AUDIO"});
    return r.output;
  }

  // The little-endian 32-bit word at `at` of a wave file's bytes.
  static unsigned long Le32At(std::string const& wav, size_t at) {
    auto const* p = reinterpret_cast<unsigned char const*>(wav.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
  }

  static std::string ReadFile(Fat32Volume* v, char const* path) {
    return ReadThroughBuffer(v, path, false, 65536);
  }

  // Unmounts the volume and reads the wave file `name` of its audio folder
  // off the image with mtools: a header of one cluster, then `audio`.
  void ExpectWaveOnImage(Fat32Volume* v, std::string const& image, std::string const& name,
                         std::string const& audio, unsigned long unit, std::string* wav) {
    unsigned long const start = v->BootSector()->FirstSector();
    ASSERT_EQ(v->Unmount(1), 0);
    std::string const out = temp + "/" + name;
    platform::RunResult const r = fattools::Tool(
        "/usr/bin/mcopy",
        {"-n", "-i", image + "@@" + std::to_string(start * 512), "::/AUDIO/" + name, out});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
    std::ifstream in(out, std::ios::binary);
    wav->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(wav->size(), audio.size() + unit);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    EXPECT_TRUE(wav->substr(unit) == audio);
  }

  DirEntry* Find(Fat32Volume* v, Directory** dir) {
    DirMatch m;
    if (v->InitFindFirst(&m, kFile, 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    *dir = m.Dir();
    v->DeInitFindFirst(&m);
    return e;
  }

  std::optional<CFTManager> manager;
};

// The writer, run in a process of its own by the test below.
TEST_F(CrashRecoveryTest, Writer) {
  char const* spec = std::getenv(kWriterEnv);
  if (spec == nullptr) GTEST_SKIP() << "the killed writer of KilledWriterIsRecovered";
  std::string const text = spec;
  size_t const a = text.find('|');
  size_t const b = text.find('|', a + 1);
  std::string const image = text.substr(0, a);
  platform::HostPaths::SetRoot(text.substr(a + 1, b - a - 1));
  int const announce = std::atoi(text.c_str() + b + 1);

  Fat32Volume* v = MountRecovering(image);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->FAT()->KeepsRecovery());
  v->OpenForCFT();
  Directory* dir = nullptr;
  DirEntry* e = Find(v, &dir);
  ASSERT_NE(e, nullptr);
  ::FAT* fat = v->FAT();
  unsigned long last = dir->FirstCluster(e);
  unsigned long const c = v->BytesPerCluster();
  std::vector<uint32_t> second;
  // Recording: clusters are written and linked, the table on the volume is
  // never updated; the crash-recovery task copies the links each second.
  for (unsigned long k = 1; k < 100000; ++k) {
    unsigned long const cluster = fat->GrowChain(e, last);
    ASSERT_NE(cluster, 0u) << "disk full before the kill";
    std::string const data = ClusterData(c, k);
    ASSERT_EQ(v->WriteCluster(data.data(), cluster), 0);
    last = cluster;
    second.push_back(static_cast<uint32_t>(cluster));
    if (k % kClustersPerSecond == 0) {
      CFTManager::Post(CFTManager::kFlush);
      manager->ProcessPending();
      ssize_t const bytes = static_cast<ssize_t>(second.size() * sizeof(uint32_t));
      ASSERT_EQ(::write(announce, second.data(), static_cast<size_t>(bytes)), bytes);
      second.clear();
    }
  }
}

TEST_F(CrashRecoveryTest, KilledWriterIsRecovered) {
  std::string const image = temp + "/audio.img";
  ASSERT_NO_FATAL_FAILURE(FormatFat32Disk(image));
  fs->ResetVolume(kId);
  Fat32Volume* v = dynamic_cast<Fat32Volume*>(fs->Volume(kId));
  ASSERT_EQ(v->Mount(0), 0);
  ASSERT_EQ(v->CreateDir("/AUDIO", 0, false), 0);
  unsigned long const c = v->BytesPerCluster();
  {
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(v->FileOpen(&buffer, kFile, 1, false, false), 0);
    std::string const first = ClusterData(c, 0);
    int written = 0;
    ASSERT_EQ(buffer->Write(first.data(), static_cast<int>(first.size()), &written), 0);
    ASSERT_EQ(v->FileClose(buffer), 0);
  }
  Directory* dir = nullptr;
  DirEntry* e = Find(v, &dir);
  ASSERT_NE(e, nullptr);
  unsigned long const firstCluster = dir->FirstCluster(e);
  ASSERT_EQ(v->Unmount(1), 0);

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  std::string const spec = image + "|" + root + "|" + std::to_string(pipeEnds[1]);
  std::string const filter = "--gtest_filter=CrashRecoveryTest.Writer";
  pid_t const writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(pipeEnds[0]);
    ::setenv(kWriterEnv, spec.c_str(), 1);
    // The writer's own machine root inside this test's, which goes with it:
    // the writer is killed before it could remove anything.
    ::setenv("TMPDIR", temp.c_str(), 1);
    // A sharded run's shard would leave the writer out of the filter.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    char self[4096] = {};
    ssize_t const n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) ::_exit(2);
    char* args[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    ::execv(self, args);
    ::_exit(2);
  }
  ::close(pipeEnds[1]);
  std::vector<uint32_t> announced;
  while (announced.size() < 40) {
    uint32_t cluster = 0;
    ssize_t const got = ::read(pipeEnds[0], &cluster, sizeof cluster);
    if (got != static_cast<ssize_t>(sizeof cluster)) break;
    announced.push_back(cluster);
  }
  // In the middle of the next second's writes.
  ::kill(writer, SIGKILL);
  int waited = 0;
  ASSERT_EQ(::waitpid(writer, &waited, 0), writer);
  ::close(pipeEnds[0]);
  ASSERT_TRUE(WIFSIGNALED(waited)) << "the writer ended by itself";
  ASSERT_GE(announced.size(), 40u);

  // The next start.
  MORVU_useCFTFlag = 1;
  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  char mark[64] = {};
  EXPECT_FALSE(v->ClosedForCFT(mark));
  EXPECT_STREQ(mark, "MORVU");
  ASSERT_EQ(v->RecoverFromCFT(), 0) << log->Text();
  EXPECT_TRUE(log->Has("CFT: Read recovery table"));

  e = Find(v, &dir);
  ASSERT_NE(e, nullptr);
  std::vector<unsigned long> chain;
  ::FAT* fat = v->FAT();
  for (unsigned long x = dir->FirstCluster(e); fat->IsValidCluster(x) && chain.size() < 10000;
       x = fat->NextCluster(x))
    chain.push_back(x);
  ASSERT_GT(chain.size(), announced.size());
  EXPECT_EQ(chain[0], firstCluster);
  for (size_t k = 0; k < announced.size(); ++k) EXPECT_EQ(chain[k + 1], announced[k]) << k;
  // Every cluster linked holds what was written into it.
  std::vector<unsigned char> bytes(c);
  for (size_t k = 0; k < chain.size(); ++k) {
    ASSERT_EQ(v->ReadCluster(bytes.data(), chain[k]), 0);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == ClusterData(c, k)) << k;
  }
  EXPECT_EQ(e->Size(), chain.size() * c);
  unsigned long const start = v->BootSector()->FirstSector();
  ASSERT_EQ(v->Unmount(1), 0);

  // Closed again, and nothing else in use: fsck reads the partition.
  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->ClosedForCFT(nullptr));
  ASSERT_EQ(v->Unmount(1), 0);
  std::ifstream in(image, std::ios::binary);
  std::string const whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string const part = temp + "/part.img";
  std::ofstream(part, std::ios::binary) << whole.substr(start * 512);
  platform::RunResult const r = fattools::Tool("/usr/sbin/fsck.vfat", {"-n", "-v", part});
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
}

// A recorder-format disk (units of three clusters, wave files with their
// header cluster in the disk table): clusters recorded after the last
// update are known only to the copy; the restore keeps the header, links
// the clusters and sizes both entries of the file.
TEST_F(CrashRecoveryTest, RecorderDiskKeepsItsWaveHeadersThroughTheRestore) {
  std::string const image = temp + "/recorder.img";
  Take take;
  Fat32Volume* v = RecorderDiskWithTake(image, &take);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsNativeBWAV());
  unsigned long const unit = v->BytesPerCluster();
  std::vector<std::string> data;
  {
    AudioFile file(v, take.m.Dir(), take.e);
    char description[] = "PROJ001 Before the crash  TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    // The header record reaches the folder's .HDR copy through the task.
    manager->ProcessPending();  // with the links of the new folder and file
    EXPECT_EQ(take.m.Dir()->RecoveryWavHeaderCount(), 1);
    {
      std::ifstream in(platform::HostPaths::Map(take.m.Dir()->RecoveryWavHeaderName()),
                       std::ios::binary);
      std::string const hdr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_EQ(hdr.size(), 304u);
      auto word = [&](int w) {
        auto const* p = reinterpret_cast<unsigned char const*>(hdr.data() + 4 * w);
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
      };
      EXPECT_EQ(word(0) | word(1) | word(2), 0u);
      EXPECT_EQ(word(3), 1u);  // the track
      EXPECT_EQ(word(4), static_cast<unsigned long>(take.m.Dir()->EntryIndex(take.e)));
      EXPECT_EQ(word(8), 48000u);
      EXPECT_EQ(word(9), 3u);
      EXPECT_EQ(hdr.substr(48, 32), std::string(description, 32));
    }
    for (int k = 0; k < 5; ++k) {
      data.push_back(ClusterData(unit, static_cast<unsigned long>(k)));
      ASSERT_EQ(audiotest::RecordCluster(v, file, data.back(), unit), 0) << log->Text();
      if (k == 1) {
        // What the volume last wrote: two audio clusters.
        file.UpdateBWAVHeader(0, 0, 2 * unit, 1, 0, description, 1);
        ASSERT_EQ(v->Update(1), 0);
        EXPECT_EQ(take.m.Dir()->RecoveryWavHeaderCount(), 0);  // on disk: started afresh
        v->OpenForCFT();
      }
    }
  }
  // The second's copy, then the crash: nothing more reaches the volume.
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  ASSERT_EQ(v->Unmount(1), 0);

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->ClosedForCFT(nullptr));
  std::string all;
  for (std::string const& d : data) all += d;
  EXPECT_TRUE(ReadFile(v, "\\AUDIO\\00000001.SND") == all);
  // Other computers see the wave file whole, its header in front.
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, "00000001.WAV", all, unit, &wav));
}

// A take stopped after the copy's last second and before the disk's next
// update: the disk holds it as it was two clusters in, the copy knows where
// it ended within its last cluster. The restore follows the chain, and the
// header keeps that end (the rest of the cluster is silence).
TEST_F(CrashRecoveryTest, ATakeStoppedAfterTheLastUpdateKeepsItsEndThroughTheRestore) {
  std::string const image = temp + "/stopped.img";
  Take take;
  Fat32Volume* v = RecorderDiskWithTake(image, &take);
  ASSERT_NE(v, nullptr);
  unsigned long const unit = v->BytesPerCluster();
  unsigned long const end = 3 * unit + unit / 3;  // the take's audio bytes
  std::string all;
  {
    AudioFile file(v, take.m.Dir(), take.e);
    char description[] = "PROJ001 Stopped in time   TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    manager->ProcessPending();
    for (int k = 0; k < 4; ++k) {
      std::string const data = ClusterData(unit, static_cast<unsigned long>(k));
      all += data;
      ASSERT_EQ(audiotest::RecordCluster(v, file, data, unit), 0) << log->Text();
      if (k == 1) {
        file.UpdateBWAVHeader(0, 0, 2 * unit, 1, 0, description, 1);
        ASSERT_EQ(v->Update(1), 0);
        v->OpenForCFT();
      }
    }
    // The stop: the entry in memory ends within the last cluster.
    file.Size(end);
    take.m.Dir()->SetDirty(take.e);
  }
  // The copy's second sees the stop; the crash comes before the disk's update.
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  ASSERT_EQ(v->Unmount(1), 0);

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, "00000001.WAV", all, unit, &wav));
  EXPECT_EQ(Le32At(wav, unit - 4), end);      // the data chunk
  EXPECT_EQ(Le32At(wav, 4), unit + end - 8);  // the RIFF size
}

// A take closed in an earlier pass, then trimmed by a save's reclaim that a
// crash cut short: the disk holds the trim, the folder's copy too when its
// second came, and the recovery task never got to the trim's links. The
// restore must not link the take's end back over the clusters the trim
// gave back: the take keeps the trim, its header too.
TEST_F(CrashRecoveryTest, AClosedTakeTrimmedBeforeTheCrashIsNotGrownByTheRestore) {
  for (bool const copySawTrim : {true, false}) {
    SCOPED_TRACE(copySawTrim ? "the folder's copy saw the trim" : "the folder's copy did not");
    std::string const image = temp + (copySawTrim ? "/trimmed.img" : "/trimmed-late.img");
    Take take;
    Fat32Volume* v = RecorderDiskWithTake(image, &take);
    ASSERT_NE(v, nullptr);
    unsigned long const unit = v->BytesPerCluster();
    unsigned long const end = 4 * unit + unit / 3;  // the take's audio bytes when it stopped
    unsigned long const trimmed = 2 * unit;
    std::string all;
    {
      AudioFile file(v, take.m.Dir(), take.e);
      char description[] = "PROJ001 Closed earlier    TRK001";
      file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
      manager->ProcessPending();
      all = RecordClusters(v, file, 5);
      ASSERT_FALSE(HasFailure());
      file.Size(end);
      file.UpdateBWAVHeader(0, 0, end, 1, 0, description, 1);
      take.m.Dir()->SetDirty(take.e);
      ASSERT_EQ(v->Update(1), 0);
      // The next pass: its copies start from the disk, which holds the take closed.
      v->OpenForCFT();
      CFTManager::Post(CFTManager::kFlush);
      manager->ProcessPending();
      // The save's reclaim: the take keeps two audio clusters, on the disk at once.
      file.SetFileSize(trimmed);
      ASSERT_EQ(v->Update(1), 0);
    }
    // The killed second: the folder's copy written, the table's links of
    // the trim still waiting for the recovery task.
    if (copySawTrim) v->UpdateRecoveryDirs();
    ASSERT_EQ(v->Unmount(1), 0);

    v = MountRestored(image);
    ASSERT_NE(v, nullptr);
    unsigned long const length = trimmed;
    std::string const kept = all.substr(0, trimmed);
    {
      // The chain ends with the file: what lay past it went back.
      DirMatch found;
      ASSERT_EQ(v->InitFindFirst(&found, "\\AUDIO\\00000001.SND", 0), 0);
      ASSERT_NE(found.FindFirst(0), nullptr);
      DirEntry const* twin = found.Dir()->RealEntry(found.Index());
      ASSERT_NE(twin, nullptr);
      unsigned long clusters = 0;
      for (unsigned long x = found.Dir()->FirstCluster(twin);
           v->FAT()->IsValidCluster(x) && clusters < 100; x = v->FAT()->NextCluster(x))
        ++clusters;
      v->DeInitFindFirst(&found);
      EXPECT_EQ(clusters, 1 + kept.size() / unit);
    }
    std::string wav;
    ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, "00000001.WAV", kept, unit, &wav));
    EXPECT_EQ(Le32At(wav, unit - 4), length);  // the data chunk
  }
}

// A take killed before its folder was ever written: its entry and header are
// only in the copies (the folder's copy naming the audio's first cluster),
// and the restore brings the file back whole, header in front.
TEST_F(CrashRecoveryTest, ATakeWhoseEntryNeverReachedTheDiskComesBackFromTheCopies) {
  std::string const image = temp + "/unwritten.img";
  Fat32Volume* v = RecorderDiskOpenForRecording(image);
  ASSERT_NE(v, nullptr);
  // A record file as the engine makes one: an entry of the folder in memory.
  Take take;
  char description[] = "PROJ001 Killed take        TRK001";
  ASSERT_NO_FATAL_FAILURE(RecordTake(v, &take, description, 4));
  ASSERT_STREQ(take.name, "00000002.SND");  // after "." and ".."
  unsigned long const unit = v->BytesPerCluster();
  take.file.reset();
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  v->DeInitFindFirst(&take.m);
  // The crash: the volume is dropped, nothing more reaches the disk.
  fs->ResetVolume(kId);
  // Nothing of the take is in the folder on disk.
  {
    std::string const onDisk = AudioFolderOnImage(image);
    EXPECT_EQ(onDisk.find("00000002"), std::string::npos) << onDisk;
  }

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(log->Has("CFT: Restored 00000002.SND")) << log->Text();
  EXPECT_TRUE(v->ClosedForCFT(nullptr));
  EXPECT_TRUE(ReadFile(v, "\\AUDIO\\00000002.SND") == take.all);
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, "00000002.WAV", take.all, unit, &wav));
  EXPECT_NE(wav.find("Killed take"), std::string::npos);
}

// The task's second comes while the takes' messages still wait in its
// queue (a busy machine): one take grew since the last second, another
// began. The copies are taken from the folder as it is: the links, header
// records and entries queued before go in first, or the restore finds a
// take shorter than its entry (its table copy ends early) or one without
// its header.
TEST_F(CrashRecoveryTest, TheSecondsCopiesHoldWhatWasQueuedBeforeThem) {
  std::string const image = temp + "/queued.img";
  Fat32Volume* v = RecorderDiskOpenForRecording(image);
  ASSERT_NE(v, nullptr);
  DirMatch grownMatch;
  DirMatch newMatch;
  DirEntry* grownEntry = nullptr;
  DirEntry* newEntry = nullptr;
  char grown[16];
  char begun[16];
  std::string grownAudio;
  std::string begunAudio;
  ASSERT_NO_FATAL_FAILURE(NewTake(v, &grownMatch, &grownEntry, grown));
  {
    AudioFile file(v, grownMatch.Dir(), grownEntry);
    char description[] = "PROJ001 Grew meanwhile     TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    grownAudio = RecordClusters(v, file, 2);
    CFTManager::Post(CFTManager::kFlush);
    manager->ProcessPending();
    grownAudio += RecordClusters(v, file, 2, 2);
  }
  ASSERT_NO_FATAL_FAILURE(NewTake(v, &newMatch, &newEntry, begun));
  {
    AudioFile file(v, newMatch.Dir(), newEntry);
    char description[] = "PROJ001 Began meanwhile    TRK002";
    file.CreateBWAVHeader(2, 48000, 3, 0, 0, 0, 2, 0, description);
    begunAudio = RecordClusters(v, file, 3, 10);
  }
  ASSERT_FALSE(HasFailure());
  // The task's own second, as its loop runs it between two messages.
  manager->Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kFlush) << 16, 0, 0, 0}});
  manager->DropPending();
  v->DeInitFindFirst(&newMatch);
  v->DeInitFindFirst(&grownMatch);
  fs->ResetVolume(kId);  // the crash

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(log->Has("header 00000000h")) << log->Text();
  EXPECT_TRUE(ReadFile(v, ("\\AUDIO\\" + std::string(grown)).c_str()) == grownAudio);
  EXPECT_TRUE(ReadFile(v, ("\\AUDIO\\" + std::string(begun)).c_str()) == begunAudio);
  unsigned long const unit = v->BytesPerCluster();
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(
      ExpectWaveOnImage(v, image, std::string(grown, 8) + ".WAV", grownAudio, unit, &wav));
  EXPECT_NE(wav.find("Grew meanwhile"), std::string::npos);
  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  ASSERT_NO_FATAL_FAILURE(
      ExpectWaveOnImage(v, image, std::string(begun, 8) + ".WAV", begunAudio, unit, &wav));
  EXPECT_NE(wav.find("Began meanwhile"), std::string::npos);
}

// A device slow to sync (a loaded host: hundreds of milliseconds each):
// each sync of the task's files asks, from another task, for the file
// system's lock, which the controller and the engine need meanwhile.
struct SyncSeen {
  node_ref node;
  bool lockFree;
};
std::vector<SyncSeen> g_synced;

void SlowSync(BFile& file) {
  bool lockFree = false;
  std::thread other([&lockFree] {
    RTXSemaphore* const sem = FileSystem::SyncSem();
    if (sem->Wait(-1) == 0) {
      lockFree = true;
      sem->Signal();
    }
  });
  other.join();
  node_ref node;
  EXPECT_EQ(file.GetNodeRef(&node), B_OK);
  g_synced.push_back({node, lockFree});
  EXPECT_EQ(file.Sync(), B_OK);
}

// The task's files are synced once it has let the file system's lock go,
// each before its work is done: the header record of a new take as its
// notice is handled, the second's table, folder and region files at the
// end of the second.
TEST_F(CrashRecoveryTest, TheTasksFilesAreSyncedWithTheFileLockFree) {
  std::string const image = temp + "/sync.img";
  Fat32Volume* v = RecorderDiskOpenForRecording(image);
  ASSERT_NE(v, nullptr);
  g_synced.clear();
  RecoverySyncs::InstallSync(SlowSync);
  struct Restore {
    ~Restore() { RecoverySyncs::InstallSync(nullptr); }
  } restore;
  DirMatch m;
  DirEntry* e = nullptr;
  char name[16];
  ASSERT_NO_FATAL_FAILURE(NewTake(v, &m, &e, name));
  Directory* const dir = m.Dir();
  auto nodeOf = [](std::string const& path) {
    node_ref node;
    BFile file(path.c_str(), B_READ_ONLY);
    EXPECT_EQ(file.GetNodeRef(&node), B_OK) << path;
    return node;
  };
  auto syncedFree = [](node_ref const& node) {
    int count = 0;
    for (SyncSeen const& seen : g_synced)
      if (seen.node == node) {
        EXPECT_TRUE(seen.lockFree) << "synced under the file system's lock";
        ++count;
      }
    return count;
  };
  {
    AudioFile file(v, dir, e);
    char description[] = "PROJ001 Synced aside       TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    manager->ProcessPending();
    EXPECT_EQ(syncedFree(nodeOf(dir->RecoveryWavHeaderName())), 1);
    RecordClusters(v, file, 3);
  }
  std::vector<unsigned char> const region(CFTManager::kRegionBytes, 0x5A);
  ASSERT_TRUE(CFTManager::PostPartialRegion(region.data(), 0, kId));
  ASSERT_TRUE(CFTManager::PostPartialRegion(region.data(), 0, kId));
  g_synced.clear();
  manager->Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kFlush) << 16, 0, 0, 0}});
  EXPECT_EQ(syncedFree(nodeOf(v->FAT()->RecoveryFatName())), 1);
  EXPECT_EQ(syncedFree(nodeOf(dir->RecoveryDirName())), 1);
  // Two records of the track's list, one sync.
  EXPECT_EQ(syncedFree(nodeOf(dir->RecoveryRegionName(0))), 1);
  EXPECT_EQ(std::filesystem::file_size(platform::HostPaths::Map(dir->RecoveryRegionName(0))),
            2u * CFTManager::kRegionBytes);
  v->DeInitFindFirst(&m);
}

// A take that filled the disk: its clusters and its entry reached the disk,
// its header did not (no room), and the recorder went with the disk still
// full. The entry on disk leads nowhere and its size counts the header
// cluster; the restore takes the file from the copies, exactly as long as
// its audio, header in front.
TEST_F(CrashRecoveryTest, ATakeWhoseHeaderTheFullDiskRefusedComesBackFromTheCopies) {
  std::string const image = temp + "/full.img";
  fattest::RecordingTarget* target = nullptr;
  Fat32Volume* v = RecorderDiskOpenForRecording(image, &target);
  ASSERT_NE(v, nullptr);
  Take take;
  char description[] = "PROJ001 Filled the disk    TRK001";
  ASSERT_NO_FATAL_FAILURE(RecordTake(v, &take, description, 4));
  // The disk is full past the take: STOP writes the folder and the table,
  // and the header waits.
  target->refuseFrom = target->WrittenEnd();
  take.file->UpdateBWAVHeader(0, 0, static_cast<unsigned long>(take.all.size()), 1, 0, description,
                              0);
  EXPECT_NE(v->Update(1), 0);
  EXPECT_EQ(take.file->BWAVHeaderCluster(), 0u);
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  unsigned long const unit = v->BytesPerCluster();
  take.file.reset();
  v->DeInitFindFirst(&take.m);
  fs->ResetVolume(kId);  // gone with the disk still full
  {
    std::string const onDisk = AudioFolderOnImage(image);
    EXPECT_NE(onDisk.find(std::string(take.name, 8)), std::string::npos) << onDisk;
  }

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(log->Has("CFT: Restored " + std::string(take.name))) << log->Text();
  EXPECT_TRUE(v->ClosedForCFT(nullptr));
  EXPECT_TRUE(ReadFile(v, ("\\AUDIO\\" + std::string(take.name)).c_str()) == take.all);
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(
      ExpectWaveOnImage(v, image, std::string(take.name, 8) + ".WAV", take.all, unit, &wav));
  EXPECT_NE(wav.find("Filled the disk"), std::string::npos);
}

// The header record of a take whose header the full disk refused is kept
// until the header is on the disk: through a clear that drops its notice,
// a notice that came with no volume open, and a later open that starts
// the header file afresh. The next start gives the take back as a wave.
TEST_F(CrashRecoveryTest, AHeaderRecordOutlivesItsNoticeUntilTheHeaderIsOnTheDisk) {
  struct Case {
    char const* name;
    bool dropped;   // a clear drops the notice before the task runs
    bool closed;    // the task handles it with no volume open
    bool reopened;  // opened again, the disk still full
  };
  static bool open = true;
  for (Case const& c : {Case{"dropped", true, false, false}, Case{"reopened", false, false, true},
                        Case{"closed", false, true, true}}) {
    SCOPED_TRACE(c.name);
    std::string const image = temp + "/" + c.name + ".img";
    fattest::RecordingTarget* target = nullptr;
    Fat32Volume* v = RecorderDiskOpenForRecording(image, &target);
    ASSERT_NE(v, nullptr);
    open = true;
    CFTManager::InstallPlayOpenVol([] { return open; });
    DirMatch m;
    DirEntry* e = nullptr;
    char name[16];
    ASSERT_NO_FATAL_FAILURE(NewTake(v, &m, &e, name));
    std::string all;
    {
      AudioFile file(v, m.Dir(), e);
      char description[] = "PROJ001 Kept its record    TRK001";
      file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
      if (c.dropped) {
        EXPECT_GE(manager->DropPending(), 1);
      }
      open = !c.closed;
      manager->ProcessPending();
      open = true;
      all = RecordClusters(v, file, 4);
      ASSERT_FALSE(HasFailure());
      target->refuseFrom = target->WrittenEnd();
      file.UpdateBWAVHeader(0, 0, static_cast<unsigned long>(all.size()), 1, 0, description, 0);
      EXPECT_NE(v->Update(1), 0);
      if (c.reopened) v->OpenForCFT();
      CFTManager::Post(CFTManager::kFlush);
      manager->ProcessPending();
    }
    v->DeInitFindFirst(&m);
    fs->ResetVolume(kId);  // gone with the disk still full
    // The crash takes the headers still waiting in memory with it.
    while (BwavHeaderInfo* waiting = fs->BWAVHeaderList(kId)->removeFromHead()) delete waiting;

    v = MountRestored(image);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(log->Has("CFT: Restored " + std::string(name))) << log->Text();
    EXPECT_FALSE(log->Has("header 00000000h")) << log->Text();
    std::string wav;
    ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, std::string(name, 8) + ".WAV", all,
                                              v->BytesPerCluster(), &wav));
    EXPECT_NE(wav.find("Kept its record"), std::string::npos);
    log->Clear();
  }
}

// A take stopped and written whole to the disk (its header, entry and
// table), then a save that wrote a file, and the crash before the copies'
// next second: the disk is newer than the copies there, and the restore
// keeps it. The take stays whole, the saved file too, and fsck.vfat finds
// no cluster used twice nor an entry into free ones.
TEST_F(CrashRecoveryTest, ACrashInTheSaveAfterATakeKeepsWhatTheDiskHolds) {
  std::string const image = temp + "/saving.img";
  Fat32Volume* v = NewRecorderDisk(image, true);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
  ASSERT_EQ(v->CreateDir("\\PROJECTS", 0, false), 0);
  v->OpenForCFT();
  Take take;
  char description[] = "PROJ001 Stopped take       TRK001";
  ASSERT_NO_FATAL_FAILURE(RecordTake(v, &take, description, 4));
  // The copies' last second falls while recording.
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  // STOP: the header and the entry go to the disk.
  take.file->UpdateBWAVHeader(0, 0, static_cast<unsigned long>(take.all.size()), 1, 0, description,
                              0);
  ASSERT_EQ(v->ReclaimReservedClusters(1), 0);
  ASSERT_EQ(v->Update(1), 0);
  take.file.reset();
  unsigned long const unit = v->BytesPerCluster();
  v->DeInitFindFirst(&take.m);
  // The save writes a file; the copies never hear of it.
  std::string const saved = ClusterData(2 * unit, 99);
  ASSERT_NO_FATAL_FAILURE(WriteThroughBuffer(v, "\\PROJECTS\\PROJ01.TMP", saved));
  fs->ResetVolume(kId);  // the crash

  v = MountRestored(image);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(ReadFile(v, "\\PROJECTS\\PROJ01.TMP") == saved);
  unsigned long const start = v->BootSector()->FirstSector();
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(
      ExpectWaveOnImage(v, image, std::string(take.name, 8) + ".WAV", take.all, unit, &wav));
  std::string const part = temp + "/part.img";
  ASSERT_TRUE(fattools::ExtractFrom(image, start * 512ull, part));
  platform::RunResult const r = fattools::Tool("/usr/sbin/fsck.vfat", {"-n", part});
  for (char const* bad : {"share clusters", "free cluster"})
    EXPECT_EQ(r.output.find(bad), std::string::npos) << r.output;
}

// Opening the volume for a recording starts the copies from the disk: the
// table's copy holds what the disk holds, and no partial region of an
// earlier pass is left for a restore to put back over the tracks.
TEST_F(CrashRecoveryTest, OpeningForRecordingStartsTheCopiesFromTheDisk) {
  std::string const image = temp + "/opening.img";
  Fat32Volume* v = NewRecorderDisk(image, true);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\*.*", 0), 0);
  Directory* dir = m.Dir();
  v->DeInitFindFirst(&m);
  ASSERT_NE(dir, nullptr);
  std::string const earlier(48, '\x5A');
  ASSERT_EQ(dir->AddRecoveryRegion(0, earlier.data(), 48), 0);
  std::string const regions = platform::HostPaths::Map(dir->RecoveryRegionName(0));
  ASSERT_EQ(std::filesystem::file_size(regions), 48u);
  // A file saved while no volume was open: the table's copy never heard.
  std::string const saved = ClusterData(2 * v->BytesPerCluster(), 7);
  ASSERT_NO_FATAL_FAILURE(WriteThroughBuffer(v, "\\PROJ01.BIN", saved));
  std::string const copy = platform::HostPaths::Map(v->FAT()->RecoveryFatName());
  auto table = [&] {
    std::ifstream in(image, std::ios::binary);
    std::string bytes(v->BootSector()->SectorsPerFAT() * 512, '\0');
    in.seekg(static_cast<std::streamoff>(v->BootSector()->FirstFATSector()) * 512);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  };
  auto bytesOf = [](std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_FALSE(bytesOf(copy) == table());

  v->OpenForCFT();
  EXPECT_TRUE(bytesOf(copy) == table());
  EXPECT_EQ(std::filesystem::file_size(regions), 0u);
  EXPECT_EQ(dir->RecoveryWavHeaderCount(), 0);
}

// The task's notices of a take and of its folder, as "/CFTDEBUG" logs them:
// the recorded file's entry at its file number, its header record, the
// unit the new entry changed; a "headers saved" notice empties the header
// file only while a volume is open.
TEST_F(CrashRecoveryTest, TheTaskAppliesTheTakesAndTheFoldersNotices) {
  std::string const image = temp + "/notices.img";
  Fat32Volume* v = RecorderDiskOpenForRecording(image);
  ASSERT_NE(v, nullptr);
  MORVU_cftDebug = 1;
  log->Clear();
  DirMatch m;
  DirEntry* e = nullptr;
  char name[16];
  ASSERT_NO_FATAL_FAILURE(NewTake(v, &m, &e, name));
  ASSERT_STREQ(name, "00000002.SND");  // after "." and ".."
  Directory* dir = m.Dir();
  {
    AudioFile file(v, dir, e);
    char description[] = "PROJ001 Noticed take       TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    RecordClusters(v, file, 2);
    ASSERT_FALSE(HasFailure());
  }
  manager->ProcessPending();
  // The entry's own first cluster, as the disk numbers it.
  unsigned long const first = static_cast<unsigned long>(e->Field16(20)) << 16 | e->DosCluster();
  ASSERT_NE(first, 0u);
  char line[96];
  std::snprintf(line, sizeof line, "Dirty entry 00000002.SND index 2 firstCluster %08lxh", first);
  EXPECT_TRUE(log->Has(line)) << log->Text();
  EXPECT_TRUE(log->Has("CFT: adding new bwave header count 0")) << log->Text();
  EXPECT_TRUE(log->Has("CFT:Dirty Unit ")) << log->Text();
  EXPECT_EQ(manager->HeaderCount(), 1);
  std::string const headers = platform::HostPaths::Map(dir->RecoveryWavHeaderName());
  ASSERT_EQ(std::filesystem::file_size(headers), 304u);

  // The second's flush writes the copy: entry 2 there leads to the take.
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  {
    std::ifstream in(platform::HostPaths::Map(dir->RecoveryDirName()), std::ios::binary);
    std::string const copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(copy.size(), 3u * 32);
    auto word = [&](size_t at) {
      return static_cast<unsigned long>(static_cast<unsigned char>(copy[at]) |
                                        static_cast<unsigned char>(copy[at + 1]) << 8);
    };
    EXPECT_EQ(word(2 * 32 + 20) << 16 | word(2 * 32 + 26), first);
  }

  // With no volume open the notice is dropped; with one the file is emptied.
  CFTManager::InstallPlayOpenVol([] { return false; });
  log->Clear();
  dir->PostRecoveryNotice(CFTManager::kHeadersSaved, 0);
  manager->ProcessPending();
  EXPECT_EQ(std::filesystem::file_size(headers), 304u);
  EXPECT_FALSE(log->Has("CFT: Headers saved"));
  EXPECT_EQ(manager->HeaderCount(), 1);
  CFTManager::InstallPlayOpenVol([] { return true; });
  dir->PostRecoveryNotice(CFTManager::kHeadersSaved, 0);
  manager->ProcessPending();
  EXPECT_TRUE(log->Has("CFT: Headers saved")) << log->Text();
  EXPECT_TRUE(log->Has("CFT: nuking bwave header count 1")) << log->Text();
  EXPECT_EQ(std::filesystem::file_size(headers), 0u);
  EXPECT_EQ(manager->HeaderCount(), 0);
  v->DeInitFindFirst(&m);
}

// A grown folder: its copy grows with it whether or not a volume is open;
// the unit count is taken only while one is; without "/CFTDEBUG" nothing is
// logged.
TEST_F(CrashRecoveryTest, AGrownFoldersCopyGrowsThroughTheTask) {
  std::string const image = temp + "/grow.img";
  Fat32Volume* v = NewRecorderDisk(image, true);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\AUDIO", 0, false), 0);
  ASSERT_EQ(v->Update(1), 0);
  manager->ProcessPending();
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\*.*", 0), 0);
  Directory* dir = m.Dir();
  ASSERT_NE(dir, nullptr);
  std::string const copy = platform::HostPaths::Map(dir->RecoveryDirName());
  uintmax_t const unit = dir->SectorCount() * 512 / static_cast<unsigned>(dir->Units());
  int const units = dir->Units();
  ASSERT_EQ(std::filesystem::file_size(copy), units * unit);

  CFTManager::InstallPlayOpenVol([] { return false; });
  MORVU_cftDebug = 1;
  log->Clear();
  ASSERT_EQ(dir->Grow(units + 1), 0);
  manager->ProcessPending();
  EXPECT_TRUE(log->Has("CFT:Grow directory")) << log->Text();
  EXPECT_FALSE(log->Has("CFT:Unit Count"));
  CFTManager::InstallPlayOpenVol([] { return true; });
  MORVU_cftDebug = 0;
  log->Clear();
  ASSERT_EQ(dir->Grow(units + 2), 0);
  manager->ProcessPending();
  CFTManager::Post(CFTManager::kFlush);
  manager->ProcessPending();
  for (char const* quiet : {"CFT:Grow directory", "CFT:Unit Count", "CFT:Dirty Unit"})
    EXPECT_FALSE(log->Has(quiet)) << quiet;
  EXPECT_EQ(std::filesystem::file_size(copy), (units + 2) * unit);
  v->DeInitFindFirst(&m);
}

// The audio folder's copy: written whole when the folder is read, where it
// changed each second, and compared with at the folder's next read.
TEST_F(CrashRecoveryTest, AudioFolderCopyFollowsTheFolderAndIsComparedAtTheNextRead) {
  std::string const image = temp + "/folder.img";
  ASSERT_NO_FATAL_FAILURE(FormatFat32Disk(image));
  MORVU_useCFTFlag = 1;
  Fat32Volume* v = MountAt(image);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("/AUDIO", 0, false), 0);
  auto audio = [&] {
    DirMatch m;
    EXPECT_EQ(v->InitFindFirst(&m, "/AUDIO/*.*", 0), 0);
    Directory* dir = m.Dir();
    v->DeInitFindFirst(&m);
    return dir;
  };
  auto onDisk = [&](Directory* dir) {
    std::ifstream in(image, std::ios::binary);
    std::string bytes(dir->SectorCount() * 512, '\0');
    for (unsigned long s = 0; s < dir->SectorCount(); ++s) {
      in.seekg(static_cast<std::streamoff>(dir->MapSector(s)) * 512);
      in.read(bytes.data() + s * 512, 512);
    }
    return bytes;
  };
  auto copyOf = [&](Directory* dir) {
    std::ifstream in(platform::HostPaths::Map(dir->RecoveryDirName()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  Directory* dir = audio();
  ASSERT_NE(dir, nullptr);
  ASSERT_TRUE(dir->AnAudioDir());
  EXPECT_NE(dir->RecoveryDirName().find("/directories/AUDIO_"), std::string::npos);
  EXPECT_TRUE(copyOf(dir) == onDisk(dir));
  EXPECT_EQ(dir->UpdateRecoveryDir(), 0);  // nothing changed
  FileBuffer* buffer = nullptr;
  ASSERT_EQ(v->FileOpen(&buffer, "/AUDIO/00000001.WAV", 1, false, false), 0);
  ASSERT_EQ(v->FileClose(buffer), 0);
  EXPECT_FALSE(copyOf(dir) == onDisk(dir));
  ASSERT_EQ(v->UpdateRecoveryDirs(), 0);
  EXPECT_TRUE(copyOf(dir) == onDisk(dir));
  std::string const second = dir->RecoveryDirName();
  ASSERT_EQ(v->Unmount(1), 0);

  // The next run's read finds the folder as its copy holds it.
  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  v->AudioDirMatch(0);
  dir = audio();
  ASSERT_NE(dir, nullptr);
  EXPECT_NE(dir->RecoveryDirName(), second);
  EXPECT_EQ(v->AudioDirMatch(), 1);
  std::string const third = dir->RecoveryDirName();
  ASSERT_EQ(v->Unmount(1), 0);

  // A copy with one entry more than the folder is no match.
  std::ofstream(platform::HostPaths::Map(third), std::ios::binary | std::ios::app)
      << std::string(32, 'E');
  log->Clear();
  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  dir = audio();
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(v->AudioDirMatch(), 0);
  EXPECT_TRUE(log->Has("CFT: missmatch in directory or error matching"));
  // The user's answer to the disk-not-closed question drops this run's copy.
  std::string const fourth = platform::HostPaths::Map(dir->RecoveryDirName());
  EXPECT_TRUE(std::filesystem::exists(fourth));
  ASSERT_EQ(v->DeleteRecoveryDirFile(), 0);
  EXPECT_FALSE(std::filesystem::exists(fourth));
  ASSERT_EQ(v->Unmount(1), 0);
}

// A kill while a file of the audio folder is being written (an import)
// and after a save wrote the table: the folder never reached the disk, so
// the file's chain is in use on the disk and no entry leads to it. Freeing
// what nothing reaches gives it back and keeps every file and folder
// (hidden ones too), a take's header with its audio, and the clusters
// reserved for recording: fsck.vfat then finds only those.
TEST_F(CrashRecoveryTest, ClustersNoFileReachesAfterAKillAreFreedAndFilesKept) {
  std::string const image = temp + "/lost.img";
  Fat32Volume* v = NewRecorderDisk(image, false);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\AUDIO", DirEntry::kHidden, false), 0);
  ASSERT_EQ(v->CreateDir("\\PROJECTS", 0, false), 0);
  unsigned long const unit = v->BytesPerCluster();
  std::string const project = ClusterData(2 * unit - 100, 7);
  ASSERT_NO_FATAL_FAILURE(WriteThroughBuffer(v, "\\PROJECTS\\PROJ01.BIN", project));
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\*.*", 0), 0);
  Directory* dir = m.Dir();
  auto newEntry = [&](std::string* name) {
    DirEntry* e = dir->CreateEntry("00000000.SND", 0);
    char text[16];
    std::snprintf(text, sizeof text, "%08x.SND", e != nullptr ? dir->EntryIndex(e) : 0);
    if (e != nullptr) dir->Pattern(e, text);
    *name = std::string(text, 8) + ".WAV";
    return e;
  };
  std::string take;
  DirEntry* e = newEntry(&take);
  ASSERT_NE(e, nullptr);
  std::string all;
  {
    AudioFile file(v, dir, e);
    char description[] = "PROJ001 A take             TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    all = RecordClusters(v, file, 3);
    ASSERT_FALSE(HasFailure());
    file.UpdateBWAVHeader(0, 0, static_cast<unsigned long>(all.size()), 1, 0, description, 0);
    ASSERT_EQ(v->ReclaimReservedClusters(1), 0);
    ASSERT_EQ(v->Update(1), 0);
  }
  // The import's file: its clusters come from the table, its entry stays in
  // memory; the save's update writes the table and leaves the audio folder.
  std::string imported;
  DirEntry* i = newEntry(&imported);
  ASSERT_NE(i, nullptr);
  DirEntryAccess access(dir, i, v);
  unsigned long const first = access.GrowImportChain(0);
  unsigned long const second = access.GrowImportChain(first);
  ASSERT_NE(second, 0u);
  unsigned long reserved = 0;
  ASSERT_NE(v->FAT()->GetRawAudioCluster(&reserved, true).ID(), 0u);
  v->DeInitFindFirst(&m);
  ASSERT_EQ(v->Update(0), 0);
  fs->ResetVolume(kId);  // the kill

  v = MountAt(image);
  ASSERT_NE(v, nullptr);
  ::FAT* fat = v->FAT();
  ASSERT_TRUE(fat->IsData(fat->NextCluster(first)));
  EXPECT_EQ(v->FreeLostClusters(), 2) << log->Text();
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(first)));
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(second)));
  EXPECT_TRUE(fat->IsRFSReserved(fat->NextCluster(reserved)));
  EXPECT_EQ(v->FreeLostClusters(), 0);
  EXPECT_TRUE(ReadFile(v, "\\PROJECTS\\PROJ01.BIN") == project);
  ASSERT_EQ(v->Update(1), 0);
  unsigned long const start = v->BootSector()->FirstSector();
  std::string const part = temp + "/part.img";
  ASSERT_TRUE(fattools::ExtractFrom(image, start * 512ull, part));
  platform::RunResult const r = fattools::Tool("/usr/sbin/fsck.vfat", {"-n", part});
  EXPECT_EQ(fsckfat::Findings(r.output, fsckfat::ReadGeometry(part)), std::vector<std::string>())
      << r.output;
  // mtools reads no table with a reserved mark in it.
  ASSERT_EQ(v->ReclaimReservedClusters(1), 0);
  std::string wav;
  ASSERT_NO_FATAL_FAILURE(ExpectWaveOnImage(v, image, take, all, unit, &wav));
}

// An import writes a wave file through its working entry; a save while it
// writes puts its header on the disk with the size written by then, or,
// before the file has any audio, keeps it waiting for a later save. Once
// the file is whole, its disk entry and its header take its whole size.
TEST_F(CrashRecoveryTest, AWaveWrittenThroughItsEntryEndsWithItsWholeSizeOnTheDisk) {
  // The clusters written when the save comes.
  for (int const savedAfter : {0, 1}) {
    SCOPED_TRACE(savedAfter);
    std::string const image = temp + "/import" + std::to_string(savedAfter) + ".img";
    Fat32Volume* v = NewRecorderDisk(image, false);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->CreateDir("\\AUDIO", DirEntry::kHidden, false), 0);
    DirMatch m;
    DirEntry* e = nullptr;
    char name[16];
    ASSERT_NO_FATAL_FAILURE(NewTake(v, &m, &e, name));
    Directory* dir = m.Dir();
    unsigned long const unit = v->BytesPerCluster();
    int const clusters = 4;
    {
      // The header is made for the size the import expects, and waits.
      AudioFile file(v, dir, e);
      char description[] = "PROJ002 Imported           TRK003";
      unsigned long const planned = clusters * unit;
      file.CreateBWAVHeader(1, 48000, 3, 0, 0, planned, 3, 0, description);
      file.UpdateBWAVHeader(0, 0, planned, 3, 0, description, 0);
    }
    DirEntryAccess access(dir, e, v);
    FileBuffer* out = FileBuffer::NewBuffer(&access, 1, false);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Open(false), 0);
    std::string all;
    for (int k = 0; k < clusters; ++k) {
      if (k == savedAfter) {
        ASSERT_EQ(v->Update(1), 0);  // a save while importing
      }
      std::string const data = ClusterData(unit, static_cast<unsigned long>(k));
      int written = 0;
      ASSERT_EQ(out->WriteBuffer(data.data(), static_cast<int>(unit), &written), 0);
      all += data;
    }
    ASSERT_EQ(out->Close(), 0);
    delete out;
    EXPECT_EQ(dir->WaveFollowsWorkingSize(e), 0);
    v->DeInitFindFirst(&m);
    ASSERT_EQ(v->Update(1), 0);
    std::string wav;
    ASSERT_NO_FATAL_FAILURE(
        ExpectWaveOnImage(v, image, std::string(name, 8) + ".WAV", all, unit, &wav));
    unsigned char const* data = reinterpret_cast<unsigned char const*>(wav.data()) + unit - 4;
    EXPECT_EQ(static_cast<unsigned long>(data[0] | data[1] << 8 | data[2] << 16 |
                                         static_cast<unsigned long>(data[3]) << 24),
              all.size());
  }
}

}  // namespace

}  // namespace crash_recovery_test
