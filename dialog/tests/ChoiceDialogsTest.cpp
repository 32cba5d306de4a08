// The choice screens driven through the dialog manager: keys, hot keys,
// wheel and strip move the option, the LCD shows the text without its marks
// and the cursor on the option.
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/MultiSelectionDialog.h"
#include "dialog/frame/MultiTrackSelectDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/UnimplementedDialog.h"

namespace choice_dialogs_test {

using namespace dialogtest;

namespace {

constexpr char B = kBlock;

class TextChoice : public SelectionDialog {
 public:
  TextChoice(char const* text, int initial, int* accepted)
      : SelectionDialog(0, 0, 0), text(text), initial(initial), accepted(accepted) {}
  char* FormatString() override { return const_cast<char*>(text.c_str()); }
  int InitialValue() override { return initial; }
  int Accept() override {
    if (accepted != nullptr) *accepted = Value();
    return Complete();
  }
  std::string text;
  int initial;
  int* accepted;
};

class LineChoice : public MultiSelectionDialog {
 public:
  LineChoice(char const* text, int initial)
      : MultiSelectionDialog(0, 0, 0), text(text), initial(initial) {}
  char* FormatString() override { return const_cast<char*>(text.c_str()); }
  int InitialValue() override { return initial; }
  std::string text;
  int initial;
};

using ChoiceTest = ScriptTest;

}  // namespace

TEST_F(ChoiceTest, SelectionByKeysWheelAndStrip) {
  int accepted = -1;
  auto* d = Show(new TextChoice("FTP SERVER:\n&DISABLED &ENABLED", 0, &accepted));
  std::string const row0 = "FTP SERVER:     ";
  std::string const row1 = "DISABLED ENABLED";
  EXPECT_EQ(Row0(), row0);
  EXPECT_EQ(Row1(), Cursor(row1, 0));
  Run({
      {K(Buttons::LEFT), row0, Cursor(row1, 0)},  // no wrap at the start
      {K(Buttons::RIGHT), row0, Cursor(row1, 9)},
      {K(Buttons::RIGHT), row0, Cursor(row1, 9)},  // nor at the end
      {K(Buttons::DOWN), row0, Cursor(row1, 0)},
      {K(Buttons::FASTFWD_FP), row0, Cursor(row1, 9)},
      {K(Buttons::REWIND_FP), row0, Cursor(row1, 0)},
      {K(Letter('E')), row0, Cursor(row1, 9)},  // hot key
      {K(Letter('E')), row0, Cursor(row1, 9)},  // only the current one matches
      {K(Letter('X')), row0, Cursor(row1, 9)},
      {K(Letter('D')), row0, Cursor(row1, 0)},
      {W(8), row0, Cursor(row1, 9)},  // half a step up from the middle of option 0
      {W(-100), row0, Cursor(row1, 0)},
      {S(127), row0, Cursor(row1, 9)},
      {S(0), row0, Cursor(row1, 0)},
      {K(Buttons::UP), row0, Cursor(row1, 9)},
  });
  EXPECT_STREQ(d->Selection(), "ENABLED");
  Key(Buttons::ENTER);
  EXPECT_EQ(accepted, 1);
  EXPECT_NE(manager->CurDialog(), d);
}

TEST_F(ChoiceTest, SameHotKeyAlternatesAndTextRulesHold) {
  struct Case {
    char const* what;
    char const* text;
    std::string row0, row1;
    int options;
  };
  Case const cases[] = {
      {"rows past 16 characters are cut", "ABCDEFGHIJKLMNOPQRST\n&A &B", "ABCDEFGHIJKLMNOP",
       std::string(1, B) + " B             ", 2},
      {"an option off the LCD is none", "ABCDEFGHIJKLMNOP&Q\n&A", "ABCDEFGHIJKLMNOP",
       std::string(1, B) + "               ", 1},
      {"a third line is not drawn", "&X\n&Y\n&Z", std::string(1, B) + "               ",
       "Y               ", 2},
      {"at most ten options", "&0&1&2&3&4&5&6&7&8&9&A", std::string(1, B) + "123456789A     ",
       "                ", 10},
      {"no options", "NOTHING\nTO CHOOSE", "NOTHING         ", "TO CHOOSE       ", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto* d = Show(new TextChoice(c.text, 0, nullptr));
    EXPECT_EQ(Row0(), c.row0);
    EXPECT_EQ(Row1(), c.row1);
    EXPECT_EQ(d->OptionCount(), c.options);
    Do(K(Letter('A')));  // no option, no crash
    Do(W(40));
    Do(S(90));
    manager->PopDialogs(1);
    Settle();
  }

  Show(new TextChoice("STOP?\n&SAVE &SKIP &NO", 0, nullptr));
  Run({
      {K(Letter('S')), "STOP?           ", "SAVE " + Cursor("SKIP NO    ", 0)},
      {K(Letter('S')), "STOP?           ", Cursor("SAVE SKIP NO    ", 0)},
      {K(Letter('N')), "STOP?           ", Cursor("SAVE SKIP NO    ", 10)},
  });
}

TEST_F(ChoiceTest, UnimplementedHotKeysAreExact) {
  auto* d = Show(new UnimplementedDialog(0, 0, 0));
  std::string const row0 = "Coming soon to a";
  std::string const row1 = "MORVU near you!!";
  Run({
      {K(Letter('M')), row0, Cursor(row1, 0)},
      {K(Letter('C')), Cursor(row0, 0), row1},
      {K(Letter('S')), Cursor(row0, 0), row1},  // the hot key is a lower-case s
      {K(Letter('Y')), Cursor(row0, 0), row1},
      {K(Buttons::RIGHT), Cursor(row0, 7), row1},
  });
  Key(Buttons::ENTER);
  EXPECT_NE(manager->CurDialog(), d);
}

TEST_F(ChoiceTest, MultiSelectionScrollsLines) {
  // Lines of 1, 2, 2 and 2 options under the title.
  auto* d = Show(new LineChoice("PICK ONE\n&ALPHA\n&BETA &GAMMA\n&DELTA &EPSILON\n&ZETA &ETA", 0));
  std::string const title = "PICK ONE      ";
  Run({
      // A cursor that stays on its cell restarts its blink with the character.
      {K(Buttons::DOWN), title + "^v", "BETA GAMMA      "},  // "^" from line 2 on
      {K(Buttons::RIGHT), title + "^v", "BETA " + Cursor("GAMMA      ", 0)},
      {K(Buttons::UP), title + " v", Cursor("ALPHA           ", 0)},
      {K(Buttons::UP), title + " v", Cursor("ALPHA           ", 0)},  // already on line 1
      {K(Buttons::DOWN), title + "^v", "BETA GAMMA      "},
      {K(Buttons::UP), title + " v", "ALPHA           "},  // 1 - 2 clamps to 0
      // The wheel moves by the options of the line it reaches.
      {W(16), title + "^v", "BETA " + Cursor("GAMMA      ", 0)},
      {W(16), title + "^v", "DELTA " + Cursor("EPSILON   ", 0)},
      {W(160), title + "^ ", "ZETA " + Cursor("ETA        ", 0)},
      {K(Letter('A')), title + " v", Cursor("ALPHA           ", 0)},
      {S(0), title + " v", Cursor("ALPHA           ", 0)},
      {S(127), title + "^ ", "ZETA " + Cursor("ETA        ", 0)},
  });
  EXPECT_STREQ(d->Selection(), "ETA");

  // A tenth option is the last: the rest of its line shows, later lines
  // and marks are dropped.
  auto* ten = Show(new LineChoice("TEN\n&1&2&3&4&5\n&6&7&8&9&0 X&Y\n&Z", 9));
  EXPECT_EQ(ten->OptionCount(), 10);
  EXPECT_EQ(Row0(), "TEN           ^ ");
  EXPECT_EQ(Row1(), "6789" + std::string(1, B) + " XY        ");
}

namespace {

class TrackChoice : public MultiTrackSelectDialog {
 public:
  using MultiTrackSelectDialog::MultiTrackSelectDialog;
  char* FormatString() override { return text; }
  char text[32] = "TRACKS:\n&ALL 8 &TRACK ARM";
};

MultiTrackSelectDialog::Mask FirstTracks(int n) {
  MultiTrackSelectDialog::Mask m;
  for (int t = 0; t < n; t++) m.SetTrack(t);
  return m;
}

}  // namespace

TEST_F(ChoiceTest, TrackSetsPickedWithTheTrackKeys) {
  auto* d = Show(new TrackChoice(FirstTracks(8), {}, {}, 0, 0, 1, 8, 0, 0, 0));
  std::string const row0 = "TRACKS:         ";
  EXPECT_EQ(Row1(), Cursor("ALL 8 TRACK ARM ", 0));
  Run({
      {K(10), row0, Cursor("ALL 8 TRACK ARM ", 6)},  // a track key leaves the preset
  });
  EXPECT_EQ(d->Picked(), FirstTracks(10) & ~FirstTracks(9)) << "only that track";
  Key(10);
  EXPECT_EQ(d->Picked(), FirstTracks(10) & ~FirstTracks(9)) << "the minimum of 1 holds";
  for (unsigned t = 1; t <= 7; t++) Key(t);
  EXPECT_EQ(d->Picked(), (FirstTracks(7) | (FirstTracks(10) & ~FirstTracks(9))));
  Key(20);
  EXPECT_EQ(d->Picked(), (FirstTracks(7) | (FirstTracks(10) & ~FirstTracks(9))))
      << "the maximum of 8 holds";
  bool lit = false, dark = false;
  for (int i = 0; i < 6; i++) {
    DialogTicks(1);
    (display->Led()->IsLit(10) ? lit : dark) = true;
  }
  EXPECT_TRUE(lit && dark) << "the picked tracks blink";
  // Tracks 1-6 in the first character, 7-12 in the second: 0x40 + bits.
  EXPECT_STREQ(d->Selection(), "TrackMask:\x7FI@@@@@@");
  Key(Buttons::LEFT);
  EXPECT_EQ(d->Shown(), FirstTracks(8)) << "the preset shows again";
  Key(Buttons::ENTER);
  EXPECT_FALSE(display->Led()->IsLit(1)) << "lamps off when accepted";
}

}  // namespace choice_dialogs_test
