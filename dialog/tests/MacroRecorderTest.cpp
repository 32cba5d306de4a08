// Macros recorded from keys through the dialog manager, filed, read back and
// replayed; refused macro files; the key log's file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "ScriptFixture.h"
#include "control/inc/ControllerRecorders.h"
#include "dialog/frame/ButtonFilter.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/tests/MacroKeys.h"
#include "file/filelib/records/FileSystem.h"
#include "tests/support/RecordStreamMemory.h"

namespace macro_recorder_test {

using namespace dialogtest;

namespace {

// The system volume in memory, at the boot drive's id.
class MemoryDisk : public recordmem::MemoryVolume {
 public:
  // A path counts as a file as soon as the map holds an entry for it, even one with no data; the
  // second argument plays no part.
  bool IsFile(char const* path, unsigned char) override { return files.count(path) != 0; }
  int RemoveFile(char const* path) override {
    return files.erase(path) != 0 ? 0 : ERR_FILE_NOT_FOUND;
  }
  BeDirectory* AppDir() override { return nullptr; }
  // The lookup goes through find, so asking for a missing file adds no entry and a later count of
  // the files stays true. A missing file and an empty one both give an empty string.
  std::string Text(std::string const& path) {
    auto it = files.find(path);
    return it != files.end() ? it->second.data : std::string();
  }
};

// Hands out the fixture's MemoryDisk as the system volume, so files written in a test stay in
// memory. It only borrows the disk, and MakeEngine has to set the pointer.
class DiskEngine : public controltest::RecordingEngine {
 public:
  FileVolume* OpSysVolume() const override { return disk; }
  MemoryDisk* disk = nullptr;
};

// Each key as it enters the filter chain, with the LCD it meets.
struct Seen {
  // 'P' for a press, 'R' for a release.
  char what;
  unsigned code;
  std::string row0, row1;
};

// Writes down each key together with the screen and returns the code unchanged, so the keys behave
// as they would without it. The list belongs to the fixture and must outlive the filter.
class Spy : public ButtonFilter {
 public:
  explicit Spy(std::vector<Seen>* seen) : seen(seen) {}
  unsigned ButtonPress(unsigned code) override { return Note('P', code); }
  unsigned ButtonRelease(unsigned code) override { return Note('R', code); }

 private:
  unsigned Note(char what, unsigned code) {
    // Macro keys pass through unlisted, so the key that starts a playback does not show up among
    // the keys the playback sends.
    if (!Buttons::IsMacro(code))
      seen->push_back({what, code, theDisplay->Lcd()->Line(0), theDisplay->Lcd()->Line(1)});
    return code;
  }
  std::vector<Seen>* seen;
};

// The blinking cursor block may stand in either row at any character.
bool SameRow(std::string const& a, std::string const& b) {
  // Rows of different length never match. Otherwise a cell also matches when either side holds the
  // cursor block, since the blink may be in another phase when the same screen is met again.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i] && a[i] != '\x7F' && b[i] != '\x7F') return false;
  return true;
}

using Recorded = std::vector<std::tuple<unsigned, int, std::string>>;

// Copies the event list into plain values, a null text becoming an empty one. The result can still
// be compared after the macro is purged or its manager deleted. Event times are left out, so two
// equal results may differ in timing.
Recorded Events(Macro const& m) {
  Recorded out;
  for (MacroEvent const* e = m.FirstEvent(); e != nullptr; e = e->NextMacroEvent())
    out.emplace_back(e->Button(), e->EventType(), e->String() != nullptr ? e->String() : "");
  return out;
}

constexpr char kMacroFile[] = "\\MACROS.TXT";
// Where SaveMacrosAs and LoadMacrosAs look for "MINE.TXT" when given the boot id.
constexpr char kNamedFile[] = "/boot/home/morvu/MINE.TXT";
constexpr char kKeylog[] = "\\KEYLOG.TXT";

// Runs the macro and key log managers against an in-memory disk. StartMacros must come before
// RecordMacro3 or a playback, because it creates the manager and puts the Spy in place.
class RecorderTest : public ScriptTest {
 protected:
  controltest::CountingEngine* MakeEngine() override {
    auto* engine = new DiskEngine;
    engine->disk = &disk;
    recorder = engine;
    return engine;
  }
  // The managers go before the base fixture takes down the rest. A test that never made one leaves
  // a null pointer, which delete accepts. The flag is global and RecordMacro3 changes it, so it is
  // put back for the next test.
  void TearDown() override {
    delete macros;
    delete keylog;
    MORVU_kp4ManlyFlag = kp4;
    ScriptTest::TearDown();
  }
  void StartMacros() {
    macros = new MacroManager;
    ASSERT_EQ(macros->Schedule(), B_OK);
    Settle();
    // A fresh Spy goes in with each call, so a second call needs RestartDialogs first; two Spies
    // on one manager would list each key twice.
    manager->AddFilter(new Spy(&seen));
  }
  void RestartDialogs() {
    // A count far above any real depth empties the whole dialog stack before the manager is
    // deleted.
    manager->PopDialogs(1 << 20);
    Settle();
    delete manager;
    manager = new DialogManager;
    ASSERT_EQ(manager->Schedule(), B_OK);
    Settle();
    SkipStartupCheck();
  }
  // Until the macro task has sent everything and waits again.
  void LetMacrosRun(int ticks = 40) {
    // A fixed number of ticks, not a wait for an idle task: a longer playback needs a larger
    // count, and the caller checks afterwards that it has ended.
    for (int i = 0; i < ticks; i++) StepTicks(1);
  }
  // RECORD MACRO 3, then the menu to the sync branch and back, then MACRO 3.
  void RecordMacro3() {
    Key(405u);
    LetMacrosRun();
    // Macros are indexed from 0, so macro 3 is index 2 here, in Get(2) and in MACRO1 + 2.
    ASSERT_EQ(macros->IsMacroRecording(2), 1);
    MORVU_kp4ManlyFlag = 1;
    controller->UpdateMacroLights();
    // Compared with the flash flag rather than with on or off, because the phase of the blink
    // depends on the ticks run so far.
    EXPECT_TRUE(Lit(Buttons::MACRO1) == (controller->FastFlashFlag() != 0)) << "the fast blink";
    for (unsigned code : dialogtest::kSyncBranchAndBack) Key(code);
    // While a recording runs, the macro's own key ends it instead of playing it.
    Key(Buttons::MACRO1 + 2);
    Settle();
  }

  // Read when the fixture is built, before a test can change the flag.
  int32_t const kp4 = MORVU_kp4ManlyFlag;
  // Belongs to the fixture, so the files outlast a deleted MacroManager and a restart of the
  // dialogs.
  MemoryDisk disk;
  MacroManager* macros = nullptr;
  KeylogManager* keylog = nullptr;
  std::vector<Seen> seen;
};

// Follows one macro through its whole life: recorded, saved to both files, read back by a new
// manager and played. The playback must send the same keys and meet the same screens as the live
// typing did.
TEST_F(RecorderTest, RecordedMacroIsFiledReadBackAndReplaysTheSameKeysAndScreens) {
  StartMacros();
  EXPECT_EQ(Logged("No macros loaded."), 1) << "no macro file yet";
  RecordMacro3();
  EXPECT_EQ(macros->IsMacroRecording(), 0);
  EXPECT_EQ(macros->Dirty(), 1);
  Recorded const recorded = Events(macros->Get(2));
  // The first CANCEL is left out; the menu entry ENTER opened stands before
  // the ENTER press, the entry CANCEL closed before the CANCEL press.
  Recorded const expected = {
      {Buttons::MENUPREV, 1, ""}, {Buttons::MENUPREV, 2, ""}, {Buttons::DOWN, 1, ""},
      {Buttons::DOWN, 2, ""},     {Buttons::DOWN, 1, ""},     {Buttons::DOWN, 2, ""},
      {0, 3, "SYNC MENU"},        {Buttons::ENTER, 1, ""},    {Buttons::ENTER, 2, ""},
      {Buttons::DOWN, 1, ""},     {Buttons::DOWN, 2, ""},     {0, 3, "SYNC REFERENCE"},
      {Buttons::CANCEL, 1, ""},   {Buttons::CANCEL, 2, ""}};
  ASSERT_EQ(recorded.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(std::get<0>(recorded[i]), std::get<0>(expected[i])) << i;
    EXPECT_EQ(std::get<1>(recorded[i]), std::get<1>(expected[i])) << i;
    // A prefix test: the recorded menu text may run on after "SYNC MENU". An empty expected text
    // is a prefix of anything, so for key events this line checks nothing.
    EXPECT_EQ(std::get<2>(recorded[i]).rfind(std::get<2>(expected[i]), 0), 0u) << i;
  }
  // What the replay must meet: the keys as typed, less the CANCEL that
  // began the recording.
  std::vector<Seen> live = seen;
  // Guards the index and the erase below, which need six entries.
  ASSERT_GE(live.size(), 6u);
  ASSERT_EQ(live[4].code, Buttons::CANCEL);
  // Takes out the press and release of the typed CANCEL, which the macro does not hold. The four
  // entries before it stay, because a playback also opens with two CANCELs, each a press and a
  // release. That leaves 4 + 12 = 16 entries to match.
  live.erase(live.begin() + 4, live.begin() + 6);
  std::string const end0 = Row0(), end1 = Row1();

  // The tick's save: the text form, version 3.
  ASSERT_EQ(controller->SaveMacros(1), 0);
  EXPECT_EQ(macros->Dirty(), 0);
  std::string const file = disk.Text(kMacroFile);
  EXPECT_NE(file.find("BEGIN=VersionRecord\r\nVersionNumber=00000003\r\n"), std::string::npos);
  // Counters are in hex: 0e is 14, six keys with a press and a release each plus two menu texts.
  EXPECT_NE(file.find("BEGIN=Macro\r\nMacroEventCounter=0000000e\r\nEND=Macro"), std::string::npos);
  // The size is one more than the number of letters: ENTER has 5, stored as 6.
  EXPECT_NE(file.find("ButtonNameSize=00000006\r\nButtonName=ENTER\r\nEventType=00000001\r\n"),
            std::string::npos);
  // A menu text has button code 0, which is filed under the name NULL.
  EXPECT_NE(file.find("ButtonName=NULL\r\nEventType=00000003\r\n"), std::string::npos);
  EXPECT_NE(file.find("StringSize=00000000\r\nEND=MacroEvent"), std::string::npos)
      << "a key has no text";
  ASSERT_EQ(macros->SaveMacrosAs("MINE.TXT", FileSystem::kBootID), 0);
  EXPECT_EQ(disk.Text(kNamedFile), file);

  // As after a restart: fresh screens, the macros read back from the
  // default file at start-up, then from the named file.
  delete macros;
  // Cleared at once, so that TearDown does not delete the manager a second time if an assertion
  // ends the test before StartMacros makes a new one.
  macros = nullptr;
  RestartDialogs();
  StartMacros();
  EXPECT_EQ(Logged("Loaded"), 1);
  EXPECT_EQ(Events(macros->Get(2)), recorded);
  EXPECT_EQ(macros->Get(0).Count(), 0);
  // Emptied first, so the events compared next can only come from the named file and not from the
  // load at start-up.
  macros->Get(2).PurgeMacro();
  ASSERT_EQ(macros->LoadMacrosAs("MINE.TXT", FileSystem::kBootID), 0);
  EXPECT_EQ(Events(macros->Get(2)), recorded);

  // From here the list holds only what the playback sends.
  seen.clear();
  Key(Buttons::MACRO1 + 2);
  LetMacrosRun(200);
  EXPECT_EQ(macros->IsMacroPlaying(), 0);
  EXPECT_EQ(Logged("Playing Macro 3"), 1);
  EXPECT_EQ(Logged("aborting"), 0);
  auto show = [](std::vector<Seen> const& v) {
    std::string out;
    for (Seen const& s : v)
      out += std::string(1, s.what) + std::to_string(s.code) + " " + s.row0 + "|" + s.row1 + "\n";
    return out;
  };
  // Must hold before the loop, which indexes both lists by the same position. On a mismatch both
  // lists are printed, the live one first.
  ASSERT_EQ(seen.size(), live.size()) << show(live) << "--\n" << show(seen);
  for (size_t i = 0; i < live.size(); i++) {
    EXPECT_EQ(seen[i].what, live[i].what) << i;
    EXPECT_EQ(seen[i].code, live[i].code) << i;
    EXPECT_TRUE(SameRow(seen[i].row0, live[i].row0)) << i << ": " << seen[i].row0;
    EXPECT_TRUE(SameRow(seen[i].row1, live[i].row1)) << i << ": " << seen[i].row1;
  }
  // The Spy notes the screen before a key takes effect, so what the last key leads to is checked
  // separately.
  EXPECT_TRUE(SameRow(Row0(), end0)) << Row0();
  EXPECT_TRUE(SameRow(Row1(), end1)) << Row1();
}

// Each case spoils a good file in one way. The load must fail with its own message and leave the
// macros in memory and the file itself as they were.
TEST_F(RecorderTest, OlderOrDamagedMacroFilesAreRefusedAndTheMacrosKept) {
  StartMacros();
  RecordMacro3();
  ASSERT_EQ(macros->SaveMacrosAs("MINE.TXT", FileSystem::kBootID), 0);
  std::string const good = disk.Text(kNamedFile);
  Recorded const kept = Events(macros->Get(2));
  ASSERT_FALSE(kept.empty());

  std::string older = good;
  // Each replacement is as long as the text it replaces, here 22 characters, so only the value
  // changes and the rest of the file keeps its layout.
  older.replace(older.find("VersionNumber=00000003"), 22, "VersionNumber=00000002");
  std::string wrongCount = good;
  // Hex 40 announces 64 events where 14 are stored. Only macro 3 has the counter 0e, so the
  // message names that macro.
  wrongCount.replace(wrongCount.find("MacroEventCounter=0000000e"), 26,
                     "MacroEventCounter=00000040");
  struct Case {
    char const* what;
    std::string text;
    char const* message;
  } const cases[] = {
      {"version 2", older, "Different version of software, Macros not loaded!!"},
      {"cut short", good.substr(0, good.size() / 2), "Problem loading macro #"},
      {"more events than stored", wrongCount, "Problem loading macro #3"},
      {"names too long",
       std::string(good).replace(good.find("ButtonNameSize=00000006"), 23,
                                 "ButtonNameSize=7fffffff"),
       "Unsuccessful ButtonNameSize read"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    disk.files[kNamedFile].data = c.text;
    // The log keeps the messages of earlier cases, and two of the cases share the start of their
    // text, so only the increase is checked.
    int const before = Logged(c.message);
    EXPECT_NE(macros->LoadMacrosAs("MINE.TXT", FileSystem::kBootID), 0);
    EXPECT_EQ(Logged(c.message), before + 1);
    EXPECT_EQ(Events(macros->Get(2)), kept) << "nothing lost";
    EXPECT_EQ(macros->Dirty(), 1);
    EXPECT_EQ(disk.Text(kNamedFile), c.text) << "the file is left as it was";
  }
  // A damaged default file at start-up leaves the macros as well.
  disk.files[kMacroFile].data = good.substr(0, good.size() - 40);
  EXPECT_NE(controller->LoadMacros(), 0);
  EXPECT_EQ(Logged("Controller::LoadMacros:Could not load macros!"), 1);
  EXPECT_EQ(Events(macros->Get(2)), kept);
  // Names that would leave the folder are refused before any file is made.
  for (char const* bad : {"../MINE.TXT", "A/B", ""}) {
    EXPECT_NE(macros->SaveMacrosAs(bad, FileSystem::kBootID), 0) << bad;
    EXPECT_NE(macros->LoadMacrosAs(bad, FileSystem::kBootID), 0) << bad;
  }
  // The named file and the default file, nothing else: the refused names left no entry behind.
  EXPECT_EQ(disk.files.size(), 2u);
}

TEST_F(RecorderTest, SavingTextRemovesTheBinaryFormAndABinaryFileLoads) {
  StartMacros();
  RecordMacro3();
  Recorded const kept = Events(macros->Get(2));
  // The argument picks the form: 0 writes the binary file, 1 the text file.
  ASSERT_EQ(controller->SaveMacros(0), 0);
  EXPECT_EQ(disk.files.count("\\MACROS.BIN"), 1u);
  // Without the purge the comparison after the load would pass even if nothing had been read.
  macros->Get(2).PurgeMacro();
  ASSERT_EQ(controller->LoadMacros(), 0);
  EXPECT_EQ(Events(macros->Get(2)), kept);
  ASSERT_EQ(controller->SaveMacros(1), 0);
  EXPECT_EQ(disk.files.count("\\MACROS.BIN"), 0u);
  EXPECT_EQ(disk.files.count(kMacroFile), 1u);
}

// One key makes two events, a press and a release. A track key leaves the log not dirty, ENTER
// makes it dirty, and the append writes the events out and empties the list.
TEST_F(RecorderTest, KeyLogWritesEveryKeyToItsFile) {
  keylog = new KeylogManager;
  ASSERT_EQ(keylog->Schedule(), B_OK);
  Settle();
  ASSERT_EQ(keylog->Enable(), 0);
  EXPECT_EQ(keylog->Active(), 1);
  Key(5);
  EXPECT_EQ(keylog->Count(), 2);
  EXPECT_EQ(keylog->Dirty(), 0) << "track keys alone wait for the quiet period";
  EXPECT_TRUE(ControllerRecorders::Get().KeylogActive());
  Key(Buttons::ENTER);
  EXPECT_EQ(keylog->Count(), 4);
  EXPECT_EQ(keylog->Dirty(), 1);
  ASSERT_EQ(controller->AppendKeylog(), 0);
  EXPECT_EQ(keylog->Count(), 0);
  EXPECT_EQ(keylog->Dirty(), 0);

  std::string const text = disk.Text(kKeylog);
  // Version record, the stamp, then the four events oldest first.
  size_t at = text.find("BEGIN=VersionRecord\r\nVersionNumber=00000000\r\nEND=VersionRecord");
  // Position 2, because the file opens with a line break ahead of the record.
  ASSERT_EQ(at, 2u) << text;
  at = text.find("\r\n\r\nBEGIN=Enable Keylog\r\nTime=", at);
  ASSERT_NE(at, std::string::npos) << text;
  // The searched text is 30 characters long, so the stamp starts right after "Time=". The 21
  // characters are a stamp of 20 and the carriage return that ends its line.
  std::string const when = text.substr(at + 30, 21);
  EXPECT_EQ(when[4], '-');
  EXPECT_EQ(when[8], '-');
  EXPECT_EQ(when[11], ' ');
  EXPECT_EQ(when.substr(14, 1) + when.substr(17, 1), "::") << when;
  EXPECT_EQ(when.substr(20), "\r");
  for (auto const& [name, type] : std::vector<std::pair<std::string, int>>{
           {"TRACK 5", 1}, {"TRACK 5", 2}, {"ENTER", 1}, {"ENTER", 2}}) {
    // The size is put together from seven zeros and one digit, which works for names of up to
    // eight characters: "TRACK 5" gives 8, ENTER gives 6. The record stops at "TimeLo=" because
    // the time differs from run to run.
    std::string const record = "BEGIN=MacroEvent\r\nButtonNameSize=0000000" +
                               std::to_string(name.size() + 1) + "\r\nButtonName=" + name +
                               "\r\nEventType=0000000" + std::to_string(type) + "\r\nTimeLo=";
    size_t const next = text.find(record, at);
    ASSERT_NE(next, std::string::npos) << name << " " << type << "\n" << text;
    // Moving past each match enforces the order of the events and keeps one record from being
    // counted twice.
    at = next + record.size();
  }
  EXPECT_NE(text.find("StringSize=00000000\r\nEND=MacroEvent\r\n", at), std::string::npos);

  // Switched off with nothing new: the append still runs; keys no longer reach it.
  ASSERT_EQ(keylog->Disable(), 0);
  EXPECT_EQ(Logged("Keylog disabled"), 1);
  Key(6);
  EXPECT_EQ(keylog->Count(), 0);
  EXPECT_EQ(disk.Text(kKeylog), text);
  // A new log holds its version record only.
  ASSERT_EQ(keylog->NewKeylog(), 0);
  EXPECT_EQ(disk.Text(kKeylog),
            "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000000\r\nEND=VersionRecord\r\n");
}

// The option is a toggle and ignores case: the first use turns the log on, the second off. The
// manager must exist beforehand, since the option is given no pointer to it. The enable stamp
// reaches the file without an append.
TEST_F(RecorderTest, KeylogOptionTurnsTheLogOnAndOff) {
  keylog = new KeylogManager;
  MORVU_ParseOption("/KEYLOG");
  EXPECT_EQ(keylog->Active(), 1);
  EXPECT_NE(disk.Text(kKeylog).find("BEGIN=Enable Keylog"), std::string::npos);
  MORVU_ParseOption("/keylog");
  EXPECT_EQ(keylog->Active(), 0);
  EXPECT_EQ(Logged("Keylog disabled"), 1);
}

// The event list itself: a field's final value replaces the digits typed
// for it, texts go before the key that brought them, and stored names that
// are no longer buttons load as code 0.
TEST_F(RecorderTest, TextEventsReplaceTheirKeysAndLoadByName) {
  Macro m;
  // A text is placed before the key press that brought it, so an empty macro has no place for one
  // and the call fails.
  EXPECT_NE(m.AddStringCommand("SYNC MENU"), 0) << "not as the first event";
  m.AddPress(Buttons::ENTER);
  m.AddRelease(Buttons::ENTER);
  for (int d : {1, 2}) {
    m.AddPress(Digit(d));
    m.AddRelease(Digit(d));
  }
  m.AddPress(Buttons::ENTER);
  // Seven key events stand before this call. The four digit events go and the value is added ahead
  // of the last ENTER press: 7 - 4 + 1 = 4.
  ASSERT_EQ(m.AddStringCommand("00:00:12:00.00"), 0);
  EXPECT_EQ(Events(m), (Recorded{{Buttons::ENTER, 1, ""},
                                 {Buttons::ENTER, 2, ""},
                                 {0, MacroEvent::kTime, "00:00:12:00.00"},
                                 {Buttons::ENTER, 1, ""}}))
      << "the typed digits went, the last ENTER stays after the value";
  EXPECT_EQ(m.Count(), 4);
  // The type is worked out from the wording of the text alone; a line break in it separates the
  // two LCD rows.
  for (auto const& [text, type] :
       std::vector<std::pair<char const*, int>>{{"TrackMask:??????", 11},
                                                {"120.0 BPM  4/4", 5},
                                                {"Frames-+01", 10},
                                                {"SOURCE ID: 1\n  COPY ID: 2", 6},
                                                {"A\nAUDIO OUT:+4", 7},
                                                {"SYSTEM:1\nBUF:64K", 8},
                                                {"INPUT\nARM TK:1", 9},
                                                {"PROJECT MENU", 3}})
    EXPECT_EQ(MacroEvent::StringType(text), type) << text;

  disk.files["/boot/home/morvu/OLD.TXT"].data =
      "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000003\r\nEND=VersionRecord\r\n"
      "\r\nBEGIN=Macro\r\nMacroEventCounter=00000001\r\nEND=Macro\r\n"
      "\r\nBEGIN=MacroEvent\r\nButtonNameSize=00000008\r\nButtonName=GONE KEY\r\n"
      "EventType=00000001\r\nTimeLo=00000010\r\nTimeHi=00000000\r\nStringSize=00000003\r\n"
      "StringItem=AB\r\nEND=MacroEvent\r\n" +
      [] {
        // The file carries a header for all eight macros, so macros 2 to 8 follow with a count of
        // 0.
        std::string rest;
        for (int n = 2; n <= 8; n++)
          rest += "\r\nBEGIN=Macro\r\nMacroEventCounter=00000000\r\nEND=Macro\r\n";
        return rest;
      }();
  macros = new MacroManager;
  ASSERT_EQ(macros->LoadMacrosAs("OLD.TXT", FileSystem::kBootID), 0) << log->Text();
  EXPECT_EQ(Events(macros->Get(0)), (Recorded{{0, 1, "AB"}}));
  // TimeLo is hex too: 00000010 is 16.
  EXPECT_EQ(macros->Get(0).FirstEvent()->When(), 16);
}

// Playback stops where the screens differ from the recording: a dialog
// that two CANCELs do not close, or a menu entry that is not there.
TEST_F(RecorderTest, PlaybackStopsWhenTheScreensDoNotMatch) {
  StartMacros();
  Macro& m = macros->Get(4);
  m.AddPress(Buttons::MENUPREV);
  m.AddRelease(Buttons::MENUPREV);
  m.AddPress(Buttons::ENTER);
  // Added after the ENTER press but stored before it, so playback looks for the entry first and
  // presses ENTER only once it is found.
  ASSERT_EQ(m.AddStringCommand("NO SUCH ENTRY"), 0);
  m.AddRelease(Buttons::ENTER);

  Open("STUCK");  // keeps CANCEL to itself
  seen.clear();
  Key(Buttons::MACRO1 + 4);
  LetMacrosRun();
  EXPECT_EQ(Logged("Not at root menu... aborting macro play!"), 1);
  // A press and a release for each CANCEL make four; the macro key itself is not listed.
  EXPECT_EQ(seen.size(), 4u) << "the two CANCELs only";
  // With the stuck dialog gone, the second playback gets to the main screen and on to the menu
  // search.
  manager->PopDialogs(1);
  Settle();

  seen.clear();
  Key(Buttons::MACRO1 + 4);
  // The search steps through the menu key by key, so it gets far more ticks than the default 40.
  LetMacrosRun(400);
  EXPECT_EQ(Logged("MacroEvent::SearchMenu:Did not find *NO SUCH ENTRY*"), 1);
  // The count runs over the whole test: one from the stuck dialog, one from the failed search.
  EXPECT_EQ(Logged("aborting macro play!"), 2);
  EXPECT_EQ(macros->IsMacroPlaying(), 0);
  for (Seen const& k : seen) EXPECT_NE(k.code, Buttons::ENTER) << "the ENTER after it is not sent";
  bool up = false, down = false;
  for (Seen const& k : seen) {
    up = up || k.code == Buttons::UP;
    down = down || k.code == Buttons::DOWN;
  }
  EXPECT_TRUE(up && down) << "searched both ways";
}

}  // namespace

}  // namespace macro_recorder_test
