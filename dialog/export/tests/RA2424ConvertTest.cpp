// An RA2424 project written by the track library into a host folder is
// chosen from the panel, converted on the background task manager with its
// progress on the LCD, and built into a project of the recorder: each
// converted track lies on its track at its time reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MorvuSwitches.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/tests/RA2424Fixture.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MorvuVolume.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "tests/support/StoreTrack.h"

namespace ra2424_convert_test {
namespace {

using namespace wizardtest;

class RA2424Convert : public RA2424Test {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    savedWave = MORVU_grafixWaveFlag;
    MORVU_grafixWaveFlag = 0;
    view = std::make_unique<GrafixRecorder>();
    tasks = std::make_unique<BackgroundTaskManager>();
    BackgroundTaskManager::Status(0);
    TrackQueryManager::Reset();
    ASSERT_EQ(Volume()->CreateDir("\\TEMP", 16, true), 0);
    library = new VolumeManager(5000);
    gVolumeManager = library;
    library->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    folder = root + "/volumes/Songs";
    std::filesystem::create_directories(folder + "/TL Projects/Song/Audio Files");
    char name[270];
    StandardVolume::GenVolumeName(name, "Songs");
    host = new StandardVolume(name, nullptr);
    library->GetVolTable(kNativeVolume)->AddVolume(host);
    char own[32];
    mxMorvuVolume::GenVolumeName(0, static_cast<unsigned char>(kId), own);
    ASSERT_NE(library->NewVolume(kMorvuVolume, own,
                                 new DeviceHandle(HybStorageDeviceSpec(
                                     static_cast<unsigned char>(kId), kBusSCSI, 0, 0)),
                                 0),
              nullptr);
  }
  void TearDown() override {
    CloseProjectChoice();
    BackgroundTaskManager::Status(0);
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      tasks.reset();
      delete TrackManager::ExistingPointer();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    delete library;
    gVolumeManager = nullptr;
    TrackQueryManager::Reset();
    view.reset();
    MORVU_grafixWaveFlag = savedWave;
    WizardTest::TearDown();
  }

  void Store(mxProject* song, const char* name, int index, SoundEventList* list) {
    testsupport::StoreTrack(song, host->GetVolumeName(), name, index, list);
  }

  std::string RegionsOf(int t) {
    ::RegionList const* l = controller->Song()->RegionList(t);
    std::string out;
    if (l == nullptr) return out;
    for (::RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
      Region const* r = l->GetNext(p);
      out += std::to_string(r->StartSample().Sample() - kBias) + "+" +
             std::to_string(r->Length().Sample()) + ";";
    }
    return out;
  }

  std::unique_ptr<GrafixRecorder> view;
  std::unique_ptr<BackgroundTaskManager> tasks;
  VolumeManager* library = nullptr;
  StandardVolume* host = nullptr;
  std::string folder;
  int32_t savedWave = 0;
};

TEST_F(RA2424Convert, TheChosenProjectIsConvertedAndBuiltIntoARecorderProject) {
  // The source: two tracks of a 24-bit sound made by sox, stored by the
  // track library's OpenTL writer.
  mxProject* song = library->MakeOrGetProject(host, "Song", 7);
  ASSERT_NE(song, nullptr);
  std::string const rel = "TL Projects/Song/Audio Files/tone.wav";
  ASSERT_EQ(std::system(("sox -q -n -r 48000 -b 24 -c 1 '" + folder + "/" + rel +
                         "' synth 80000s sine 330 vol 0.5")
                            .c_str()),
            0);
  SoundData* tone =
      SoundDataCreator::ExistingSoundData(host->GetVolumeName(), rel.c_str(), kSoundWAV);
  ASSERT_NE(tone, nullptr);
  tone->vIncRefCount();
  auto* plain = new SoundEventListPlus;
  plain->AppendSilence(3000);
  plain->Append(new UserSoundEvent(tone, 3000, 60000, 0, 0, 0, 0));
  Store(song, "Kick", 0, plain);
  auto* faded = new SoundEventListPlus;
  faded->AppendSilence(5000);
  faded->Append(new UserSoundEvent(tone, 0, 20000, 480, 480, 240, 240));
  faded->CreateGainEvent(0, 0.5f);
  Store(song, "Pad", 2, faded);
  tone->vDecRefCount();
  std::string const id = song->GetProjectId();
  ASSERT_TRUE(library->RemoveVolumeProjects(host->GetVolumeName()));

  // As the device step leaves it: the projects found, listed by name.
  TrackQueryManager::SetDirty();
  TrackQueryManager::UpdateQueryList();
  mxProject* found = library->FindProject(id.c_str());
  ASSERT_NE(found, nullptr);
  theFileSystem->AddRA2424ProjectEntry(found->GetDisplayName(), id.c_str(), "OpenTL");

  NativeSaveVolume();
  manager->PushDialog(new SelectRA2424ProjectDialog(0));
  Settle();
  EXPECT_EQ(Row0(), "SELECT PROJECT: ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "IMPORTING AUDIO |                ");
  OwnSaveVolume();
  ASSERT_EQ(tasks->Schedule(), B_OK);
  Settle();

  bool progress = false;
  for (int i = 0; i < 6000 && Row0() == "IMPORTING AUDIO "; i++) {
    DialogTicks(1);
    if (Row1().find("% COMPLETE") != std::string::npos) progress = true;
  }
  EXPECT_TRUE(progress) << Screen();
  ASSERT_TRUE(TicksUntil("IMPORT COMPLETE", 6000)) << Screen() << log->Text();
  EXPECT_GE(Logged("Tape Mode Conversion Complete"), 1);

  // Track 1 holds the first track's file from 2048 (the disk's page of
  // 1,024 before its sound at 3000), track 3 the second's from the page
  // before its fade-in; each region is the whole file, its header (under
  // one cluster) included, so at least the rendered span.
  auto region = [&](int t, long long start, long long samples) {
    ::RegionList const* l = controller->Song()->RegionList(t);
    ASSERT_NE(l, nullptr) << t;
    ASSERT_EQ(l->GetCount(), 1) << RegionsOf(t);
    Region const* r = l->GetHead();
    EXPECT_EQ(r->StartSample().Sample() - kBias, start) << t;
    EXPECT_GE(r->Length().Sample(), samples) << t;
    EXPECT_LT(r->Length().Sample(), samples + 1024 / 3) << t;
  };
  region(0, 2048, 63000 - 2048);
  region(2, 4096, 5000 + 20000 + 240 - 4096);
  EXPECT_EQ(RegionsOf(1), "");
  EXPECT_EQ(controller->Song()->SampleRate(), 48000);
  // The staging folder is gone.
  EXPECT_FALSE(theFileSystem->IsFile(
      (std::string(1, FileSystem::VolumeToLetter(static_cast<int>(kId))) + ":TEMP/TL Projects")
          .c_str(),
      0));
}

}  // namespace

}  // namespace ra2424_convert_test
