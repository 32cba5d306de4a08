// The serial character-LCD module and small keypad of a station build (a
// recorder without the front panel): the module mirrors every change of
// the LCD image, and a task turns the keypad's key characters into button
// events. Both exist only while MORVU_stationFlag is set.
#pragma once

#include <cstdint>

#include "RTXTask.h"

class LCD;
class RTXSimpleCommPort;

class KeypadReceiver : public RTXTask {
 public:
  // The port is the module's; not owned.
  explicit KeypadReceiver(RTXSimpleCommPort* port);
  ~KeypadReceiver() override;

  void Main() override;
  // Waits for one byte (at most the port's read time-out) and handles it;
  // false when none came.
  bool ReceiveOnce();
  // A key character queues a press and at once a release of its button;
  // other bytes are ignored.
  void AddByte(unsigned char byte);
  void Reset() {}

  // The button of a key character, or 0.
  static unsigned KeyToButton(unsigned char key);

 private:
  RTXSimpleCommPort* port;
};

class MOLCD {
 public:
  static constexpr unsigned char kCommand = 0xFE;
  static constexpr int kModuleColumns = 20;

  explicit MOLCD(LCD* lcd);
  // Stops the keypad, then closes and deletes the port.
  ~MOLCD();
  MOLCD(MOLCD const&) = delete;
  MOLCD& operator=(MOLCD const&) = delete;

  // Takes the port, starts the keypad on it and sets the module up: 0, or
  // -1 without a port.
  int Initialize(RTXSimpleCommPort* port);
  // Both lines of the LCD to the module.
  void Update();
  void Paint() { Update(); }
  // The writers of the LCD call these after changing its text.
  void Clear() { Update(); }
  void Clear(int, int update) { Changed(update); }
  void Clear(int, int, int, int update) { Changed(update); }
  void WriteChar(int, int, char, int update) { Changed(update); }
  void WriteString(int, int, char const*, int update) { Changed(update); }
  void CenterString(int, char const*, int, int update) { Changed(update); }
  void UpdateCursor() {}
  void BlinkLine(int row, bool on);

  // Whether line 2 shows the cursor block.
  void ShowCursor(int on) { cursorShown = on; }
  int ShowCursor() const { return cursorShown; }
  // 0xFE and the letter, for the letters the module knows; 0 when sent.
  int SendCommand(char letter);
  int LastCommand() const { return lastCommand; }
  KeypadReceiver* Keypad() const { return keypad; }

 private:
  void Changed(int update) {
    if (update != 0) Update();
  }
  void SendLine(int row);
  void Send(void const* bytes, unsigned long count);

  LCD* lcd;
  RTXSimpleCommPort* port = nullptr;
  KeypadReceiver* keypad = nullptr;
  int32_t cursorShown = 1;
  int32_t lastCommand = 0;
};
