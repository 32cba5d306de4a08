// The digital input and output screens and the routing screens as the
// panel meets them: the format bits they store, the cards the machine lacks
// refused, and the song's routing tables changed by the track keys.
#include <gtest/gtest.h>

#include <string>

#include "SyncSettingsFixture.h"
#include "dialog/settings/DigitalIODialogs.h"
#include "dialog/settings/RoutingDialogs.h"

using namespace synctest;

TEST_F(SyncSettingsTest, DigitalInputFormatBitsAndMissingCards) {
  controller->TraceFlag(1);
  // S/PDIF without an input shows NONE; NONE again keeps the value 1.
  Prefs()->DigitalFormat(1);
  Show(new DigitalInputDialog(0));
  Screen("DIG IN FORMAT:", "NONE");
  int const digital = Commands("SetDigitalIO");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->DigitalFormat(), 1);
  EXPECT_EQ(Commands("SetDigitalIO"), digital) << "unchanged: not reconfigured";

  // No MADI card: refused, nothing stored, the screen stays.
  Show(new DigitalInputDialog(0));
  Key(Letter('M'));
  Screen("DIG IN FORMAT:", "MADI");
  Key(Buttons::ENTER);
  Screen("NO MADI CARD", "INSTALLED");
  Key(Buttons::ENTER);
  Screen("DIG IN FORMAT:", "MADI");
  EXPECT_EQ(Prefs()->DigitalFormat(), 1);
  // ADAT with the card keeps the S/PDIF bit: 0x05.
  audio.adat = 24;
  Key(Buttons::UP);
  Key(Buttons::UP);
  Screen("DIG IN FORMAT:", "ADAT");
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x05);
  EXPECT_EQ(Commands("SetDigitalIO"), digital + 1);

  // AES/EBU 2-CH stores 0x02; the output screen then starts on AES/EBU and
  // S/PDIF sets the shared bit.
  Show(new DigitalInputDialog(0));
  Key(Letter('A'));
  Key(Letter('A'));
  Screen("DIG IN FORMAT:", "AES/EBU 2-CH");
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x02);
  Show(new DigitalOutputDialog(0));
  Screen("DIG 2-CH OUTPUT:", " AES/EBU S/PDIF");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x03);
}

TEST_F(SyncSettingsTest, WireModeFollowsTheSongRate) {
  controller->TraceFlag(1);
  Prefs()->SDQFactor96k(1);
  Prefs()->SDQFactor192k(4);
  Song()->SampleRate(176400);
  Show(new DigitalSDQDialog(0));
  Screen("DIG I/O SDQ 192:", "SINGLE DUAL QUAD");
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Prefs()->SDQFactor192k(), 2);
  EXPECT_EQ(Prefs()->SDQFactor96k(), 1);

  Song()->SampleRate(44100);
  int const sent = Commands("SetSDQFactor");
  Show(new DigitalSDQDialog(0));
  Screen("DIG I/O SDQ 48K:", "SINGLE");
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Commands("SetSDQFactor"), sent + 1) << "sent with the stored factors";
  EXPECT_EQ(Prefs()->SDQFactor192k(), 2);
}

TEST_F(SyncSettingsTest, InputAndOutputRoutingByTheTrackKeys) {
  for (int n = 0; n < 24; n++) {
    Song()->InputRouting(n, n);
    Song()->OutputRouting(n, n);
  }
  Show(new InputRoutingDialog(0));
  Screen("ROUTE INPUT: 01", " SELECT TRACKS");
  Key(Digit(0));
  Key(Digit(5));
  Screen("ROUTE INPUT: 05", " SELECT TRACKS");
  Key(3);
  EXPECT_EQ(Song()->InputRouting(2), 4);
  Key(3);
  EXPECT_EQ(Song()->InputRouting(2), 2) << "back to its own input";
  Key(5);
  EXPECT_EQ(Song()->InputRouting(4), 4);
  Key(3);
  Key(7);
  Key(30);  // beyond the 24-entry table: ignored
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->InputRouting(2), 2) << "cancel puts the table back";
  EXPECT_EQ(Song()->InputRouting(6), 6);

  Show(new InputRoutingDialog(0));
  Key(Digit(0));
  Key(Digit(5));
  Key(1);
  Key(2);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->InputRouting(0), 4);
  EXPECT_EQ(Song()->InputRouting(1), 4);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);

  // Output routing at track 07: output 2 plays it and no other does.
  Show(new OutputRoutingDialog(0));
  Screen("ROUTE TRACK: 01", " SELECT OUTPUT");
  Key(Digit(0));
  Key(Digit(7));
  Key(2);
  EXPECT_EQ(Song()->OutputRouting(1), 6);
  EXPECT_EQ(Song()->OutputRouting(6), -1);
  Key(2);
  EXPECT_EQ(Song()->OutputRouting(1), -1) << "silent";
  Key(Buttons::ENTER);

  // Reset OUT restores the outputs only; BOTH is shown first.
  Show(new ResetRoutingDialog(0));
  Screen("RESET ROUTING:", " IN  OUT  BOTH");
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->OutputRouting(1), 1);
  EXPECT_EQ(Song()->OutputRouting(6), 6);
  EXPECT_EQ(Song()->InputRouting(0), 4);
}

TEST_F(SyncSettingsTest, TwoChannelRoutingRefusesBothSidesOnOneTrack) {
  Song()->DigitalInLeft(-1);
  Song()->DigitalInRight(2);
  Song()->DigitalOutLeft(-1);
  Song()->DigitalOutRight(-1);
  Show(new Digital2ChRoutingDialog(0));
  Screen("DIG IN L:00 R:03", "   OUT L:00 R:00");
  // In-left 3 moves out-left with it; with in-right 3 as well it is refused.
  Key(Digit(0));
  Key(Digit(3));
  Screen("DIG IN L:03 R:03", "   OUT L:03 R:00");
  Key(Buttons::ENTER);
  Screen("CAN'T ASSIGN L&R", "TO SAME TRACK");
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->DigitalInLeft(), -1) << "nothing stored";
  Screen("DIG IN L:03 R:03", "   OUT L:03 R:00");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}
