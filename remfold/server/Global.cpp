// The process-wide object of remfold_server: the MIME type table.
#include "remfold/server/Global.h"

namespace {

// The server has no screen: colours map into a 6 x 6 x 6 cube that starts at
// index 16 of the 8-bit colour map, as the volume's icons are painted in it.
uint8 IndexForColor(uint8 r, uint8 g, uint8 b) {
  auto level = [](uint8 v) { return (v * 5 + 127) / 255; };
  return uint8(16 + 36 * level(r) + 6 * level(g) + level(b));
}

}  // namespace

Global::Global()
    : fRed(IndexForColor(255, 0, 0)),
      fGreen(IndexForColor(0, 255, 0)),
      fWhite(IndexForColor(255, 255, 255)),
      fLock("remfold_global") {}

Global* Global::Instance() {
  static Global* instance = new Global;
  return instance;
}

bool Global::GetSmallIcon(const char* type, uint8 (*icon)[256]) {
  if (!fLock.Lock()) return false;
  bool const found = fTypes.GetSmallIcon(type, icon);
  fLock.Unlock();
  return found;
}

bool Global::GetLargeIcon(const char* type, uint8 (*icon)[1024]) {
  if (!fLock.Lock()) return false;
  bool const found = fTypes.GetLargeIcon(type, icon);
  fLock.Unlock();
  return found;
}
