// Application-kit facade: the type codes of message fields and the message
// codes the platform itself sends, as far as the recorder uses them.
#pragma once

#include "platform/kernel/OS.h"

// A four-character code, first character in the high byte ('LONG').
constexpr uint32 B_FOUR_CHAR(const char (&c)[5]) {
  return (uint32(uint8(c[0])) << 24) | (uint32(uint8(c[1])) << 16) | (uint32(uint8(c[2])) << 8) |
         uint32(uint8(c[3]));
}

enum : uint32 {
  B_ANY_TYPE = B_FOUR_CHAR("ANYT"),
  B_BOOL_TYPE = B_FOUR_CHAR("BOOL"),
  B_INT8_TYPE = B_FOUR_CHAR("BYTE"),
  B_INT16_TYPE = B_FOUR_CHAR("SHRT"),
  B_INT32_TYPE = B_FOUR_CHAR("LONG"),
  B_INT64_TYPE = B_FOUR_CHAR("LLNG"),
  B_FLOAT_TYPE = B_FOUR_CHAR("FLOT"),
  B_DOUBLE_TYPE = B_FOUR_CHAR("DBLE"),
  B_STRING_TYPE = B_FOUR_CHAR("CSTR"),
  B_MESSAGE_TYPE = B_FOUR_CHAR("MSGG"),
  B_RAW_TYPE = B_FOUR_CHAR("RAWT"),
  B_MESSENGER_TYPE = B_FOUR_CHAR("MSNG"),
  B_POINT_TYPE = B_FOUR_CHAR("BPNT"),
};

enum : uint32 {
  B_QUIT_REQUESTED = B_FOUR_CHAR("_QRQ"),
  B_ABOUT_REQUESTED = B_FOUR_CHAR("_ABR"),
  B_READY_TO_RUN = B_FOUR_CHAR("_RTR"),
  B_ARGV_RECEIVED = B_FOUR_CHAR("_ARG"),
  B_APP_ACTIVATED = B_FOUR_CHAR("_ACT"),
  // The input events of the mouse ("when", "where", "buttons", "modifiers").
  B_MOUSE_DOWN = B_FOUR_CHAR("_MDN"),
  B_MOUSE_UP = B_FOUR_CHAR("_MUP"),
  B_MOUSE_MOVED = B_FOUR_CHAR("_MMV"),
  B_MOUSE_WHEEL_CHANGED = B_FOUR_CHAR("_MWC"),
};

// Messages a looper's port holds before writers wait.
#define B_LOOPER_PORT_DEFAULT_CAPACITY 200
