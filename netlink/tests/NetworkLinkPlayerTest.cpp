// The CD and clip commands against players that note what they were asked:
// the disc checks, the track range, the drive's errors as codes and texts,
// and the clip player's one clip at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "netlink/NetworkLinkPlayers.h"
#include "netlink/tests/MncpCommands.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

// Sends CD and clip commands through a granted link whose players are a fake, then checks both the
// decoded replies and the calls the fake recorded. A test sets the fake's public fields to choose
// what the drive or the sound output answers, sends a command and compares. Playback calls go into
// one shared list, so the tests can check their order and also that a refused command never got
// that far; status queries leave no entry there. The fields, the list and the link's loop and clip
// state last through a test, so later steps build on earlier ones.
class FakePlayers : public NetworkLinkPlayers {
 public:
  status_t MediaStatus() override { return media; }
  int CheckMediaPresent() override { return present; }
  status_t GetTracks(int* f, int* l) override {
    *f = 1;
    *l = last;
    return tracks;
  }
  status_t Play(int t) override { return Note("Play " + std::to_string(t)); }
  status_t PlayRange(int f, int l) override {
    return Note("PlayRange " + std::to_string(f) + "-" + std::to_string(l));
  }
  status_t PlayFrom(int t) override { return Note("PlayFrom " + std::to_string(t)); }
  status_t Stop() override { return Note("Stop"); }
  status_t Pause() override { return Note("Pause"); }
  void LastError(char* text, int size) override { std::snprintf(text, size, "NO DISC IN DRIVE"); }
  // Answers with its own status field, so a clip failure can be set without touching the CD calls.
  // Only status 0 marks the clip as playing.
  status_t PlaySound(char const* path) override {
    calls.push_back(std::string("PlaySound ") + path);
    playing = sound == 0;
    return sound;
  }
  void StopSound() override {
    calls.push_back("StopSound");
    playing = false;
  }
  bool SoundPlaying() override { return playing; }
  int SoundProgress() override { return progress; }
  status_t UnMute() override { return Note("UnMute"); }
  // Records before answering, so a call that is made to fail still appears in the list.
  status_t Note(std::string call) {
    calls.push_back(std::move(call));
    return answer;
  }

  status_t media = 0;
  int present = 1;
  status_t tracks = 0;
  int last = 12;
  status_t answer = 0;
  status_t sound = 0;
  // Follows PlaySound and StopSound; a test clears it directly to let a clip end by itself.
  bool playing = false;
  int progress = 0;
  std::vector<std::string> calls;
};

class NetworkLinkPlayerTest : public NetworkLinkTest {
 protected:
  void SetUp() override {
    NetworkLinkTest::SetUp();
    NetworkLinkPlayers::Install(&players);
    Grant();
  }
  void TearDown() override {
    // The installed pointer refers to a member that dies with the fixture, so it is withdrawn
    // before the base class tears down.
    NetworkLinkPlayers::Install(nullptr);
    NetworkLinkTest::TearDown();
  }
  // A CD reply: "code second [third] text".
  std::string Cd(unsigned long command, Bytes const& payload = {}) {
    std::vector<Reader> answers = Answers(command, payload);
    // Anything but exactly one reply gives "none", which matches no expected string.
    if (answers.size() != 1) return "none";
    Reader r = answers[0];
    unsigned long const size = r.U(4);
    // The reader returns unsigned values; narrowing to 32 signed bits first turns 0xFFFFFFFF back
    // into -1.
    std::string out = std::to_string(static_cast<long>(static_cast<int32_t>(r.U(4))));
    out += " " + std::to_string(static_cast<long>(static_cast<int32_t>(r.U(4))));
    if (type == 8) out += " " + std::to_string(static_cast<long>(static_cast<int32_t>(r.U(4))));
    unsigned long const n = r.U(4);
    // The announced size leaves out its own four bytes: two numbers and the text length make 12, a
    // third number makes 16. A type 7 reply with the 16 letters of "NO DISC IN DRIVE" therefore
    // announces 28.
    EXPECT_EQ(size, (type == 8 ? 16 : 12) + n);
    Bytes const text = r.Take(static_cast<int>(n));
    return out + " " + std::string(text.begin(), text.end());
  }
  static Bytes Path(std::string const& p) {
    return Join({U32(p.size()), Bytes(p.begin(), p.end())});
  }

  FakePlayers players;
};

// Without a payload, play starts from track 1 and the range command covers the whole disc, 1-12.
// With one, the numbers must lie within the range GetTracks reports: 0, 13 and 2-40 answer 75, and
// the call list below shows that none of them reached the player.
TEST_F(NetworkLinkPlayerTest, TheDiscIsCheckedThenPlayedWithinItsTracks) {
  EXPECT_EQ(Cd(kCdMediaPresent), "0 1 ");
  EXPECT_EQ(type, 7);
  EXPECT_EQ(Cd(kCdGetTrackRange), "0 1 12 ");
  EXPECT_EQ(type, 8);
  EXPECT_EQ(Cd(kCdPlay), "0 0 ");
  EXPECT_EQ(Cd(kCdPlay, U32(3)), "0 0 ");
  EXPECT_EQ(Cd(kCdPlay, U32(0)), "75 -1 ");
  EXPECT_EQ(Cd(kCdPlay, U32(13)), "75 -1 ");
  EXPECT_EQ(Cd(kCdPlayFromTo), "0 0 ");
  EXPECT_EQ(Cd(kCdPlayFromTo, Join({U32(2), U32(4)})), "0 0 ");
  EXPECT_EQ(Cd(kCdPlayFromTo, Join({U32(2), U32(40)})), "75 -1 ");
  EXPECT_EQ(Cd(kCdPause), "0 0 ");
  EXPECT_EQ(Cd(kCdStop), "0 0 ");
  EXPECT_FALSE(link->CDLoop());
  EXPECT_EQ(Cd(kCdLoopFrom, U32(2)), "0 0 ");
  EXPECT_TRUE(link->CDLoop());
  EXPECT_EQ(players.calls,
            std::vector<std::string>({"PlayFrom 1", "Play 3", "PlayRange 1-12", "PlayRange 2-4",
                                      "Pause", "Stop", "PlayFrom 2"}));
  // The loop plays the disc again from track 1 once it has finished.
  players.calls.clear();
  // The loop was started from track 2, yet the restart goes to track 1.
  link->Tick();
  EXPECT_EQ(players.calls, std::vector<std::string>({"PlayFrom 1"}));
  EXPECT_EQ(Lines("Looping the CD player back to start"), 1);
}

TEST_F(NetworkLinkPlayerTest, DriveErrorsBecomeCodesAndTexts) {
  players.media = B_DEV_DOOR_OPEN;
  EXPECT_EQ(Cd(kCdMediaPresent), "0 0 DVD drive door open");
  // A changed disc still counts as present, so the second number is 1, while an open door gives 0.
  players.media = B_DEV_MEDIA_CHANGED;
  EXPECT_EQ(Cd(kCdMediaPresent), "0 1 DVD or CD media changed");
  // Play depends on the presence check: 0 gives 69 with the drive's own text, while a device
  // status is converted to its own code, here 71.
  players.present = 0;
  EXPECT_EQ(Cd(kCdPlay), "69 -1 NO DISC IN DRIVE");
  players.present = B_DEV_NOT_READY;
  EXPECT_EQ(Cd(kCdPlay).substr(0, 3), "71 ");
  players.present = 1;
  players.tracks = -1;
  EXPECT_EQ(Cd(kCdGetTrackRange), "69 -1 0 NO DISC IN DRIVE");
  players.tracks = B_DEV_MEDIA_CHANGED;
  EXPECT_EQ(Cd(kCdGetTrackRange).substr(0, 3), "73 ");
  players.tracks = 0;
  // The disc checks pass again, so the failure comes from the play call itself: code 72, with the
  // raw status as the second number and no text.
  players.answer = B_DEV_NO_MEDIA;
  EXPECT_EQ(Cd(kCdPlay, U32(1)),
            "72 " + std::to_string(static_cast<int32_t>(B_DEV_NO_MEDIA)) + " ");
  players.answer = B_IO_ERROR;
  EXPECT_EQ(Cd(kCdStop).substr(0, 3), "74 ");
  // A plain -1 is no device status and converts to code 0, so the failure shows only in the second
  // number and the text. Looping must stay off after it.
  players.answer = -1;
  EXPECT_EQ(Cd(kCdLoopFrom), "0 -1 NO DISC IN DRIVE") << "the player's own refusal";
  EXPECT_FALSE(link->CDLoop());

  struct Case {
    int status, code;
  } const cases[] = {{-1, 0},
                     {0, 0},
                     {5, 0},
                     {B_DEV_DOOR_OPEN, 70},
                     {B_DEV_NOT_READY, 71},
                     {B_DEV_NO_MEDIA, 72},
                     {B_DEV_MEDIA_CHANGED, 73},
                     {B_IO_ERROR, 74}};
  // Statuses without a code of their own, such as -1 and 5, convert to 0; a master cannot take
  // code 0 alone as success.
  for (Case const& c : cases)
    EXPECT_EQ(NetworkLinkTask::ConvertCD_Command_Error_2_MNC_RETCODE(c.status), c.code) << c.status;
  EXPECT_EQ(NetworkLinkTask::ConvertCD_MediaPresent_Error_2_MNC_RETCODE(1), 0);
  EXPECT_EQ(NetworkLinkTask::ConvertCD_Play_Error_2_MNC_RETCODE(-1), 0);
}

TEST_F(NetworkLinkPlayerTest, OneClipAtATimeFromInsideTheMachineRoot) {
  std::filesystem::create_directories(machine.Path("home"));
  std::ofstream(machine.Path("home/clip.wav")) << "RIFF";
  EXPECT_EQ(Command(kStopClip), 85) << "nothing plays";
  // The file is created under the test machine's root, but the player is handed the path as the
  // master sent it, beginning with /boot.
  EXPECT_EQ(Command(kPlayClip, Path("/boot/home/clip.wav")), 0);
  EXPECT_TRUE(link->ClipPlaying());
  EXPECT_EQ(Command(kPlayClip, Path("/boot/home/clip.wav")), 71) << "one plays";
  EXPECT_EQ(Command(kStopClip), 0);
  EXPECT_FALSE(link->ClipPlaying());
  EXPECT_EQ(Command(kPlayClip, Path("/boot/home/clip.wav")), 0);
  // Each tick tells the master how far the clip is; the tick that finds it
  // ended says 100 once, unmutes the CD player and stops the clip player.
  auto progress = [&] {
    std::vector<long> percents;
    for (Reply const& reply : Replies()) {
      if (reply.Command() != mncp::kClipProgress) continue;
      Reader r = reply.Read();
      EXPECT_EQ(r.U(1), 1u) << "unit";
      EXPECT_EQ(r.U(2), link->UniqueTag());
      percents.push_back(static_cast<long>(r.U(4)));
    }
    return percents;
  };
  players.progress = 40;
  link->Tick();
  EXPECT_EQ(progress(), std::vector<long>({40}));
  // Ends the clip without a stop command, leaving the next tick to discover it.
  players.playing = false;
  link->Tick();
  EXPECT_FALSE(link->ClipPlaying()) << "the clip ended";
  EXPECT_EQ(progress(), std::vector<long>({100}));
  EXPECT_EQ(Lines("Clip finished"), 1);
  link->Tick();
  EXPECT_EQ(progress(), std::vector<long>()) << "100 only once";
  // The order differs by how a clip ends: a stop command stops the sound and then unmutes, while a
  // clip that ran out unmutes first. The play refused with 71 left no entry.
  EXPECT_EQ(players.calls,
            std::vector<std::string>({"PlaySound /boot/home/clip.wav", "StopSound", "UnMute",
                                      "PlaySound /boot/home/clip.wav", "UnMute", "StopSound"}));

  players.calls.clear();
  // A payload too short to hold the length answers 4, a length of 0 or 1024 answers 45, and a path
  // that is relative or leaves the root answers 58.
  struct Case {
    char const* what;
    Bytes payload;
    long code;
  } const cases[] = {
      {"no length", {}, 4},
      {"length 0", U32(0), 45},
      {"length 1024", Join({U32(1024), Bytes(1024, 'a')}), 45},
      {"a climb out of the root", Path("/boot/../../etc/passwd"), 58},
      {"a relative path", Path("home/clip.wav"), 58},
  };
  for (Case const& c : cases) EXPECT_EQ(Command(kPlayClip, c.payload), c.code) << c.what;
  EXPECT_TRUE(players.calls.empty()) << "the player was never asked";
  // The path is good from here on, so these codes come from the player's status. A missing sound
  // output shares code 71 with a clip already playing.
  players.sound = B_NO_INIT;
  EXPECT_EQ(Command(kPlayClip, Path("/boot/home/clip.wav")), 71) << "no sound output";
  players.sound = B_ENTRY_NOT_FOUND;
  EXPECT_EQ(Command(kPlayClip, Path("/boot/home/clip.wav")), 58);
  EXPECT_FALSE(link->ClipPlaying());
}

}  // namespace
}  // namespace netlinktest
