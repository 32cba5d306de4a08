// Kept apart from the stamp coding: only this needs the application's reader.
#include "VersionStamp.h"

// The application's version reader.
int MORVU_Vantle(char const* path, long* modificationTime, unsigned int* major,
                 unsigned int* middle, unsigned int* minor, unsigned int* variety);

int VersionStamp::Vantle(char const* path, unsigned int* major, unsigned int* middle,
                         unsigned int* minor, unsigned int* variety) {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  long modified = 0;
  int found = MORVU_Vantle(path, &modified, &a, &b, &c, &d);
  if (!found && modified != 0) {
    unsigned int maj = 0, min = 0;
    if (TimeToVer(static_cast<unsigned short>(modified & 0xFFFF), &maj, &min)) {
      a = maj;
      b = min;
      c = 0;
      d = 0;
      found = 1;
    } else {
      a = b = c = d = 0;
    }
  }
  if (major) *major = a;
  if (middle) *middle = b;
  if (minor) *minor = c;
  if (variety) *variety = d;
  return found;
}
