// The digital input and output screens and the routing screens as the
// panel meets them: the format bits they store, the cards the machine lacks
// refused, and the song's routing tables changed by the track keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SyncSettingsFixture.h"
#include "dialog/settings/DigitalIODialogs.h"
#include "dialog/settings/RoutingDialogs.h"
#include "iface/Grafix.h"
#include "dialog/tests/SentParameters.h"
#include "dialog/tests/ListeningLink.h"
#include "iface/MorvuLink.h"

namespace digital_io_routing_dialogs_test {
using namespace synctest;

TEST_F(SyncSettingsTest, DigitalInputFormatBitsAndMissingCards) {
  controller->TraceFlag(1);
  // S/PDIF without an input shows NONE; NONE again keeps the value 1.
  Prefs()->DigitalFormat(1);
  Opened(new DigitalInputDialog(0), "DIG IN FORMAT:", "NONE");
  int const digital = Commands("SetDigitalIO");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->DigitalFormat(), 1);
  EXPECT_EQ(Commands("SetDigitalIO"), digital) << "unchanged: not reconfigured";

  // No MADI card: refused, nothing stored, the screen stays.
  auto* format = Show(new DigitalInputDialog(0));
  Key(Letter('M'));
  Screen("DIG IN FORMAT:", "MADI");
  EXPECT_STREQ(format->Selection(), "MADI");
  Key(Buttons::ENTER);
  Screen("NO MADI CARD", "INSTALLED");
  Key(Buttons::ENTER);
  Screen("DIG IN FORMAT:", "MADI");
  EXPECT_EQ(Prefs()->DigitalFormat(), 1);
  // ADAT with the card keeps the S/PDIF bit: 0x05.
  audio.adat = 24;
  Keys({Buttons::UP, Buttons::UP});
  Screen("DIG IN FORMAT:", "ADAT");
  EXPECT_TRUE(EnterToMain());
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x05);
  EXPECT_EQ(Commands("SetDigitalIO"), digital + 1);

  // AES/EBU 2-CH stores 0x02; the output screen then starts on AES/EBU and
  // S/PDIF sets the shared bit.
  Show(new DigitalInputDialog(0));
  Keys({Letter('A'), Letter('A')});
  Screen("DIG IN FORMAT:", "AES/EBU 2-CH");
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x02);
  Opened(new DigitalOutputDialog(0), "DIG 2-CH OUTPUT:", " AES/EBU S/PDIF");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  UntilRow0("");
  EXPECT_EQ(Prefs()->DigitalFormat(), 0x03);
}

// The screen opens on the stored input, whatever the S/PDIF bit; without
// its card each multichannel input is refused and nothing is stored.
TEST_F(SyncSettingsTest, DigitalInputOpensOnTheStoredFormatAndNeedsItsCard) {
  struct Case {
    int stored;
    char const* shown;
    char const* missing0;  // null: no card needed
    char const* missing1;
  };
  Case const cases[] = {
      {0x20, "MADI", "NO MADI CARD", "INSTALLED"},
      {0x09, "TDIF", "NO TDIF CARD", "INSTALLED"},
      {0x04, "ADAT", "NO ADAT CARD", "INSTALLED"},
      {0x11, "AES MULTI-CH", "NO AES MULTI-CH", "CARD INSTALLED"},
      {0x03, "S/PDIF  2-CH", nullptr, nullptr},
      {0x02, "AES/EBU 2-CH", nullptr, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.shown);
    Prefs()->DigitalFormat(c.stored);
    Opened(new DigitalInputDialog(0), "DIG IN FORMAT:", c.shown);
    // On another screen the keys below would go somewhere else.
    if (HasFailure()) return;
    if (c.missing0 != nullptr) {
      Key(Buttons::ENTER);
      Screen(c.missing0, c.missing1);
      if (HasFailure()) return;
      Key(Buttons::ENTER);
      Screen("DIG IN FORMAT:", c.shown);
    }
    Key(Buttons::CANCEL);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Prefs()->DigitalFormat(), c.stored);
  }
}

TEST_F(SyncSettingsTest, WireModeFollowsTheSongRate) {
  controller->TraceFlag(1);
  Prefs()->SDQFactor96k(1);
  Prefs()->SDQFactor192k(4);
  Song()->SampleRate(176400);
  Opened(new DigitalSDQDialog(0), "DIG I/O SDQ 192:", "SINGLE DUAL QUAD");
  Keys({Buttons::LEFT, Buttons::ENTER});
  UntilRow0("");
  EXPECT_EQ(Prefs()->SDQFactor192k(), 2);
  EXPECT_EQ(Prefs()->SDQFactor96k(), 1);

  Song()->SampleRate(44100);
  int const sent = Commands("SetSDQFactor");
  Opened(new DigitalSDQDialog(0), "DIG I/O SDQ 48K:", "SINGLE");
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
  Opened(new InputRoutingDialog(0), "ROUTE INPUT: 01", " SELECT TRACKS");
  Keys({Digit(0), Digit(5)});
  Screen("ROUTE INPUT: 05", " SELECT TRACKS");
  Key(3);
  EXPECT_EQ(Song()->InputRouting(2), 4);
  Key(3);
  EXPECT_EQ(Song()->InputRouting(2), 2) << "back to its own input";
  Key(5);
  EXPECT_EQ(Song()->InputRouting(4), 4);
  Keys({3, 7});
  Key(30);  // beyond the 24-entry table: ignored
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->InputRouting(2), 2) << "cancel puts the table back";
  EXPECT_EQ(Song()->InputRouting(6), 6);

  Show(new InputRoutingDialog(0));
  Keys({Digit(0), Digit(5), 1, 2, Buttons::ENTER});
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->InputRouting(0), 4);
  EXPECT_EQ(Song()->InputRouting(1), 4);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);

  // Output routing at track 07: output 2 plays it and no other does.
  Opened(new OutputRoutingDialog(0), "ROUTE TRACK: 01", " SELECT OUTPUT");
  Keys({Digit(0), Digit(7), 2});
  EXPECT_EQ(Song()->OutputRouting(1), 6);
  EXPECT_EQ(Song()->OutputRouting(6), -1);
  Key(2);
  EXPECT_EQ(Song()->OutputRouting(1), -1) << "silent";
  Key(Buttons::ENTER);

  // Reset OUT restores the outputs only; BOTH is shown first.
  Opened(new ResetRoutingDialog(0), "RESET ROUTING:", " IN  OUT  BOTH");
  Keys({Buttons::LEFT, Buttons::ENTER});
  EXPECT_EQ(Song()->OutputRouting(1), 1);
  EXPECT_EQ(Song()->OutputRouting(6), 6);
  EXPECT_EQ(Song()->InputRouting(0), 4);
}

TEST_F(SyncSettingsTest, TwoChannelRoutingRefusesBothSidesOnOneTrack) {
  Song()->DigitalInLeft(-1);
  Song()->DigitalInRight(2);
  Song()->DigitalOutLeft(-1);
  Song()->DigitalOutRight(-1);
  Opened(new Digital2ChRoutingDialog(0), "DIG IN L:00 R:03", "   OUT L:00 R:00");
  // In-left 3 moves out-left with it; with in-right 3 as well it is refused.
  Keys({Digit(0), Digit(3)});
  Screen("DIG IN L:03 R:03", "   OUT L:03 R:00");
  Key(Buttons::ENTER);
  Screen("CAN'T ASSIGN L&R", "TO SAME TRACK");
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->DigitalInLeft(), -1) << "nothing stored";
  Screen("DIG IN L:03 R:03", "   OUT L:03 R:00");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
}

// Each pair of the two-channel routing stays within one group of 24 tracks
// (a digit pair fills a field and the cursor goes on to the next).
TEST_F(SyncSettingsTest, TwoChannelPairsStayInOneGroupOf24) {
  recorder->Cards(2);  // 48 tracks, two groups of 24
  struct Case {
    int inLeft, inRight, outLeft, outRight;
    char const* line0;  // the refusal, or nullptr: stored
    char const* line1;
  } const cases[] = {
      {23, 25, 23, 25, "SELECT INS FROM", "SAME GROUP OF 24"},
      {1, 2, 3, 26, "SELECT OUTS FROM", "SAME GROUP OF 24"},
      {0, 25, 0, 25, nullptr, nullptr},  // none beside 25
      {25, 48, 47, 26, nullptr, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.inLeft) + "/" + std::to_string(c.inRight));
    Song()->DigitalInLeft(-1);
    Song()->DigitalInRight(-1);
    Song()->DigitalOutLeft(-1);
    Song()->DigitalOutRight(-1);
    Show(new Digital2ChRoutingDialog(0));
    for (int v : {c.inLeft, c.inRight, c.outLeft, c.outRight}) {
      Keys({Digit(v / 10), Digit(v % 10)});
    }
    char row0[24], row1[24];
    std::snprintf(row0, sizeof row0, "DIG IN L:%02d R:%02d", c.inLeft, c.inRight);
    std::snprintf(row1, sizeof row1, "   OUT L:%02d R:%02d", c.outLeft, c.outRight);
    Screen(row0, row1);
    Key(Buttons::ENTER);
    if (c.line0 != nullptr) {
      Screen(c.line0, c.line1);
      Key(Buttons::ENTER);
      Screen(row0, row1);  // open as it was, nothing stored
      EXPECT_EQ(Song()->DigitalInRight(), -1);
      EXPECT_EQ(Song()->DigitalOutRight(), -1);
      Key(Buttons::CANCEL);
    } else {
      UntilRow0("");
      EXPECT_EQ(Song()->DigitalInLeft(), c.inLeft - 1);
      EXPECT_EQ(Song()->DigitalInRight(), c.inRight - 1);
      EXPECT_EQ(Song()->DigitalOutLeft(), c.outLeft - 1);
      EXPECT_EQ(Song()->DigitalOutRight(), c.outRight - 1);
    }
    EXPECT_TRUE(OnMain());
  }
}

// The tracks that take the multichannel digital inputs: a track key leaves
// ALL for SELECT and picks; ALL later keeps the picked set for the next SELECT.
TEST_F(SyncSettingsTest, DigitalInputTracksPickedOrAll) {
  controller->TraceFlag(1);
  Song()->DigitalInAllTracksFlag(1);
  Song()->DigitalInTracksPref(MultiTrackSelectDialog::Mask());
  auto const open = [&] { Show(new DigitalInTracksDialog(controller->ValidAudioTracks(), 0)); };
  auto const stored = [&] {
    std::string tracks;
    for (int t = 0; t < 48; t++)
      if (Song()->DigitalInTracksPref().Track(t) != 0) tracks += std::to_string(t + 1) + " ";
    return tracks;
  };
  int const sent = Commands("SetDigitalIO");
  open();
  Screen("DIGITAL INPUTS:", " ALL     SELECT");
  Keys({3, 5, 9});
  Key(9);  // a second press drops it again
  EXPECT_TRUE(EnterToMain());
  EXPECT_EQ(Song()->DigitalInAllTracksFlag(), 0);
  EXPECT_EQ(stored(), "3 5 ");
  EXPECT_EQ(Commands("SetDigitalIO"), sent + 1);

  open();  // SELECT first now; ALL keeps the picked set
  Keys({Buttons::LEFT, Buttons::ENTER});
  UntilRow0("");
  EXPECT_EQ(Song()->DigitalInAllTracksFlag(), 1);
  EXPECT_EQ(stored(), "3 5 ");

  open();
  Key(Buttons::RIGHT);
  Key(7);  // added to the stored set
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_EQ(Song()->DigitalInAllTracksFlag(), 0);
  EXPECT_EQ(stored(), "3 5 7 ");
  EXPECT_EQ(Commands("SetDigitalIO"), sent + 3);
}

namespace {

// The graphics facade, noting the digital-routing view switched on and off.
class ViewGrafix : public Grafix {
 public:
  void DigitalFlag(int on) override { views.push_back(on); }
  std::vector<int> views;
};

}  // namespace

// The screens no menu reaches: DIG I/O ROUTING opens either routing screen,
// the ADAT link router sets its mode on the link and, routed, its table.
TEST_F(SyncSettingsTest, DigitalAndAdatLinkRouting) {
  Song()->DigitalInLeft(-1);
  Song()->DigitalInRight(-1);
  Song()->DigitalOutLeft(-1);
  Song()->DigitalOutRight(-1);
  Opened(new DigitalRoutingDialog(0), "DIG I/O ROUTING:", "2-CH I/O ROUTING");
  Key(Buttons::ENTER);
  Screen("DIG IN L:00 R:00", "   OUT L:00 R:00");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << "the routing screen closes the chooser too";
  Show(new DigitalRoutingDialog(0));
  Key(Letter('M'));
  Screen("DIG I/O ROUTING:", "MULTI-CH IN TRKS");
  Key(Buttons::ENTER);
  Screen("DIGITAL INPUTS:", " ALL     SELECT");
  EXPECT_TRUE(EnterToMain());

  MorvuLink link;
  MorvuLink* const savedLink = theMorvuLink;
  dialogtest::ListenTo(link);
  Grafix* const savedGrafix = theGrafix;
  auto* grafix = new ViewGrafix;
  controller->TraceFlag(1);
  int const assigns = Commands("DigitalAssign");
  for (int n = 0; n < 24; n++) {
    Prefs()->InputRouting(n, n);
    Prefs()->OutputRouting(n, n);
  }

  Prefs()->AdatRouting(0);
  Opened(new AdatLinkRoutingDialog(0), "ADATLINK ROUTER:", "  1:1    ROUTE");
  Keys({Buttons::RIGHT, Buttons::ENTER});
  Screen("ADATLINK ROUTER", " TO 01  FROM 01");
  EXPECT_EQ(Prefs()->AdatRouting(), 2);
  EXPECT_EQ(grafix->views, std::vector<int>{1});
  // Track 3 held, then 7 with it: track 3 takes input 7; 3 and 3 puts it back.
  Press(3);
  Screen("ADATLINK ROUTER", " TO 03  FROM 03");
  Key(7);
  Screen("ADATLINK ROUTER", " TO 03  FROM 07");
  EXPECT_EQ(Prefs()->InputRouting(2), 6);
  Key(7);
  EXPECT_EQ(Prefs()->InputRouting(2), 2) << "its own input again";
  Key(9);
  Release(3);
  Key(30);  // no entry in the table: ignored
  Screen("ADATLINK ROUTER", " TO 03  FROM 09");
  // The wheel or digits on FROM route the TO track too.
  Keys({Buttons::RIGHT, Digit(1), Digit(2)});
  EXPECT_EQ(Prefs()->InputRouting(2), 11);
  Key(Buttons::ENTER);
  UntilRow0("");
  EXPECT_TRUE(OnMain()) << "accepting the table closes the router too";
  EXPECT_EQ(Commands("DigitalAssign"), assigns + 1);
  EXPECT_EQ(grafix->views, (std::vector<int>{1, 0}));

  // CANCEL puts the table back as it was when the screen opened.
  Show(new CustomAdatRoutingDialog(0));
  Press(5);
  Key(1);
  Release(5);
  EXPECT_EQ(Prefs()->InputRouting(4), 0);
  Key(Buttons::CANCEL);
  UntilRow0("");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->InputRouting(4), 4);
  EXPECT_EQ(Prefs()->InputRouting(2), 11);

  // 1:1 opens first on ROUTE now; 1:1 reassigns at once.
  Show(new AdatLinkRoutingDialog(0));
  Keys({Buttons::LEFT, Buttons::ENTER});
  UntilRow0("");
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->AdatRouting(), 0);
  EXPECT_EQ(Commands("DigitalAssign"), assigns + 3);
  EXPECT_EQ(dialogtest::sentParameters,
            (std::vector<std::pair<int, unsigned long>>{{0x2f, 2}, {0x2f, 0}}));
  EXPECT_NE(controller->DirtyMask() & 4, 0u);

  delete grafix;
  theGrafix = savedGrafix;
  theMorvuLink = savedLink;
}

}  // namespace digital_io_routing_dialogs_test
