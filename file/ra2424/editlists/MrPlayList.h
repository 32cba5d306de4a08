// A track's edit list split for rendering: at most two sub-tracks that do
// not overlap themselves, each with a gain envelope carrying the events'
// ramps and gains. For a range, a sub-track answers which samples to read
// (an extent list) and how to scale them (a gain queue); the mixer sums the
// two. Shaped ramps longer than 1,024 samples are laid out as curves of
// straight segments; the list's gain and mute automation is folded in.
#pragma once

#include <cstdint>

#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/editlists/MrGainList.h"
#include "file/ra2424/editlists/PeGainQueue.h"
#include "file/ra2424/editlists/SoundEvent.h"

class MrSubtrack {
 public:
  // Takes both.
  MrSubtrack(SoundEventList* list, MrGainList* envelope);
  MrSubtrack(const MrSubtrack&) = delete;
  MrSubtrack& operator=(const MrSubtrack&) = delete;
  ~MrSubtrack();

  SoundEvent* FindFirstEventInRange(long long start, unsigned long count, long long& offset,
                                    unsigned long& leading, unsigned long& trailing);
  MrExtentList* GetExtentList(long long start, unsigned long count, unsigned char reverse,
                              unsigned char create);
  MrGainNode* FindFirstGainNodeInRange(long long start, long long count);
  PeGainQueue* GetGainQueue(long long start, long long slip, unsigned long count,
                            unsigned char reverse, unsigned char create);
  PeGainQueue* GetForwardGainQueue(long long start, long long slip, unsigned long count);
  PeGainQueue* GetReverseGainQueue(long long start, long long slip, unsigned long count);
  void ApplyMuteAutomation(MuteList* mutes);
  void ApplyVolumeAutomation(GainList* gains);

  SoundEventList* GetEventList() const { return mList; }
  MrGainList* GetGainList() const { return mEnvelope; }

  struct EventLocation {
    SoundEvent* mEvent = nullptr;
    long long mPosition = 0;
    long long mOffset = 0;
  };

 private:
  // The event holding t (from its cached neighbourhood when it can).
  SoundEvent* Locate(long long t, long long& offset);

  SoundEventList* mList;
  EventLocation mLocations[2];
  int mLastUsed = 0;
  MrGainList* mEnvelope;
  MrGainNode* mCursor;
};

class MrPlayList {
 public:
  MrPlayList() {}
  MrPlayList(const MrPlayList&) = delete;
  MrPlayList& operator=(const MrPlayList&) = delete;
  // One silence extent of the range (none for 0).
  virtual MrExtentList* PL_GetExtentList(unsigned short subtrack, long long start,
                                         unsigned long count, unsigned char reverse,
                                         unsigned char create);
  // One pair: (start, gain 0, slope 0).
  virtual PeGainQueue* PL_GetGainQueue(unsigned short subtrack, long long start, long long slip,
                                       unsigned long count, unsigned char reverse,
                                       unsigned char create);
  virtual ~MrPlayList() {}
};

class MrSubtrackedPlayList : public MrPlayList {
 public:
  // Splits the list into its two sub-tracks; with the flag, muted events
  // are left out.
  MrSubtrackedPlayList(SoundEventList* list, unsigned char muteFlag);
  ~MrSubtrackedPlayList() override;
  MrExtentList* PL_GetExtentList(unsigned short subtrack, long long start, unsigned long count,
                                 unsigned char reverse, unsigned char create) override;
  PeGainQueue* PL_GetGainQueue(unsigned short subtrack, long long start, long long slip,
                               unsigned long count, unsigned char reverse,
                               unsigned char create) override;
  MrSubtrack* GetSubtrack(int i) const { return mSub[i]; }

 private:
  MrSubtrack* mSub[2];
};

// The play list of a list whose rendered crossfades play as events of
// their own.
class MrCrossfadedPlayList : public MrPlayList {
 public:
  MrCrossfadedPlayList(SoundEventList* list, unsigned char muteFlag);
  ~MrCrossfadedPlayList() override;
  MrExtentList* PL_GetExtentList(unsigned short subtrack, long long start, unsigned long count,
                                 unsigned char reverse, unsigned char create) override;
  PeGainQueue* PL_GetGainQueue(unsigned short subtrack, long long start, long long slip,
                               unsigned long count, unsigned char reverse,
                               unsigned char create) override;
  MrSubtrackedPlayList* GetPlayList() const { return mPlayList; }

  // A new list: the crossfade entries of rendered events become events,
  // muted events silence when the flag is set; the automation is copied.
  static SoundEventList* GetCrossfadedList(SoundEventList* list, unsigned char muteFlag);

 private:
  MrSubtrackedPlayList* mPlayList;
};
