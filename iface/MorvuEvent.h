// One key press, key release, wheel or strip movement, tick or menu-path
// text on its way to the dialogs. Copied by value; owns nothing.
#pragma once

#include <cstdint>

class MorvuEvent {
 public:
  enum Type : uint32_t { kPress = 1, kRelease = 2, kWheel = 3, kStrip = 4, kTick = 5, kString = 6 };

  MorvuEvent(uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
             char const* p5 = nullptr)
      : param1(p1), param2(p2), param3(p3), param4(p4), param5(p5) {}

  uint32_t Type() const { return param1; }
  uint32_t Button() const { return param2; }
  // 0 touch, 1 move, 2 release.
  uint32_t StripEvent() const { return param2; }
  uint32_t WheelCounter() const { return param3; }
  // The low 8 bits of word 3.
  uint32_t Position() const { return param3 & 0xFF; }
  int32_t WheelMovement() const { return static_cast<int32_t>(param4); }
  // Not owned: it must outlive every task that reads the event.
  char const* String() const { return param5; }

  uint32_t Param1() const { return param1; }
  uint32_t Param2() const { return param2; }
  uint32_t Param3() const { return param3; }
  uint32_t Param4() const { return param4; }
  char const* Param5() const { return param5; }

 private:
  uint32_t param1;
  uint32_t param2;
  uint32_t param3;
  uint32_t param4;
  char const* param5;
};
