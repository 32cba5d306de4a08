// The browse tree of stored tracks: one "Full" list of every track found on
// the mounted foreign volumes, rebuilt when a mount or dismount marks it,
// records added and removed in place by the event-list handler, queries by
// project, volume or key that hand out copies, a cursor walking the tree
// level by level for the menus, and an export as a bracketed text.
#pragma once

#include <string>

#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/volumes/VolumeTypes.h"

class TrackQueryManager {
 public:
  enum { kNumFormats = 9, kMaxLevels = 6 };
  static constexpr unsigned short kNoSlot = 255;
  // Level names by format and level - 1.
  static const char* const cTrackLevelName[kNumFormats][kMaxLevels];

  static void SetDirty();
  static bool IsDirty();
  static void UpdateQueryList();

  // A copy goes into the full list; the caller keeps the record.
  static void AddTrackQueryInfo(TrackQueryInfo* info);
  // The copy's slot is `slot` when the record's project is a machine's
  // current project and the slot is at most 163, else none.
  static void AddTrackQueryInfo(TrackQueryInfo* info, unsigned short slot);
  // The list takes the record itself.
  static void PutTrackQueryInfo(TrackQueryInfo* info);
  // False when no record has the record's key.
  static bool RemoveTrackQueryInfo(TrackQueryInfo* info);
  // The full list's record (not a copy).
  static TrackQueryInfo* FindQueryInfo(const char* key);
  static TrackQueryInfo* FindQueryInfo(unsigned short index);
  static TrackQueryInfo* CopyQueryInfo(const char* key);
  // The full list itself, as it stands (tests and the menus).
  static TrackQueryList* GetRegistered();

  // New lists of copies, owned by the caller.
  static TrackQueryList* GetQueryList();
  static TrackQueryList* GetQueryList(const char* volumeName);
  static TrackQueryList* GetProjectList(const char* projectId, const char* volumeName);
  static TrackQueryList* GetQueryList(const char* key, unsigned char level);

  static void AddSortAttribute(EDLFormat format, const char* name);
  static const char* GetNextSortAttribute(EDLFormat format, const char* previous);
  static int NumLevels(EDLFormat format);

  // Keys and sort strings: tokens joined by the separator.
  static bool KeyEqual(const char* key, const char* s);
  static int KeyLevel(const char* key);
  static TrackQueryInfo* KeyStart(const char* key, unsigned char lock);
  static TrackQueryInfo* KeyNext(const char* key, TrackQueryInfo* r, unsigned char lock);
  static TrackQueryInfo* KeyPrev(const char* key, TrackQueryInfo* r);
  static TrackQueryInfo* LevelStart(const char* key);
  static TrackQueryInfo* LevelNext(const char* key, TrackQueryInfo* r);
  static TrackQueryInfo* LevelPrev(const char* key, TrackQueryInfo* r);
  // The first n tokens of s (no trailing separator).
  static std::string FirstTokens(const char* s, int n);

  // The menu: 0 down, 1 up, 2 top; items 0 next, 1 previous, 2 first.
  static void SelectTrackMenuLevel(int direction);
  static bool SelectTrackMenuItem(int which);
  static unsigned char GetTrackMenuLevel();
  static unsigned char GetNumAvailLevels();
  static bool AtMenuTrackLevel();
  static int GetTrackMenuItemFormat();
  static void GetTrackMenuItemName(char* out);
  static const char* GetTrackMenuItemId();
  static unsigned short GetTrackMenuItemIndex();

  // A new buffer (delete[]) holding the list as nested groups; not
  // terminated by a zero byte.
  static char* QueryListToMsgBuff(TrackQueryList* list, unsigned long& length);
  static char* QueryInfoToMsgBuff(TrackQueryInfo* info, unsigned long& length);

  // Forgets the tree, the cursor and the sort attributes added (tests).
  static void Reset();
};
