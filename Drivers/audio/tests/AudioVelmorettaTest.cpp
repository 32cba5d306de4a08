// The audio device over the simulated DSP board: the bring-up's choice, and
// a recording whose counter pattern comes back bit-exact from the disk image.
#include "Drivers/audio/AudioVelmoretta.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/storage/StorageDevice.h"
#include "tests/support/BoardCallbacksRestore.h"
#include "Drivers/t31lib/T31.h"
#include "tests/support/TestLog.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "tests/support/TempMachineRoot.h"

namespace {

constexpr unsigned long kCluster = 0x20000;
constexpr uint32_t kSamplesPerCluster = 16384;  // the simulated board's

struct Recorded {
  int track;
  Playlist entry;
};
std::vector<Recorded>* recorded = nullptr;
std::vector<int>* errors = nullptr;

void OnDone(unsigned char) {}
void OnMoreLists(unsigned char, unsigned char) {}
void OnMoreClusters(unsigned char) {}
void OnRecorded(unsigned char track, Playlist* entry) { recorded->push_back({track, *entry}); }
void OnError(unsigned char code) { errors->push_back(code); }

class AudioVelmorettaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.Make("audio"));
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    recorded = new std::vector<Recorded>;
    errors = new std::vector<int>;
    Log()->Clear();
  }
  void TearDown() override {
    delete device;
    device = nullptr;
    if (theStorage != nullptr) {
      theStorage->Shutdown();
      delete theStorage;
    }
    // The shared shut-down ends the board driver and clock chip, device or not.
    Audio().Shutdown();
    sim::Machine::Teardown();
    delete recorded;
    delete errors;
    cardCount = 0;
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
    root.Remove();
  }
  void Build(int boards, bool disk) {
    sim::MachineConfig config;
    config.board.cards = boards;
    if (disk)
      config.scsi[1] = {sim::MachineConfig::ScsiTarget::kDisk, Image(), 256 * kCluster, "", {}};
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  }
  std::string Image() const { return root.Path("audio1.img"); }

  testsupport::TempMachineRoot root;
  Audio* device = nullptr;
};

int32_t BigEndian(unsigned char const* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                              static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
                              b[3]);
}

}  // namespace

TEST_F(AudioVelmorettaTest, TheBringUpChoosesTheDevice) {
  struct Case {
    char const* name;
    int boards;
    bool storageFirst;
    int forced;
    bool board;
  };
  Case const cases[] = {
      {"no board", 0, false, 0, false},
      {"a board", 1, false, 0, true},
      {"a board, the default demanded", 1, false, 2, false},
      {"the storage engine first", 1, true, 0, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.boards, false);
    T31* made = nullptr;
    if (c.storageFirst) {
      Storage::Create(0);
      made = theJR37;
    }
    Log()->Clear();
    device = Audio::Create(c.forced);
    EXPECT_EQ(dynamic_cast<AudioVelmoretta*>(device) != nullptr, c.board);
    EXPECT_EQ(Log()->Has("Audio: Velmoretta found\n"), c.boards > 0);
    EXPECT_EQ(Log()->Has(c.board ? "Audio: Using Velmoretta\n"
                                 : "Audio: Using default (no sound cards found)\n"),
              true);
    EXPECT_NE(thePB9, nullptr);  // the clock chip comes up whatever was found
    EXPECT_EQ(device->CreateStatus() == 0, c.boards > 0);
    if (made != nullptr) {
      EXPECT_EQ(theJR37, made);  // no second board driver
    }
    TearDown();
    SetUp();
  }
}

// A settling time is skipped only where every board has settled already:
// a board that asks for the time (as a real one does), or no board, gets it.
TEST_F(AudioVelmorettaTest, SettlingTimesAreSkippedOnlyWhereTheBoardsHaveSettled) {
  struct Case {
    char const* name;
    int boards;
    bool secondSettles;
    bigtime_t waited;
  } const cases[] = {
      {"one board", 1, true, 0},
      {"two boards", 2, true, 0},
      {"the second board needs the time", 2, false, 800000},
      {"no board", 0, true, 800000},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.boards, false);
    device = Audio::Create(0);
    if (auto second = sim::t31::InstalledBoard(1)) second->SettlesAtOnce(c.secondSettles);
    EXPECT_EQ(device->SettlesAtOnce(), c.waited == 0);
    bigtime_t const t0 = platform::Clock::Get().Now();
    Audio::Settle(800000);
    EXPECT_EQ(platform::Clock::Get().Now() - t0, c.waited);
    TearDown();
    SetUp();
  }
}

// Two boards start with the machine link's reset held on the clock chip,
// before the audio device exists: held as long as a real board needs, not
// at all for boards that have settled.
TEST_F(AudioVelmorettaTest, TheStartsLinkResetIsHeldOnlyForBoardsThatNeedIt) {
  for (bool const settles : {true, false}) {
    SCOPED_TRACE(settles ? "settled boards" : "a board that needs the time");
    Build(2, false);
    if (auto second = sim::t31::InstalledBoard(1)) second->SettlesAtOnce(settles);
    bigtime_t const t0 = platform::Clock::Get().Now();
    device = Audio::Create(0);
    bigtime_t const took = platform::Clock::Get().Now() - t0;
    if (settles)
      EXPECT_LT(took, 66000);
    else
      EXPECT_GE(took, 66000 + 6000);
    TearDown();
    SetUp();
  }
}

TEST_F(AudioVelmorettaTest, HardwareVersionsAndRegisterSpaces) {
  Build(1, false);
  device = Audio::Create(0);
  auto* board = dynamic_cast<AudioVelmoretta*>(device);
  ASSERT_NE(board, nullptr);
  unsigned char fchip = 0;
  ASSERT_EQ(theJR37->GetFchipVersion(&fchip), 0);
  EXPECT_EQ(board->ReadHardwareVersion(1), fchip);
  EXPECT_EQ(board->ReadHardwareVersion(3), 0);
  EXPECT_EQ(board->WriteHardwareRegister(0, 20, 0x5A, 0), 0);
  int value = 0;
  ASSERT_EQ(board->ReadHardwareRegister(0, 20, &value, 0), 0);
  EXPECT_EQ(value, 0x5A);
  value = 7;
  EXPECT_EQ(board->ReadHardwareRegister(1, 20, &value, 0), 0);
  EXPECT_EQ(value, 7);  // space 1 reads nothing
  EXPECT_EQ(board->NumTracks(), 24);
  EXPECT_TRUE(board->IsTrackValid(23));
  EXPECT_FALSE(board->IsTrackValid(24));
  EXPECT_EQ(board->DelayChainSamples(), 80);
}

TEST_F(AudioVelmorettaTest, TheCounterPatternComesBackBitExactFromTheDiskImage) {
  Build(1, true);
  Storage::Create(0);
  ASSERT_EQ(theStorage->Initialize(), 0);
  device = Audio::Create(0);
  auto* board = dynamic_cast<AudioVelmoretta*>(device);
  ASSERT_NE(board, nullptr);
  board->InstallCallbackFunctions(&OnDone, &OnMoreLists, &OnMoreClusters, &OnRecorded, &OnError);

  // Inputs straight to their tracks; tracks 3 and 7 record onto disk 1.
  int inputs[24], outputs[28];
  for (int i = 0; i < 24; ++i) inputs[i] = outputs[i] = i;
  for (int i = 24; i < 28; ++i) outputs[i] = -1;
  ASSERT_EQ(board->IORouting(inputs, outputs), 0);
  AudioVelmoretta::Mask const tracks((1u << 3) | (1u << 7), 0);
  ASSERT_EQ(theStorage->GroupTracks(1, tracks, 0), 0);
  ClusterID free[64];
  for (int i = 0; i < 64; ++i) free[i] = ClusterID(1, 10 + i);
  ASSERT_EQ(theStorage->MoreClusters(1, free, 0), 0);

  SampleNumber const from(2000);
  ASSERT_EQ(board->Arm(from, tracks, AudioVelmoretta::Mask(), AudioVelmoretta::Mask()), 0);
  ASSERT_EQ(board->Go(0xFFFFFFFF), 0);
  platform::Clock::Get().Step(1500000);  // 72000 samples: three full clusters a track, and more
  ASSERT_EQ(board->ReadCommandBuffer(), 0);
  ASSERT_EQ(board->Pause(SampleNumber::Immediate()), 0);
  ASSERT_EQ(board->ReadCommandBuffer(), 0);
  EXPECT_TRUE(errors->empty());

  std::ifstream image(Image(), std::ios::binary);
  std::map<int, uint64_t> next = {{3, 2000}, {7, 2000}};
  std::map<int, int> full;
  for (auto const& r : *recorded) {
    if (r.entry.IsSilent()) continue;
    SCOPED_TRACE(r.track);
    ASSERT_TRUE(next.count(r.track));
    ClusterID const c = r.entry.Cluster();
    EXPECT_EQ(c.DiskID(), 1u);
    // Clusters lie on the song's time grid: the take's first begins at its
    // place in the cluster, silent before it.
    uint32_t const in = static_cast<uint32_t>(r.entry.InSample() & 0x7FFFFF);
    uint32_t const n = static_cast<uint32_t>(r.entry.OutSample() - r.entry.InSample());
    EXPECT_EQ(in, next[r.track] % kSamplesPerCluster);
    ASSERT_LE(in + n, kSamplesPerCluster);
    // Through the engine's own path (the board's SCSI channel) ...
    std::vector<unsigned char> viaBoard(kCluster);
    unsigned char sense[32];
    ASSERT_EQ(theStorage->Device(1)->ReadCluster(1, c.RawCluster(), viaBoard.data(), sense, 5), 0);
    // ... and read as a plain file.
    std::vector<unsigned char> bytes(kCluster);
    image.seekg(static_cast<std::streamoff>(c.RawCluster() * kCluster));
    ASSERT_TRUE(image.read(reinterpret_cast<char*>(bytes.data()), kCluster));
    EXPECT_EQ(viaBoard, bytes);
    for (uint32_t i = 0; i < in; ++i)
      ASSERT_EQ(BigEndian(&bytes[4 * i]), 0u) << "cluster " << c.RawCluster() << " sample " << i;
    for (uint32_t i = 0; i < n; ++i)
      ASSERT_EQ(BigEndian(&bytes[4 * (in + i)]),
                sim::t31::CounterSource::Sample(r.track, next[r.track] + i))
          << "cluster " << c.RawCluster() << " sample " << in + i;
    next[r.track] += n;
    if (n == kSamplesPerCluster) ++full[r.track];
  }
  // Both tracks ran on without a gap to where the pause stopped them.
  EXPECT_GE(full[3], 2);
  EXPECT_GE(full[7], 2);
  EXPECT_EQ(next[3], next[7]);
  EXPECT_GT(next[3], 2000u + 2 * kSamplesPerCluster);
}

// Asked through the engine's interface, the board's device answers the clock
// chip's installed hardware and limits, not the default device's zeros.
TEST_F(AudioVelmorettaTest, TheInterfaceAnswersTheClockChipsHardwareAndLimits) {
  Build(1, false);
  device = Audio::Create(0);
  ASSERT_NE(dynamic_cast<AudioVelmoretta*>(device), nullptr);
  ASSERT_NE(thePB9, nullptr);
  thePB9->CheckInstalledBoards();
  Audio& audio = *device;
  EXPECT_EQ(audio.InstalledAnalogBits(), 24);
  EXPECT_GE(audio.InstalledMaxSampleRateAnalogIn(), 48000);
  EXPECT_EQ(audio.Is48kHzCapable(), 1);
  EXPECT_EQ(audio.GetMinimumVCOFreq(), 24000u);
  EXPECT_EQ(audio.GetMaximum24TrackVCOFreq(), 51000u);
  EXPECT_EQ(audio.GetMaximumVCOFreq(), 51000u);
  EXPECT_EQ(audio.GetMinimumScrubFreq(), 1502u);
  EXPECT_EQ(audio.GetMaximumScrubFreq(), 51000u);
  EXPECT_EQ(audio.InstalledTDIFChannels(), thePB9->InstalledChannelsTDIF());
  EXPECT_EQ(audio.InstalledMaxSampleRateAES(), thePB9->InstalledMaxSampleRateAES());
  EXPECT_EQ(audio.SampleSize(24), 0);
  EXPECT_EQ(audio.SampleSize(), 24);
}
