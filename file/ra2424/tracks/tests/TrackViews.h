// What the track tests compare a track by: its event list as the writer
// puts it in a project file, and its sounding events as "start+length@offset;".
// Also a track made of given events.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "file/ra2424/editlists/SoundEvent.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TrackObj.h"

namespace trackviews {

inline std::string TrackText(TrackObj* t) {
  TLEDLWriter w;
  unsigned long n = 0;
  char* text = w.WriteEDL(t, n, 0);
  std::string out(text, n);
  std::free(text);
  return out;
}

inline std::string Events(TrackObj* t) {
  std::unique_ptr<SoundEventList> list(t->GetEditListCopy());
  std::string out;
  long long at = list->GetStartTime();
  for (SoundEvent* e = list->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!e->IsSilence())
      out += std::to_string(at) + "+" + std::to_string(e->GetNumSamples()) + "@" +
             std::to_string(e->GetEventOffset()) + ";";
    at += e->GetNumSamples();
  }
  return out;
}

// A track whose edit list is `list` (the track's from then on), named
// `name` when one is given.
inline std::unique_ptr<TrackObj> TrackOf(SoundEventList* list, const char* name = nullptr) {
  auto t = std::make_unique<TrackObj>();
  if (name) t->SetTrackName(name);
  t->InstallNewEditList(list, 0);
  return t;
}

// A track whose edit list is these events, in order.
inline std::unique_ptr<TrackObj> TrackOf(std::initializer_list<SoundEvent*> events) {
  auto* l = new SoundEventList;
  for (SoundEvent* e : events) l->Append(e);
  return TrackOf(l);
}

}  // namespace trackviews
