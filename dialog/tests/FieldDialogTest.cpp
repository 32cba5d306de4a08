// The field dialog: focus moves by the fields' edit flags and ButtonPress
// results, the focus keys, accept and cancel, and the label fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"

namespace field_dialog_test {

using namespace dialogtest;

namespace {

// Stands in an expected row where the cursor covers a character.
constexpr char B = kBlock;

// Keeps the focus on everything but one code, for which it answers a fixed
// move; notes when it loses the focus.
class Jumper : public EditField {
 public:
  // The id must be a single digit, as it is added to '0' to make the second character: id 2 shows
  // as J2.
  Jumper(int id, int column, int row, unsigned code, int move, std::vector<std::string>* notes)
      : EditField(id, column, row, 2, 1), code(code), move(move), notes(notes) {
    text[0] = 'J';
    text[1] = static_cast<char>('0' + id);
  }
  // The result steers the focus: 0 keeps it here, and for another value the dialog uses the sign
  // alone. Each press is noted before the answer, so a key missing from the notes never reached
  // the field.
  int ButtonPress(unsigned c) override {
    notes->push_back("press " + std::to_string(c) + " at " + std::to_string(id));
    return c == code ? move : 0;
  }
  void LoseFocus() override { notes->push_back("lose " + std::to_string(id)); }
  unsigned code;
  int move;
  std::vector<std::string>* notes;
};

using FieldDialogTest = ScriptTest;

}  // namespace

TEST_F(FieldDialogTest, FocusFollowsEditFlagsAndFocusKeys) {
  // Only fields 1 and 3 can be edited; the labels 0 and 2 lie between them to show that the focus
  // passes over them.
  auto* form = Show(new Form([](Form* f) {
    f->AddField(new StaticField(0, 0, 0, "RATE"));
    f->AddField(new NumericField(1, 5, 0, 3, 48, 0, 999, 1, 0));
    f->AddField(new StaticField(2, 0, 1, "MODE"));
    f->AddField(new ValueField(3, 5, 1, 6, "&OFF&ON&AUTO", 0, 1));
  }));
  EXPECT_EQ(form->Focus(), 1) << "the first editable field";
  // A focus key that finds no further editable field takes the cursor off the rows but keeps the
  // focus: after the second FASTFWD_FP, REWIND_FP still starts from field 3 and arrives at field
  // 1.
  Run({
      {K(Buttons::FASTFWD_FP), "RATE  48        ", "MODE " + Cursor("OFF        ", 0)},
      {K(Buttons::FASTFWD_FP), "RATE  48        ", "MODE OFF        "},  // no field after it
      {K(Buttons::REWIND_FP), Cursor("RATE  48        ", 5), "MODE OFF        "},
      {K(Buttons::REWIND_FP), "RATE  48        ", "MODE OFF        "},  // none before it
      {K(Buttons::RIGHT), "RATE  48        ", "MODE " + Cursor("OFF        ", 0)},
      {K(Buttons::LEFT), Cursor("RATE  48        ", 5), "MODE OFF        "},
  });
  EXPECT_EQ(form->Focus(), 1);
  EXPECT_EQ(form->Field(3)->ID(), 3);
  // Fields are looked up by id, and an unknown id gives null, so a caller that is not sure of the
  // id has to check.
  EXPECT_EQ(form->Field(9), nullptr);
  form->SetField(9);
  EXPECT_EQ(form->Focus(), 1) << "an unknown id changes nothing";
}

TEST_F(FieldDialogTest, MovesBySignOnlyAndLosesFocusBeforeAcceptOrCancel) {
  // Declared ahead of the forms because their fields keep a pointer to it and write to it as they
  // lose the focus.
  std::vector<std::string> seen;
  auto* form = Show(new Form([&seen](Form* f) {
    // The moves 3 and -7 are larger than one step on purpose. UP at field 0 returns 3, yet the
    // focus lands on field 2, the next editable one after the label, and not three fields further.
    f->AddField(new Jumper(0, 0, 0, Buttons::UP, 3, &seen));
    f->AddField(new StaticField(1, 3, 0, "LBL"));
    f->AddField(new Jumper(2, 7, 0, Buttons::UP, 3, &seen));
    f->AddField(new Jumper(3, 10, 0, Buttons::DOWN, -7, &seen));
    // A null field is logged and left out, which is why the count below is 4 after five calls.
    f->AddField(nullptr);
  }));
  // Writes to the same list as the fields, so the list gives the order of losing the focus and
  // accepting.
  form->onAccept = [&seen](Form*) { seen.push_back("accept"); };
  EXPECT_EQ(Logged("NULL FIELD!"), 1);
  EXPECT_EQ(form->FieldCount(), 4);
  Key(Buttons::UP);
  EXPECT_EQ(form->Focus(), 2) << "3 moves one editable field on";
  Key(Buttons::UP);
  EXPECT_EQ(form->Focus(), 3);
  Key(Buttons::DOWN);
  EXPECT_EQ(form->Focus(), 2) << "-7 moves one back";
  seen.clear();
  // A field can settle its value in LoseFocus before the form is accepted. ENTER leaves no press
  // note, so it is handled without asking the field.
  Key(Buttons::ENTER);
  EXPECT_EQ(seen, std::vector<std::string>({"lose 2", "accept"}));
  EXPECT_NE(manager->CurDialog(), form);

  seen.clear();
  auto* second =
      Show(new Form([&seen](Form* f) { f->AddField(new Jumper(5, 0, 0, 0, 0, &seen)); }));
  Key(Buttons::CANCEL);
  EXPECT_EQ(seen, std::vector<std::string>({"lose 5"}));
  EXPECT_NE(manager->CurDialog(), second);
}

TEST_F(FieldDialogTest, RepeatHidesTheCursorAndMenuPrevGoesBack) {
  Probe* below = Open("BELOW");
  auto* form =
      Show(new Form([](Form* f) { f->AddField(new NumericField(1, 0, 0, 3, 5, 0, 999, 2, 0)); }));
  EXPECT_EQ(Row0(), "00" + std::string(1, B) + "             ");
  Press(Buttons::UP);
  EXPECT_EQ(Row0(), "006             ");
  // The press itself made 5 into 6; holding the key for these ticks adds one repeat, which makes
  // it 7.
  DialogTicks(16);  // held long enough to repeat
  EXPECT_EQ(Row0(), "007             ");
  EXPECT_EQ(display->Lcd()->CursorFlag(), 0) << "hidden while the key repeats";
  // The release ends the repeat, and the cursor must come back with it, or the user could not see
  // which digit is being edited.
  Release(Buttons::UP);
  EXPECT_EQ(display->Lcd()->CursorFlag(), 1);
  EXPECT_EQ(manager->CurDialog(), form);
  Key(Buttons::MENUPREV);
  EXPECT_EQ(manager->CurDialog(), below);
  EXPECT_EQ(Row0(), "BELOW           ");
}

TEST_F(FieldDialogTest, FieldDialogWithoutEditableField) {
  auto* form =
      Show(new Form([](Form* f) { f->AddField(new StaticField(0, 2, 1, "ONLY A LABEL")); }));
  // With no field to hold the focus the index is -1, so code that uses Focus() must allow for it.
  EXPECT_EQ(form->Focus(), -1);
  int accepted = 0;  // counted outside: the accepted form is deleted
  form->onAccept = [&accepted](Form*) { ++accepted; };
  // The cursor is on, at no field; nothing reaches a field.
  std::string const row0 = Cursor("                ", 0);
  Run({
      {K(Buttons::UP), row0, "  ONLY A LABEL  "},
      {W(20), row0, "  ONLY A LABEL  "},
      {S(40), row0, "  ONLY A LABEL  "},
      {K(Buttons::FASTFWD_FP), row0, "  ONLY A LABEL  "},
  });
  Key(Buttons::ENTER);
  EXPECT_EQ(accepted, 1);
}

TEST_F(FieldDialogTest, EditFieldCursorLimitsAndShow) {
  // At the edge the cursor calls return 1 or -1, the same signs by which a field hands the focus
  // on; a move inside the field returns 0.
  EditField one(0, 0, 0, 1, 1);
  EXPECT_EQ(one.CursorRight(), 1) << "already on the last column";
  EXPECT_EQ(one.CursorLeft(), -1) << "already on the first";
  EditField four(0, 3, 1, 4, 1);
  EXPECT_EQ(four.CursorX(), 3) << "a new field's cursor is on its last column";
  four.CursorX(0);
  EXPECT_EQ(four.CursorRight(), 0);
  EXPECT_EQ(four.CursorX(), 1);
  four.ResetCursor();
  EXPECT_EQ(four.CursorX(), 3);
  // The row is filled with X and the cursor switched off first, so that what Show paints, and that
  // it turns the cursor on, can be told from what was there. The field covers columns 3 to 6.
  display->Lcd()->WriteString(0, 1, "XXXXXXXXXXXXXXXX", 1);
  display->Lcd()->CursorFlag(0, 0);
  four.Show();
  EXPECT_EQ(Row1(), "XXX    XXXXXXXXX") << "width blanks";
  EXPECT_EQ(display->Lcd()->CursorFlag(), 1);
  display->Lcd()->WriteString(0, 1, "XXXXXXXXXXXXXXXX", 1);
  four.W(2);
  four.Show();
  EXPECT_EQ(Row1(), "XXX  XXXXXXXXXXX") << "narrowed: only its present width is painted";
}

}  // namespace field_dialog_test
