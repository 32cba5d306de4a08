// Audio files grown cluster by cluster as recording does, on image disks
// that mtools, fsck.vfat and libsndfile read back.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "tests/support/FatFixture.h"
#include "file/filelib/tests/WaveReadBack.h"

namespace {

std::vector<std::pair<int, DirEntry>> M_Notices;

void Collect(int kind, void* copy, Directory*) {
  if (kind == AudioFile::kEntryNotice) {
    DirEntry* e = static_cast<DirEntry*>(copy);
    M_Notices.emplace_back(kind, *e);
    delete e;
  } else {
    delete static_cast<BwavHeaderInfo*>(copy);
    M_Notices.emplace_back(kind, DirEntry());
  }
}

class AudioFileTest : public fattest::FatTest {
 protected:
  void TearDown() override {
    AudioFile::SetRecoveryNotice(nullptr);
    MORVU_useCFTFlag = savedCFT;
    M_Notices.clear();
    fattest::FatTest::TearDown();
  }

  // An image with an AUDIO folder: FAT16 of 32 KB clusters, or FAT32 of
  // 1 KB clusters whose maker name may mark a recorder volume.
  Fat32Volume* AudioImage(int width, char const* oem = nullptr) {
    std::string const image = temp + "/audio" + std::to_string(width) + ".img";
    ::unlink(image.c_str());
    std::vector<std::string> const args = {"--mbr=y",
                                           "-F",
                                           std::to_string(width),
                                           "-s",
                                           width == 16 ? "64" : "2",
                                           "-S",
                                           "512",
                                           "-C",
                                           image,
                                           width == 16 ? "196608" : "73728"};
    EXPECT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", args).Succeeded());
    path = image;
    if (oem != nullptr) {
      std::vector<unsigned char> s = ReadSector(0);
      std::memcpy(s.data() + 3, oem, 8);
      WriteSector(0, s);
    }
    EXPECT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"}).Succeeded());
    return MountImage(image, FileSystem::kAudioFAT32);
  }

  // A new file's folder and entry.
  void NewFile(Fat32Volume* v, char const* file, Directory** dir, DirEntry** e) {
    ASSERT_EQ(v->CreateFile(file, 0), 0) << log->Text();
    DirMatch m;
    ASSERT_EQ(v->InitFindFirst(&m, file, 0), 0);
    *e = m.FindFirst(0);
    ASSERT_NE(*e, nullptr);
    *dir = m.Dir();
  }

  // A unit taken for recording, its ClusterID.
  unsigned long Reserved(FAT* fat, unsigned long* unit) {
    return fat->GetRawAudioCluster(unit, true);
  }

  std::vector<unsigned long> Chain(FAT* fat, unsigned long first) {
    std::vector<unsigned long> out;
    for (unsigned long c = first; fat->IsValidCluster(c) && out.size() <= fat->NumClusters();
         c = fat->NextCluster(c))
      out.push_back(c);
    return out;
  }

  int32_t savedCFT = MORVU_useCFTFlag;
};

// Recording: reserved clusters written and linked one by one; after the
// volume's update mtools copies the file byte for byte and fsck is clean.
TEST_F(AudioFileTest, RecordedClustersMakeAFileMtoolsReads) {
  Fat32Volume* v = AudioImage(16);
  ASSERT_NE(v, nullptr);
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  ASSERT_EQ(b, 32768u);
  Directory* dir = nullptr;
  DirEntry* e = nullptr;
  NewFile(v, "\\AUDIO\\00000003.SND", &dir, &e);
  AudioFile file(v, dir, e);
  std::string recorded;
  std::vector<unsigned long> units;
  for (int i = 0; i < 5; ++i) {
    unsigned long unit = 0;
    unsigned long cluster = Reserved(fat, &unit);
    ASSERT_NE(cluster, 0u);
    std::string data(b, static_cast<char>('a' + i));
    unsigned long const bytes = i == 4 ? 1000 : b;  // the last one part-filled
    ASSERT_EQ(v->WriteCluster(data.data(), unit), 0);
    recorded += data.substr(0, bytes);
    int flags = RFATFile::kReserved;
    ASSERT_EQ(file.AddCluster(&cluster, bytes, &flags), 0) << log->Text();
    EXPECT_EQ(flags & RFATFile::kNewChain, i == 0 ? RFATFile::kNewChain : 0);
    units.push_back(unit);
  }
  EXPECT_EQ(file.Size(), 4 * b + 1000);
  EXPECT_EQ(Chain(fat, file.FirstCluster()), units);
  EXPECT_EQ(fat->PrevCluster(units[0]), fat->LastValue());
  EXPECT_EQ(fat->PrevCluster(units[3]), units[2]);
  EXPECT_EQ(file.IsLastCluster(fat->RawRFSCluster(units[4])), 1);
  EXPECT_EQ(file.IsLastCluster(fat->RawRFSCluster(units[3])), 0);
  EXPECT_EQ(file.NextCluster(units[0], 3), units[3]);
  EXPECT_EQ(file.PrevCluster(units[4], 2), units[2]);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(ShownChain("AUDIO/00000003.SND"), units);
  EXPECT_EQ(Extract("AUDIO/00000003.SND"), recorded);
  platform::RunResult r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;

  // Cut back to two clusters: the rest is free again and fsck agrees.
  file.SetFileSize(b + 10);
  EXPECT_EQ(Chain(fat, file.FirstCluster()), (std::vector<unsigned long>{units[0], units[1]}));
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(units[2])));
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(Extract("AUDIO/00000003.SND"), recorded.substr(0, b + 10));
  r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The flag cases of one call after another, on one-unit audio clusters.
TEST_F(AudioFileTest, FlagsRepunchRestartAndHeadLinkTheChain) {
  Fat32Volume* v = AudioImage(16);
  ASSERT_NE(v, nullptr);
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  Directory* dir = nullptr;
  DirEntry* e = nullptr;

  // A re-punch of the last of two clusters (40 000 bytes): the tail goes
  // back to the first and the size to the whole cluster before it.
  NewFile(v, "\\AUDIO\\REPUNCH.SND", &dir, &e);
  {
    AudioFile file(v, dir, e);
    unsigned long a = 0, c = 0, ua = 0, uc = 0;
    a = Reserved(fat, &ua);
    c = Reserved(fat, &uc);
    int flags = RFATFile::kReserved;
    ASSERT_EQ(file.AddCluster(&a, b, &flags), 0);
    flags = RFATFile::kReserved;
    ASSERT_EQ(file.AddCluster(&c, 40000 - b, &flags), 0);
    EXPECT_EQ(file.Size(), 40000u);
    flags = RFATFile::kRepunch;
    ASSERT_EQ(file.AddCluster(&c, 5000, &flags), 0);
    EXPECT_EQ(file.Size(), b + 5000);
    EXPECT_EQ(Chain(fat, file.FirstCluster()), (std::vector<unsigned long>{ua, uc}));
    EXPECT_EQ(flags, RFATFile::kRepunch);
    // The only cluster re-punched: it starts the chain again.
    AudioFile again(v, dir, e);
    again.SetFileSize(100);
    flags = RFATFile::kRepunch;
    ASSERT_EQ(again.AddCluster(&a, 0, &flags), 0);
    EXPECT_EQ(flags & RFATFile::kNewChain, RFATFile::kNewChain);
    EXPECT_EQ(again.FirstCluster(), ua);
    EXPECT_EQ(again.Size(), b);  // bytes 0: one cluster
  }

  // Flag 8 forgets the tail; the returned flags append behind the new start.
  NewFile(v, "\\AUDIO\\RESTART.SND", &dir, &e);
  {
    AudioFile file(v, dir, e);
    unsigned long first = 0, second = 0;
    int flags = RFATFile::kNewChain;
    ASSERT_EQ(file.AddCluster(&first, 0, &flags), 0);  // a null cluster takes a free one
    EXPECT_NE(first, 0u);
    EXPECT_EQ(flags, 0);
    ASSERT_EQ(file.AddCluster(&second, 0, &flags), 0);
    EXPECT_EQ(
        Chain(fat, file.FirstCluster()),
        (std::vector<unsigned long>{fat->LogicalCluster(first), fat->LogicalCluster(second)}));
  }

  // At the head three times: the chain reads backwards.
  NewFile(v, "\\AUDIO\\REVERSE.SND", &dir, &e);
  {
    AudioFile file(v, dir, e);
    std::vector<unsigned long> added;
    for (int i = 0; i < 3; ++i) {
      unsigned long c = 0;
      int flags = RFATFile::kAtHead;
      ASSERT_EQ(file.AddCluster(&c, 0, &flags), 0);
      added.insert(added.begin(), fat->LogicalCluster(c));
    }
    EXPECT_EQ(Chain(fat, file.FirstCluster()), added);
    EXPECT_EQ(fat->PrevCluster(added[0]), fat->LastValue());
    EXPECT_EQ(fat->PrevCluster(added[2]), added[1]);
    EXPECT_EQ(file.Size(), 3 * b);
    // ChainClusters to the end value makes the first the last.
    ASSERT_EQ(file.ChainClusters(added[0], fat->LastValue()), 0);
    EXPECT_EQ(Chain(fat, file.FirstCluster()), (std::vector<unsigned long>{added[0]}));
    EXPECT_EQ(fat->PrevCluster(added[0]), fat->LastValue());
  }

  // Refused: an invalid unit, a unit not reserved; nothing linked, size kept.
  NewFile(v, "\\AUDIO\\REFUSED.SND", &dir, &e);
  {
    AudioFile file(v, dir, e);
    unsigned long past = fat->RawRFSCluster(fat->NumClusters() + 5);
    int flags = 0;
    EXPECT_EQ(file.AddCluster(&past, 0, &flags), ERR_INVALID_CLUSTER);
    EXPECT_TRUE(log->Has("AddCluster: Invalid cluster"));
    unsigned long unit = fat->NextFreeCluster();
    unsigned long free = fat->RawRFSCluster(unit);
    flags = RFATFile::kReserved;
    EXPECT_EQ(file.AddCluster(&free, 0, &flags), ERR_INVALID_CLUSTER);
    EXPECT_TRUE(log->Has("not reserved"));
    EXPECT_TRUE(fat->IsFree(fat->NextCluster(unit)));
    EXPECT_EQ(file.FirstCluster(), 0u);
    EXPECT_EQ(file.Size(), 0u);
  }
  ASSERT_EQ(v->Update(1), 0);
}

// Three-unit audio clusters: each call links three units in order, the
// crash-recovery task hears once of the first cluster, and growing or
// cutting keeps whole audio clusters.
TEST_F(AudioFileTest, ThreeUnitAudioClustersStayWhole) {
  Fat32Volume* v = AudioImage(32, "DUZERE  ");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->AudioMegaCount(), 3);
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  MORVU_useCFTFlag = 1;
  AudioFile::SetRecoveryNotice(&Collect);
  Directory* dir = nullptr;
  DirEntry* e = nullptr;
  NewFile(v, "\\AUDIO\\00000001.SND", &dir, &e);
  ASSERT_TRUE(dir->AnAudioDir());
  AudioFile file(v, dir, e);
  std::vector<unsigned long> units;
  for (int k = 0; k < 2; ++k) {
    unsigned long first = 0;
    unsigned long cluster = Reserved(fat, &first);
    for (int i = 1; i < 3; ++i) {
      unsigned long u = 0;
      Reserved(fat, &u);
      ASSERT_EQ(u, first + static_cast<unsigned long>(i));
    }
    int flags = RFATFile::kReserved;
    ASSERT_EQ(file.AddCluster(&cluster, 3 * b, &flags), 0) << log->Text();
    EXPECT_EQ(flags & RFATFile::kNewChain, k == 0 ? RFATFile::kNewChain : 0);
    for (int i = 0; i < 3; ++i) units.push_back(first + static_cast<unsigned long>(i));
  }
  EXPECT_EQ(Chain(fat, file.FirstCluster()), units);
  ASSERT_EQ(M_Notices.size(), 1u);
  EXPECT_EQ(M_Notices[0].first, AudioFile::kEntryNotice);
  EXPECT_EQ(fat->FirstCluster(&M_Notices[0].second), units[0]);
  EXPECT_EQ(file.NextCluster(units[0], 1), units[3]);
  EXPECT_EQ(file.IsLastCluster(fat->RawRFSCluster(units[3])), 1);
  EXPECT_EQ(file.IsLastCluster(fat->RawRFSCluster(units[0])), 0);

  // A re-punch of the second audio cluster keeps the first one's bytes.
  unsigned long again = fat->RawRFSCluster(units[3]);
  int flags = RFATFile::kRepunch;
  ASSERT_EQ(file.AddCluster(&again, 3 * b, &flags), 0);
  EXPECT_EQ(file.Size(), 6 * b);
  EXPECT_EQ(Chain(fat, file.FirstCluster()), units);

  // Growing adds a whole audio cluster; cutting keeps every unit of the
  // audio clusters that hold bytes.
  unsigned long const grown = file.GrowFile(units.back());
  ASSERT_NE(grown, 0u);
  std::vector<unsigned long> const longer = Chain(fat, file.FirstCluster());
  ASSERT_EQ(longer.size(), 9u);
  EXPECT_EQ(longer[6], grown);
  EXPECT_TRUE(longer[7] == grown + 1 && longer[8] == grown + 2);
  EXPECT_EQ(fat->PrevCluster(grown), units.back());
  EXPECT_EQ(file.Size(), 9 * b);
  file.SetFileSize(3 * b + 1);
  EXPECT_EQ(Chain(fat, file.FirstCluster()), units);
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(grown)));
  EXPECT_EQ(file.Size(), 3 * b + 1);

  // A free unit taken for a null cluster whose neighbour is in use heads
  // no audio cluster: nothing is linked.
  {
    Directory* d = nullptr;
    DirEntry* blocked = nullptr;
    NewFile(v, "\\AUDIO\\BLOCKED.SND", &d, &blocked);
    AudioFile edit(v, d, blocked);
    unsigned long const next = fat->NextFreeCluster();
    fat->SetNextCluster(next + 1, fat->LastValue());
    unsigned long none = 0;
    int editFlags = 0;
    EXPECT_EQ(edit.AddCluster(&none, 0, &editFlags), ERR_INVALID_CLUSTER);
    EXPECT_EQ(edit.FirstCluster(), 0u);
    EXPECT_TRUE(fat->IsFree(fat->NextCluster(next)));
    fat->FreeCluster(next + 1);
  }

  // At the head an audio cluster keeps its units in order.
  NewFile(v, "\\AUDIO\\00000002.SND", &dir, &e);
  AudioFile reverse(v, dir, e);
  std::vector<unsigned long> headed;
  for (int k = 0; k < 2; ++k) {
    unsigned long first = 0;
    unsigned long cluster = Reserved(fat, &first);
    Reserved(fat, nullptr);
    Reserved(fat, nullptr);
    int headFlags = RFATFile::kAtHead | RFATFile::kReserved;
    ASSERT_EQ(reverse.AddCluster(&cluster, 0, &headFlags), 0);
    headed.insert(headed.begin(), {first, first + 1, first + 2});
  }
  EXPECT_EQ(Chain(fat, reverse.FirstCluster()), headed);
  EXPECT_EQ(M_Notices.size(), 2u);
  // A new header record goes to the crash-recovery task as a copy too.
  reverse.CreateBWAVHeader(2, 48000, 2, 0, 0, 0, 1, 0, nullptr);
  ASSERT_EQ(M_Notices.size(), 3u);
  EXPECT_EQ(M_Notices[2].first, AudioFile::kHeaderNotice);
  // Without the switch nothing is copied.
  MORVU_useCFTFlag = 0;
  reverse.CreateBWAVHeader(2, 48000, 2, 0, 0, 0, 1, 0, nullptr);
  EXPECT_EQ(M_Notices.size(), 3u);
}

// A header the disk refuses (the image's store is full) stays in the
// pending list, and the update says so; the first update with room writes
// it, and the file is whole.
TEST_F(AudioFileTest, AHeaderTheDiskRefusesWaitsForRoom) {
  Fat32Volume* v = AudioImage(32, "DUZERE  ");
  ASSERT_NE(v, nullptr);
  FAT* fat = v->FAT();
  unsigned long const audioBytes = 3 * v->BytesPerCluster();
  Directory* dir = nullptr;
  DirEntry* e = nullptr;
  NewFile(v, "\\AUDIO\\00000005.SND", &dir, &e);
  AudioFile file(v, dir, e);
  file.CreateBWAVHeader(7, 48000, 2, 0, 0, 0, 2, 0, nullptr);
  unsigned long first = 0;
  unsigned long cluster = Reserved(fat, &first);
  Reserved(fat, nullptr);
  Reserved(fat, nullptr);
  std::string pcm(audioBytes, 0);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 5);
  ASSERT_EQ(v->WriteClusters(pcm.data(), first, audioBytes / 512), 0);
  int flags = RFATFile::kReserved;
  ASSERT_EQ(file.AddCluster(&cluster, audioBytes, &flags), 0);
  file.UpdateBWAVHeader(0, 0, audioBytes, 2, 0, nullptr, 0);
  ASSERT_EQ(fs->BWAVHeaderList(kId)->numberOfItems(), 1);

  target->refuseFrom = target->WrittenEnd();
  EXPECT_NE(v->Update(1), 0);
  EXPECT_EQ(fs->BWAVHeaderList(kId)->numberOfItems(), 1);
  EXPECT_EQ(file.BWAVHeaderCluster(), 0u);
  // Written at once, refused: it waits with the other.
  file.UpdateBWAVHeader(0, 0, audioBytes, 2, 0, nullptr, 1);
  EXPECT_EQ(file.WrittenHeaderCluster(), 0u);
  EXPECT_EQ(fs->BWAVHeaderList(kId)->numberOfItems(), 1);

  target->refuseFrom = ~0ul;
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_TRUE(fs->BWAVHeaderList(kId)->isEmpty());
  EXPECT_NE(file.BWAVHeaderCluster(), 0u);
  EXPECT_EQ(Extract("AUDIO/00000005.WAV").substr(v->BytesPerCluster()), pcm);
}

// A native volume's header: written at once, or held in the volume's
// pending list until the audio folder's Update(1); libsndfile then reads
// the recorded file as a Broadcast-WAV file.
TEST_F(AudioFileTest, HeaderUpdatesWaitForTheFoldersUpdate) {
  Fat32Volume* v = AudioImage(32, "DUZERE  ");
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsNativeBWAV());
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  unsigned long const audioBytes = 3 * b;
  char description[256] = "PROJ004 Pending headers   TRK002";  // a whole description field

  auto record = [&](char const* name, int clusters, AudioFile** out, std::string* pcm) {
    Directory* dir = nullptr;
    DirEntry* e = nullptr;
    NewFile(v, name, &dir, &e);
    auto* file = new AudioFile(v, dir, e);
    file->CreateBWAVHeader(7, 48000, 2, 0, 0, 0, 2, 0, description);
    ASSERT_NE(file->Header(), nullptr);
    EXPECT_EQ(file->Header()->fileNumber, static_cast<uint32_t>(dir->EntryIndex(e)));
    for (int k = 0; k < clusters; ++k) {
      unsigned long first = 0;
      unsigned long cluster = Reserved(fat, &first);
      Reserved(fat, nullptr);
      Reserved(fat, nullptr);
      std::string data(audioBytes, 0);
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + k);
      ASSERT_EQ(v->WriteClusters(data.data(), first, audioBytes / 512), 0);
      *pcm += data;
      int flags = RFATFile::kReserved;
      ASSERT_EQ(file->AddCluster(&cluster, audioBytes, &flags), 0);
    }
    *out = file;
  };

  // The new file's first cluster put its record in the waiting list; the
  // update replaces it there.
  unsigned long const pendingBefore = fat->WaveHDRClusterCount();
  AudioFile* waiting = nullptr;
  std::string waitingPcm;
  record("\\AUDIO\\00000005.SND", 2, &waiting, &waitingPcm);
  std::unique_ptr<AudioFile> keep(waiting);
  ASSERT_EQ(fs->BWAVHeaderList(kId)->numberOfItems(), 1);
  // A punch's close counts its first cluster; a punch into the cluster
  // where it ended closes the file again through another object before the
  // folder's update: the waiting record takes the whole file.
  waiting->UpdateBWAVHeader(96000, 0, audioBytes, 2, 0, description, 0);
  {
    AudioFile again(v, waiting->Dir(), waiting->Entry());
    again.UpdateBWAVHeader(96000, 0, static_cast<unsigned long>(waitingPcm.size()), 2, 0,
                           description, 0);
  }
  EXPECT_EQ(waiting->BWAVHeaderCluster(), 0u);
  EXPECT_EQ(fat->WaveHDRClusterCount(), pendingBefore + 1);
  ASSERT_EQ(fs->BWAVHeaderList(kId)->numberOfItems(), 1);
  ASSERT_EQ(v->Update(0), 0);
  EXPECT_EQ(Tool("/usr/bin/mdir", {"-b", "-i", path, "::AUDIO"}).output.find("00000005.WAV"),
            std::string::npos);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_TRUE(fs->BWAVHeaderList(kId)->isEmpty());
  EXPECT_EQ(fat->WaveHDRClusterCount(), pendingBefore);
  // On the disk at once: the header cluster leads into the audio.
  EXPECT_EQ(Extract("AUDIO/00000005.WAV").substr(b), waitingPcm);

  AudioFile* atOnce = nullptr;
  std::string atOncePcm;
  record("\\AUDIO\\00000006.SND", 1, &atOnce, &atOncePcm);
  std::unique_ptr<AudioFile> keep2(atOnce);
  atOnce->UpdateBWAVHeader(1000, 0, static_cast<unsigned long>(atOncePcm.size()), 2, 1, description,
                           1);
  EXPECT_NE(atOnce->WrittenHeaderCluster(), 0u);
  EXPECT_EQ(atOnce->BWAVHeaderCluster(), atOnce->WrittenHeaderCluster());
  ASSERT_EQ(v->Update(1), 0);
  // A later update rewrites the header in place.
  atOnce->UpdateBWAVHeader(2000, 0, static_cast<unsigned long>(atOncePcm.size()), 2, 1, description,
                           0);
  EXPECT_TRUE(fs->BWAVHeaderList(kId)->isEmpty());

  struct Expect {
    char const* wav;
    std::string const& pcm;
    unsigned long reference;
  } const files[] = {{"AUDIO/00000005.WAV", waitingPcm, 96000},
                     {"AUDIO/00000006.WAV", atOncePcm, 2000}};
  for (Expect const& x : files) {
    SCOPED_TRACE(x.wav);
    std::string const bytes = Extract(x.wav);
    ASSERT_EQ(bytes.size(), x.pcm.size() + b);
    EXPECT_EQ(bytes.substr(b), x.pcm);
    std::string const host = temp + "/take.wav";
    MakeHostFile(host, bytes);
    audiotest::WaveReadBack wave;
    ASSERT_NO_FATAL_FAILURE(audiotest::ReadBackWave(host, &wave));
    EXPECT_EQ(wave.info.samplerate, 48000);
    EXPECT_EQ(wave.info.frames, static_cast<sf_count_t>(x.pcm.size() / 2));
    ASSERT_TRUE(wave.hasBext);
    EXPECT_EQ(wave.bext.time_reference_low, x.reference);
    EXPECT_STREQ(std::string(wave.bext.description, 256).c_str(), description);
  }
  platform::RunResult r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The working entry and its twin agree: the twin is one cluster longer.
  DirMatch m;
  ASSERT_EQ(v->InitFindFirst(&m, "\\AUDIO\\00000005.SND", 0), 0);
  DirEntry* e = m.FindFirst(0);
  ASSERT_NE(e, nullptr);
  AudioFile reopened(v, m.Dir(), e);
  reopened.Size(1000);
  EXPECT_EQ(e->Size(), 1000u);
  EXPECT_EQ(m.Dir()->RealEntry(m.Dir()->EntryIndex(e))->Size(), 1000u + b);
}

// A take trimmed behind the clusters its regions use: whether its header
// was still waiting or already on the disk, the data chunk holds exactly
// the bytes the file keeps.
TEST_F(AudioFileTest, ATrimmedFilesHeaderSaysItsNewLength) {
  Fat32Volume* v = AudioImage(32, "DUZERE  ");
  ASSERT_NE(v, nullptr);
  FAT* fat = v->FAT();
  unsigned long const b = v->BytesPerCluster();
  unsigned long const audioBytes = 3 * b;
  char description[] = "PROJ004 Trimmed take      TRK001";
  for (bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk ? "header on disk" : "header waiting");
    std::string const name = onDisk ? "\\AUDIO\\00000007.SND" : "\\AUDIO\\00000008.SND";
    Directory* dir = nullptr;
    DirEntry* e = nullptr;
    NewFile(v, name.c_str(), &dir, &e);
    AudioFile file(v, dir, e);
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    for (int k = 0; k < 3; ++k) {
      unsigned long first = 0;
      unsigned long cluster = Reserved(fat, &first);
      Reserved(fat, nullptr);
      Reserved(fat, nullptr);
      std::string const data(audioBytes, static_cast<char>('a' + k));
      ASSERT_EQ(v->WriteClusters(data.data(), first, audioBytes / 512), 0);
      int flags = RFATFile::kReserved;
      ASSERT_EQ(file.AddCluster(&cluster, audioBytes, &flags), 0);
    }
    file.UpdateBWAVHeader(0, 0, 3 * audioBytes, 1, 0, description, 0);
    if (onDisk) {
      ASSERT_EQ(v->Update(1), 0);
    }
    file.SetFileSize(audioBytes);
    ASSERT_EQ(v->Update(1), 0);
    std::string wav = name.substr(1);
    wav.replace(wav.size() - 3, 3, "WAV");
    std::replace(wav.begin(), wav.end(), '\\', '/');
    std::string const bytes = Extract(wav);
    ASSERT_EQ(bytes.size(), b + audioBytes);
    EXPECT_EQ(bytes.substr(b), std::string(audioBytes, 'a'));
    auto word = [&](size_t at) {
      auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + at);
      return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned long>(p[3]) << 24;
    };
    EXPECT_EQ(word(b - 4), audioBytes);      // the data chunk
    EXPECT_EQ(word(4), b + audioBytes - 8);  // the RIFF chunk
  }
}

}  // namespace
