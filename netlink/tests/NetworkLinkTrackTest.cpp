// The track commands as a master sends them: arming, mute, solo, names,
// routing, auto-input and the digital input, each with its effect on the
// recorder and its refusals.
#include <gtest/gtest.h>

#include <vector>

#include "control/inc/ControllerLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "netlink/tests/MncpCommands.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace network_link_track_test {
namespace {

using LogMask = Controller::LogMask;

// Each test sends commands with Command or TimedCommand, checks the returned code (0 for
// accepted), then reads the effect back from the controller, its song or its preferences. Armed
// and Muted fetch a fresh status on each call and return one mask word, the first by default.
// Track numbers in single-track commands count from 1, while mask bits and song indexes count from
// 0, so track 2 is bit 0x2 and index 1. Masks travel as three bytes per 24-track word, low byte
// first.
class NetworkLinkTrackTest : public GrantedLinkTest {
 protected:
  unsigned long Armed(int word = 0) {
    LogMask arm, monitor;
    controller->GetArmStatus(&arm, &monitor);
    return arm.Mask(word);
  }
  unsigned long Muted(int word = 0) {
    LogMask m;
    controller->GetMuteStatus(&m);
    return m.Mask(word);
  }
};

TEST_F(NetworkLinkTrackTest, ArmingTogglesOnlyTheTracksThatDiffer) {
  EXPECT_EQ(Command(kTrackArm, {2}), 0);
  EXPECT_EQ(Armed(), 0x2u);
  // Track 2 is armed (0x2) and the wanted mask is 0x5, so the difference is 0x7: tracks 1, 2 and 3
  // are each toggled once and 0x5 remains.
  EXPECT_EQ(Command(kArmTracks, {0x05, 0, 0}), 0);
  EXPECT_EQ(Armed(), 0x5u) << "track 2 off, 1 and 3 on";
  EXPECT_EQ(Command(kArmTracks, {0x05, 0, 0}), 0);
  EXPECT_EQ(Armed(), 0x5u) << "the same mask toggles nothing";
  // kTrackArm toggles instead of setting: track 1 is on in 0x5, so this turns it off and leaves
  // 0x4.
  EXPECT_EQ(Command(kTrackArm, {1}), 0);
  EXPECT_EQ(Armed(), 0x4u);
  // The status reply shows what the master set.
  Reader r = Poll();
  // Skips the first 35 bytes of the reply, so that the next three are read as the arm mask.
  r.Take(35);
  EXPECT_EQ(r.U(3), 0x4u);
}

// A serial-link master whose slave holds tracks 25-48: a track key for one
// of them goes to the link, which answers for the slave's arming with what
// its status reported.
class SlaveArmingLink : public ControllerLink {
 public:
  // Maps zero-based tracks 24 to 47 to slave tracks 0 to 23 on unit 1, so 25 gives 1. Other tracks
  // give unit 0 and a slave track of -1.
  int WhichSlave(int track, int& slaveTrack) const override {
    slaveTrack = track >= 24 && track < 48 ? track - 24 : -1;
    return slaveTrack >= 0 ? 1 : 0;
  }
  PhysMask SlaveArmMask(int unit) const override {
    return unit == 1 ? PhysMask(slaveArmed, 0) : PhysMask();
  }
  // Flips the slave's arm bit for a track it holds and sets handled to 1. A track outside its
  // range changes nothing and gets 0, which tells the caller that the link did not take it.
  void TrackArm(int track, int* handled) override {
    int slaveTrack = -1;
    if (WhichSlave(track, slaveTrack) == 0) {
      *handled = 0;
      return;
    }
    toggled.push_back(track);
    slaveArmed ^= 1ul << slaveTrack;
    *handled = 1;
  }
  unsigned long slaveArmed = 0;
  // Zero-based track numbers in the order they were toggled. This shows toggles that cancel out,
  // which slaveArmed alone would hide.
  std::vector<int> toggled;
};

TEST_F(NetworkLinkTrackTest, ArmingASlavesTracksComparesTheSlavesOwnArming) {
  SlaveArmingLink serial;
  serial.slaveArmed = 0x2;  // the slave's track 2 (track 26) armed on its panel
  // The link is a local object, so it has to be uninstalled before the test returns, or the
  // installed pointer would outlive it.
  ControllerLink::Install(&serial);
  // Track 1 here, 25 on the slave; 26 stays as it is.
  EXPECT_EQ(Command(kArmTracks, {0x01, 0, 0, 0x03, 0, 0}), 0);
  EXPECT_EQ(Armed(), 0x1u);
  // The second word asks for 0x3 and the slave reports 0x2. Only bit 0 differs, so one toggle goes
  // out, for zero-based track 24.
  EXPECT_EQ(serial.toggled, (std::vector<int>{24}));
  EXPECT_EQ(serial.slaveArmed, 0x3u);
  // The same mask again toggles nothing on either unit.
  EXPECT_EQ(Command(kArmTracks, {0x01, 0, 0, 0x03, 0, 0}), 0);
  EXPECT_EQ(serial.toggled, (std::vector<int>{24}));
  EXPECT_EQ(Armed(), 0x1u);
  // Without the second word the slave's tracks are disarmed.
  EXPECT_EQ(Command(kArmTracks, {0x01, 0, 0}), 0);
  EXPECT_EQ(serial.slaveArmed, 0u);
  // The missing word counts as 0 against the slave's 0x3, so both 24 and 25 are toggled off, after
  // the 24 of the first command.
  EXPECT_EQ(serial.toggled, (std::vector<int>{24, 24, 25}));
  ControllerLink::Install(nullptr);
}

TEST_F(NetworkLinkTrackTest, MuteAndUnmuteOneTrackOrAll) {
  EXPECT_EQ(Command(kMute, {3}), 0);
  EXPECT_EQ(Muted(), 0x4u);
  // 255 in place of a track number means all tracks; other numbers out of range are refused.
  EXPECT_EQ(Command(kMute, {255}), 0);
  LogMask all;
  controller->GetMuteStatus(&all);
  // Only the low 24 bits, one per track of the first word, are compared.
  EXPECT_EQ(all.Mask(0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Command(kUnmute, {255}), 0);
  EXPECT_EQ(Muted(), 0u);
  EXPECT_EQ(Command(kMute, {2}), 0);
  EXPECT_EQ(Command(kUnmute, {2}), 0);
  EXPECT_EQ(Muted(), 0u);
}

TEST_F(NetworkLinkTrackTest, SoloNamesAndRoutesReachTheSong) {
  EXPECT_EQ(Command(kSetSoloTracks, {0x03, 0, 0}), 0);
  LogMask solo;
  controller->GetSoloStatus(&solo);
  EXPECT_EQ(solo.Mask(0), 0x3u);
  // An all-zero mask is a valid command here and clears the solo; kDigInTracks refuses the same
  // payload.
  EXPECT_EQ(Command(kSetSoloTracks, {0, 0, 0}), 0);
  controller->GetSoloStatus(&solo);
  EXPECT_TRUE(solo.IsZero());

  // The payload is the track number, then a length byte and the characters. Track 4 lands at song
  // index 3.
  EXPECT_EQ(Command(kNameTrack, Join({{4}, Counted("VOX")})), 0);
  EXPECT_STREQ(controller->Song()->TrackName(3), "VOX");
  // kNameTracks takes the same group of number, length and characters several times over in one
  // payload.
  EXPECT_EQ(Command(kNameTracks, Join({{1}, Counted("KICK"), {2}, Counted("SNARE")})), 0);
  EXPECT_STREQ(controller->Song()->TrackName(0), "KICK");
  EXPECT_STREQ(controller->Song()->TrackName(1), "SNARE");
  // A name whose bytes end early is kept shortened.
  EXPECT_EQ(Command(kNameTrack, {5, 6, 'B', 'A'}), 0);
  EXPECT_STREQ(controller->Song()->TrackName(4), "BA");

  // The byte at position n sets entry n, less one: 3, 1, 2 becomes 2, 0, 1. The three values form
  // a cycle, so a mapping stored the wrong way round would give 1, 2, 0 and fail.
  EXPECT_EQ(Command(kRouteInput, {3, 1, 2}), 0);
  EXPECT_EQ(controller->Song()->InputRouting(0), 2);
  EXPECT_EQ(controller->Song()->InputRouting(1), 0);
  EXPECT_EQ(controller->Song()->InputRouting(2), 1);
  // Entries past the end of the payload keep their own number.
  for (int t = 3; t < 24; ++t) EXPECT_EQ(controller->Song()->InputRouting(t), t) << t;
  // For outputs 0 is allowed and is stored as -1, while 5 becomes 4. The third entry was not sent
  // and stays 2.
  EXPECT_EQ(Command(kRouteOutput, {0, 5}), 0);
  EXPECT_EQ(controller->Song()->OutputRouting(0), -1) << "no output";
  EXPECT_EQ(controller->Song()->OutputRouting(1), 4);
  EXPECT_EQ(controller->Song()->OutputRouting(2), 2);
  EXPECT_NE(controller->DirtyMask() & 1, 0u) << "the project is marked for saving";
}

TEST_F(NetworkLinkTrackTest, AutoInputAndTheDigitalInput) {
  // Starts from on, so that the command for off has something to change.
  controller->Prefs()->AutoInputFlag(1);
  EXPECT_EQ(Command(kAutoInput, {0}), 0);
  EXPECT_EQ(controller->Prefs()->AutoInputFlag(), 0);
  EXPECT_EQ(Command(kAutoInput, {1}), 0);
  EXPECT_EQ(controller->Prefs()->AutoInputFlag(), 1);

  controller->Prefs()->DigitalFormat(0);
  EXPECT_EQ(Command(kDigInTracks, {0x01, 0, 0}), 79) << "no digital format chosen";
  EXPECT_EQ(TimedCommand(kDigInFormat, {3}), 0);
  EXPECT_EQ(controller->Prefs()->DigitalFormat(), 3) << "two-channel S/PDIF";
  // The numbers on the wire are not those stored: 4 is kept as 2, although 3 is kept as 3.
  EXPECT_EQ(TimedCommand(kDigInFormat, {4}), 0);
  EXPECT_EQ(controller->Prefs()->DigitalFormat(), 2) << "two-channel AES";
  EXPECT_EQ(TimedCommand(kDigInTracks, {0x03, 0, 0}), 0);
  EXPECT_EQ(controller->Song()->DigitalInTracksPref().Mask(0), 0x3u);
  EXPECT_EQ(controller->Song()->DigitalInAllTracksFlag(), 0);
  // The mask of all valid tracks spans two words, so the payload below is six bytes. Naming each
  // of them sets the all-tracks flag, which the two-track mask above left at 0.
  LogMask const all = controller->ValidAudioTracks();
  EXPECT_EQ(TimedCommand(kDigInTracks, {static_cast<unsigned char>(all.Mask(0)),
                                        static_cast<unsigned char>(all.Mask(0) >> 8),
                                        static_cast<unsigned char>(all.Mask(0) >> 16),
                                        static_cast<unsigned char>(all.Mask(1)),
                                        static_cast<unsigned char>(all.Mask(1) >> 8),
                                        static_cast<unsigned char>(all.Mask(1) >> 16)}),
            0);
  EXPECT_EQ(controller->Song()->DigitalInAllTracksFlag(), 1) << "every track: the flag";
  // Format 9 is accepted, but it leaves the stored format at 0.
  EXPECT_EQ(TimedCommand(kDigInFormat, {9}), 0) << "no multichannel input";
  EXPECT_EQ(controller->Prefs()->DigitalFormat(), 0);
}

// Each refusal and its code; nothing changes with any of them.
TEST_F(NetworkLinkTrackTest, BadInputIsRefusedWithItsCodeAndChangesNothing) {
  // The name and format differ from what a fresh or cleared state would show, so an unwanted
  // change is seen. The format must also be nonzero: with 0, the test above gets 79 from
  // kDigInTracks, not the 78 expected for an empty mask.
  controller->Prefs()->DigitalFormat(2);
  controller->Song()->TrackName(0, "KEEP");
  // Each row holds a label, the command, its payload and the expected code. Code 4 stands for
  // payloads that end too early, 6 for a track out of range and 45 for a name length outside 1 to
  // 16.
  Refusal const cases[] = {
      {"TRACK_ARM without a track", kTrackArm, {}, 4},
      {"ARM_TRACKS without a mask", kArmTracks, {}, 4},
      {"MUTE without a track", kMute, {}, 4},
      {"MUTE track 0", kMute, {0}, 6},
      {"MUTE track 49", kMute, {49}, 6},
      {"UNMUTE track 200", kUnmute, {200}, 6},
      {"SET_SOLO_TRACKS without a mask", kSetSoloTracks, {}, 4},
      {"TRACK_SOLO without a flag", kTrackSolo, {}, 4},
      {"NAME_TRACK without a track", kNameTrack, {}, 4},
      {"NAME_TRACK without a name", kNameTrack, {1}, 4},
      {"NAME_TRACK of length 0", kNameTrack, {1, 0}, 45},
      {"NAME_TRACK of length 17", kNameTrack, Join({{1}, Counted("ABCDEFGHIJKLMNOPQ")}), 45},
      {"NAME_TRACKS without a length", kNameTracks, {1}, 4},
      {"ROUTE_INPUT channel 0", kRouteInput, {1, 0}, 44},
      {"ROUTE_INPUT channel 200", kRouteInput, {200}, 44},
      {"ROUTE_OUTPUT track 200", kRouteOutput, {1, 200}, 6},
      {"AUTO_INPUT without a value", kAutoInput, {}, 4},
      {"AUTO_INPUT 2", kAutoInput, {2}, 17},
      {"DIG_IN_FORMAT without a format", kDigInFormat, {}, 4},
      {"DIG_IN_FORMAT TDIF without a card", kDigInFormat, {0, 1}, 23},
      {"DIG_IN_FORMAT ADAT without a card", kDigInFormat, {1}, 22},
      {"DIG_IN_FORMAT AES multichannel without a card", kDigInFormat, {2}, 76},
      {"DIG_IN_FORMAT MADI without a card", kDigInFormat, {6}, 90},
      {"DIG_IN_TRACKS without a mask", kDigInTracks, {}, 4},
      {"DIG_IN_TRACKS of no track", kDigInTracks, {0, 0, 0}, 78},
  };
  // The cases share one recorder and nothing is reset between them, so a change let through by one
  // also fails the checks of later ones.
  for (Refusal const& c : cases) {
    EXPECT_EQ(Command(c.command, c.payload), c.code) << c.what;
    EXPECT_EQ(Armed(), 0u) << c.what;
    EXPECT_EQ(Muted(), 0u) << c.what;
    EXPECT_STREQ(controller->Song()->TrackName(0), "KEEP") << c.what;
    EXPECT_EQ(controller->Song()->InputRouting(0), 0) << c.what;
    EXPECT_EQ(controller->Song()->OutputRouting(0), 0) << c.what;
    EXPECT_EQ(controller->Prefs()->DigitalFormat(), 2) << c.what;
  }
  // NAME_TRACKS keeps the groups before the failing one.
  EXPECT_EQ(Command(kNameTracks, Join({{1}, Counted("ONE"), {2}, Counted("ABCDEFGHIJKLMNOPQ")})),
            45);
  EXPECT_STREQ(controller->Song()->TrackName(0), "ONE");
  // The second group is refused for its 17 characters, and track 2 stays without a name.
  EXPECT_STREQ(controller->Song()->TrackName(1), "");
  EXPECT_GE(Lines("MNC COMMAND ERROR: Invalid string size for track 2, expecting 1-16 but "
                  "received 17"),
            1);
}

}  // namespace
}  // namespace network_link_track_test
}  // namespace netlinktest
