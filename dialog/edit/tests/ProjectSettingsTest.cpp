// The project's format, record and transport, track, tempo, film and undo
// settings as a user meets them: the screen each opens on, the keys, and
// what the song, the preferences and the linked slaves hold afterwards.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/KeyScript.h"
#include "SongDefaults.h"
#include "MorvuSwitches.h"
#include "dialog/edit/FormatDialogs.h"
#include "dialog/edit/ProjectSettingsDialogs.h"
#include "dialog/edit/TransportDialogs.h"
#include "dialog/frame/MessageDialogs.h"
#include "iface/MorvuLink.h"
#include "model/Clipboard.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/SentParameters.h"
#include "dialog/tests/ListeningLink.h"

namespace project_settings_test {

using namespace dialogtest;
using controltest::At;

namespace {

using dialogtest::Pad;

testsupport::AtEachTestEnd restoreSettings([] {
  MORVU_grafixWaveDisableFlag = 0;
  MORVU_forceStartupProject = 0;
  Song::InstalledMemoryProbe(nullptr);
});

class ProjectSettingsTest : public dialogtest::KeyScript<DialogTest> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    controller->TraceFlag(1);
    ListenTo(link);
  }
  void TearDown() override {
    theMorvuLink = nullptr;
    controller->State(Controller::kStopped, 0);
    DialogTest::TearDown();
  }
  ::Song* Song() const { return controller->Song(); }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  // The rows with the cursor cell read as expected.
  void Screen(std::string const& row0, std::string const& row1) {
    ExpectRows(row0, row1, Row0(), Row1());
  }
  // One region on track 1: the song holds audio.
  void Audio() {
    if (Song()->RegionList(0) == nullptr) Song()->RegionList(0, new RegionList(10));
    Song()->RegionList(0)->AddTail(
        new Region(At(1), FileID(64), SampleNumber(0), SampleNumber(48000)), 1);
  }
  static int Lit(unsigned code) { return theDisplay->Led()->IsLit(code) ? 1 : 0; }
  MorvuLink link;
};

}  // namespace

// ---- format --------------------------------------------------------------------

// A rate outside the list opens on 48; with audio a change needs the same
// interleave and a YES; while playing nothing changes.
TEST_F(ProjectSettingsTest, SampleRateProtectsRecordedAudio) {
  Song()->SampleRate(22050);
  Show(new ProjectSampleRateDialog(0));
  Screen("SAMPLE RATE:", "  48      KHz");
  Key(Buttons::CANCEL);

  Song()->SampleRate(88200);
  Audio();
  struct Case {
    int steps;  // UP presses from 88.2
    char const* row0;
    bool yes;
    long stored;
  };
  Case const cases[] = {
      {5, "AUDIO RECORDED  ", false, 88200},  // 192: four channels a track, not two
      {2, "AUDIO RECORDED. ", false, 88200},  // 96, answered NO
      {2, "AUDIO RECORDED. ", true, 96000},   // 96, YES
  };
  for (Case const& c : cases) {
    Song()->SampleRate(88200);
    Show(new ProjectSampleRateDialog(0));
    for (int i = 0; i < c.steps; i++) Key(Buttons::UP);
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), c.row0);
    if (c.yes) Key(Letter('Y'));
    Enter();
    if (!OnMain()) Key(Buttons::ENTER);  // the message
    EXPECT_TRUE(OnMain()) << c.steps << Row0() << "|" << Row1();
    EXPECT_EQ(Song()->SampleRate(), c.stored) << c.steps;
  }

  controller->State(Controller::kPlaying, 0);
  Show(new ProjectSampleRateDialog(0));
  Key(Buttons::ENTER);
  Screen("CAN'T CHANGE", "WHILE PLAYING");
}

// Format code 1 shows 16 bits; storing empties the clipboard and the undo
// history; with audio the format is refused.
TEST_F(ProjectSettingsTest, BitResolutionEmptiesTheClipboardOrIsRefused) {
  Song()->AudioFormat(1);
  engine->SetAudioFormat(1);
  Clipboard* clip = controller->System()->Clip();
  clip->List(0, new RegionList(10));
  clip->Length(SampleNumber(48000));
  Show(new ProjectAudioFormatDialog(0));
  Screen("BIT RESOLUTION:", "   16-BIT PCM");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->AudioFormat(), 0);
  EXPECT_EQ(clip->Length(), SampleNumber(0));
  EXPECT_EQ(Commands("ResetUndo"), 1);

  Audio();
  Show(new ProjectAudioFormatDialog(0));
  Key(Buttons::UP);
  Key(Buttons::ENTER);
  Screen("AUDIO RECORDED", "CAN'T CHANGE FMT");
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->AudioFormat(), 0);
}

// DEF TC FORMAT stores the format and asks the rate next; CANCEL there
// closes both and keeps the format.
TEST_F(ProjectSettingsTest, DefaultTimecodeFormatLeadsToTheRate) {
  Prefs()->DefaultTimecodeFormat(1);
  Prefs()->DefaultSmpteRate(1);
  Show(new DefaultTimecodeFormatDialog(0));
  Screen("DEF TC FORMAT:", "  SMPTE   MTC");
  Pick('M');
  EXPECT_EQ(Prefs()->DefaultTimecodeFormat(), 2);
  EXPECT_EQ(Song::DefaultTimecodeFormat(), 2);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(DefaultTimecodeRateDialog));
  EXPECT_EQ(Row0().substr(0, 12), "DEF TC RATE:");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->DefaultSmpteRate(), 1);

  // The rate step alone: from 30 non-drop to 30 drop stores code 4 and
  // video rate 1.
  Prefs()->DefaultSmpteRate(5);
  Show(new DefaultTimecodeRateDialog(0));
  Screen(Row0(), "  30ND    30DF");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->DefaultSmpteRate(), 4);
  EXPECT_EQ(Song::DefaultVideoRate(), 1);
  EXPECT_NE(controller->DirtyMask() & 4, 0u);
}

// Each entry of the rate screen stores its SMPTE rate code and the video
// rate that goes with it.
TEST_F(ProjectSettingsTest, EveryTimecodeRateStoresItsCode) {
  struct Case {
    char const* rate;
    int code, video;
  };
  Case const cases[] = {{"23.976", 6, 0},  {"24", 0, 4},   {"25", 1, 2},  {"29.97ND", 2, 0},
                        {"29.97DF", 3, 0}, {"30ND", 5, 1}, {"30DF", 4, 1}};
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(cases[i].rate);
    Prefs()->DefaultSmpteRate(6);
    Song::DefaultVideoRate(7);
    Show(new DefaultTimecodeRateDialog(0));
    for (int k = 0; k < i; k++) Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Prefs()->DefaultSmpteRate(), cases[i].code);
    EXPECT_EQ(Song::DefaultSmpteRate(), cases[i].code);
    EXPECT_EQ(Song::DefaultVideoRate(), cases[i].video);
  }
}

// Each display mode stores the song's mode and the sync display, and tells
// the slaves both.
TEST_F(ProjectSettingsTest, EveryDisplayModeStoresItsModeAndSyncDisplay) {
  struct Case {
    char const* shown;
    int mode, sync;
  };
  Case const cases[] = {
      {"INT/EXT SMPTE", 0, 128}, {"SMPTE", 0, 0}, {"BARS / BEATS", 1, 0}, {"FEET / FRAMES", 2, 0}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(cases[i].shown);
    Song()->DisplayMode(7);  // opens on INT/EXT SMPTE
    sentParameters.clear();
    Show(new DisplayModeDialog(0));
    for (int k = 0; k < i; k++) Key(Buttons::UP);
    Screen("DISPLAY MODE:", cases[i].shown);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Song()->DisplayMode(), cases[i].mode);
    EXPECT_EQ(controller->SyncDisplay(), cases[i].sync);
    EXPECT_TRUE(SentToSlaves(24, static_cast<unsigned long>(cases[i].mode)));
    EXPECT_TRUE(SentToSlaves(25, static_cast<unsigned long>(cases[i].sync)));
  }
}

// An unchanged start time closes at once, also with audio; a new one with
// audio asks whether the audio moves.
TEST_F(ProjectSettingsTest, StartTimeAsksAboutTheAudioOnlyWhenItChanges) {
  Audio();
  SampleNumber const start = Song()->StartTime();
  Show(new ProjectStartTimeDialog(0));
  EXPECT_EQ(Row0(), Pad("SET START TIME:"));
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("StartTime"), 0);

  Show(new ProjectStartTimeDialog(0));
  Key(Digit(5));
  Key(Buttons::ENTER);
  Screen("MOVE AUDIO?", "    NO    YES");
  Enter();  // NO: the audio keeps its positions
  EXPECT_TRUE(OnMain());
  EXPECT_NE(Song()->StartTime(), start);
  EXPECT_EQ(Commands("MoveAudio"), 0);
}

// ---- record and transport ------------------------------------------------------

// Each two-option preference opens on the stored value and stores the
// other; the ones the slaves share are sent to them.
TEST_F(ProjectSettingsTest, RecordPreferencesStoreTheChoiceAndTellTheSlaves) {
  struct Case {
    Dialog* (*make)();
    char const* row0;
    int (*read)(::Prefs*);
    void (*clear)(::Prefs*);
    int link;
  };
  Case const cases[] = {
      {[]() -> Dialog* { return new OneButtonRecordDialog(0); }, "1-BUTTON RECORD:",
       [](::Prefs* p) { return p->RecordMode(); }, [](::Prefs* p) { p->RecordMode(0); }, 33},
      {[]() -> Dialog* { return new TrackArmActionDialog(0); }, "TRACK ARM ACTION",
       [](::Prefs* p) { return p->ArmMode(); }, [](::Prefs* p) { p->ArmMode(0); }, 34},
      {[]() -> Dialog* { return new RecordOnChaseDialog(0); },
       "RECORD ON CHASE:", [](::Prefs* p) { return p->RecordOnChaseFlag(); },
       [](::Prefs* p) { p->RecordOnChaseFlag(0); }, 0},
      {[]() -> Dialog* { return new NewProjectPerTakeDialog(0); }, "PROJECT PER TAKE",
       [](::Prefs* p) { return p->NewProjectPerTakeFlag(); },
       [](::Prefs* p) { p->NewProjectPerTakeFlag(0); }, 0},
      {[]() -> Dialog* { return new MaxJogRateDialog(0); }, "MAX JOG RATE:",
       [](::Prefs* p) { return p->MaxJogRateFlag(); }, [](::Prefs* p) { p->MaxJogRateFlag(0); }, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.row0);
    c.clear(Prefs());
    sentParameters.clear();
    Show(c.make());
    EXPECT_EQ(Row0(), Pad(c.row0));
    Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(c.read(Prefs()), 1);
    EXPECT_NE(controller->DirtyMask() & 4, 0u);
    if (c.link != 0) {
      EXPECT_TRUE(SentToSlaves(c.link, 1));
    }
  }
  // RECORD SAFE goes through the controller.
  Show(new RecSafeDialog(0));
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->RecSafeFlag(), 1);
}

// A solo mode the preferences should not hold opens on ADDITIVE; the wind
// rate is typed and sent to the slaves.
TEST_F(ProjectSettingsTest, SoloModeAndWindRate) {
  Prefs()->SoloMode(7);
  Show(new SoloModeDialog(0));
  Screen("SOLO MODE:", "ADDITIVE");
  Key(Buttons::DOWN);
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->SoloMode(), 2) << "MOMENTARY";

  Show(new WindRateDialog(0));
  Key(Digit(1));
  Key(Digit(2));
  Screen("FFWD & REW RATE:", "12 TIMES NORMAL");
  Key(Buttons::ENTER);
  EXPECT_EQ(Prefs()->WindRate(), 12);
  EXPECT_TRUE(SentToSlaves(39, 12));
}

// PRE/POSTROLL twice switches pre-roll and keeps the times; after an edit
// the second press stores the times and switches pre-roll on.
TEST_F(ProjectSettingsTest, PrePostRollKeyTogglesOrStores) {
  constexpr unsigned kPrePost = 85;
  Song()->PreRoll(3);
  Song()->PostRoll(4);
  Song()->PreRollFlag(0);
  Key(kPrePost);
  Screen("PRE ROLL: 03 sec", "POST ROLL:04 sec");
  Key(kPrePost);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->PreRollFlag(), 1);
  Key(kPrePost);
  Key(kPrePost);
  EXPECT_EQ(Song()->PreRollFlag(), 0);
  EXPECT_EQ(Song()->PreRoll(), 3);

  Key(kPrePost);
  Key(Digit(0));
  Key(Digit(7));
  Key(kPrePost);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->PreRoll(), 7);
  EXPECT_EQ(Song()->PostRoll(), 4);
  EXPECT_EQ(Song()->PreRollFlag(), 1);
}

// A track key while NONE is chosen loads the mute state and toggles the
// track; the macro text packs six tracks a character.
TEST_F(ProjectSettingsTest, MuteTracksCollectsTrackKeys) {
  auto* mute = Show(new MuteTracksDialog(0));
  Key(Buttons::LEFT);  // NONE
  EXPECT_EQ(mute->Value(), 0);
  Key(1);
  EXPECT_EQ(mute->Value(), 1);
  EXPECT_EQ(std::string(mute->Selection()),
            std::string("TrackMask:") + "\x41" + "\x40\x40\x40\x40\x40\x40\x40");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  MuteTracksDialog::LogMask muted;
  controller->GetMuteStatus(&muted);
  EXPECT_NE(muted.Track(0), 0);
  EXPECT_EQ(muted.Track(1), 0);
}

// ---- tracks, display and tempo -------------------------------------------------

// The naming starts on the first unnamed track, ENTER walks on and stays on
// the last; trailing blanks are dropped.
TEST_F(ProjectSettingsTest, TrackNamesAreEnteredOneAfterAnother) {
  for (int t = 0; t < 24; t++) Song()->TrackName(t, t == 22 ? "" : "X");
  Song()->TrackName(23, "LAST");
  constexpr unsigned kNameTrack = 416;
  Key(kNameTrack);
  Screen("TRACK: 23", "");
  Key(Letter('B'));
  Pick('A');
  EXPECT_STREQ(Song()->TrackName(22), "ba");
  Screen("TRACK: 24", "LAST");
  Key(Buttons::RIGHT);  // to the name
  Key(Buttons::ENTER);
  Screen("TRACK: 24", "LAST");
  Key(Buttons::ENTER);  // on the number: done
  EXPECT_TRUE(OnMain());
}

// The unfinished track-order screen lights the chosen track and marks the
// project for saving, but stores no order: the names stay where they are.
TEST_F(ProjectSettingsTest, TrackOrderChoosesATrackButStoresNoOrder) {
  Song()->TrackName(0, "KICK");
  Song()->TrackName(1, "SNARE");
  Show(new TrackOrderDialog(0));
  Screen("TRACK: 03", "");
  EXPECT_NE(Lit(3), 0);
  controller->SaveState(0);
  ASSERT_EQ(controller->DirtyMask() & 1, 0u);
  Key(5);  // track key 5
  Screen("TRACK: 05", "");
  EXPECT_NE(Lit(5), 0);
  EXPECT_EQ(Lit(3), 0);
  EXPECT_NE(controller->DirtyMask() & 1, 0u);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_STREQ(Song()->TrackName(0), "KICK");
  EXPECT_STREQ(Song()->TrackName(1), "SNARE");
  EXPECT_EQ(Lit(5), 0);
  // An armed track comes before the first without a name.
  controller->ArmOneTrack(1);
  ASSERT_NE(controller->Arm(1), 0);
  Show(new TrackOrderDialog(0));
  Screen("TRACK: 02", "");
}

TEST_F(ProjectSettingsTest, DisplayModeAndTempoMap) {
  Song()->DisplayMode(0);
  controller->SyncDisplay(128);
  Show(new DisplayModeDialog(0));
  Screen("DISPLAY MODE:", "INT/EXT SMPTE");
  for (int i = 0; i < 3; i++) Key(Buttons::UP);
  Key(Buttons::ENTER);
  EXPECT_EQ(Song()->DisplayMode(), 2);
  EXPECT_EQ(controller->SyncDisplay(), 0);
  EXPECT_TRUE(SentToSlaves(24, 2));
  EXPECT_TRUE(SentToSlaves(25, 0));

  struct Case {
    char const* typed;
    bool stored;
  };
  for (Case c : {Case{"299", false}, Case{"300", true}}) {
    Song()->BeatsPerTenMinutes(1200);
    Show(new MidiTempoMapDialog(0));
    for (char const* d = c.typed; *d != 0; d++) Key(Digit(*d - '0'));
    Key(Buttons::ENTER);
    if (!c.stored) {
      Screen("BPM MUST BE >=30", "PRESS ANY BUTTON");
      Key(Buttons::ENTER);
      EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MidiTempoMapDialog));
      Key(Buttons::CANCEL);
    }
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Song()->BeatsPerTenMinutes(), c.stored ? 300 : 1200) << c.typed;
  }
}

// ---- film ----------------------------------------------------------------------

// The LFOA entry is in feet and frames whatever the display; 9900 feet is
// refused, and an unchanged count still redefines the points.
TEST_F(ProjectSettingsTest, LfoaIsAFilmCountBelow9900Feet) {
  Song()->DisplayMode(0);
  Song()->EndCount(5 << 16);
  Show(new LFOAMarkerDialog(0));
  EXPECT_EQ(Row0(), Pad("SET LFOA:"));
  EXPECT_EQ(Row1().substr(0, 4), "Feet");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->EndCount(), 5 << 16);
  EXPECT_EQ(Commands("DefineLocatePoints"), 1);

  Show(new LFOAMarkerDialog(0));
  auto* lfoa = static_cast<LFOAMarkerDialog*>(manager->CurDialog());
  lfoa->IntToValue(9900 << 16);
  Key(Buttons::ENTER);
  Screen("CANT EXCEED 9900", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Song()->EndCount(), 5 << 16);
}

// ---- undo and waveforms --------------------------------------------------------

// More than ten levels need more than 16 MiB; an unchanged number is still
// sent to the slaves.
TEST_F(ProjectSettingsTest, UndoLevelsNeedMemoryAboveTen) {
  Song::InstalledMemoryProbe([]() -> unsigned long { return 0x1000000UL; });
  Song()->UndoDimension(5);
  struct Case {
    char const* typed;
    int stored;
    char const* message;
  };
  for (Case c :
       {Case{"11", 5, "ADD MORE MEMORY"}, Case{"10", 10, nullptr}, Case{"10", 10, nullptr}}) {
    SCOPED_TRACE(c.typed);
    sentParameters.clear();
    Show(new UndoLevelsDialog(0));
    Key(Digit(c.typed[0] - '0'));
    Key(Digit(c.typed[1] - '0'));
    Enter();
    if (c.message != nullptr) {
      Screen(c.message, "FOR LEVELS > 10");
      Key(Buttons::ENTER);
      EXPECT_FALSE(SentToSlaves(29, 11));
    } else {
      EXPECT_TRUE(SentToSlaves(29, 10));
    }
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Song()->UndoDimension(), c.stored);
  }
  controller->State(Controller::kPlaying, 0);
  Show(new UndoLevelsDialog(0));
  Key(Digit(0));
  Key(Digit(3));
  Key(Buttons::ENTER);
  Screen("  CAN'T CHANGE", "  WHILE PLAYING");
}

TEST_F(ProjectSettingsTest, WaveformSettings) {
  Song()->WaveNoiseFloor(9);
  Show(new ProjectWaveNoiseFloorDialog(0));
  Screen("NOISE FLOOR:", "   -80.0  db");
  Key(Buttons::UP);
  Enter();
  EXPECT_EQ(Song()->WaveNoiseFloor(), 3);

  // The cache is not kept here.
  Show(new RebuildWavesDialog(0));
  Key(Letter('Y'));
  Enter();
  Screen("WAVES NOT ACTIVE", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  Show(new RebuildWavesDialog(0));
  Key(Buttons::ENTER);
  Screen("REBUILD CANCEL'D", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);

  // NO while waveforms are disabled enables them again.
  MORVU_grafixWaveDisableFlag = 1;
  Show(new DisableWaveformsDialog(0));
  Screen("DISABLE WAVES?", "    NO    YES");
  Key(Buttons::ENTER);
  EXPECT_EQ(MORVU_grafixWaveDisableFlag, 0);
  EXPECT_TRUE(OnMain());

  Show(new ForceStartupProjectDialog(0));
  Screen("AFTER MOUNTING,", "LOAD PROJECT:001");
  Key(Digit(0));
  Key(Digit(4));
  Key(Digit(2));
  Key(Buttons::ENTER);
  EXPECT_EQ(MORVU_forceStartupProject, 42);
}

// ERASE ALL AUDIO asks three times; a NO at any of them erases nothing.
TEST_F(ProjectSettingsTest, EraseAllAsksThreeTimes) {
  for (int yeses = 0; yeses < 3; yeses++) {
    SCOPED_TRACE(yeses);
    Show(new EraseAllDialog(0));
    Screen("ERASE ALL AUDIO?", "    NO    YES");
    for (int q = 0; q <= yeses && q < 3; q++) {
      if (q < yeses) Key(Letter('Y'));
      Key(Buttons::ENTER);
    }
    EXPECT_TRUE(OnMain()) << Row0();
    EXPECT_EQ(Commands("EraseAll"), 0);
  }
}

}  // namespace project_settings_test
