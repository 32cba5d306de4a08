// A hidden scrolling text field: stars on the LCD, never the characters; the
// wheel appends while there is room and then dials over the character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/tests/ScriptFixture.h"

namespace hidden_text_field_test {
namespace {

using namespace dialogtest;

class HiddenTextField : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Show(new Form([this](Form* f) {
      field = new ScrollingTextField(1, 0, 0, 16, 3, "ab", 0, 1, 1);
      f->AddField(field);
      f->AddField(new ValueField(2, 0, 1, 1, "&N", 0, 1));
    }));
  }
  // The stars on the first row; false when anything but stars, blanks and
  // the cursor block shows there.
  bool Masked(long stars) {
    std::string const row = Row0();
    EXPECT_EQ(std::count(row.begin(), row.end(), '*'), stars) << row;
    return row.find_first_not_of("* \x7F") == std::string::npos;
  }
  std::string Text() const { return field->Text(); }
  ScrollingTextField* field = nullptr;
};

}  // namespace

TEST_F(HiddenTextField, ShowsStarsAndTheWheelAppendsThenDials) {
  EXPECT_TRUE(Masked(2)) << Row0();
  Key(Buttons::RIGHT);
  Key(Buttons::RIGHT);  // after the last character
  Do(W(1));
  EXPECT_EQ(Text(), "ab!");
  EXPECT_TRUE(Masked(3)) << Row0();
  // Not dialled: the stars would not show the change.
  Key(Buttons::UP);
  Key(Buttons::DOWN);
  EXPECT_EQ(Text(), "ab!");
  // At the maximum length the wheel dials the last character.
  Do(W(16));
  EXPECT_EQ(Text(), "ab\"");
  EXPECT_TRUE(Masked(3)) << Row0();
  // A typed character goes over the one under the cursor.
  Key(Letter('Z'));
  EXPECT_EQ(Text(), "abz");
  EXPECT_TRUE(Masked(3)) << Row0();
}

}  // namespace hidden_text_field_test
