// Flattening on a native Broadcast-WAV volume (a FAT32 image made by
// mkfs.vfat and initialised by the recorder in units of three clusters,
// whose raw table is what mtools and libsndfile see): every flattened file is listed
// a second time in the project's flatten folder, sharing the audio file's
// chain from its header cluster, and what mtools copies out of that folder
// is a standard wave file that libsndfile and soxi read, holding the
// track's samples bit for bit. A second flatten removes the old folder
// without touching the audio the new one shares.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/AudioFileEngine.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_flatten_wave_test {
namespace {

using projecttest::kBias;

// Rewrites headers as the engine with disks does, and serves the audio
// folder of the one volume whatever its id.
class WaveEngine : public projecttest::FileEngine {
 public:
  void UpdateFileInfo(AudioFile* file, unsigned long dataBytes, unsigned long offsetBytes,
                      SampleNumber start, int track, int project, int kind, int now) override {
    char description[256] = {};
    theController->BuildBWAVHeaderDescription(description, 256, project, track, start);
    file->UpdateBWAVHeader(static_cast<unsigned long long>(start.Unbias().Sample()), offsetBytes,
                           dataBytes, track, kind, description, now);
  }
  Directory* AudioDir(int) const override { return FileEngine::AudioDir(0); }
};

class ProjectFlattenWave : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    auto* wave = new WaveEngine;
    ReplaceEngine(wave);
    files = wave;
    ASSERT_NO_FATAL_FAILURE(
        MountRecorderVolume({"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\BACKUP"}));
    native = image;

    controller->Prefs()->CurProject(7);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 0, 0), 0) << log->Text();
    controller->Song()->Reset(1);
    ASSERT_EQ(controller->DoNameProject(7, "WAVES", nullptr, nullptr), 0);
    controller->Prefs()->FileNameOption(0);
    controller->Prefs()->FileNameFormat(0);
    start = kBias + 48000;
  }
  static int16_t Counter(long long at) { return static_cast<int16_t>((at * 7 + 3) & 0xFFFF); }
  // A recorded file whose samples count the time line from `at`, with its
  // header written as recording leaves it; its take begins `lead` samples
  // into it.
  void Recorded(int track, unsigned long id, long long at, int clusters, long long lead = 0) {
    std::unique_ptr<AudioFile> f;
    ASSERT_NO_FATAL_FAILURE(CreateAudioFile(id, &f));
    char description[] = "recorded";
    unsigned long const size = static_cast<unsigned long>(clusters) * bytes;
    f->CreateBWAVHeader(static_cast<unsigned long>(f->Dir()->EntryIndex(f->Entry())), 48000, 2,
                        static_cast<unsigned long long>(at - kBias), 0, 0, track, 0, description);
    std::string data(bytes, '\0');
    for (int c = 0; c < clusters; c++) {
      for (long long k = 0; k < spc; k++) {
        auto const v = static_cast<uint16_t>(Counter(at - kBias + c * spc + k));
        data[2 * k] = static_cast<char>(v & 0xFF);
        data[2 * k + 1] = static_cast<char>(v >> 8);
      }
      ASSERT_NO_FATAL_FAILURE(AppendCluster(f.get(), data));
    }
    f->UpdateBWAVHeader(static_cast<unsigned long long>(at - kBias), 0, size, track, 0, description,
                        0);
    ASSERT_EQ(Volume()->Update(1), 0);
    ASSERT_NE(f->BWAVHeaderCluster(), 0u) << log->Text();
    f.reset();
    ASSERT_EQ(Volume()->Update(1), 0);
    Song* s = controller->Song();
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(
        new Region(SampleNumber(at + lead), FileID(id), SampleNumber(lead),
                   SampleNumber(clusters * spc - lead)),
        1);
  }
  int Flatten(int front, int gaps) {
    controller->FlattenFillFront(front);
    controller->FlattenFillGaps(gaps);
    EXPECT_EQ(controller->SaveProject(7, 1, 0), 0);
    int const status = controller->DoFlattenProjectFiles(7, nullptr, 0);
    EXPECT_EQ(Volume()->Update(1), 0);
    return status;
  }
  std::string Folder() { return controller->System()->Flats()->FlatName(7); }
  // A wave file of the flatten folder, copied out by mtools.
  std::string CopyOut(std::string const& name) {
    std::string const host = temp + "/" + name;
    ::unlink(host.c_str());
    platform::RunResult const r =
        Tool("/usr/bin/mcopy",
             {"-n", "-i", native, "::USER/" + Folder() + "/Audio Files/" + name, host});
    EXPECT_TRUE(r.Succeeded()) << name << r.errors;
    return host;
  }
  std::string CopyAudio(std::string const& name) {
    std::string const host = temp + "/" + name;
    ::unlink(host.c_str());
    EXPECT_TRUE(Tool("/usr/bin/mcopy", {"-n", "-i", native, "::AUDIO/" + name, host}).Succeeded());
    return host;
  }
  // The samples libsndfile reads, and the Broadcast-WAV time reference.
  std::vector<int16_t> Samples(std::string const& wav, long long* reference) {
    SF_INFO info = {};
    SNDFILE* sf = sf_open(wav.c_str(), SFM_READ, &info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    if (sf == nullptr) return {};
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    std::vector<int16_t> out(static_cast<size_t>(info.frames));
    EXPECT_EQ(sf_readf_short(sf, out.data(), info.frames), info.frames);
    SF_BROADCAST_INFO bext = {};
    if (reference != nullptr &&
        sf_command(sf, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE)
      *reference = static_cast<long long>(bext.time_reference_low) |
                   static_cast<long long>(bext.time_reference_high) << 32;
    sf_close(sf);
    return out;
  }
  std::string native;
  long long start = 0;
};

TEST_F(ProjectFlattenWave, FlattenedFilesAreWaveFilesOfTheTracksSamples) {
  // Track 1: two abutting takes, then one after a gap of two clusters.
  Recorded(0, 0x71, start, 3);
  Recorded(0, 0x72, start + 3 * spc, 2);
  Recorded(0, 0x73, start + 7 * spc, 2);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  ASSERT_FALSE(Folder().empty());
  EXPECT_EQ(Folder(), "WAVES_01-24_FLAT");  // the tracks of the one card
  EXPECT_EQ(Names("USER/" + Folder() + "/Audio Files"),
            (std::set<std::string>{"T01-0001.WAV", "T01-0002.WAV"}));
  EXPECT_EQ(Names("USER/" + Folder() + "/Project Info Files").size(), 1u);

  struct Case {
    char const* name;
    long long at, clusters;
  };
  for (Case const& c : {Case{"T01-0001.WAV", start, 5}, Case{"T01-0002.WAV", start + 7 * spc, 2}}) {
    std::string const wav = CopyOut(c.name);
    long long reference = -1;
    std::vector<int16_t> const got = Samples(wav, &reference);
    ASSERT_EQ(static_cast<long long>(got.size()), c.clusters * spc) << c.name;
    EXPECT_EQ(reference, c.at - kBias) << c.name;
    for (long long i = 0; i < c.clusters * spc; i++)
      ASSERT_EQ(got[static_cast<size_t>(i)], Counter(c.at - kBias + i))
          << c.name << " sample " << i;
    platform::RunResult const soxi = Tool("/usr/bin/soxi", {wav});
    ASSERT_TRUE(soxi.Succeeded()) << soxi.errors;
    EXPECT_NE(soxi.output.find("= " + std::to_string(c.clusters * spc) + " samples"),
              std::string::npos)
        << soxi.output;
  }
  // The description names the project and the track.
  SF_INFO info = {};
  SNDFILE* sf = sf_open(CopyOut("T01-0001.WAV").c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  SF_BROADCAST_INFO bext = {};
  ASSERT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  sf_close(sf);
  EXPECT_EQ(std::string(bext.description, 36), "PROJ007 WAVES            TRK001     ");
}

// A take that began inside its first cluster: the flattened file starts
// with that cluster, and its time reference is the cluster's first sample.
TEST_F(ProjectFlattenWave, AnOffGridTakesFileStartsAtItsFirstClustersTime) {
  Recorded(0, 0x71, start, 3, 700);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  long long reference = -1;
  std::vector<int16_t> const got = Samples(CopyOut("T01-0001.WAV"), &reference);
  EXPECT_EQ(reference, start - kBias);
  ASSERT_EQ(static_cast<long long>(got.size()), 3 * spc);
  for (long long i = 700; i < 3 * spc; i++)
    ASSERT_EQ(got[static_cast<size_t>(i)], Counter(start - kBias + i)) << i;
}

TEST_F(ProjectFlattenWave, GapsFilledMakeOneWaveFileWithSilence) {
  Recorded(0, 0x71, start, 2);
  Recorded(0, 0x72, start + 4 * spc, 1);
  ASSERT_EQ(Flatten(0, 1), 0) << log->Text();
  ASSERT_EQ(Names("USER/" + Folder() + "/Audio Files"), (std::set<std::string>{"T01-0001.WAV"}));
  std::vector<int16_t> const got = Samples(CopyOut("T01-0001.WAV"), nullptr);
  ASSERT_EQ(static_cast<long long>(got.size()), 5 * spc);
  for (long long i = 0; i < 5 * spc; i++) {
    bool const silent = i >= 2 * spc && i < 4 * spc;
    ASSERT_EQ(got[static_cast<size_t>(i)], silent ? 0 : Counter(start - kBias + i)) << i;
  }
}

TEST_F(ProjectFlattenWave, FlatteningAgainReplacesTheFolderAndKeepsTheAudio) {
  Recorded(0, 0x71, start, 3);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  std::string const first = Folder();
  std::vector<int16_t> const once = Samples(CopyOut("T01-0001.WAV"), nullptr);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  EXPECT_NE(log->Text().find("DeleteFlattenFolderFiles"), std::string::npos);
  // The old folder went first, so the new one takes its name; the audio
  // both listed is still there.
  EXPECT_EQ(Folder(), first);
  std::string const listing = Tool("/usr/bin/mdir", {"-b", "-i", native, "::USER"}).output;
  EXPECT_EQ(listing, "::/USER/" + first + "/\n") << listing;
  EXPECT_EQ(Names("USER/" + first + "/Audio Files"), (std::set<std::string>{"T01-0001.WAV"}));
  EXPECT_EQ(Names("AUDIO").count("00000071.WAV"), 1u);
  EXPECT_EQ(Samples(CopyOut("T01-0001.WAV"), nullptr), once);
}

TEST_F(ProjectFlattenWave, NewAudioMakesTheNextSaveRemoveTheStaleFolder) {
  Recorded(0, 0x71, start, 2);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  std::string const folder = Folder();
  // A save without new audio keeps the folder.
  controller->DoDirtyState(1);
  controller->DoSaveState(0);
  EXPECT_EQ(Names("USER/" + folder + "/Audio Files"), (std::set<std::string>{"T01-0001.WAV"}));
  // The engine marks the project when it queues a header of new audio.
  controller->FlattenedProjDirty(1);
  controller->DoDirtyState(1);
  controller->DoSaveState(0);
  ASSERT_EQ(Volume()->Update(1), 0);
  EXPECT_EQ(Tool("/usr/bin/mdir", {"-b", "-i", native, "::USER"}).output, "");
  EXPECT_EQ(Folder(), "");
  EXPECT_EQ(controller->FlattenedProjDirty(), 0);
  EXPECT_EQ(Names("AUDIO").count("00000071.WAV"), 1u);
}

// Audio clusters of three table units (the maker name "DUZERE") cannot be
// re-chained unit by unit: such a volume is refused and left as it was.
TEST_F(ProjectFlattenWave, VolumesOfMegaClustersAreRefusedUntouched) {
  std::string const mega = temp + "/mega.img";
  ASSERT_TRUE(Tool("/usr/sbin/mkfs.vfat",
                   {"--mbr=y", "-F", "32", "-s", "2", "-S", "512", "-C", mega, "73728"})
                  .Succeeded());
  path = mega;
  std::vector<unsigned char> s = ReadSector(0);
  std::memcpy(s.data() + 3, "DUZERE  ", 8);
  WriteSector(0, s);
  for (char const* folder : {"AUDIO", "PROJECTS", "RECOVERY", "BACKUP"})
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", mega, std::string("::") + folder}).Succeeded());
  native = image = mega;
  files->volume = MountImage(mega, FileSystem::kAudioFAT32);
  ASSERT_NE(files->volume, nullptr);
  ASSERT_GT(Volume()->AudioMegaCount(), 1);
  bytes = Volume()->BytesPerAudioCluster();
  FileSystem::BytesPerCluster(static_cast<int>(bytes));
  spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
  Recorded(0, 0x71, start, 2);
  Recorded(0, 0x72, start + 2 * spc, 1);
  std::string const before = ReadHostFile(CopyAudio("00000071.WAV"));
  EXPECT_EQ(Flatten(0, 0), 29) << log->Text();
  EXPECT_EQ(ReadHostFile(CopyAudio("00000071.WAV")), before);
  EXPECT_EQ(Names("AUDIO").count("00000072.WAV"), 1u);
}

}  // namespace

}  // namespace project_flatten_wave_test
