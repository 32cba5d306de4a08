// A small settings file of the platform's settings folder, held in memory as
// a message: read when the object is built, written back when it goes away.
// "Morvu24_prefs" holds the few machine settings needed before the
// recorder's own volumes are mounted; the crash-recovery settings use the
// same class.
//
// The file is one flattened message (docs/flattened-message.md) with the
// code 'pref'. It is written to "<name>.tmp", flushed and renamed over the
// file, so a program killed while writing leaves the old file or the new one.
// A file that is there but cannot be loaded (cut short, bad magic, length or
// checksum, a folder, unreadable) is logged ("init check failed"), moved to
// "<name>.damaged" (or "<name>.damaged-N") and the object starts empty, so
// its owner writes its defaults and the old bytes are kept.
#pragma once

#include "platform/app/Message.h"
#include "platform/storage/Path.h"

// The recorder's settings file.
#define MORVU_PREFS_FILE "Morvu24_prefs"

class TPreferences : public BMessage {
 public:
  explicit TPreferences(const char* name);
  ~TPreferences() override;
  TPreferences(const TPreferences&) = delete;
  TPreferences& operator=(const TPreferences&) = delete;

  // 0 when the file was found and loaded.
  status_t InitCheck() const { return status; }
  // Only read: nothing is written back (a missing file stays missing).
  void ReadOnly() { path.Unset(); }

  // Each replaces value 0 of the field when the field has that type, or adds
  // the field when there is none; B_BAD_TYPE when it has another type.
  status_t SetBool(const char* name, bool value);
  status_t SetInt8(const char* name, int8 value);
  status_t SetInt16(const char* name, int16 value);
  status_t SetInt32(const char* name, int32 value);
  status_t SetInt64(const char* name, int64 value);
  status_t SetFloat(const char* name, float value);
  status_t SetDouble(const char* name, double value);
  status_t SetString(const char* name, const char* value);
  status_t SetMessage(const char* name, const BMessage* value);

 private:
  void SetAside(const char* reason);

  BPath path;       // the file (a system path); unset when the folder was not found
  status_t status;  // of the last loading step
};
