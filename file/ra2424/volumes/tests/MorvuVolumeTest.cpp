// The own-disk volume over an audio disk image that the recorder's file
// system mounts: a converted track written as a data set into the OpenTL
// folders below "\TEMP", page by page with its waveform overview, then read
// back by mtools and libsndfile, with the overview file's bytes where the
// track's clusters put them, and fsck.fat clean after.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/FatFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MorvuVolume.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/tests/SoxTakes.h"
#include "file/ra2424/volumes/tests/DataSetFile.h"
#include "tests/support/FsckFat.h"

namespace {

class MorvuVolumeTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    fattest::FatTest::SetUp();
    savedWave = MORVU_grafixWaveFlag;
  }
  void TearDown() override {
    delete manager;
    gVolumeManager = nullptr;
    MORVU_grafixWaveFlag = savedWave;
    fattest::FatTest::TearDown();
  }

  // A FAT32 audio disk of 1 KiB clusters with the recorder's folders and a
  // waveform file of one 0xEE byte per cluster.
  std::string AudioDisk() {
    std::string const image = temp + "/own.img";
    ::unlink(image.c_str());
    EXPECT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-s", "2", "-S",
                                                       "512", "-C", image, "73728"})
                    .Succeeded());
    path = image;
    for (const char* folder : {"::AUDIO", "::TEMP", "::WAVEFORM"})
      EXPECT_TRUE(Tool("/usr/bin/mmd", {"-i", image, folder}).Succeeded());
    Copy("WAVEFORM/WAVE00.RAW", kClusters, '\xEE');
    return image;
  }

  mxMorvuVolume* Open() {
    manager = new VolumeManager(5000);
    gVolumeManager = manager;
    auto* h = new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 0));
    char name[32];
    mxMorvuVolume::GenVolumeName(0, kId, name);
    return static_cast<mxMorvuVolume*>(manager->NewVolume(kMorvuVolume, name, h, 0));
  }

  static constexpr size_t kClusters = 73000;
  VolumeManager* manager = nullptr;
  int32_t savedWave = 0;
};

// A WAV header that fills the first page: "JUNK" pads the data to 1024.
std::string WavHeader(uint32_t frames) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  };
  std::string h = "RIFF";
  le(h, 1016 + 2 * frames, 4);
  h += "WAVEfmt ";
  le(h, 16, 4);
  le(h, 1, 2);
  le(h, 1, 2);
  le(h, 48000, 4);
  le(h, 96000, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "JUNK";
  le(h, 1024 - 36 - 8 - 8, 4);
  h += std::string(1024 - 36 - 8 - 8, '\0');
  h += "data";
  le(h, 2 * frames, 4);
  return h;
}

TEST_F(MorvuVolumeTest, AConvertedTrackGoesOntoTheDiskWithItsWaveformOverview) {
  AudioDisk();
  ASSERT_NE(MountImage(path, FileSystem::kAudioFAT32), nullptr);
  MORVU_grafixWaveFlag = 1;
  mxMorvuVolume* v = Open();
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->GetVolumeName(), "!MORVU![0]");
  EXPECT_TRUE(mxMorvuVolume::MountVolume(0, kId));
  EXPECT_FALSE(mxMorvuVolume::MountVolume(0, 5));
  EXPECT_EQ(v->GetPageSize(), 1024u);
  EXPECT_GT(v->GetTotalSpace(), 30LL << 20);
  EXPECT_EQ(v->GetDefaultEDLFormat(), 7);
  EXPECT_EQ(v->GenerateFSFileName("x"), "\\TEMP/x");
  EXPECT_EQ(v->GenerateFSFileName("./x"), "./x");
  for (const char* outside : {"../AUDIO/00000001.SND", "a/../../AUDIO/x", "a\\..\\b"})
    EXPECT_EQ(v->GenerateFSFileName(outside), "") << outside;

  mxProject* project = v->CreateProject(7, "Song.tl");
  ASSERT_NE(project, nullptr);
  EXPECT_STREQ(project->GetFirstFileSpec()->GetDataSetName(), "TL Projects/Song/Song.tl");
  EXPECT_STREQ(project->GetProjectId(), "!MORVU![0]:TL Projects/Song/Song.tl");
  delete project;

  // Three pages of 16-bit samples: loud, silent, loud.
  uint32_t const frames = 1536;
  std::string samples;
  for (uint32_t i = 0; i < frames; ++i) {
    int const value = i / 512 == 1 ? 0 : (i % 2 ? 0x7FFF : -0x7FFF);
    for (int b = 0; b < 2; ++b) samples += static_cast<char>(value >> (8 * b));
  }
  char name[] = "TL Projects/Song/Audio Files/Kick.wav";
  auto* ds = new mxDataSet(name, v, 1, 1);
  ASSERT_NE(ds->GetDataSetHandle(), nullptr);
  EXPECT_TRUE(v->WaveFileOpen());
  std::string const header = WavHeader(frames);
  ASSERT_EQ(header.size(), 1024u);
  EXPECT_EQ(ds->vDataSetWrite(0, 1, 1024, const_cast<char*>(header.data()), false), 1024u);
  EXPECT_EQ(ds->vDataSetWrite(1024, 2, frames, samples.data(), true), frames);
  EXPECT_EQ(ds->vDataSetWrite(4096, 2, 0, samples.data(), true), 0u);
  ds->vDataSetCommitWrites();
  std::string back(2 * frames, '\0');
  EXPECT_EQ(ds->vDataSetRead(1024, 2, frames, back.data()), frames);
  EXPECT_TRUE(back == samples);
  EXPECT_EQ(ds->vDataSetRead(1 << 20, 1, 10, back.data()), 0u);  // past the end
  delete ds;
  EXPECT_FALSE(v->WaveFileOpen());
  EXPECT_TRUE(v->vDataSetExists(name));
  ASSERT_EQ(theFileSystem->Volume(kId)->Update(1), 0);

  std::string const file = "TEMP/TL Projects/Song/Audio Files/Kick.wav";
  std::string const copy = Extract(file);
  EXPECT_TRUE(copy == header + samples) << copy.size();
  std::string const host = temp + "/Kick.wav";
  MakeHostFile(host, copy);
  SF_INFO info{};
  SNDFILE* f = sf_open(host.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames));
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  sf_close(f);

  // One overview byte per 1 KiB cluster, at the cluster's number: the
  // header's cluster untouched, the samples' loud, silent, loud.
  std::vector<unsigned long> const chain = ShownChain(file);
  ASSERT_EQ(chain.size(), 4u);
  std::string const overview = Extract("WAVEFORM/WAVE00.RAW");
  ASSERT_EQ(overview.size(), kClusters);
  EXPECT_EQ(static_cast<unsigned char>(overview[chain[0]]), 0xEE);
  EXPECT_GE(static_cast<unsigned char>(overview[chain[1]]), 250);
  EXPECT_EQ(static_cast<unsigned char>(overview[chain[2]]), 0);
  EXPECT_GE(static_cast<unsigned char>(overview[chain[3]]), 250);
  size_t changed = 0;
  for (unsigned char c : overview) changed += c != 0xEE;
  EXPECT_EQ(changed, 3u);

  platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fsckfat::Findings(r.output + r.errors, fsckfat::ReadGeometry(path)).empty())
      << r.output;

  // Deleted, and write protection refuses without touching the disk.
  EXPECT_TRUE(v->vDeleteDataSet(name));
  EXPECT_FALSE(v->vDataSetExists(name));
  datasettest::ExpectWriteProtectRefuses(v, name);
  EXPECT_FALSE(v->vDataSetExists(name));
}

TEST_F(MorvuVolumeTest, WithTheWaveformDisplayOffTheOverviewIsNeverTouched) {
  AudioDisk();
  ASSERT_NE(MountImage(path, FileSystem::kAudioFAT32), nullptr);
  MORVU_grafixWaveFlag = 0;
  mxMorvuVolume* v = Open();
  char name[] = "Take.raw";
  auto* ds = new mxDataSet(name, v, 1, 1);
  ASSERT_NE(ds->GetDataSetHandle(), nullptr);
  EXPECT_FALSE(v->WaveFileOpen());
  std::string const loud(4096, '\x7F');
  EXPECT_EQ(ds->vDataSetWrite(0, 2, 2048, const_cast<char*>(loud.data()), true), 2048u);
  ds->vDataSetCommitWrites();
  // Created again: the new data set starts empty.
  delete ds;
  ds = new mxDataSet(name, v, 1, 1);
  EXPECT_EQ(ds->vDataSetWrite(0, 1, 10, const_cast<char*>(loud.data()), false), 10u);
  ds->vDataSetCommitWrites();
  delete ds;
  ASSERT_EQ(theFileSystem->Volume(kId)->Update(1), 0);
  EXPECT_EQ(Extract("TEMP/Take.raw"), loud.substr(0, 10));
  EXPECT_EQ(Extract("WAVEFORM/WAVE00.RAW"), std::string(kClusters, '\xEE'));
  platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(MorvuVolumeTest, WithoutTheRecorderVolumeEveryDataSetOperationFails) {
  mxMorvuVolume* v = Open();  // nothing mounted at the id
  EXPECT_EQ(v->GetRecorderVolume(), nullptr);
  EXPECT_EQ(v->GetPageSize(), 512u);
  EXPECT_EQ(v->GetTotalSpace(), 0);
  EXPECT_EQ(v->GetAvailableSpace(), 0);
  char name[] = "x";
  EXPECT_FALSE(v->vDataSetExists(name));
  EXPECT_FALSE(v->vDeleteDataSet(name));
  auto* ds = new mxDataSet(name, v, 1, 1);
  EXPECT_EQ(ds->GetDataSetHandle(), nullptr);
  delete ds;
}

// Takes copied onto the recorder's disk by mtools (as from a computer) are
// data sets of the volume below "\TEMP": opened, read back byte for byte
// and as sounds with the rates and lengths soxi gives. The own disk lists
// no sound files or files (the volume keeps the base's empty lists).
TEST_F(MorvuVolumeTest, TakesCopiedOntoTheDiskAreItsDataSetsAndSounds) {
  AudioDisk();
  soxtakes::Take takes[2] = {{"Take 44.wav", 44100, 1, 16, false, {}},
                             {"Take 48.wav", 48000, 1, 24, true, {}}};
  EXPECT_TRUE(Tool("/usr/bin/mmd", {"-i", path, "::TEMP/Audio"}).Succeeded());
  for (soxtakes::Take& t : takes) {
    ASSERT_TRUE(soxtakes::Make(t, temp)) << t.name;
    platform::RunResult const r = Tool(
        "/usr/bin/mcopy", {"-i", path, temp + "/" + t.name, "::TEMP/Audio/" + std::string(t.name)});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
  }
  ASSERT_NE(MountImage(path, FileSystem::kAudioFAT32), nullptr);
  MORVU_grafixWaveFlag = 0;
  mxMorvuVolume* v = Open();
  manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);  // the header copies
  for (const soxtakes::Take& t : takes) {
    SCOPED_TRACE(t.name);
    std::string const name = "Audio/" + std::string(t.name);
    char* n = const_cast<char*>(name.c_str());
    ASSERT_TRUE(v->vDataSetExists(n));
    {
      mxDataSet ds(n, v, 0, 0);
      ASSERT_NE(ds.GetDataSetHandle(), nullptr);
      EXPECT_EQ(ds.GetDataSetSize(), static_cast<long long>(t.bytes.size()));
      std::string got(t.bytes.size(), '\0');
      EXPECT_EQ(ds.vDataSetRead(0, 1, got.size(), got.data()), got.size());
      EXPECT_TRUE(got == t.bytes);
    }
    SoundData* s = SoundDataCreator::ExistingSoundData(v->GetVolumeName(), n, kSoundWAV);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("sample-rate"),
                 std::to_string(t.soxiRate).c_str());
    EXPECT_EQ(s->GetSampleSize(), static_cast<unsigned long>(t.bits / 8));
    EXPECT_EQ(s->GetSoundDataLength(), t.samples);
    EXPECT_EQ(s->GetOrigTime(), t.bext ? 96000 : -1);
    s->vDecRefCount();
  }
  SoundFileList* sounds = v->GetSoundFileList();
  EXPECT_EQ(sounds->Size(), 0);
  delete sounds;
  FileList* files = v->GetFileListInRootDir(const_cast<char*>("Audio"));
  EXPECT_EQ(files->Size(), 0);
  delete files;
  // Only read: the disk is as mtools left it.
  platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const soxtakes::Take& t : takes)
    EXPECT_TRUE(Extract("TEMP/Audio/" + std::string(t.name)) == t.bytes) << t.name;
}

}  // namespace
