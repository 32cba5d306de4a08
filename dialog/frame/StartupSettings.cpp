// The settings read at start-up, written one key at a time.
#include "dialog/frame/StartupSettings.h"

#include "TPreferences.h"
#include "platform/kernel/OS.h"

void MORVU_StoreStartupSetting(char const* key, int32_t value) {
  TPreferences prefs(MORVU_PREFS_FILE);
  if (prefs.InitCheck() != B_OK) {
    prefs.SetInt64("last_used", int64(real_time_clock()));
    prefs.SetInt32("use_count", 1);
    prefs.SetString("user_string", "Morvu24");
    prefs.SetInt32("graphics_resolution", 1);
    prefs.SetInt32("remote_port_mode", 1);
  }
  prefs.SetInt32(key, value);
}
