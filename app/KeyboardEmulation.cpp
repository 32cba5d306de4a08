// The computer keyboard as a KP-4 remote.
#include "app/KeyboardEmulation.h"

#include <atomic>

#include "control/inc/Controller.h"
#include "dialog/frame/DialogManager.h"
#include "iface/MorvuEvent.h"
#include "control/inc/ControllerLink.h"
#include "platform/app/Message.h"
#include "platform/gui/GuiDefs.h"
#include "platform/gui/Keys.h"
#include "rembus/RemoteBusReceiver.h"

// clang-format off
uint32_t const KeyToButtonTable[106] = {
    0,
    97, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 82, 84, 65, 73, 78, 79, 80,
    81, 75, 76, 77, 74, 68, 92, 98, 94, 107, 72, 69, 86, 151, 150, 90, 147, 428, 135, 141,
    123, 136, 138, 143, 139, 127, 133, 134, 71, 64, 102, 70, 85, 87, 116, 117, 118, 148, 95, 119,
    137, 122, 124, 125, 126, 128, 129, 130, 93, 91, 99, 113, 114, 115, 149, 144, 142, 121, 140, 120,
    132, 131, 145, 146, 108, 103, 62, 110, 111, 112, 99, 53, 0, 49, 0, 51, 100, 63, 101, 109,
    66, 54, 52, 454, 82,
};
// clang-format on

namespace {

std::atomic<KP4LinkHooks const*> linkHooks{nullptr};

bool Unsoloed() {
  KP4LinkHooks const* h = linkHooks.load(std::memory_order_acquire);
  return h != nullptr && h->isUnsoloed != nullptr && h->isUnsoloed();
}

// A slave's desktop keys answer the master's questions; most do nothing.
uint32_t SlaveButton(uint32_t button) {
  switch (button) {
    case Buttons::UP:
    case Buttons::RIGHT: return 172;  // LINK YES
    case Buttons::DOWN:
    case Buttons::LEFT: return 173;    // LINK NO
    case Buttons::ENTER: return 174;   // LINK ACCEPT
    case Buttons::CANCEL: return 171;  // LINK CANCEL
    case Buttons::RECSAFE:
    case 83:  // REC CLEAR
    case Buttons::SHIFT:
    case Buttons::BACKSPACE: return button;
    default: return Buttons::IsTrack(button) ? button : 0;
  }
}

void Queue(uint32_t type, uint32_t button) {
  DialogManager* manager = theDialogManager;
  if (manager != nullptr) manager->QueueEvent(MorvuEvent(type, button, 0, 0, nullptr), 0);
}

bool IsKeyMessage(uint32 what) {
  return what == B_KEY_DOWN || what == B_KEY_UP || what == B_UNMAPPED_KEY_DOWN ||
         what == B_UNMAPPED_KEY_UP;
}

}  // namespace

void KP4_InstallLinkHooks(KP4LinkHooks const* hooks) {
  linkHooks.store(hooks, std::memory_order_release);
}

bool IsLetterKey(int32_t key) {
  uint32_t const button = key >= 1 && key <= 105 ? KeyToButtonTable[key] : 0;
  return button >= Buttons::LETTER_A && button <= Buttons::LETTER_Z;
}

namespace {

// The left Shift key (TRACK SHIFT) held down in a window.
std::atomic<bool> leftShiftHeld{false};

}  // namespace

bool EmulateKP4Key(uint32_t type, int32_t key) {
  if (key == platform::gui::kLeftShift) leftShiftHeld.store(type == MorvuEvent::kPress);
  // A letter typed with the left Shift is a capital: SHIFT latched for it,
  // as the panel types one (TRACK SHIFT gives letters nothing else).
  if (type == MorvuEvent::kPress && leftShiftHeld.load() && IsLetterKey(key)) {
    EmulateKP4Button(MorvuEvent::kPress, Buttons::SHIFT);
    EmulateKP4Button(MorvuEvent::kRelease, Buttons::SHIFT);
  }
  return EmulateKP4Button(type, key >= 1 && key <= 105 ? KeyToButtonTable[key] : 0);
}

uint32_t SecondLayerButton(int32_t key) {
  using namespace platform::gui;
  // The other row of digits: the window's main row gives the digit
  // buttons, the terminal's digits (the keypad's) the main row's edit keys.
  static int32_t const kPadDigits[10] = {kPad0, kPad1, kPad2, kPad3, kPad4,
                                         kPad5, kPad6, kPad7, kPad8, kPad9};
  static uint32_t const kMainRow[10] = {92, 78, 79, 80, 81, 75, 76, 77, 74, 68};
  for (int d = 0; d < 10; d++) {
    if (key == (d == 0 ? kDigit0 : kDigit1 + d - 1)) return 109u + static_cast<uint32_t>(d);
    if (key == kPadDigits[d]) return kMainRow[d];
  }
  if (key >= kF1 && key <= kF12) return 13u + static_cast<uint32_t>(key - kF1);  // TRACK 13-24
  switch (key) {
    case kR: return Buttons::RECORD;
    case kS: return Buttons::STOP;
    case kB: return Buttons::REWIND;
    case kF: return Buttons::FASTFWD;
    case kP: return Buttons::PLAY;
    case kJ: return 151;  // JOG
    case kU: return 150;  // SHUTTLE
    case kK: return Buttons::RECSAFE;
    case kT: return 84;  // TRACK SOLO
    case kN: return 65;  // AUTO INPUT
    case kL: return 95;  // LISTEN
    case kH: return Buttons::SHIFT;
    case kMinus: return 147;  // MINUS
    case kPeriod: return 66;  // RECALL LOC
    case kI: return 106;      // FOOT PUNCH IN
    case kO: return 104;      // FOOT STOP PLAY
    case kG: return 105;      // FOOT GOTO LAST
    default: return 0;
  }
}

bool EmulateKP4Button(uint32_t type, uint32_t button) {
  if (type != MorvuEvent::kPress && type != MorvuEvent::kRelease) return false;
  bool handled = true;

  // While recording under record safe, the desktop keeps its hands off all
  // but the keys that end the take (and off everything when a remote is there).
  Controller* controller = theController;
  if (controller != nullptr && controller->RecSafeFlag() != 0 &&
      controller->State() == Controller::kRecording && type == MorvuEvent::kPress) {
    if (REMBUS_remoteConnected != 0) return true;
    if (button != Buttons::RECSAFE && button != Buttons::PLAY && button != Buttons::PLAY_FP &&
        button != Buttons::STOP && button != Buttons::STOP_FP)
      return true;
  }
  if (button == 0) handled = false;

  ControllerLink& link = ControllerLink::Get();
  if (link.IsSlave()) {
    button = SlaveButton(button);
    if (handled) Queue(type, button);
  } else if (link.IsMaster() && Unsoloed()) {
    KP4LinkHooks const* h = linkHooks.load(std::memory_order_acquire);
    if (h != nullptr && h->sendButton != nullptr)
      h->sendButton(static_cast<uint8_t>(type), static_cast<uint16_t>(button));
  } else if (handled) {
    Queue(type, button);
  }
  return handled;
}

bool M_EmulateKP4Key(BMessage* msg) {
  if (msg == nullptr) return false;
  uint32_t type;
  if (msg->what == B_KEY_DOWN || msg->what == B_UNMAPPED_KEY_DOWN)
    type = MorvuEvent::kPress;
  else if (msg->what == B_KEY_UP || msg->what == B_UNMAPPED_KEY_UP)
    type = MorvuEvent::kRelease;
  else
    return false;
  int32 key = 0;
  msg->FindInt32("key", &key);
  return EmulateKP4Key(type, key);
}

KeyDispatcher::KeyDispatcher(Sink sink, void* context) : sink(sink), context(context) {}

KeyDispatcher::~KeyDispatcher() = default;

void KeyDispatcher::Pulse() {
  if (pauseKeyHunt == 0) return;
  if (--pauseKeyHunt == 0 && leftCtrlMessage) {
    std::unique_ptr<BMessage> held = std::move(leftCtrlMessage);
    Deliver(held.get());
  }
}

bool KeyDispatcher::Dispatch(BMessage* msg) {
  if (msg == nullptr || !IsKeyMessage(msg->what)) return false;
  int32 key = 0;
  msg->FindInt32("key", &key);
  switch (key) {
    case 14: msg->ReplaceInt32("key", 105); return false;
    case 15:
    case 59: Deliver(msg); return true;
    case 92:
      if (pauseKeyHunt != 0 && leftCtrlMessage) {
        std::unique_ptr<BMessage> held = std::move(leftCtrlMessage);
        Deliver(held.get());
      }
      pauseKeyHunt = 2;
      leftCtrlMessage = std::make_unique<BMessage>(*msg);
      return true;
    case 34:
      if (pauseKeyHunt != 0) {
        pauseKeyHunt = 0;
        msg->ReplaceInt32("key", 16);
        leftCtrlMessage.reset();
        return false;
      }
      Deliver(msg);
      return true;
    default: return false;
  }
}
