// The numeric field in a field dialog: digits typed like a calculator, the
// steps, the sign keys, the wheel and the strip, the styles, and the change
// callback on every change.
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/ValueField.h"

namespace numeric_field_test {

using namespace dialogtest;

namespace {

// Runs a numeric field through a table of cases, each with its own width, range, style and end
// direction. For each case a fresh form is shown with the number at the start of row 0 and one or
// two value fields on row 1. The steps send a key, wheel or strip event and compare both rows,
// while the form's callback collects the reported values for a comparison at the end. A separate
// test covers limits that are changed after the field was built.
struct NumCase {
  char const* what;
  int width;
  long value, minimum, maximum;
  // As the cases show, format 0 aligns left, 1 aligns right with blanks, 2 fills with zeros, 3
  // adds a sign and 0x10 is hexadecimal. The end value says where the cursor goes when the last
  // digit fills the field: 0 to the next field, 1 to the previous one.
  unsigned format, end;
  // The value stays a whole number: 42 with one decimal is shown as 4.2, and UP reports 43.
  unsigned decimals;
  bool previous;  // an editable field before the number, on row 1
  std::vector<dialogtest::Look> steps;
  // Values in the order they were reported. A refused digit adds none: after 25, a 6 would make
  // 256, above 255. A report need not be a new value, as UP at the maximum of 9 reports 9 again.
  std::vector<int> changes;
};

using NumericFieldTest = ScriptTest;

}  // namespace

TEST_F(NumericFieldTest, KeysWheelAndStripByCase) {
  // Row 1 without and with the P field; N sits in column 15, where the cursor lands when a field
  // with end direction 0 fills up.
  std::string const next = "               N";
  std::string const both = "P              N";
  // Cut with substr(width), it fills row 0 up to 16 cells behind the number.
  std::string const blank(16, ' ');
  NumCase const cases[] = {
      {"a digit leaving the range is refused, the entry goes on",
       3,
       0,
       0,
       255,
       1,
       0,
       0,
       false,
       {{K(Digit(2)), "  2" + blank.substr(3), next},
        {K(Digit(5)), " 25" + blank.substr(3), next},
        {K(Digit(6)), " 25" + blank.substr(3), next},
        {K(Buttons::UP), " 26" + blank.substr(3), next},
        {K(Buttons::DOWN), " 25" + blank.substr(3), next},
        {W(8), " 26" + blank.substr(3), next},  // 8 ticks a step over 0..255
        {W(-8), " 25" + blank.substr(3), next},
        {S(127), "254" + blank.substr(3), next},
        {S(0), "  0" + blank.substr(3), next}},
       {2, 25, 26, 25, 26, 25, 254, 0}},
      {"zeros first: refused below the minimum; full field moves on",
       3,
       5,
       1,
       999,
       2,
       0,
       0,
       false,
       {{K(Digit(0)), "005" + blank.substr(3), next},
        {K(Digit(0)), "005" + blank.substr(3), next},
        {K(Digit(7)), "007" + blank.substr(3), next},
        {K(Digit(1)), "071" + blank.substr(3), next},
        {K(Digit(2)), "712" + blank.substr(3), Cursor(next, 15)}},
       {7, 71, 712}},
      {"end direction 1 moves back",
       2,
       0,
       0,
       99,
       2,
       1,
       0,
       true,
       {{K(Buttons::FASTFWD_FP), Cursor("00" + blank.substr(2), 1), both},
        {K(Digit(4)), "04" + blank.substr(2), both},
        {K(Digit(2)), "42" + blank.substr(2), Cursor(both, 0)}},
       {4, 42}},
      {"MINUS in a positive range gives the minimum and a positive sign",
       2,
       7,
       1,
       10,
       0,
       0,
       0,
       false,
       {{K(Buttons::MINUS), "1 " + blank.substr(2), next},
        {K(Digit(5)), "5 " + blank.substr(2), next},
        {K(Buttons::PLUS), "1 " + blank.substr(2), next}},
       {1, 5, 1}},
      {"hexadecimal: A to F are digits, G is none",
       2,
       255,
       0,
       255,
       0x10,
       0,
       0,
       false,
       {{K(Letter('G')), "ff" + blank.substr(2), next},
        {K(Letter('A')), "0a" + blank.substr(2), next},
        {K(Letter('B')), "ab" + blank.substr(2), Cursor(next, 15)}},
       {10, 171}},
      {"signed style: minus zero, negative digits, both arrows give 0",
       4,
       0,
       -100,
       100,
       3,
       0,
       0,
       false,
       {{K(Buttons::MINUS), "-000" + blank.substr(4), next},
        {K(Digit(5)), "-005" + blank.substr(4), next},
        {K(Buttons::UP), "-004" + blank.substr(4), next},
        {Down(Buttons::UP), "-003" + blank.substr(4), next},
        {K(Buttons::DOWN), "-000" + blank.substr(4), next},
        {Up(Buttons::UP), "-000" + blank.substr(4), next},
        {K(Buttons::PLUS), "+000" + blank.substr(4), next},
        {K(Buttons::DOWN), "-001" + blank.substr(4), next}},
       {0, -5, -4, -3, 0, 0, -1}},
      {"UP at the maximum reports the value again",
       1,
       9,
       0,
       9,
       0,
       0,
       0,
       false,
       {{K(Buttons::UP), "9" + blank.substr(1), next},
        {K(Buttons::DOWN), "8" + blank.substr(1), next}},
       {9, 8}},
      {"one decimal place, right-aligned",
       5,
       42,
       0,
       999,
       1,
       0,
       1,
       false,
       {{K(Buttons::UP), "  4.3" + blank.substr(5), next},
        {K(Digit(7)), "  0.7" + blank.substr(5), next}},
       {43, 7}},
      {"one decimal place, left-aligned",
       5,
       42,
       0,
       999,
       0,
       0,
       1,
       false,
       {{K(Buttons::DOWN), "4.1  " + blank.substr(5), next}},
       {41}},
  };
  for (NumCase const& c : cases) {
    SCOPED_TRACE(c.what);
    auto* form = Show(new Form([&c](Form* f) {
      // The order of the AddField calls is the order the cursor moves in: P has to come before the
      // number and N after it. With P present the form opens on P, so that case first steps
      // forward with FASTFWD_FP.
      if (c.previous) f->AddField(new ValueField(8, 0, 1, 1, "&P", 0, 1));
      auto* n = new NumericField(1, 0, 0, c.width, c.value, c.minimum, c.maximum, c.format, c.end);
      n->DecimalPoint(c.decimals);
      n->FuncPtr(Form::Callback());
      f->AddField(n);
      f->AddField(new ValueField(9, 15, 1, 1, "&N", 0, 1));
    }));
    Run(c.steps);
    // Compared before the pop, as the form is not to be used once it has left the stack.
    EXPECT_EQ(form->changes, c.changes);
    manager->PopDialogs(1);
    Settle();
  }
}

TEST_F(NumericFieldTest, LimitsApplyAtTheNextSetValue) {
  NumericField* n = nullptr;
  auto* form = Show(new Form([&n](Form* f) {
    // No FuncPtr is set here, so changes has to stay empty.
    n = new NumericField(1, 0, 0, 3, 3, 0, 10, 1, 0);
    f->AddField(n);
  }));
  n->Minimum(5);
  EXPECT_EQ(n->Value(), 3) << "not clamped yet";
  // One step up from 3 gives 4, still below the new minimum, so the field takes 5.
  Key(Buttons::UP);
  EXPECT_EQ(n->Value(), 5);
  EXPECT_EQ(n->TextToValue(), 5);
  EXPECT_EQ(form->changes.size(), 0u) << "no callback was set";
}

}  // namespace numeric_field_test
