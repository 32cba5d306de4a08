// The computer keyboard as a KP-4 remote: each key press and release of
// the desktop window (or of the terminal, headless) becomes the press or
// release of a recorder button, queued to the dialog manager as a key of
// the remote is, or sent over the machine link.
#pragma once

#include <cstdint>
#include <memory>

class BMessage;

// Key code (1 to 105; 0 has no key) to button, 0 for none.
extern uint32_t const KeyToButtonTable[106];

// A key-down / unmapped-key-down message is a press, a key-up / unmapped-
// key-up one a release; any other message gives false. False too when the
// key has no button (nothing queued). Any thread.
bool M_EmulateKP4Key(BMessage* msg);
// The same for one event: type 1 press, 2 release. A letter pressed while
// the left Shift key (TRACK SHIFT) is held comes after a tap of SHIFT: a
// capital, as the panel types one.
bool EmulateKP4Key(uint32_t type, int32_t key);
// Whether the key (its code) is one of the letter buttons A to Z.
bool IsLetterKey(int32_t key);
// The same for a button itself (the keys of the second layer).
bool EmulateKP4Button(uint32_t type, uint32_t button);

// The second layer, for the remote's buttons the key table leaves without
// a key: what a key (its code) gives with Alt held in the window, or on the
// terminal after the prefix Ctrl-X or with Alt; 0 for none. The letters
// R S B F P the transport, J U jog and shuttle, K REC SAFE, T TRACK SOLO,
// N AUTO INPUT, L LISTEN, H SHIFT, I O G the foot switches, - MINUS,
// . RECALL LOC, F1-F12 TRACK 13-24 (the terminal's only: the window leaves
// Alt with a function key to the window manager), and a digit what the
// other row of digits gives (docs/keyboard.md).
uint32_t SecondLayerButton(int32_t key);

// The link's roles come from what it installed for the controller
// (ControllerLink); the solo state and the sending of buttons to the slaves
// are installed here by the link. Without hooks a master keeps its keys.
struct KP4LinkHooks {
  // In solo mode, and this unit is not the soloed one.
  bool (*isUnsoloed)() = nullptr;
  // Type 1 press, 2 release.
  void (*sendButton)(uint8_t type, uint16_t button) = nullptr;
};
// Not owned; null removes them.
void KP4_InstallLinkHooks(KP4LinkHooks const* hooks);

// The window's key dispatch before the keys reach the LCD copy. The
// platform delivers the Pause key as Left Control (92) followed by Num
// Lock (34): a Left Control message is held for two pulses, and a Num Lock
// within them makes the pair one Pause key (16). Print Screen (14) is
// handed on as 105. Single-threaded: the window's thread.
class KeyDispatcher {
 public:
  // Where a message goes: the LCD copy's message handling.
  using Sink = void (*)(BMessage* msg, void* context);
  KeyDispatcher(Sink sink, void* context);
  ~KeyDispatcher();

  // A key message; the message may be changed (its key replaced). True when
  // it was taken here (delivered straight or held); false: dispatch it
  // normally (to the focused LCD copy).
  bool Dispatch(BMessage* msg);
  // One window pulse.
  void Pulse();
  bool Hunting() const { return pauseKeyHunt != 0; }

 private:
  void Deliver(BMessage* msg) { sink(msg, context); }
  Sink sink;
  void* context;
  int32_t pauseKeyHunt = 0;
  std::unique_ptr<BMessage> leftCtrlMessage;
};
