// Interface-kit facade: the message codes of key, mouse and pulse messages
// that the platform delivers to a window, as far as the recorder uses them.
// A key message holds the int32 "key" (the key code, Keys.h).
#pragma once

#include "platform/app/AppDefs.h"

enum : uint32 {
  B_KEY_DOWN = B_FOUR_CHAR("_KYD"),
  B_KEY_UP = B_FOUR_CHAR("_KYU"),
  B_UNMAPPED_KEY_DOWN = B_FOUR_CHAR("_UKD"),
  B_UNMAPPED_KEY_UP = B_FOUR_CHAR("_UKU"),
  B_PULSE = B_FOUR_CHAR("_PUL"),
};
