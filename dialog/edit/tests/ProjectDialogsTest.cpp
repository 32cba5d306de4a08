// The project screens walked with the keys: what each asks and shows, the
// project list and the current project afterwards, and the refusals that
// leave both alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "dialog/tests/DialogFixture.h"
#include "dialog/edit/tests/ProjectEntries.h"
#include "SongDefaults.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/edit/ProjectDialogs.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MessageDialogs.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"

namespace project_dialogs_test {

using namespace dialogtest;

namespace {

constexpr unsigned kProject = 91;

class ProjectDialogsTest : public edittest::ProjectEntries<DialogTest> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    controller->TraceFlag(1);
  }
  int Current() const { return controller->Prefs()->CurProject(); }
  // Commands run on the controller task while dialog ticks pass.
  void Enter() {
    Key(Buttons::ENTER);
    for (int i = 0; i < 20 && manager->CurDialog() != nullptr &&
                    typeid(*manager->CurDialog()) != typeid(MessageDialog) &&
                    typeid(*manager->CurDialog()) != typeid(ConfirmDialog) && !OnMain();
         i++)
      DialogTicks(1);
  }
};

}  // namespace

// DEFAULT SETTINGS: the next free number becomes current under the typed
// name; with every number taken nothing can be made.
TEST_F(ProjectDialogsTest, CreateNamesTheNextFreeNumberOrSaysThereIsNone) {
  Define(1, "FIRST");
  controller->NewProjectTemplate(Prefs::kDefaultSettings);
  Show(new CreateProjectDialog(1, 0));
  Screen("NEW PROJ: 002", "UNTITLED");
  Type("MIX");
  Enter();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  EXPECT_TRUE(Entry(2)->IsDefined());
  EXPECT_EQ(Entry(2)->Name(), Named("mix"));
  EXPECT_EQ(Current(), 2);
  EXPECT_NE(Commands("SaveState"), 0);

  for (int n = 1; n <= 999; n++)
    if (!Entry(n)->IsDefined()) Define(n, "");
  int const saves = Commands("GotoProject");
  Show(new CreateProjectDialog(1, 0));
  Screen("NO MORE PROJECTS", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("GotoProject"), saves);
}

// PROJECT shows the number, its date and name; UP steps over free numbers,
// ENTER loads the one chosen. Opened not cancellable, only a choice ends it.
TEST_F(ProjectDialogsTest, GotoStepsOverFreeNumbersAndLoadsTheChoice) {
  Listed({{1, "ONE"}, {4, "FOUR"}}, 1);
  Key(kProject);
  EXPECT_EQ(Plain(Row0(), "PROJ:001").substr(0, 9), "PROJ:001 ");
  EXPECT_NE(Row0().substr(9, 7), "       ") << "the date";
  EXPECT_EQ(Row1(), Named("ONE"));
  Key(Buttons::UP);
  EXPECT_EQ(Row1(), Named("FOUR"));
  Type("007");
  EXPECT_EQ(Row1(), Named("UNUSED"));
  EXPECT_EQ(Row0().substr(9, 7), "       ");
  Key(Buttons::DOWN);
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Current(), 4);

  Show(new GotoProjectDialog(0, 0));
  for (unsigned key :
       {static_cast<unsigned>(Buttons::CANCEL), static_cast<unsigned>(Buttons::MENUPREV),
        static_cast<unsigned>(Buttons::MENUESC_FP), kProject}) {
    Key(key);
    EXPECT_EQ(typeid(*manager->CurDialog()), typeid(GotoProjectDialog)) << key;
  }
  Enter();
  EXPECT_TRUE(OnMain());
}

// A letter on the number starts the new name; naming another project makes
// it current. While the transport runs nothing is named.
TEST_F(ProjectDialogsTest, NameRenamesAndGoesToTheProject) {
  Listed({{1, "ONE"}, {3, "THREE"}}, 1);
  Show(new NameProjectDialog(0));
  Screen("NAME PROJ: 001", "ONE");
  Key(Buttons::UP);
  EXPECT_EQ(Plain(Row1(), "THREE"), Named("THREE"));
  Type("DRUMS");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Entry(3)->Name(), Named("drums"));
  EXPECT_EQ(Current(), 3);

  controller->State(Controller::kPlaying, 0);
  Show(new NameProjectDialog(0));
  Type("X");
  Key(Buttons::ENTER);
  Screen("CAN'T NAME PROJ", "WHILE PLAYING");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Entry(3)->Name(), Named("drums"));
  controller->State(Controller::kStopped, 0);
}

// The copy's name carries the next version of the base name: "V-%1d"
// below 10, "V%2d" from 10 on.
TEST_F(ProjectDialogsTest, CopyProposesTheNextVersionOfTheName) {
  struct Case {
    char const* highest;
    char const* proposed;
  };
  for (Case c :
       {Case{"SONG         V-4", "SONG         V-5"}, Case{"SONG         V-9", "SONG         V10"},
        Case{"SONG         V10", "SONG         V11"}}) {
    SCOPED_TRACE(c.highest);
    for (int n = 1; n <= 999; n++) Entry(n)->Reset();
    Listed({{1, "SONG"}, {2, c.highest}}, 1);
    Show(new CopyLocalProjectDialog(0));
    Screen("COPY 001 TO 003", c.proposed);
    Key(Buttons::CANCEL);
  }
  // A project that cannot be checked (here: no disk holds it) is not copied.
  Show(new CopyLocalProjectDialog(0));
  CopyRefused(3);
}

// A free number is refused; NO at either question keeps the project;
// deleting another project closes silently, the current one says so.
TEST_F(ProjectDialogsTest, DeleteAsksTwiceAndTellsWhenTheCurrentProjectGoes) {
  Listed({{1, "ONE"}, {2, "TWO"}}, 1);
  Show(new DeleteProjectDialog(0));
  Screen("DELETE PROJ: 001", "ONE");
  Type("009");
  Key(Buttons::ENTER);
  Screen(" PROJECT UNUSED", "PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  struct Case {
    int project;
    std::vector<bool> answers;  // YES for each question asked
    bool deleted;
    char const* message;
  };
  Case const cases[] = {
      {2, {false}, false, nullptr},
      {2, {true, false}, false, nullptr},
      {2, {true, true}, true, nullptr},
      {1, {true, true}, true, "PROJECT DELETED"},
  };
  for (Case const& c : cases) {
    Show(new DeleteProjectDialog(0));
    Type(c.project == 1 ? "001" : "002");
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0().substr(0, c.project == 1 ? 0 : 13),
              std::string("DEL PROJ 002?").substr(0, c.project == 1 ? 0 : 13));
    for (bool yes : c.answers) {
      if (yes) Key(Letter('Y'));
      Enter();
    }
    if (c.message != nullptr) {
      EXPECT_EQ(Row0(), Named(c.message));
      Key(Buttons::ENTER);
    }
    EXPECT_TRUE(OnMain());
    EXPECT_EQ(Entry(c.project)->IsDefined(), !c.deleted);
  }
}

// The current project to its own number asks nothing; to a free number it
// moves there after two YES answers and stays current.
TEST_F(ProjectDialogsTest, RenumberMovesTheCurrentProject) {
  Listed({{1, "ONE"}}, 1);
  Show(new RenumberProjectDialog(0));
  Screen("RENUM 001 TO 001", "ONE");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("SwapProjects"), 0);

  Show(new RenumberProjectDialog(0));
  Type("005");
  EXPECT_EQ(Row1(), Named("UNUSED"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Named("RENUM 001 TO 005"));
  Key(Letter('Y'));
  Enter();
  Key(Letter('Y'));
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Current(), 5);
  EXPECT_EQ(Entry(5)->Name(), Named("ONE"));
  EXPECT_FALSE(Entry(1)->IsDefined());
}

// NEW PROJ on the main screen decides the template as the menu entry does.
TEST_F(ProjectDialogsTest, NewProjKeyOpensTheNamingWithThePresetTemplate) {
  controller->Prefs()->SettingsAsk(0);
  controller->Prefs()->NewProjectTemplate(Prefs::kDefaultSettings);
  Key(413);
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(CreateProjectDialog));
  Screen("NEW PROJ: 001", "UNTITLED");
}

namespace {

// A menu list of the main menu's tree by its title; null when none has it.
MenuList* FindList(MenuList* list, char const* title, int depth = 0) {
  if (list == nullptr || depth > 4) return nullptr;
  if (std::strcmp(list->Name(), title) == 0) return list;
  for (int i = 0; i < list->NumItems(); i++)
    if (auto* sub = dynamic_cast<MenuListMenuItem*>(list->Item(i)))
      if (MenuList* found = FindList(sub->List(), title, depth + 1)) return found;
  return nullptr;
}

}  // namespace

// The project menu's entries, and those of the other menus that open the
// project screens, at their places: the first screen each opens.
TEST_F(ProjectDialogsTest, ProjectMenuEntriesOpenTheirFirstScreens) {
  Listed({{1, "ONE"}}, 1);
  controller->Prefs()->SettingsAsk(0);
  controller->Prefs()->NewProjectTemplate(Prefs::kDefaultSettings);
  controller->Song()->UndoDimension(12);
  auto* main = dynamic_cast<MainDialog*>(manager->MainDialog());
  ASSERT_NE(main, nullptr);
  struct Case {
    char const* menu;
    int position;
    char const* entry;
    std::string row0;
    char const* row1;
  };
  char const* const kProj = "MAIN/PROJ MENU:";
  Case const cases[] = {
      {kProj, 1, "GOTO PROJECT", "PROJ:001", "ONE"},
      {kProj, 2, "NEW PROJECT", "NEW PROJ: 002", "UNTITLED"},
      {kProj, 3, "COPY PROJECT", "COPY 001 TO 002", "ONE          V-2"},
      {kProj, 4, "DELETE PROJECT", "DELETE PROJ: 001", "ONE"},
      {kProj, 5, "NAME PROJECT", "NAME PROJ: 001", "ONE"},
      {kProj, 6, "RENUMBER PROJECT", "RENUM 001 TO 001", "ONE"},
      {kProj, 7, "SAMPLE RATE", "SAMPLE RATE:", "  48      KHz"},
      {kProj, 8, "BIT RESOLUTION", "BIT RESOLUTION:", "   16-BIT PCM"},
      {kProj, 11, "START TIME", "SET START TIME:", "00:00:00:00.00"},
      {kProj, 13, "DISPLAY MODE", "DISPLAY MODE:", "SMPTE"},
      {kProj, 14, "MIDI TEMPO MAP", "BARS 001 - 999", "120.0 BPM   4/4 "},
      {kProj, 16, "UNDO LEVEL", "UNDO LEVEL:", "       12"},
      {kProj, 18, "WAVE NOISE FLOOR", "NOISE FLOOR:", "   -80.0  db"},
      {kProj, 19, "NAME TRACK", "TRACK: 01", ""},
      {kProj, 20, "RENUMBER LOCATES", "RENUMBER ALL?", "    NO    YES"},
      {kProj, 21, "REBUILD WAVES", "REBUILD WAVES?", "    NO    YES"},
      {"MAIN/DISK MENU:", 5, "ERASE ALL AUDIO", "ERASE ALL AUDIO?", "    NO    YES"},
      {"MAIN/DIAG MENU:", 6, "SET STARTUP PROJ", "AFTER MOUNTING,", "LOAD PROJECT:001"},
      {"MAIN/EXPERTMENU:", 1, "DISABLE WAVES", "DISABLE WAVES?", "    NO    YES"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.entry);
    MenuList* list = FindList(main->Menu(), c.menu);
    ASSERT_NE(list, nullptr) << c.menu;
    ASSERT_NE(list->Item(c.position - 1), nullptr);
    EXPECT_STREQ(list->Item(c.position - 1)->Name(), c.entry);
    auto* item = dynamic_cast<DialogMenuItem*>(list->Item(c.position - 1));
    ASSERT_NE(item, nullptr);
    Show(item->NewDialog());
    // GOTO PROJECT shows the project's date beside its number.
    if (std::strcmp(c.entry, "GOTO PROJECT") == 0)
      Screen(c.row0 + Row0().substr(8), c.row1);
    else
      Screen(c.row0, c.row1);
    manager->PopDialogs(1);
    Settle();
  }
}

// Numbers and names never leave their fields' bounds: a typed 000 is
// project 1, a name keeps 16 characters, and a renumbering that ends on
// the current number asks nothing and moves nothing, and a blank name
// leaves the project unnamed.
TEST_F(ProjectDialogsTest, NumbersAndNamesStayWithinTheirFields) {
  Listed({{1, "ONE"}, {2, "TWO"}}, 1);
  Show(new RenumberProjectDialog(0));
  Type("000");
  Screen("RENUM 001 TO 001", "ONE");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Commands("SwapProjects"), 0);
  EXPECT_EQ(Entry(1)->Name(), Named("ONE"));

  controller->NewProjectTemplate(Prefs::kDefaultSettings);
  Show(new CreateProjectDialog(1, 0));
  Type("ABCDEFGHIJKLMNOPQRST");
  Enter();
  EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  // The last column takes the last letter typed.
  EXPECT_EQ(std::string(Entry(3)->Name()), "abcdefghijklmnot");
  EXPECT_EQ(Entry(1)->Name(), Named("ONE"));
  EXPECT_EQ(Entry(2)->Name(), Named("TWO"));

  // A blank name is no name: the project is made, and shown UNTITLED.
  Show(new CreateProjectDialog(1, 0));
  Screen("NEW PROJ: 004", "UNTITLED");
  Enter();
  EXPECT_TRUE(OnMain());
  EXPECT_TRUE(Entry(4)->IsDefined());
  EXPECT_FALSE(Entry(4)->IsNamed());
  Show(new GotoProjectDialog(1, 0));
  EXPECT_EQ(Row0().substr(0, 8), "PROJ:004");
  EXPECT_EQ(Row1(), "UNTITLED        ");
}

}  // namespace project_dialogs_test
