// The process-wide object of remfold_server: the MIME type table, the
// process-wide lock (which also guards the mount roster) and the palette
// indices the icon painting uses. Made by the first Instance() call, before
// any other thread exists; never destroyed.
#pragma once

#include "platform/support/Locker.h"
#include "remfold/server/MimeTypeTable.h"

class Global {
 public:
  static Global* Instance();

  bool GetSmallIcon(const char* type, uint8 (*icon)[256]);
  bool GetLargeIcon(const char* type, uint8 (*icon)[1024]);
  const char* GetUniqueType(const char* type) { return fTypes.GetUniqueType(type); }
  const char* TypeForExtension(const char* extension) { return fTypes.TypeForExtension(extension); }
  BLocker* Lock() { return &fLock; }

  MimeTypeTable fTypes;
  uint8 fRed;
  uint8 fGreen;
  uint8 fWhite;
  BLocker fLock;

 private:
  Global();
};
