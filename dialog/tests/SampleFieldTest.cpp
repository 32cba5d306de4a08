// The time entry field in timecode at 30 frames per second: digits spread
// over the parts like a calculator, steps and the wheel carry and borrow,
// offsets keep a sign and a magnitude, the strip never carries.
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/tests/LcdRow.h"

namespace sample_field_test {

using namespace dialogtest;

namespace {

// At 48000 / 30 a frame is a whole 1600 samples, so the start values are exact: 29 * kFrame is one
// frame short of a second.
constexpr long long kFrame = 1600;  // samples at 48 kHz, 30 frames per second

using dialogtest::Pad;

// Each case runs its steps on a new field that starts at the given sample count. The sign is
// compared once, after the last step, so it says nothing about the steps before.
struct TimeCase {
  char const* what;
  int layout;
  long long start;
  std::vector<Look> steps;
  int sign;
};

using SampleFieldTest = ScriptTest;

}  // namespace

TEST_F(SampleFieldTest, EntryStepsWheelAndStripByCase) {
  // The row below must read the same after each step: no key of these cases may carry the focus on
  // to N.
  std::string const n = Pad("               N");
  // In the third case LEFT selects the seconds, so -16 ticks take one second from 00:00:00:29; the
  // borrow runs through minutes and hours to 23:59:59 and the frames stay 29. The strip then sets
  // the frames outright, 64 giving 15. In the fifth case 1600 + 320 samples are 1.20 frames; one
  // second less is 1.20 - 30 = -28.80, shown as the magnitude 28.80 with sign 1.
  TimeCase const cases[] = {
      {"digits fill from the right and spread upward, then below",
       0,
       0,
       {{K(Digit(1)), Pad("00:00:00:01.00"), n},
        {K(Digit(2)), Pad("00:00:00:12.00"), n},
        {K(Digit(3)), Pad("00:00:01:23.00"), n},
        {K(Digit(4)), Pad("00:00:12:34.00"), n},
        {K(Digit(5)), Pad("00:01:23:45.00"), n},
        {K(Digit(6)), Pad("00:12:34:56.00"), n},
        {K(Digit(7)), Pad("01:23:45:67.00"), n},
        {K(Digit(8)), Pad("12:34:56:78.00"), n},
        {K(Digit(9)), Cursor(Pad("12:34:56:78.09"), 13), n},
        {K(Digit(0)), Pad("12:34:56:78.90"), n},
        {K(Digit(5)), Pad("12:34:56:78.90"), n}},  // every digit used: ignored
       0},
      {"UP carries into the seconds; DOWN from zero wraps the day",
       0,
       29 * kFrame,
       {{K(Buttons::UP), Pad("00:00:01:00.00"), n},
        {K(Buttons::DOWN), Pad("00:00:00:29.00"), n},
        {K(Buttons::DOWN), Pad("00:00:00:28.00"), n},
        {Down(Buttons::DOWN), Pad("00:00:00:27.00"), n},
        {K(Buttons::UP), Pad("00:00:00:00.00"), n},  // both held: position 0
        {Up(Buttons::DOWN), Pad("00:00:00:00.00"), n},
        {K(Buttons::DOWN), Pad("23:59:59:29.00"), n},
        {K(Buttons::UP), Pad("00:00:00:00.00"), n}},
       0},
      {"LEFT and RIGHT select parts; the wheel carries and borrows",
       0,
       29 * kFrame,
       {{W(16), Pad("00:00:01:00.00"), n},
        {W(-16), Pad("00:00:00:29.00"), n},
        {K(Buttons::LEFT), Cursor(Pad("00:00:00:29.00"), 7), n},
        {W(-16), Pad("23:59:59:29.00"), n},
        {K(Buttons::RIGHT), Cursor(Pad("23:59:59:29.00"), 10), n},
        {S(127), Cursor(Pad("23:59:59:29.00"), 10), n},  // unchanged: not drawn again
        {S(64), Pad("23:59:59:15.00"), n},               // no carry from the strip
        {S(0), Pad("23:59:59:00.00"), n}},
       0},
      {"offset: DOWN from zero sets the sign; UP back across zero clears it",
       6,
       0,
       {{K(Buttons::DOWN), Pad("00:00:01.00"), n},
        {K(Buttons::DOWN), Pad("00:00:02.00"), n},
        {K(Buttons::UP), Pad("00:00:01.00"), n},
        {K(Buttons::UP), Pad("00:00:00.00"), n},
        {K(Buttons::UP), Pad("00:00:01.00"), n}},
       0},
      {"offset: +1.20 frames minus a second is -28.80 frames",
       6,
       kFrame + kFrame / 5,
       {{K(Buttons::LEFT), Cursor(Pad("00:00:01.20"), 4), n},
        {K(Buttons::DOWN), Pad("00:00:28.80"), n}},
       1},
      {"offset: the magnitude cannot pass the top part",
       6,
       59LL * 60 * 48000,
       {{K(Buttons::LEFT), Cursor(Pad("59:00:00.00"), 4), n},
        {K(Buttons::LEFT), Cursor(Pad("59:00:00.00"), 1), n},
        {K(Buttons::UP), Pad("59:00:00.00"), n},
        {W(16), Pad("59:00:00.00"), n},
        {K(Buttons::DOWN), Pad("58:00:00.00"), n}},
       0},
  };
  for (TimeCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // The builder sets this through its reference capture, so it can be used only after Show has
    // put the form up.
    SampleField* field = nullptr;
    Show(new Form([&](Form* f) {
      field = new SampleField(1, 0, 0, c.layout, 0, c.layout == 6 ? 6 : 8);
      field->SetSample(SampleNumber(c.start));
      f->AddField(field);
      f->AddField(new ValueField(2, 15, 1, 1, "&N", 0, 1));
    }));
    Run(c.steps);
    // The rows show the magnitude alone, so the sign has to be read from the field, while its form
    // is still up.
    EXPECT_EQ(field->SignFlag(), c.sign);
    manager->PopDialogs(1);
    Settle();
  }
}

TEST_F(SampleFieldTest, ValidityFocusEndsAndPositions) {
  SampleField* field = nullptr;
  auto* form = Show(new Form([&field](Form* f) {
    f->AddField(new ValueField(0, 0, 1, 1, "&P", 0, 1));
    field = new SampleField(1, 0, 0, 0, 0, 8);
    f->AddField(field);
    f->AddField(new ValueField(2, 15, 1, 1, "&N", 0, 1));
  }));
  // P at column 0 and N at column 15 are the fields before and after the time field, so leaving it
  // at either end can be told apart.
  std::string const row1 = Pad("P              N");
  Run({
      {K(Buttons::FASTFWD_FP), Cursor(Pad("00:00:00:00.00"), 10), row1},
      {K(Digit(9)), Pad("00:00:00:09.00"), row1},
      {K(Digit(9)), Pad("00:00:00:99.00"), row1},
  });
  // Typing takes any digits, even frames above 29; the range is judged only when the field is
  // asked.
  EXPECT_EQ(field->IsValidSample(), 0) << "99 frames at 30 frames per second";
  // Parts count from the right: the hundredths are 0, the frames 1 and the hours 4.
  EXPECT_EQ(field->SelectedPart(), 1);
  Run({
      {K(Buttons::LEFT), Cursor(Pad("00:00:00:99.00"), 7), row1},
      {K(Buttons::LEFT), Cursor(Pad("00:00:00:99.00"), 4), row1},
      {K(Buttons::LEFT), Cursor(Pad("00:00:00:99.00"), 1), row1},
      {K(Buttons::LEFT), Pad("00:00:00:99.00"), Cursor(row1, 0)},  // to the previous field
      // Losing the focus ended the entry: the cursor is back on the hours.
      {K(Buttons::FASTFWD_FP), Cursor(Pad("00:00:00:99.00"), 1), row1},
  });
  EXPECT_EQ(form->Focus(), 1);
  // 3723 seconds are 1 h 2 min 3 s, and 4 frames add 6400 samples. A valid time replaces the 99
  // frames, so the field is valid again.
  field->SetSample(SampleNumber(48000LL * 3723 + 4 * kFrame));
  EXPECT_EQ(Row0().substr(0, 14), "01:02:03:04.00");
  EXPECT_EQ(field->GetSample().Sample(), 48000LL * 3723 + 4 * kFrame);
  EXPECT_EQ(field->IsValidSample(), 1);
  // The selection is still on the hours, part 4, so four steps reach part 0 and a fifth leaves the
  // field.
  for (int i = 0; i < 4; i++) Key(Buttons::RIGHT);
  EXPECT_EQ(field->SelectedPart(), 0);
  Key(Buttons::RIGHT);
  EXPECT_EQ(form->Focus(), 2) << "RIGHT on part 0 moves to the next field";
}

}  // namespace sample_field_test
