// The serial character-LCD module and small keypad of a station build (a recorder.
#include "rembus/CharacterLCD.h"

#include <cstring>

#include "RTXCommPort.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"

namespace {

struct KeyButton {
  unsigned char key;
  unsigned button;
};

// Terminated by a zero key.
KeyButton const M_KeyToButton[] = {
    {'I', 62},   // UP
    {'O', 100},  // LEFT
    {'J', 63},   // DOWN
    {'E', 101},  // RIGHT
    {'H', 99},   // ENTER
    {'M', 97},   // MENU/PREV
    {'N', 102},  // CANCEL
    {0, 0},
};

constexpr unsigned kPress = 1;
constexpr unsigned kRelease = 2;

}  // namespace

// ---- the keypad ---------------------------------------------------------------------

KeypadReceiver::KeypadReceiver(RTXSimpleCommPort* port)
    : RTXTask("KRC:KeypadReceiver", 90, 20, 1024), port(port) {}

KeypadReceiver::~KeypadReceiver() {
  // A task cannot wait for its own end, so the wait is skipped when the destructor runs on the
  // task itself.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // Main looks at the flag only between reads, so it must be set before the wait below, which
    // lasts until the current read returns.
    StopFlag(1);
    // The owner closes the line first, which ends a waiting read.
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
}

void KeypadReceiver::Main() {
  if (port == nullptr) return;
  while (StopFlag() == 0) ReceiveOnce();
}

bool KeypadReceiver::ReceiveOnce() {
  unsigned char byte = 0;
  // A read that brings no byte is no reason to stop: Main ignores the result and reads again until
  // the stop flag is set.
  if (port == nullptr || port->Read(&byte, 1) != 1) {
    Reset();
    return false;
  }
  AddByte(byte);
  return true;
}

unsigned KeypadReceiver::KeyToButton(unsigned char key) {
  // The zero key ends the search, so a key of 0 is never matched and gives 0 like an unknown one,
  // which AddByte takes as no button.
  for (KeyButton const* k = M_KeyToButton; k->key != 0; k++)
    if (k->key == key) return k->button;
  return 0;
}

void KeypadReceiver::AddByte(unsigned char byte) {
  unsigned const button = KeyToButton(byte);
  if (button == 0) return;
  // For example 'I' queues a press of 62 and then a release of 62, so no button stays held.
  REMBUS_QueueEvent(kPress, button, 0, 0, 0);
  REMBUS_QueueEvent(kRelease, button, 0, 0, 0);
}

// ---- the module ---------------------------------------------------------------------

MOLCD::MOLCD(LCD* lcd) : lcd(lcd) {}

MOLCD::~MOLCD() {
  // The order matters: closing ends a waiting read, deleting the keypad then waits for its task,
  // and only after that may the port go, since the task reads through it.
  if (port != nullptr) port->Close();
  delete keypad;
  delete port;
}

int MOLCD::Initialize(RTXSimpleCommPort* p) {
  if (p == nullptr) return -1;
  port = p;
  keypad = new KeypadReceiver(port);
  keypad->Schedule();
  SendCommand('X');
  SendCommand('H');
  SendCommand('K');
  return 0;
}

void MOLCD::Send(void const* bytes, unsigned long count) {
  if (port != nullptr) port->Write(bytes, count);
}

int MOLCD::SendCommand(char letter) {
  // strchr also finds the string's terminator, so a zero letter has to be refused separately.
  if (letter == 0 || std::strchr("BCDFGHJKLMQRSTX", letter) == nullptr) return -1;
  unsigned char const command[2] = {kCommand, static_cast<unsigned char>(letter)};
  Send(command, 2);
  // Recorded even without a port: Send then drops the bytes, and the call still returns 0.
  lastCommand = letter;
  return 0;
}

// 16 characters and 4 blanks; the cursor block is the module's full block,
// on line 2 only while the cursor is shown there.
void MOLCD::SendLine(int row) {
  unsigned char out[kModuleColumns];
  std::memset(out, ' ', sizeof out);
  char const* text = lcd->Line(row);
  for (int c = 0; c < LCD::kColumns; c++) {
    char const ch = text[c];
    if (ch == LCD::kCursorBlock)
      out[c] = row == 0 || cursorShown != 0 ? 0xFF : ' ';
    else
      out[c] = static_cast<unsigned char>(ch);
  }
  Send(out, sizeof out);
}

void MOLCD::Update() {
  if (port == nullptr || lcd == nullptr) return;
  SendCommand('H');
  SendLine(0);
  SendCommand('G');
  // The two bytes complete the 'G' command. The second is the line, counted from 1 here, while
  // SendLine counts the LCD's rows from 0.
  unsigned char const place[2] = {1, 2};
  Send(place, 2);
  SendLine(1);
}

void MOLCD::BlinkLine(int row, bool on) {
  if (port == nullptr) return;
  SendCommand('G');
  // The row goes out as passed, with nothing added, so the second line is 2 as in Update and not
  // 1.
  unsigned char const place[2] = {1, static_cast<unsigned char>(row)};
  Send(place, 2);
  for (int i = 0; i < 10; i++) {
    SendCommand(on ? 'S' : 'T');
    SendCommand('M');
  }
}
