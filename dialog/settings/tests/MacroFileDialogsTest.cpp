// The macro keys filed from the panel on the SCSI disk (the save volume):
// a recorded macro saved under a typed name, the file read back by mtools,
// loaded again and replayed with the same keys and screens; an existing
// name asks first, a NO keeps the old file; a deleted file leaves the list.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "MorvuSwitches.h"
#include "dialog/settings/MacroFileDialogs.h"
#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/edit/tests/FloppyFixture.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/tests/MacroKeys.h"
#include "dialog/settings/MacroVolumeDialogs.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileVolume.h"

namespace macro_file_dialogs_test {
namespace {

using namespace disktest;

using Events = std::vector<std::tuple<unsigned, int, std::string>>;

Events Of(Macro const& m) {
  Events out;
  for (MacroEvent const* e = m.FirstEvent(); e != nullptr; e = e->NextMacroEvent())
    out.emplace_back(e->Button(), e->EventType(), e->String() != nullptr ? e->String() : "");
  return out;
}

class MacroFilesTest : public AudioDiskTest {
 protected:
  void SetUp() override {
    AudioDiskTest::SetUp();
    macros = new MacroManager;
    ASSERT_EQ(macros->Schedule(), B_OK);
    Settle();
  }
  void TearDown() override {
    delete macros;
    AudioDiskTest::TearDown();
  }
  void LetMacrosRun(int ticks) {
    for (int i = 0; i < ticks; i++) StepTicks(1);
  }
  // RECORD MACRO 3, the menu into the sync branch and out, MACRO 3.
  void RecordMacro3() {
    Key(405u);
    LetMacrosRun(40);
    ASSERT_EQ(macros->IsMacroRecording(2), 1);
    for (unsigned code : dialogtest::kSyncBranchAndBack) Key(code);
    Key(Buttons::MACRO1 + 2);
    Settle();
    ASSERT_EQ(macros->IsMacroRecording(), 0);
  }
  // From the main screen: the drive choice, then SCSI.
  template <class Choice>
  void OnScsi(char const* title) {
    ASSERT_TRUE(OnMain());
    Show(new Choice(0));
    Screen(title, "FLOPPY HARD SCSI");
    Key(Letter('S'));
    Key(Buttons::ENTER);
  }
  void SaveAs(std::string const& name) {
    OnScsi<SelectMacroSaveDialog>("SAVE TO:");
    ASSERT_EQ(typeid(*manager->CurDialog()), typeid(MacroSaveDialog));
    EXPECT_EQ(static_cast<MacroSaveDialog*>(manager->CurDialog())->VolumeId(), 0);
    Screen("NAME THE MACRO:", "UNTITLED");
    Type(name);
    Key(Buttons::ENTER);
  }
  std::string File(std::string const& name) {
    std::string const host = CopyOut(name);
    std::ifstream in(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  MacroManager* macros = nullptr;
};

TEST_F(MacroFilesTest, SavedLoadedAndReplayedFromThePanel) {
  RecordMacro3();
  Events const recorded = Of(macros->Get(2));
  ASSERT_FALSE(recorded.empty());
  std::string const end0 = Row0(), end1 = Row1();
  Key(Buttons::CANCEL);
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Row0();

  // Blanks become '_', none trails.
  SaveAs("MY MIX  ");
  Screen("  MACROS SAVED", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Names("").count("MY_MIX.MAC"), 1u) << log->Text();
  std::string const saved = File("MY_MIX.MAC");
  EXPECT_NE(saved.find("VersionNumber=00000003"), std::string::npos);

  macros->Get(2).PurgeMacro();
  ASSERT_EQ(macros->Get(2).Count(), 0);
  OnScsi<SelectMacroLoadDialog>("LOAD FROM:");
  Screen("LOAD MACROS:", "MY_MIX.MAC");
  Key(Buttons::ENTER);
  Screen(" MACROS LOADED", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(Of(macros->Get(2)), recorded);

  // The loaded macro plays the recorded keys to the same screen.
  Key(Buttons::MACRO1 + 2);
  LetMacrosRun(200);
  EXPECT_EQ(macros->IsMacroPlaying(), 0);
  EXPECT_EQ(Logged("Playing Macro 3"), 1);
  EXPECT_EQ(Logged("aborting"), 0);
  EXPECT_EQ(Plain(Row0(), end0), end0);
  EXPECT_EQ(Plain(Row1(), end1), end1);
}

TEST_F(MacroFilesTest, AnExistingNameAsksAndADeletedFileLeavesTheList) {
  RecordMacro3();
  Key(Buttons::CANCEL);
  Key(Buttons::CANCEL);
  SaveAs("SET");
  Key(Buttons::ENTER);
  std::string const first = File("SET.MAC");
  ASSERT_FALSE(first.empty());

  // Another set under the same name: NO (preselected) keeps the old file.
  macros->Get(2).PurgeMacro();
  SaveAs("SET");
  EXPECT_EQ(Row0(), "OVERWRITE FILE? ");
  Key(Buttons::ENTER);
  Screen("MACROS NOT SAVED", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(File("SET.MAC"), first);
  EXPECT_EQ(Logged("There was an error saving the file."), 1);

  OnScsi<SelectMacroDeleteDialog>("DELETE FROM:");
  Screen("DELETE MACROS:", "SET.MAC");
  Key(Buttons::ENTER);
  Screen(" MACROS DELETED ", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_EQ(Names("").count("SET.MAC"), 0u);
  OnScsi<SelectMacroLoadDialog>("LOAD FROM:");
  Screen("NO FILES FOUND", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

// A file cut short or overwritten with junk gives "MACRO NOT LOADED", and
// the keys keep what they held.
TEST_F(MacroFilesTest, ADamagedFileIsRefusedAndTheKeysStayAsTheyWere) {
  RecordMacro3();
  Events const recorded = Of(macros->Get(2));
  ASSERT_FALSE(recorded.empty());
  Key(Buttons::CANCEL);
  Key(Buttons::CANCEL);
  SaveAs("SET");
  Key(Buttons::ENTER);
  std::string const whole = File("SET.MAC");
  size_t const firstLine = whole.find('\n');
  ASSERT_NE(firstLine, std::string::npos);
  struct Case {
    char const* what;
    std::string bytes;
  } const cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"junk after the version", whole.substr(0, firstLine + 1) + std::string(512, '\xff')},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Volume()->RemoveFile("SET.MAC"), 0);
    FileBuffer* buffer = nullptr;
    ASSERT_EQ(Volume()->FileOpen(&buffer, "SET.MAC", 1, false, false), 0);
    int written = 0;
    ASSERT_EQ(buffer->Write(c.bytes.data(), static_cast<int>(c.bytes.size()), &written), 0);
    ASSERT_EQ(Volume()->FileClose(buffer), 0);

    OnScsi<SelectMacroLoadDialog>("LOAD FROM:");
    Screen("LOAD MACROS:", "SET.MAC");
    Key(Buttons::ENTER);
    Screen("MACRO NOT LOADED", "PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Of(macros->Get(2)), recorded);
  }
}

// FLOPPY: the set is saved onto the floppy disk, where mtools finds it,
// loaded back from it and deleted from it.
TEST_F(MacroFilesTest, TheFloppyChoiceSavesLoadsAndDeletesOnTheFloppyDisk) {
  floppytest::Floppy floppy(machine.root);
  ASSERT_NO_FATAL_FAILURE(floppy.Insert());
  RecordMacro3();
  Events const recorded = Of(macros->Get(2));
  Key(Buttons::CANCEL);
  Key(Buttons::CANCEL);
  auto onFloppy = [&](Dialog* choice, char const* title) {
    ASSERT_TRUE(OnMain());
    Show(choice);
    Screen(title, "FLOPPY HARD SCSI");
    Key(Letter('F'));
    Key(Buttons::ENTER);
  };
  // The closing message, answered: the main screen comes back.
  auto acknowledge = [&](char const* message) {
    Shown(message, "PRESS ANY BUTTON");
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
  };
  ASSERT_NO_FATAL_FAILURE(onFloppy(new SelectMacroSaveDialog(0), "SAVE TO:"));
  ASSERT_EQ(typeid(*manager->CurDialog()), typeid(MacroSaveDialog));
  EXPECT_EQ(static_cast<MacroSaveDialog*>(manager->CurDialog())->VolumeId(), 10);
  Screen("NAME THE MACRO:", "UNTITLED");
  Type("MY MIX");
  Key(Buttons::ENTER);
  acknowledge("  MACROS SAVED");
  // On the disk once the screen says so: the save gave the floppy back.
  EXPECT_FALSE(theFileSystem->Volume(10)->IsMounted());
  floppy.Eject();
  EXPECT_EQ(floppy.Names(), "::/my_mix.MAC\n");
  EXPECT_NE(floppy.Get("my_mix.MAC").find("VersionNumber=00000003"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(floppy.Insert());

  macros->Get(2).PurgeMacro();
  ASSERT_NO_FATAL_FAILURE(onFloppy(new SelectMacroLoadDialog(0), "LOAD FROM:"));
  Shown("LOAD MACROS:", "my_mix.MAC");
  Key(Buttons::ENTER);
  acknowledge(" MACROS LOADED");
  EXPECT_EQ(Of(macros->Get(2)), recorded);

  ASSERT_NO_FATAL_FAILURE(onFloppy(new SelectMacroDeleteDialog(0), "DELETE FROM:"));
  Shown("DELETE MACROS:", "my_mix.MAC");
  Key(Buttons::ENTER);
  acknowledge(" MACROS DELETED ");
  EXPECT_TRUE(OnMain());
  EXPECT_FALSE(theFileSystem->Volume(10)->IsMounted());
  floppy.Eject();
  EXPECT_EQ(floppy.Names(), "");
}

TEST_F(MacroFilesTest, NamesAreCleanedAsStored) {
  struct Case {
    char const* typed;
    char const* stored;
  } const cases[] = {{"MY MIX", "MY_MIX.MAC"},
                     {"MIX   ", "MIX.MAC"},
                     {"A/B*C", "A_B_C.MAC"},
                     {"TWELVE CHARSXX", "TWELVE_CHARS.MAC"}};
  for (Case const& c : cases) {
    char out[64];
    MacroSaveDialog::FileName(c.typed, out, sizeof out);
    EXPECT_STREQ(out, c.stored) << c.typed;
  }
}

}  // namespace

}  // namespace macro_file_dialogs_test
