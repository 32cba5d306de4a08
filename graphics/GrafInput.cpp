// The full screen's keyboard and mouse as a remote: key messages of the
// renderer's window become remote button presses, horizontal mouse
// movement turns the jog wheel.
#include <cmath>
#include <cstring>
#include <memory>

#include "graphics/ViVarovi.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/gui/DisplayServer.h"
#include "platform/gui/GuiDefs.h"
#include "rembus/RemoteBusReceiver.h"

bool (*ViVarovi::keyEmulation)(BMessage*) = nullptr;

namespace {

bool IsKey(uint32 what) {
  return what == B_KEY_DOWN || what == B_KEY_UP || what == B_UNMAPPED_KEY_DOWN ||
         what == B_UNMAPPED_KEY_UP;
}

}  // namespace

void ViVarovi::HandleMouseMessage(BMessage* message) {
  if (message == nullptr) return;
  void const* data = nullptr;
  ssize_t size = 0;
  if (message->FindData("where", B_POINT_TYPE, &data, &size) != B_OK ||
      size < static_cast<ssize_t>(2 * sizeof(float)))
    return;
  float where[2];
  std::memcpy(where, data, sizeof where);
  int const moved = static_cast<int>(where[0]) - lastMouseX;
  if (moved == 0) return;
  REMBUS_curWheel += moved;
  REMBUS_curWheelVelocity = moved;
  REMBUS_QueueEvent(3, 0, static_cast<unsigned>(REMBUS_curWheel), static_cast<unsigned>(moved), 20);
  // The pointer goes back to the middle, whatever the resolution.
  if (mouseWarp != nullptr) mouseWarp(512, 384);
  lastMouseX = 512;
}

void ViVarovi::DispatchMessage(BMessage* message) {
  if (message == nullptr) return;
  if (message->what == B_PULSE && pauseKeyHunt > 0) {
    if (--pauseKeyHunt == 0 && leftCtrlMessage != nullptr) {
      std::unique_ptr<BMessage> held = std::move(leftCtrlMessage);
      MessageReceived(held.get());
    }
    return;
  }
  if (IsKey(message->what)) {
    int32 key = 0;
    message->FindInt32("key", &key);
    if (key == 14) {
      message->ReplaceInt32("key", 105);
    } else if (key == 92) {
      if (pauseKeyHunt > 0 && leftCtrlMessage != nullptr) {
        std::unique_ptr<BMessage> held = std::move(leftCtrlMessage);
        MessageReceived(held.get());
      }
      leftCtrlMessage = std::make_unique<BMessage>(*message);
      pauseKeyHunt = 2;
      return;
    } else if (key == 34 && pauseKeyHunt > 0) {
      pauseKeyHunt = 0;
      message->ReplaceInt32("key", 16);
      leftCtrlMessage.reset();
    }
  }
  MessageReceived(message);
}

void ViVarovi::MessageReceived(BMessage* message) {
  if (message != nullptr && IsKey(message->what) && keyEmulation != nullptr) keyEmulation(message);
}

void ViVarovi::DeliverInput(platform::gui::InputEvent const& e) {
  if (e.type == platform::gui::InputEvent::kKeyDown ||
      e.type == platform::gui::InputEvent::kKeyUp) {
    BMessage m(e.type == platform::gui::InputEvent::kKeyDown ? B_KEY_DOWN : B_KEY_UP);
    m.AddInt32("key", e.key);
    DispatchMessage(&m);
  } else if (e.type == platform::gui::InputEvent::kMouseMoved) {
    // The application hands movement on only while mouse jog is on, and
    // the facade only while the full screen is shown.
    if (REMBUS_mouseJogFlag == 0 || !visible) return;
    BMessage m(B_MOUSE_MOVED);
    float const where[2] = {static_cast<float>(e.x), static_cast<float>(e.y)};
    m.AddData("where", B_POINT_TYPE, where, sizeof where);
    HandleMouseMessage(&m);
  }
}

void ViVarovi::Pulse() {
  BMessage m(B_PULSE);
  DispatchMessage(&m);
}
