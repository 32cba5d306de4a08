// A track's edit list stored into a project on a host volume with the
// OpenTL writer, as the track library leaves a saved track.
#pragma once

#include <cstdlib>
#include <string>

#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackObj.h"

namespace testsupport {

// The track at index (0 on) under the given name.
inline void StoreTrack(mxProject* song, char const* volumeName, char const* name, int index,
                       SoundEventList* list) {
  TrackObj track;
  track.SetTrackName(name);
  track.InstallNewEditList(list, 0);
  char* ds = song->GenerateUniqueEDLFileName(volumeName, name);
  TrackQueryInfo record(std::to_string(index + 1).c_str(), name, song->GetProjectId(), volumeName,
                        ds);
  std::free(ds);
  record.SetOrigTrackIndex(static_cast<unsigned short>(index));
  EventListHandler::GlobalPointer()->StoreEventInfo(&record, &track);
}

}  // namespace testsupport
