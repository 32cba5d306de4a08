// The settings file "Morvu24_prefs" as the program reads it before the
// application runs.
#include <cstdio>
#include <cstring>

#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "app/MorvuApp.h"
#include "TPreferences.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/OS.h"

namespace {

// The only digital-link type the settings can select (type II).
constexpr unsigned long kAdatLinkTypeII = 0x112ADA36;

// Any lookup failure, not just a missing entry, gives the fallback, so the caller can't tell a
// stored value from a substituted one.
int32 Int32Or(TPreferences const& prefs, char const* name, int32 fallback) {
  int32 value = 0;
  return prefs.FindInt32(name, &value) == B_OK ? value : fallback;
}

// The identifier names a folder, so only a plain name does: no separator,
// no "." or "..", no control characters.
bool IsPlainName(char const* text) {
  // The empty string is refused here because the loop below would run zero times and accept it.
  if (text[0] == '\0' || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return false;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would compare as -61, fall
  // below 0x20 and be refused as a control character.
  for (char const* c = text; *c != '\0'; ++c)
    if (*c == '/' || static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  return true;
}

// Sets the identifier and the recovery folder together, so the two can't disagree. Null means the
// settings hold no identifier and leaves it empty.
void SetUnitIdentifier(char const* identifier) {
  if (identifier == nullptr) {
    MORVU_unitIdentifier[0] = '\0';
    std::snprintf(MORVU_cftFolder, sizeof MORVU_cftFolder, "CFT_MORVU");
    return;
  }
  std::snprintf(MORVU_unitIdentifier, sizeof MORVU_unitIdentifier, "%s", identifier);
  // The test runs on the stored copy, after snprintf has cut it to the buffer's size, so the
  // folder is built from exactly the text that was checked. "A7" gives "CFT_A7"; "A/7" stays as
  // the identifier but gives "CFT_MORVU".
  if (IsPlainName(MORVU_unitIdentifier)) {
    std::snprintf(MORVU_cftFolder, sizeof MORVU_cftFolder, "CFT_%s", MORVU_unitIdentifier);
  } else {
    // An empty identifier is what new settings start with, so it takes the common folder without a
    // message.
    if (MORVU_unitIdentifier[0] != '\0')
      std::fprintf(stderr,
                   "Morvu24: unit identifier is no plain name; recovery folder CFT_MORVU\n");
    std::snprintf(MORVU_cftFolder, sizeof MORVU_cftFolder, "CFT_MORVU");
  }
}

// A disk counts when it holds more than one file-system partition.
bool Mounts(char const* rawDevice) { return MountDevice(rawDevice, true) > 1; }

}  // namespace

void MorvuApp_SetDefaultSettings(TPreferences* prefs) {
  prefs->SetString("serial_number", "");
  prefs->SetInt64("last_used", int64(real_time_clock()));
  prefs->SetInt32("use_count", 0);
  prefs->SetString("user_string", "Morvu24");
  prefs->SetInt32("graphics_resolution", 1);
  prefs->SetInt32("remote_port_mode", 1);
  prefs->SetString("DVDCD_file_system", "ISO 9660");
  prefs->SetString("DVDCD_preparer", "De-Devezoza");
  prefs->SetString("DVDCD_Publisher", "Vi Rarudidedu");
  prefs->SetString("DVDCD_volname", "QeTest Vol");
  prefs->SetInt32("DVDCD_printsize", 1);
  prefs->SetInt32("DVDCD_fifosize", 0x400000);
  prefs->SetInt32("DVDCD_writerspeed", 2);
  prefs->SetInt32("DVDCD_burnproof", 0);
  prefs->SetInt32("DVDCD_fixate", 1);
  prefs->SetInt32("DVDCD_overburning", 0);
  prefs->SetInt32("DVDCD_dao", 1);
  prefs->SetInt32("DVDCD_simulation", 1);
  prefs->SetInt32("DVDCD_multisession", 0);
  prefs->SetInt32("record_recovery_mode", 1);
}

void MorvuApp_ReadSettings() {
  TPreferences prefs(MORVU_PREFS_FILE);
  // The defaults go into the same object, so the reads below handle a new file and an existing one
  // alike.
  if (prefs.InitCheck() != B_OK) MorvuApp_SetDefaultSettings(&prefs);

  int32 const useCount = Int32Or(prefs, "use_count", 0);
  MORVU_grafixResolution = Int32Or(prefs, "graphics_resolution", 1);
  // The fallback 0 applies when a readable file lacks this entry; a new file gets 1 from the
  // defaults.
  MORVU_remoteCommPort = Int32Or(prefs, "remote_port_mode", 0);
  char const* identifier = nullptr;
  if (prefs.FindString("serial_number", &identifier) != B_OK) identifier = nullptr;
  SetUnitIdentifier(identifier);
  unsigned long const linkType =
      static_cast<unsigned long>(static_cast<uint32>(Int32Or(prefs, "adatlink_type", 0)));
  // Any value other than the type II constant, including a missing entry, becomes 0.
  T31_adatLinkType = linkType == kAdatLinkTypeII ? kAdatLinkTypeII : 0;
  MORVU_useCFTFlag = Int32Or(prefs, "record_recovery_mode", 0);

  // No record recovery without a system disk; the stored setting stays.
  if (!Mounts("/dev/disk/ide/ata/0/master/0/raw") && !Mounts("/dev/disk/ide/ata/0/slave/0/raw"))
    MORVU_useCFTFlag = 0;

  // The count is the one read before this start is added: a new file gives 0 here and stores 1, so
  // the next start skips this.
  if (useCount == 0) MORVU_showNewVerReadMe = 1;

  prefs.SetString("serial_number", MORVU_unitIdentifier);
  prefs.SetInt64("last_used", int64(real_time_clock()));
  prefs.SetInt32("use_count", useCount + 1);
  prefs.SetString("user_string", "Morvu24");
  // Writing the value in use makes a fallback permanent: an entry that was missing is found at the
  // next start.
  prefs.SetInt32("graphics_resolution", MORVU_grafixResolution);
  prefs.SetInt32("remote_port_mode", MORVU_remoteCommPort);
  // Written back when prefs goes.
}
