// What the track and OpenTL parts use of the edit-list handler so far: the
// format tag of a track's sort string.
#pragma once

#include <string>

class TrackQueryInfo;

class EventListHandler {
 public:
  // Appends " [device:folder,TL]" (the folder only on Mac volumes) or
  // " [device,TL]".
  static void AppendFormatInfo(TrackQueryInfo* info, std::string& text);
};
