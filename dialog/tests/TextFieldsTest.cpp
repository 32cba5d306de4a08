// The choice, label and text entry fields in a field dialog: each script
// sends keys, wheel and strip through the dialog manager and states both
// LCD lines after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/frame/WheelCounter.h"
#include "file/filelib/records/FileSystem.h"
#include "rembus/Display.h"
#include "dialog/tests/LcdRow.h"

namespace text_fields_test {

using namespace dialogtest;

namespace {

using dialogtest::Pad;

using FieldsTest = ScriptTest;

}  // namespace

TEST_F(FieldsTest, ValueFieldStepsJumpsAndReports) {
  ValueField* v = nullptr;
  auto* form = Show(new Form([&v](Form* f) {
    f->AddField(new StaticField(0, 0, 0, "SYNC:"));
    // Each '&' begins a value, numbered from 0, and the argument after the list picks the first
    // one shown: 1 is SMPTE.
    v = new ValueField(1, 0, 1, 16, "&INT/EXT SMPTE&SMPTE&BARS / BEATS&FEET / FRAMES", 1, 1);
    v->FuncPtr(Form::Callback());
    f->AddField(v);
  }));
  std::string const row0 = Pad("SYNC:");
  EXPECT_EQ(Row1(), Cursor(Pad("SMPTE"), 0));
  // UP raises the index and DOWN lowers it, both stopping at the ends. A letter goes to a value
  // that begins with it, and the strip's ends 0 and 127 reach the first and the last value.
  Run({
      {K(Letter('S')), row0, Pad("SMPTE")},  // only the current value begins with S
      {K(Letter('B')), row0, Pad("BARS / BEATS")},
      {K(Letter('I')), row0, Pad("INT/EXT SMPTE")},
      {K(Buttons::DOWN), row0, Pad("INT/EXT SMPTE")},  // no wrap, no report
      {K(Buttons::UP), row0, Pad("SMPTE")},
      {W(16), row0, Pad("BARS / BEATS")},  // 16 ticks a value
      {S(127), row0, Pad("FEET / FRAMES")},
      {K(Buttons::UP), row0, Pad("FEET / FRAMES")},
      {S(0), row0, Pad("INT/EXT SMPTE")},
  });
  // One entry for each real change, holding the new index. The steps that leave the value alone,
  // 'S', DOWN at 0 and UP at 3, add nothing, so nine steps give six entries.
  EXPECT_EQ(form->changes, std::vector<int>({2, 0, 1, 2, 3, 0}));
  // Selection() hands over an array that the caller must free with delete[], which
  // unique_ptr<char[]> does.
  std::unique_ptr<char[]> name(v->Selection());
  EXPECT_STREQ(name.get(), "INT/EXT SMPTE");

  // This field is in no form, so the test calls Initialize() itself before it asks for the
  // selection.
  ValueField pair(2, 0, 0, 4, "&24&25", 1, 1);
  pair.Initialize(nullptr);
  EXPECT_EQ(pair.Count(), 2);
  std::unique_ptr<char[]> second(pair.Selection());
  EXPECT_STREQ(second.get(), "25");
  EXPECT_STREQ(pair.Name(), "25");

  ValueField added(3, 0, 0, 4, nullptr, 0, 1);
  // The list holds at most 50 values: the 51st is dropped and logged once, and the count stays at
  // 50.
  for (int i = 0; i < 51; i++) added.AddValue("X");
  EXPECT_EQ(added.Count(), 50);
  EXPECT_EQ(Logged("ValueField(): TOO MANY VALUES!"), 1);
  added.ResetValues();
  added.AddValue("ON");
  added.AddValue("OFF");
  // The probe is a copy, so turning it far past both ends shows the limits without moving the
  // field's own counter. ResetValues() must have dropped the 50 old values, or the upper limit
  // would not be 1.
  WheelCounter probe = *added.Counter();
  probe.Add(-1000);
  EXPECT_EQ(probe.Value(), 0);
  probe.Add(1000);
  EXPECT_EQ(probe.Value(), 1) << "the range is 0 to 1";
}

TEST_F(FieldsTest, ScrollingStaticFieldWindowByCase) {
  struct Case {
    char const* what;
    char const* label;
    int start;
    std::vector<std::pair<unsigned, int>> keys;  // key, times
    std::string row1;
    // Index of the label's first visible character once the keys are done.
    int shift;
  };
  char const* const thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // The largest shift is the label's length less the window's width, 30 - 16 = 14, and presses
  // beyond it do nothing: from 10, nine RIGHTs end at 14. A label that fits the window cannot go
  // right of its start, only left, down to 0.
  Case const cases[] = {
      {"start 0, one right", thirty, 0, {{Buttons::RIGHT, 1}}, "BCDEFGHIJKLMNOPQ", 1},
      {"start 0, stops when the end shows",
       thirty,
       0,
       {{Buttons::RIGHT, 20}},
       "OPQRSTUVWXYZ0123",
       14},
      {"start 10, back to 0", thirty, 10, {{Buttons::LEFT, 12}}, "ABCDEFGHIJKLMNOP", 0},
      {"start 10, right stops at 14", thirty, 10, {{Buttons::RIGHT, 9}}, "OPQRSTUVWXYZ0123", 14},
      {"short label: never right of its start",
       "ABCDEFGHIJ",
       4,
       {{Buttons::RIGHT, 3}},
       Pad("EFGHIJ"),
       4},
      {"short label: left down to 0", "ABCDEFGHIJ", 4, {{Buttons::LEFT, 6}}, Pad("ABCDEFGHIJ"), 0},
      {"empty label", "", 0, {{Buttons::LEFT, 1}, {Buttons::RIGHT, 2}}, Pad(""), 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollingStaticField* s = nullptr;
    auto* form = Show(new Form([&](Form* f) {
      f->AddField(new StaticField(0, 0, 0, "FILE"));
      s = new ScrollingStaticField(1, 0, 1, 16, c.label, c.start);
      f->AddField(s);
    }));
    for (auto [key, times] : c.keys)
      for (int i = 0; i < times; i++) Key(key);
    EXPECT_EQ(Row0(), Pad("FILE"));
    EXPECT_EQ(Row1(), c.row1);
    EXPECT_EQ(s->ShiftX(), c.shift);
    EXPECT_EQ(form->Focus(), 1) << "LEFT and RIGHT never move the focus";
    // The form goes before the next case shows its own, so s and form must not be used after this.
    manager->PopDialogs(1);
    Settle();
  }
}

TEST_F(FieldsTest, ScrollingStaticFieldConvertsUtf8WhenScrolled) {
  Show(new Form(
      [](Form* f) { f->AddField(new ScrollingStaticField(1, 0, 0, 16, "CAF\xC3\x89", 0)); }));
  EXPECT_EQ(Row0().substr(0, 5), "CAF\xC3\x89") << "Show paints the bytes as they stand";
  char converted[64] = {};
  // One byte of the zeroed buffer is kept back, so the converted text stays zero-terminated.
  long length = sizeof converted - 1;
  FileSystem::ConvertFromUTF8("CAF\xC3\x89", converted, &length);
  // The five-byte label fits the window, so RIGHT cannot shift it; the key still repaints the row,
  // now through the conversion.
  Key(Buttons::RIGHT);
  EXPECT_EQ(Row0(), Pad(converted)) << "the file system's display conversion";
}

TEST_F(FieldsTest, StaticLabelShrinksWithoutClearing) {
  StaticField* label = nullptr;
  Show(new Form([&label](Form* f) {
    label = new StaticField(0, 0, 0, "HELLO");
    f->AddField(label);
    f->AddField(new TextField(1, 0, 1, 4, "x"));
  }));
  EXPECT_EQ(label->W(), 5);
  label->Label("ABC");
  // Show() paints just the new width of 3 cells, so the "LO" of "HELLO" remains on the row.
  label->Show();
  EXPECT_EQ(label->W(), 3);
  EXPECT_EQ(Row0(), Pad("ABCLO")) << "the old end stays until overwritten";
}

TEST_F(FieldsTest, TextFieldsByCase) {
  struct Case {
    char const* what;
    int kind;  // 0 text, 1 sticky, 2 project name, 3 password
    int width;
    char const* text;
    bool shift;
    std::vector<Look> steps;
    // The text the field holds at the end. The first three kinds fill it with blanks to their
    // width; the password is not filled and ends as "sec".
    std::string result;
  };
  std::string const next = Pad("N");
  // The dial runs from ' ' to '~' and wraps, so UP on '~' gives ' ' and DOWN goes back. The wheel
  // does not start from the text: on "zz" one tick gives '!', the character after the blank, 16
  // more give '"', and -100 stops at the blank. RIGHT on the blank project name moves to column 1,
  // which is why its 'q' follows a blank.
  Case const cases[] = {
      {"BACKSPACE after column 0 moves left and removes",
       0,
       4,
       "ab",
       false,
       {{K(Buttons::RIGHT), Pad("ab"), next},
        {K(Buttons::BACKSPACE), Pad("b   "), next},
        {K(Buttons::BACKSPACE), Pad("    "), next}},
       "    "},
      {"typing lower case; the last column moves the focus on",
       0,
       2,
       "",
       false,
       {{K(Letter('X')), Pad("x"), next}, {K(Letter('Y')), Pad("xy"), Cursor(next, 0)}},
       "xy"},
      {"SHIFT latched types upper case; PLAY and REV-PLAY (FP) move",
       0,
       3,
       "",
       true,
       {{K(Letter('A')), Pad("A "), next},
        {K(Buttons::REVPLAY_FP), Pad("A  "), next},
        {K(Buttons::PLAY_FP), Pad("A "), next},
        {K(Digit(7)), Pad("A7"), next}},
       "A7 "},
      {"UP and DOWN dial with wrap",
       0,
       2,
       "~ ",
       false,
       {{K(Buttons::UP), Pad("  "), next},
        {K(Buttons::DOWN), Pad("~ "), next},
        {K(Buttons::DOWN), Pad("} "), next},
        {K(Buttons::RIGHT), Pad("}"), next},
        {K(Buttons::DOWN), Pad("}~"), next}},
       "}~"},
      {"the wheel continues from its own character",
       0,
       2,
       "zz",
       false,
       {{W(1), Pad("!z"), next}, {W(16), Pad("\"z"), next}, {W(-100), Pad(" z"), next}},
       " z"},
      {"sticky: the cursor stays",
       1,
       3,
       "",
       false,
       {{K(Letter('A')), Pad("a  "), next},
        {K(Letter('B')), Pad("b  "), next},
        {K(Letter('C')), Pad("c  "), next},
        {K(Buttons::RIGHT), Pad("c "), next}},
       "c  "},
      {"project name: blank shows UNTITLED",
       2,
       10,
       "",
       false,
       {{K(Buttons::RIGHT), Pad("UNTITLED"), next}, {K(Letter('Q')), Pad(" q       "), next}},
       " q        "},
      {"password: stars only; RIGHT past the end moves on; UP does nothing",
       3,
       8,
       "",
       false,
       {{K(Letter('S')), Pad("*      "), next},
        {K(Letter('E')), Pad("**     "), next},
        {K(Letter('C')), Pad("***    "), next},
        {K(Buttons::UP), Pad("***     "), next},
        {K(Buttons::BACKSPACE), Pad("**     "), next},
        {K(Letter('C')), Pad("***    "), next},
        {K(Buttons::RIGHT), Pad("***     "), Cursor(next, 0)}},
       "sec"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The typed letters follow the SHIFT button's light, so each case sets it, on or off, ahead of
    // its keys.
    display->Led()->ButtonLight(Buttons::SHIFT, c.shift ? 1 : 0);
    Field* field = nullptr;
    Show(new Form([&](Form* f) {
      if (c.kind == 0) field = new TextField(1, 0, 0, c.width, c.text);
      if (c.kind == 1) field = new StickyTextField(1, 0, 0, c.width, c.text);
      if (c.kind == 2) field = new ProjectNameField(1, 0, 0, c.width, c.text);
      if (c.kind == 3) field = new PasswordTextField(1, 0, 0, c.width, c.text);
      f->AddField(field);
      // A field with one value on the second row gives the focus somewhere to go; the cursor on
      // its 'N' shows that the first field was left.
      f->AddField(new ValueField(2, 0, 1, 1, "&N", 0, 1));
    }));
    Run(c.steps);
    // static_cast checks nothing at run time, so the kind must pick the type that was built. The
    // text is read while the form is still up.
    if (c.kind == 3)
      EXPECT_STREQ(static_cast<PasswordTextField*>(field)->Text(), c.result.c_str());
    else
      EXPECT_EQ(std::string(static_cast<TextField*>(field)->Text()), c.result);
    manager->PopDialogs(1);
    Settle();
  }
  display->Led()->ButtonLight(Buttons::SHIFT, 0);
}

TEST_F(FieldsTest, ScrollingTextFieldWindowAndLength) {
  ScrollingTextField* s = nullptr;
  auto* form = Show(new Form([&s](Form* f) {
    s = new ScrollingTextField(1, 0, 0, 16, 63, "abcdefghijklmnopqrst", 0, 0, 1);
    s->FuncPtr(Form::Callback());
    f->AddField(s);
    f->AddField(new ValueField(2, 0, 1, 1, "&N", 0, 1));
  }));
  std::string const next = Pad("N");
  for (int i = 0; i < 14; i++) Key(Buttons::RIGHT);
  EXPECT_EQ(s->CursorX(), 14);
  // Inside a field the cursor is placed twice, so its blink restarts with
  // the character.
  EXPECT_EQ(Row0(), "abcdefghijklmnop");
  // The first five RIGHTs keep the cursor at column 14 and move the window: 20 letters and one
  // cell to append make 21, less 16 is shift 5. The sixth puts the cursor on the blank cell, and
  // the seventh leaves the field.
  Run({
      {K(Buttons::RIGHT), "bcdefghijklmnopq", next},
      {K(Buttons::RIGHT), "cdefghijklmnopqr", next},
      {K(Buttons::RIGHT), "defghijklmnopqrs", next},
      {K(Buttons::RIGHT), "efghijklmnopqrst", next},
      {K(Buttons::RIGHT), "fghijklmnopqrst ", next},  // shift 5: room to append
      {K(Buttons::RIGHT), "fghijklmnopqrst ", next},
      {K(Buttons::RIGHT), "fghijklmnopqrst ", Cursor(next, 0)},
  });
  EXPECT_EQ(s->Shift(), 5);
  // Back in the field the window stays; the cursor starts at its first column.
  Run({
      {K(Buttons::REWIND_FP), Cursor("fghijklmnopqrst ", 0), next},
      {K(Letter('U')), "ughijklmnopqrst ", next},
      {K(Buttons::BACKSPACE), "eghijklmnopqrst ", next},  // near the left edge: scrolls
  });
  // At shift 5 the first column holds 'f'. 'U' replaces it, so the length stays 20; BACKSPACE then
  // removes the 'u', leaving 19, and the window moves back one to show the 'e' before it.
  EXPECT_EQ(std::string(s->Text()), "abcdeghijklmnopqrst");
  // A text field reports its new length; moving the cursor and scrolling report nothing.
  EXPECT_EQ(form->changes, std::vector<int>({20, 19}));
  manager->PopDialogs(1);
  Settle();

  // Empty: RIGHT moves the focus at once; a typed character is appended.
  form = Show(new Form([&s](Form* f) {
    s = new ScrollingTextField(1, 0, 0, 16, 3, "", 0, 0, 1);
    s->FuncPtr(Form::Callback());
    f->AddField(s);
    f->AddField(new ValueField(2, 0, 1, 1, "&N", 0, 1));
  }));
  Key(Buttons::RIGHT);
  EXPECT_EQ(form->Focus(), 1);
  Key(Buttons::LEFT);
  EXPECT_EQ(form->Focus(), 0);
  Run({
      {K(Letter('A')), Pad("a"), next},
      {K(Letter('B')), Pad("ab"), next},
      {K(Letter('C')), Pad("abc"), Cursor(next, 0)},  // the maximum length: on to the next
  });
  // One report for each letter, with the new length; the letter that fills the field is reported
  // too, although it also moves the focus.
  EXPECT_EQ(form->changes, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(std::string(s->Text()), "abc");
}

}  // namespace text_fields_test
