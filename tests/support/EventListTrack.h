// A track of two sub-track edit lists, already split into layers and with
// events without ramps, as the mixer asks for it: extents from the events'
// sounds, gains from the events or from a queue the caller gives.
#pragma once

#include <vector>

#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/editlists/MrPlayList.h"
#include "file/ra2424/editlists/SoundEvent.h"

struct GainPoint {
  long long start;
  float gain;
  float slope;
};

class EventListTrack : public PlayableTrackObj {
 public:
  SoundEventList sub[2];
  std::vector<GainPoint> gains[2];

  MrExtentList* GetExtentList(unsigned short i, long long start, unsigned long count,
                              unsigned char reverse, unsigned char create) override {
    auto* list = new MrExtentList;
    SoundEventList& l = sub[i];
    long long t = start;
    long long const end = start + static_cast<long long>(count);
    while (t < end) {
      SampleIndex off = 0;
      SoundEvent* e = l.FindEvent(t, off);
      if (!e) {
        // Before or after the events: silence up to the list or the range's end.
        long long const stop =
            t < l.GetStartTime() && l.GetStartTime() < end ? l.GetStartTime() : end;
        list->PutExtent(new MrSilenceExtent(static_cast<unsigned long>(stop - t)), reverse);
        t = stop;
        continue;
      }
      long long n = static_cast<long long>(e->GetNumSamples()) - off;
      if (n > end - t) n = end - t;
      e->GetEventSoundData()->SD_GetExtentList(
          e->GetEventOffset() + off, static_cast<unsigned long>(n), list, reverse, create);
      t += n;
    }
    return list;
  }

  PeGainQueue* GetGainQueue(unsigned short i, long long start, unsigned long count,
                            unsigned char reverse, unsigned char) override {
    auto* q = new PeGainQueue;
    if (!gains[i].empty()) {
      for (const GainPoint& p : gains[i])
        q->PutGainPair(new PeGainPair(p.start, p.gain, p.slope), reverse);
      return q;
    }
    // One pair at the start of each event in the range, at its gain.
    SoundEventList& l = sub[i];
    long long at = l.GetStartTime();
    for (SoundEvent* e = l.HeadEvent(); e; e = e->GetNextEvent()) {
      long long const next = at + e->GetNumSamples();
      if (next > start && at < start + static_cast<long long>(count))
        q->PutGainPair(new PeGainPair(at < start ? start : at, e->GetInitGain(), 0), reverse);
      at = next;
    }
    return q;
  }
};

// The track as the mixer meets it: the play list split from one edit list.
struct PlayListTrack : PlayableTrackObj {
  explicit PlayListTrack(SoundEventList* list) : play(list, 1) {}
  MrExtentList* GetExtentList(unsigned short i, long long start, unsigned long count,
                              unsigned char reverse, unsigned char create) override {
    return play.PL_GetExtentList(i, start, count, reverse, create);
  }
  PeGainQueue* GetGainQueue(unsigned short i, long long start, unsigned long count,
                            unsigned char reverse, unsigned char create) override {
    return play.PL_GetGainQueue(i, start, 0, count, reverse, create);
  }
  MrSubtrackedPlayList play;
};
