// What the volumes list of the sound files put on them: WAV and
// Broadcast-WAV takes made by sox (the Broadcast-WAV one given its bext
// chunk, which sox keeps and libsndfile reads), copied into a host folder
// and written onto an HFS+ image made by the engine's formatter. Each
// volume's file list and sound-file list give the names, sizes and stamps
// of the files, their data sets read back byte for byte with the rates and
// lengths sox reports, and hpcopy reads the Mac image's files back.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/tests/SoxTakes.h"

namespace {

// The key rule's stamp: an odd last digit is lowered by one.
std::string EvenStamp(long unixTime) {
  char stamp[16];
  OsTime::UnixToStamp(stamp, unixTime);
  size_t const last = std::strlen(stamp) - 1;
  if ((stamp[last] - '0') % 2 != 0) --stamp[last];
  return stamp;
}

class VolumeListingTest : public hplustest::HPlusTest {
 protected:
  void SetUp() override {
    hplustest::HPlusTest::SetUp();
    manager = new VolumeManager(5000);
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);  // the header copies
    gVolumeManager = manager;
  }
  void TearDown() override {
    delete manager;
    gVolumeManager = nullptr;
    delete MacWrap::ExistingPointer();
    hplustest::HPlusTest::TearDown();
  }

  using Take = soxtakes::Take;

  // The takes, made by sox and read back by soxi (and libsndfile for the
  // bext chunk) before any volume sees them.
  void MakeTakes() {
    for (Take& t : takes) {
      SCOPED_TRACE(t.name);
      ASSERT_TRUE(soxtakes::Make(t, temp));
      EXPECT_EQ(t.soxiRate, t.rate);
      EXPECT_EQ(t.samples, t.rate * 3 / 10);
      if (t.bext) {
        SF_INFO info{};
        SNDFILE* f = sf_open((temp + "/" + t.name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        SF_BROADCAST_INFO bext{};
        ASSERT_EQ(sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_EQ(bext.time_reference_low, 96000u);
        EXPECT_STREQ(bext.originator, "Morvu Test");
        sf_close(f);
      }
    }
  }

  // Every file of a folder's list and every sound of a sound-file list,
  // by data-set name.
  struct Listed {
    long long size;
    std::string stamp, id, volume;
  };
  static std::map<std::string, Listed> Files(FileList* list) {
    std::map<std::string, Listed> out;
    for (DataSetInfo* d = list->Head(); d; d = list->GetNext(d))
      out[d->GetDataSetName()] = {d->GetSize(), d->GetTimeStamp() ? d->GetTimeStamp() : "", "", ""};
    delete list;
    return out;
  }
  static std::map<std::string, Listed> Sounds(SoundFileList* list) {
    std::map<std::string, Listed> out;
    for (TwHashTableIterator it(list); it.Current(); it.Advance()) {
      auto* s = static_cast<SoundFileInfo*>(it.Current());
      out[s->GetDataSetName()] = {s->GetSize(), s->GetTimeStamp(), s->GetSoundId(),
                                  s->GetVolumeName()};
    }
    delete list;
    return out;
  }

  // The data set of a take read back whole, and as a sound.
  void ReadBack(Volume* v, const std::string& dataSet, const Take& t) {
    SCOPED_TRACE(dataSet);
    {
      mxDataSet ds(const_cast<char*>(dataSet.c_str()), v, 0, 0);
      ASSERT_NE(ds.GetDataSetHandle(), nullptr);
      EXPECT_EQ(ds.GetDataSetSize(), static_cast<long long>(t.bytes.size()));
      std::string got(t.bytes.size() + 16, '\0');
      EXPECT_EQ(ds.vDataSetRead(0, 1, got.size(), got.data()), t.bytes.size());
      got.resize(t.bytes.size());
      EXPECT_TRUE(got == t.bytes);
    }
    SoundData* s =
        SoundDataCreator::ExistingSoundData(v->GetVolumeName(), dataSet.c_str(), kSoundWAV);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("sample-rate"),
                 std::to_string(t.rate).c_str());
    EXPECT_EQ(s->GetSampleSize(), static_cast<unsigned long>(t.bits / 8));
    EXPECT_EQ(s->GetNumChannels(), static_cast<unsigned long>(t.channels));
    EXPECT_EQ(s->GetSoundDataLength(), t.samples);
    EXPECT_EQ(s->GetOrigTime(), t.bext ? 96000 : -1);
    s->vDecRefCount();
  }

  VolumeManager* manager = nullptr;
  Take takes[2] = {{"Take 44.wav", 44100, 1, 16, false, {}},
                   {"Take 48.WAV", 48000, 1, 24, true, {}}};
};

TEST_F(VolumeListingTest, AHostFolderListsItsTakesWithTheirSizesStampsAndRates) {
  MakeTakes();
  std::string const folder = root + "/volumes/Songs";
  std::filesystem::create_directories(folder + "/Audio/Day 2");
  char name[270];
  StandardVolume::GenVolumeName(name, "Songs");
  auto* volume = new StandardVolume(name, nullptr);
  manager->GetVolTable(kNativeVolume)->AddVolume(volume);
  std::string const where[2] = {"Audio/" + std::string(takes[0].name),
                                "Audio/Day 2/" + std::string(takes[1].name)};
  for (int i = 0; i < 2; ++i)
    std::ofstream(folder + "/" + where[i], std::ios::binary) << takes[i].bytes;
  std::ofstream(folder + "/Audio/notes.txt") << "not a sound";
  // Stamps two seconds apart, one of them odd.
  long const times[2] = {1700000001, 1700000004};
  for (int i = 0; i < 2; ++i) {
    struct timespec const at[2] = {{times[i], 0}, {times[i], 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + where[i]).c_str(), at, 0), 0);
    struct stat st;
    ASSERT_EQ(stat((folder + "/" + where[i]).c_str(), &st), 0);
    ASSERT_EQ(st.st_mtime, times[i]);
  }

  std::map<std::string, Listed> const sounds = Sounds(volume->GetSoundFileList());
  ASSERT_EQ(sounds.size(), 2u);
  std::map<std::string, Listed> const files =
      Files(volume->GetFileListInRootDir(const_cast<char*>("Audio")));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("Audio/notes.txt").size, 11);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(where[i]);
    std::string const id = std::string(takes[i].name).substr(0, 7);  // without ".wav"
    Listed const& s = sounds.at(where[i]);
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.volume, volume->GetVolumeName());
    EXPECT_EQ(s.size, static_cast<long long>(takes[i].bytes.size()));
    EXPECT_EQ(s.stamp, EvenStamp(times[i]));
    Listed const& f = files.at(where[i]);
    EXPECT_EQ(f.size, s.size);
    char stamp[16];
    OsTime::UnixToStamp(stamp, times[i]);
    EXPECT_EQ(f.stamp, stamp);
    ReadBack(volume, where[i], takes[i]);
  }
  // A sound-file list of one folder, found by its sound id and stamp.
  SoundFileList* day = volume->GetSoundFileListInRootDir(const_cast<char*>("Audio/Day 2"));
  char odd[16];
  OsTime::UnixToStamp(odd, times[1] + 1);
  SoundFileInfo* found = day->FindSoundFileInfo(const_cast<char*>("Take 48"), odd, 0, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetDataSetName(), where[1].c_str());
  EXPECT_EQ(day->FindSoundFileInfo(const_cast<char*>("Take 44"), odd, 0, nullptr), nullptr);
  delete day;
}

TEST_F(VolumeListingTest, AMacVolumeListsTheTakesWrittenOntoItAndHpcopyReadsThem) {
  MakeTakes();
  std::string const image = Formatted(3, true, 16 << 20, "Takes");
  MacWrap* w = MacWrap::GlobalPointer();
  ASSERT_EQ(w->GetPartitions(0, 3, nullptr), 1);
  ASSERT_TRUE(w->MountPartition(0, 3, 1));
  auto* h = new DeviceHandle(HybStorageDeviceSpec(3, kBusSCSI, 0, 1));
  h->SetFSIndicator(cMacHFSPlus);
  char volumeName[64];
  MACVolume::GenVolumeName(0, 3, 1, volumeName);
  Volume* v = manager->NewVolume(kMacVolume, volumeName, h, 1);
  ASSERT_NE(v, nullptr);

  std::string names[2];
  long const written = std::time(nullptr);
  for (int i = 0; i < 2; ++i) {
    char ds[MACVolume::kDataSetNameSize];
    v->vFileNameAndRootToDataSetName(const_cast<char*>(takes[i].name),
                                     const_cast<char*>("Audio Files"), ds);
    names[i] = ds;
    mxDataSet set(ds, v, 1, 1);
    ASSERT_NE(set.GetDataSetHandle(), nullptr);
    EXPECT_EQ(set.vDataSetWrite(0, 1, takes[i].bytes.size(), takes[i].bytes.data(), false),
              takes[i].bytes.size());
    set.vDataSetCommitWrites();
  }
  long const after = std::time(nullptr);
  std::map<std::string, Listed> const files =
      Files(v->GetFileListInRootDir(const_cast<char*>("Audio Files")));
  ASSERT_EQ(files.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    Listed const& f = files.at(names[i]);
    EXPECT_EQ(f.size, static_cast<long long>(takes[i].bytes.size()));
    // Stamped when written (the stamp's seconds are only two-second steps).
    std::set<std::string> during;
    for (long t = written - 2; t <= after + 2; ++t) {
      char stamp[16];
      OsTime::UnixToStamp(stamp, t);
      during.insert(stamp);
    }
    EXPECT_EQ(during.count(f.stamp), 1u) << f.stamp;
    ReadBack(v, names[i], takes[i]);
  }
  // The Mac volume's sounds are Sound Designer II files: WAV takes are
  // files of the folder, not sounds of the volume.
  EXPECT_TRUE(Sounds(v->GetSoundFileList()).empty());
  EXPECT_TRUE(Files(v->GetFileListInRootDir(const_cast<char*>("Nowhere"))).empty());

  manager->GetVolTable(kMacVolume)->RemoveVolume(v);
  delete v;  // written back and unmounted
  delete h;
  std::string const volume = PartitionFile(image);
  hplustest::Tool const fsck = Fsck(volume);
  EXPECT_EQ(fsck.output.find("Invalid"), std::string::npos) << fsck.output;
  ASSERT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
  ASSERT_TRUE(Run({"/usr/bin/hpcd", "Audio Files"}).ok);
  for (const Take& t : takes) {
    std::string const out = temp + "/copied.wav";
    std::filesystem::remove(out);
    ASSERT_TRUE(Run({"/usr/bin/hpcopy", "-r", t.name, out}).ok) << t.name;
    EXPECT_TRUE(Slurp(out) == t.bytes) << t.name;
    EXPECT_EQ(std::atoi(Run({"/usr/bin/soxi", "-r", out}).output.c_str()), t.rate) << t.name;
  }
}

}  // namespace
