// Menus walked with the keys and the wheel through the dialog manager: the
// hidden inactive items, the last chosen item, and the pop levels that close
// every menu a completed dialog was reached through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/tests/LcdRow.h"

namespace menu_dialog_test {

using namespace dialogtest;

namespace {

using dialogtest::Pad;

class Count : public ImmediateMenuItem {
 public:
  Count(char const* name, int* runs) : ImmediateMenuItem(name), runs(runs) {}
  void Action() override { (*runs)++; }
  int* runs;
};

// Opens a screen that completes on ENTER and goes back on MENU/PREV.
class Opens : public DialogMenuItem {
 public:
  Opens(char const* name, std::vector<std::string>* notes) : DialogMenuItem(name), notes(notes) {}
  Dialog* NewDialog() const override {
    auto* p = new Probe(Name(), notes, PopLevels());
    p->steps[Buttons::ENTER] = [](Probe* self, unsigned) { return self->Complete(); };
    return p;
  }
  std::vector<std::string>* notes;
};

class MenuTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    top = std::make_unique<MenuList>("MAIN MENU");
    setup = new MenuList("SETUP MENU");
    empty = new MenuList("EMPTY MENU");
    setup->AddItem(new Count("CLOCK", &runs));
    setup->AddItem(new Opens("DISPLAY", &notes));
    top->AddItem(new MenuListMenuItem("SETUP", setup));
    hidden = new Count("HIDDEN", &runs);
    hidden->ActiveFlag(0);
    top->AddItem(hidden);
    clear = new Count("CLEAR", &runs);
    top->AddItem(clear);
    top->AddItem(new MenuListMenuItem("EMPTY", empty));
  }
  void TearDown() override {
    ScriptTest::TearDown();
    top.reset();
    delete setup;
    delete empty;
  }

  std::unique_ptr<MenuList> top;
  MenuList* setup = nullptr;
  MenuList* empty = nullptr;
  MenuItem* hidden = nullptr;
  MenuItem* clear = nullptr;
  int runs = 0;
};

}  // namespace

TEST_F(MenuTest, WalksListsWithKeysAndWheel) {
  Probe* below = Open("BELOW");
  auto* menu = Show(new MenuDialog(top.get(), 0, 0));
  std::string const title = Pad("MAIN MENU");
  EXPECT_EQ(Row0(), title);
  EXPECT_EQ(Row1(), Cursor(Pad("SETUP"), 0));
  Run({
      // UP and DOWN are exchanged: DOWN walks down; HIDDEN is not shown.
      {K(Buttons::DOWN), title, Pad("CLEAR")},
      {K(Buttons::DOWN), title, Pad("EMPTY")},
      {K(Buttons::DOWN), title, Pad("EMPTY")},
      {K(Buttons::UP), title, Pad("CLEAR")},
      {W(-16), title, Pad("SETUP")},
      {W(32), title, Pad("EMPTY")},
      {K(Buttons::ENTER), title, Pad("EMPTY")},  // an empty submenu is not opened
      {K(Letter('S')), title, Pad("SETUP")},
      {K(Buttons::ENTER), Pad("SETUP MENU"), Pad("CLOCK")},
      {K(Buttons::DOWN), Pad("SETUP MENU"), Pad("DISPLAY")},
      {K(Buttons::ENTER), Pad("DISPLAY"), Pad("")},
  });
  EXPECT_STREQ(manager->PrevDialog()->Selection(), "DISPLAY");
  EXPECT_EQ(manager->CurDialog()->PopLevels(), 2);
  Key(Buttons::ENTER);  // completes: 3 pops, back to where the menu was opened
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_EQ(Row0(), Pad("BELOW"));

  // Each list opens on its last chosen item.
  menu = Show(new MenuDialog(top.get(), 0, 0));
  EXPECT_EQ(Row1(), Pad("SETUP"));  // the cursor cell did not change
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1(), Pad("DISPLAY"));
  Key(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), menu) << "MENU/PREV goes back one menu";
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);  // CLEAR: done in place, the menu closes
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_EQ(top->LastMenuIndex(), 2) << "the raw index of CLEAR";

  clear->ActiveFlag(0);
  Show(new MenuDialog(top.get(), 0, 0));
  EXPECT_EQ(Row1(), Pad("SETUP")) << "the last item went inactive";
  EXPECT_EQ(top->LastMenuIndex(), 0);
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), below);
}

TEST_F(MenuTest, ListIndicesAndLimits) {
  // A, B (inactive), C.
  MenuList list("L");
  list.AddItem(new Count("A", &runs));
  list.AddItem(new Count("B", &runs));
  list.AddItem(new Count("C", &runs));
  list.Item(1)->ActiveFlag(0);
  EXPECT_EQ(list.ActiveCount(), 2);
  EXPECT_EQ(list.Raw2Active(2), 1);
  EXPECT_EQ(list.Active2Raw(1), 2);
  EXPECT_EQ(list.Active2Raw(2), -1);
  list.AddItem(nullptr);
  for (int i = 3; i < MenuList::kItems; i++) list.AddItem(new Count("X", &runs));
  EXPECT_EQ(list.NumItems(), MenuList::kItems);
  auto* extra = new Count("EXTRA", &runs);
  list.AddItem(extra);
  EXPECT_EQ(list.NumItems(), MenuList::kItems);
  delete extra;  // not taken, so not the list's
  EXPECT_EQ(Logged("NULL MENU ITEM!"), 2);
}

TEST_F(MenuTest, PlaceholderAndOptionScreens) {
  Probe* below = Open("BELOW");
  MenuList list("SOON");
  list.AddItem(new UnimplementedMenuItem("LATER"));
  Show(new MenuDialog(&list, 0, 0));
  Run({
      {K(Buttons::ENTER), Cursor("Coming soon to a", 0), "MORVU near you!!"},
  });
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), below) << "the placeholder closes the menu too";

  for (unsigned key : {Buttons::STOP_FP, Buttons::MENUESC_FP, Buttons::ENTER, Buttons::CANCEL}) {
    auto* option = Show(new OptionDialog(0));
    Key(Buttons::UP);
    EXPECT_EQ(manager->CurDialog(), option);
    Key(key);
    EXPECT_EQ(manager->CurDialog(), below) << key;
  }
}

}  // namespace menu_dialog_test
