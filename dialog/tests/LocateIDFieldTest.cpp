// The locate point field: its first choice, the keys, letters and wheel
// over the song's points in time order, and the reserved points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "dialog/frame/LocateIDField.h"
#include "model/LocatePoint.h"
#include "model/Song.h"

namespace locate_id_field_test {
using namespace dialogtest;

namespace {

class LocateFieldTest : public ScriptTest {
 protected:
  void Point(double seconds, int id, char const* name) {
    controller->Song()->AddPoint(new LocatePoint(controltest::At(seconds), id, name));
  }
  LocateIDField* Open(int all) {
    form = Show(new Form([this, all](Form* f) {
      field = new LocateIDField(1, 0, 0, 3, all);
      field->FuncPtr(Form::Callback());
      f->AddField(field);
    }));
    return field;
  }
  // Row 0 begins with the text; the blinking cursor may stand on it.
  void Shows(std::string const& text) {
    std::string const row = Row0();
    for (size_t i = 0; i < text.size(); i++)
      EXPECT_TRUE(row[i] == text[i] || row[i] == '\x7F') << "'" << row << "' for '" << text << "'";
  }
  Form* form = nullptr;
  LocateIDField* field = nullptr;
};

TEST_F(LocateFieldTest, KeysLettersAndWheelWalkThePointsInTimeOrder) {
  Point(10, 1, "VERSE");
  Point(20, 2, "CHORUS");
  Point(5, 5, "BRIDGE");
  controller->LastLocateID(77);  // not in the song
  Open(0);
  EXPECT_EQ(form->changes, (std::vector<int>{0, 5})) << "no such point, then the first in time";
  Shows("05 ");
  EXPECT_EQ(field->CursorX(), 1) << "on the last digit";
  struct Step {
    Ev ev;
    int id;
    char const* shown;
  } const steps[] = {
      {K(Buttons::UP), 1, "01 "},
      {K(Buttons::UP), 2, "02 "},
      {K(Buttons::UP), 2, "02 "},  // the last point: nothing
      {K(Buttons::DOWN), 1, "01 "},
      {K(Letter('B')), 5, "05 "},  // wraps to the start
      {K(Letter('C')), 2, "02 "},
      {K(Digit(0)), 0, "00 "},
      {K(Digit(5)), 5, "05 "},
      {K(Digit(7)), 7, "07 "},  // a third digit starts a new id
      {K(88), -3, "SYNC "},     // MARK REF: SYNC, not in the song
      {K(Buttons::UP), 5, "05 "},
      {K(86), -1, "IN "},
      {W(16), 1, "01 "},  // the wheel keeps its own place: point 1 of the list
      {W(16), 2, "02 "},
  };
  for (Step const& s : steps) {
    Do(s.ev);
    EXPECT_EQ(field->PointID(), s.id) << s.shown;
    Shows(s.shown);
  }
  EXPECT_EQ(field->IDWidth(), 2);
  Key(88);
  EXPECT_EQ(field->IDWidth(), 4);
  EXPECT_EQ(field->CursorX(), 3) << "on the name's last character";
}

TEST_F(LocateFieldTest, WithoutPointsTheFieldOffersIn) {
  Open(0);
  EXPECT_EQ(field->PointID(), -1);
  Shows("IN ");
  for (Ev const& e : {K(Buttons::UP), K(Buttons::DOWN), K(Letter('A')), W(32)}) Do(e);
  EXPECT_EQ(field->PointID(), -1);
  EXPECT_EQ(form->changes, (std::vector<int>{0, -1})) << "the last point (0) is not there";
}

TEST_F(LocateFieldTest, ReservedPointsBelowOrigTimeNeedTheAllFlag) {
  Point(1, -6, "LFOA");
  Point(2, 3, "THREE");
  Point(3, -8, "REC-IN");
  controller->LastLocateID(-6);
  Open(0);
  EXPECT_EQ(field->PointID(), 3) << "LFOA is skipped";
  Key(Buttons::DOWN);
  Key(Buttons::UP);
  EXPECT_EQ(field->PointID(), 3);
  Key(Letter('L'));  // letters do not ask
  EXPECT_EQ(field->PointID(), -6);
  manager->PopDialogs(1);
  Settle();
  Open(1);
  EXPECT_EQ(field->PointID(), -6);
  Shows("LFOA ");
  Key(Buttons::UP);
  Key(Buttons::UP);
  EXPECT_EQ(field->PointID(), -8);
  Shows("REC-IN ");
}

}  // namespace

}  // namespace locate_id_field_test
