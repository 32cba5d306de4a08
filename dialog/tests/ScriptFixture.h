// Scripts of key, wheel and strip events for the choice and field screens:
// each step sends one event through the dialog manager and states both LCD
// lines as they must read afterwards (0x7F is the shown cursor block).
#pragma once

#include <string>
#include <vector>

#include "DialogFixture.h"

namespace dialogtest {

// The cursor block as the LCD shows it, and a row with it at a column.
inline constexpr char kBlock = '\x7F';
inline std::string Cursor(std::string row, int column) {
  row[static_cast<size_t>(column)] = kBlock;
  return row;
}

struct Ev {
  enum Kind { kKey, kPress, kRelease, kWheel, kStrip, kTick };
  Kind kind;
  int value;
};
inline Ev K(unsigned code) { return {Ev::kKey, static_cast<int>(code)}; }
inline Ev Down(unsigned code) { return {Ev::kPress, static_cast<int>(code)}; }
inline Ev Up(unsigned code) { return {Ev::kRelease, static_cast<int>(code)}; }
inline Ev W(int ticks) { return {Ev::kWheel, ticks}; }
inline Ev S(int position) { return {Ev::kStrip, position}; }
inline Ev T(int ticks) { return {Ev::kTick, ticks}; }

struct Look {
  Ev ev;
  std::string row0;
  std::string row1;
};

class ScriptTest : public DialogTest {
 protected:
  template <typename D>
  D* Show(D* dialog) {
    manager->PushDialog(dialog);
    Settle();
    return dialog;
  }
  void Do(Ev const& e) {
    switch (e.kind) {
      case Ev::kKey: Key(static_cast<unsigned>(e.value)); break;
      case Ev::kPress: Press(static_cast<unsigned>(e.value)); break;
      case Ev::kRelease: Release(static_cast<unsigned>(e.value)); break;
      case Ev::kWheel:
        Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(e.value)));
        break;
      case Ev::kStrip:
        Send(MorvuEvent(MorvuEvent::kStrip, 1, static_cast<uint32_t>(e.value)));
        break;
      case Ev::kTick: DialogTicks(e.value); break;
    }
  }
  void Run(std::vector<Look> const& steps) {
    int n = 0;
    for (Look const& s : steps) {
      Do(s.ev);
      EXPECT_EQ(Row0(), s.row0) << "step " << n;
      EXPECT_EQ(Row1(), s.row1) << "step " << n;
      n++;
    }
  }
};

}  // namespace dialogtest

#include <functional>

#include "dialog/frame/Field.h"
#include "dialog/frame/FieldDialog.h"

namespace dialogtest {

// A field dialog whose fields a test builds; it notes the change callbacks
// and calls onAccept when accepted (then it is deleted).
class Form : public FieldDialog {
 public:
  using Build = std::function<void(Form*)>;
  explicit Form(Build build, int popLevels = 0)
      : FieldDialog(popLevels, 0, 0), build(std::move(build)) {}
  void AddFields() override { build(this); }
  int Accept() override {
    if (onAccept) onAccept(this);
    return Complete();
  }
  void Changed(int v) { changes.push_back(v); }
  static FieldCallback Callback() { return static_cast<FieldCallback>(&Form::Changed); }

  Build build;
  std::function<void(Form*)> onAccept;
  std::vector<int> changes;
};

}  // namespace dialogtest
