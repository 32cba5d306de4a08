// The sound-file player through SDL's disk audio driver: the samples that
// reach the output file are those of a WAV file made by sox, at the
// player's volume, and the CD player is muted while a sound plays.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SoundPlayer.h"
#include "app/tests/AudioCdFixture.h"
#include "tests/support/TempMachineRoot.h"

namespace fs = std::filesystem;

namespace {

class SoundPlayerTest : public cdtest::CDPlayerTest {
 protected:
  void SetUp() override {
    CDPlayerTest::SetUp();
    ASSERT_TRUE(machine.Make("sound"));
    out = machine.temp + "/out.f32";
    // The environment is put back after every test.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }
  void TearDown() override {
    sound.reset();
    machine.Remove();
    CDPlayerTest::TearDown();
  }
  // A sound file made by sox in the machine root (the system's "/boot").
  std::string Sox(std::string const& name, std::vector<std::string> args) {
    std::string const path = machine.root + "/" + name;
    args.insert(args.begin(), "sox");
    // The output file stands after the format options, before the effects.
    args.insert(std::find(args.begin(), args.end(), "synth"), path);
    std::string cmd;
    for (auto const& a : args) cmd += "'" + a + "' ";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
  static std::vector<float> ReadFloats(std::string const& cmd) {
    std::vector<float> v;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return v;
    float buf[4096];
    size_t n;
    while ((n = fread(buf, sizeof(float), 4096, p)) > 0) v.insert(v.end(), buf, buf + n);
    pclose(p);
    return v;
  }
  void WaitUntilDone(SoundPlayer& player) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player.IsPlaying() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(player.IsPlaying()) << "the sound did not end";
  }

  testsupport::TempMachineRoot machine;
  std::string out;
  std::unique_ptr<SoundPlayer> sound;
};

}  // namespace

TEST_F(SoundPlayerTest, PlaysTheDecodedSamplesAtItsVolumeAndMutesTheCd) {
  CD_Player& cd = Player();
  ASSERT_EQ(cd.SetVolume(180, 170), 0);
  sound = std::make_unique<SoundPlayer>();
  EXPECT_EQ(theSND_Player, sound.get());
  EXPECT_EQ(sound->SoundProgressPercent(), 0);
  EXPECT_FALSE(sound->IsPlaying());

  // Stereo 16-bit at 22050 Hz, a quarter of a second of two tones.
  std::string const wav = Sox("tone.wav", {"-n", "-r", "22050", "-c", "2", "-b", "16", "synth",
                                           "0.25", "sine", "440", "sine", "1000"});
  ASSERT_EQ(sound->PlaySound(("/boot/" + fs::path(wav).filename().string()).c_str()), 0);
  EXPECT_EQ(drive->PortVolume(0), 0);  // the CD is muted
  EXPECT_EQ(drive->PortVolume(1), 0);
  WaitUntilDone(*sound);
  EXPECT_EQ(sound->SoundProgressPercent(), 100);
  sound->StopSound();  // the output file is complete once the device is closed
  EXPECT_EQ(sound->SoundProgressPercent(), 0);

  // sox decodes the file on its own; the output holds those samples x 0.1,
  // then silence to the end of the last buffer.
  std::vector<float> const reference = ReadFloats("sox '" + wav + "' -t f32 -");
  std::vector<float> played = ReadFloats("cat '" + out + "'");
  // SDL's disk driver writes silent buffers while the device is open but not
  // yet started (a busy machine leaves time for some): they come before the
  // sound and are not part of it.
  size_t constexpr kBuffer = 1024 * 2;
  size_t lead = 0;
  while (lead + kBuffer <= played.size() &&
         std::all_of(played.begin() + static_cast<std::ptrdiff_t>(lead),
                     played.begin() + static_cast<std::ptrdiff_t>(lead + kBuffer),
                     [](float f) { return f == 0.0f; }))
    lead += kBuffer;
  played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(lead));
  ASSERT_EQ(reference.size(), 5512u * 2);
  ASSERT_GE(played.size(), reference.size());
  double worst = 0;
  for (size_t i = 0; i < reference.size(); i++)
    worst = std::max(worst, std::fabs(played[i] - 0.1 * reference[i]));
  EXPECT_LT(worst, 1e-6);
  for (size_t i = reference.size(); i < played.size(); i++) ASSERT_EQ(played[i], 0.0f) << i;
  cd.UnMute();
  EXPECT_EQ(drive->PortVolume(0), 180);
}

TEST_F(SoundPlayerTest, FilesThatAreNoSoundAreRefusedAndTheCdKeepsItsVolume) {
  Player();
  sound = std::make_unique<SoundPlayer>();
  EXPECT_EQ(sound->PlaySound("/boot/missing.wav"), static_cast<status_t>(0x80006003));
  EXPECT_TRUE(log->Has("Couldn't find /boot/missing.wav."));
  std::ofstream(machine.root + "/text.wav") << "not a sound at all";
  EXPECT_EQ(sound->PlaySound("/boot/text.wav"), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(log->Has("/boot/text.wav not a valid sound file."));
  fs::create_directories(machine.root + "/folder.wav");
  EXPECT_EQ(sound->PlaySound("/boot/folder.wav"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(sound->PlaySound(nullptr), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(drive->PortVolume(0), 255);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(sound->SoundProgressPercent(), 0);
}

TEST_F(SoundPlayerTest, WithoutASoundOutputThePlayerIsNotInitialised) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  sound = std::make_unique<SoundPlayer>();
  std::string const wav =
      Sox("short.wav", {"-n", "-r", "8000", "-c", "1", "-b", "16", "synth", "0.05", "sine", "300"});
  EXPECT_EQ(sound->PlaySound(("/boot/" + fs::path(wav).filename().string()).c_str()),
            static_cast<status_t>(0x8000000D));
  EXPECT_TRUE(log->Has("Device not available or not ready"));
  EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SoundPlayerTest, ASecondSoundTakesOverWhileTheFirstPlays) {
  sound = std::make_unique<SoundPlayer>();
  setenv("SDL_DISKAUDIODELAY", "50", 1);  // real pace: the first is still playing
  std::string const a =
      Sox("a.wav", {"-n", "-r", "8000", "-c", "1", "-b", "16", "synth", "5", "sine", "300"});
  ASSERT_EQ(sound->PlaySound("/boot/a.wav"), 0);
  EXPECT_TRUE(sound->IsPlaying());
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  ASSERT_EQ(sound->PlaySound("/boot/a.wav"), 0);
  sound->SetVolume(0.5f);
  WaitUntilDone(*sound);
  sound.reset();
  EXPECT_EQ(theSND_Player, nullptr);
}
