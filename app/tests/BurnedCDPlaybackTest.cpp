// An audio CD burnt by the background task manager on the CD writer that
// the CD player also finds (the host-connected ATAPI drive), finalized,
// and played back by the recorder's CD player: its tracks are the burnt
// files, each as long as its file, and a track plays to its own end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Drivers/storage/Storage.h"
#include "app/CDPlayer.h"
#include "tests/support/BackgroundFixture.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/VolumeFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/VolumeTable.h"
#include "sim/scsi/AudioCdTarget.h"

namespace burned_cd_playback_test {
namespace {

using Manager = BackgroundTaskManager;
using sim::AudioCdTarget;

constexpr char kAtapiPath[] = "/dev/disk/ide/atapi/0/master/0/raw";

class BurnedCDPlaybackTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    platform::VolumeTable::ResetForTest();
    unsetenv("MORVU_HOST_VOLUMES");
    VolumeTest::SetUp();
    runtime = std::make_unique<archivertest::RuntimeTasks>();
    storage = new Storage;
    theStorage = storage;
    cardCount = 1;
    std::filesystem::create_directories(root + "/home/src");
    fs->MountAllHostVolumes();
    drive = AudioCdTarget::Recordable(80 * AudioCdTarget::kFramesPerMinute);
    auto& registry = platform::DeviceRegistry::Get();
    ASSERT_EQ(registry.Register(sim::ScsiTarget::Path(8), drive), B_OK);
    ASSERT_EQ(registry.Register(kAtapiPath, drive), B_OK);
    ASSERT_NE(SCSI::Scan(8), nullptr);
    manager = std::make_unique<Manager>();
    Manager::Status(0);
    DVD_status = 0;
    ASSERT_EQ(manager->Schedule(), B_OK);
  }
  void TearDown() override {
    player.reset();
    platform::Clock::Get().SetAutoAdvance(true);
    manager.reset();
    fs->DelEntry(fs->FileBurnList(), nullptr, 1);
    auto& registry = platform::DeviceRegistry::Get();
    registry.Unregister(sim::ScsiTarget::Path(8));
    registry.Unregister(kAtapiPath);
    theStorage = nullptr;
    delete storage;
    cardCount = 0;
    runtime.reset();
    DVD_status = 0;
    VolumeTest::TearDown();
  }
  void Wav(std::string const& name, long frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::string const host = root + "/home/src/" + name;
    SNDFILE* f = sf_open(host.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << host;
    std::vector<short> samples(static_cast<size_t>(frames * 2));
    for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<short>(i * 37);
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
  }
  int Run(uint32_t code, uint32_t second = 0) {
    return archivertest::RunWatched(*manager, code, second);
  }

  Storage* storage = nullptr;
  std::unique_ptr<archivertest::RuntimeTasks> runtime;
  std::shared_ptr<AudioCdTarget> drive;
  std::unique_ptr<Manager> manager;
  std::unique_ptr<CD_Player> player;
};

TEST_F(BurnedCDPlaybackTest, ABurntAndFinalizedCDPlaysItsTracks) {
  // Four seconds, then two and a half.
  Wav("ONE.WAV", 44100 * 4);
  Wav("TWO.WAV", 44100 * 5 / 2);
  ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), "C:/home/src/ONE.WAV", 1, 35, 0, 0, 1, 0), 0);
  ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), "C:/home/src/TWO.WAV", 1, 35, 0, 0, 2, 0), 0);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kCompleted) << log->Text();
  EXPECT_TRUE(log->Has("burn CD-DA 2 Tracks")) << log->Text();
  ASSERT_EQ(Run(Manager::kFinalizeCD, 1), Manager::kCompleted) << log->Text();
  EXPECT_TRUE(log->Has("finalize CD")) << log->Text();
  EXPECT_TRUE(drive->Finalized());

  // From here time moves only as the test steps it.
  platform::Clock::Get().SetAutoAdvance(false);
  player = std::make_unique<CD_Player>();
  ASSERT_EQ(player->Init(), 0);
  // The burner ejected the disc: the drive-status daemon tells the open
  // door, the player closes it, and the daemon tells the disc is back.
  EXPECT_TRUE(drive->TrayOpen());
  DVD_status = B_DEV_DOOR_OPEN;
  ASSERT_TRUE(player->DoorOpen());
  ASSERT_EQ(player->Close(), B_OK);
  EXPECT_FALSE(drive->TrayOpen());
  DVD_status = 0;
  int first = 0, last = 0;
  ASSERT_EQ(player->GetTracks(&first, &last), B_OK);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(player->IsAudio(1), 1);
  EXPECT_EQ(player->IsAudio(2), 1);
  // Track 2 plays from its start (4 s in) to its end, 2.5 s later.
  ASSERT_EQ(player->Play(2), B_OK);
  EXPECT_EQ(player->CurrentTrack(), 2);
  EXPECT_EQ(drive->Position(), 4u * 75);
  platform::Clock::Get().Step(2'000'000);
  EXPECT_EQ(player->CurrentTrack(), 2);
  EXPECT_FALSE(player->HasCompleted());
  platform::Clock::Get().Step(600'000);
  EXPECT_TRUE(player->HasCompleted());
  EXPECT_EQ(drive->Position(), 4u * 75 + 5 * 75 / 2 + 1) << "the last, padded frame";
}

}  // namespace

}  // namespace burned_cd_playback_test
