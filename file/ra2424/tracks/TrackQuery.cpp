// Track queries: the records that name a stored track and the lists the scans fill.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"

// ---- records -------------------------------------------------------------------------

void TrackQueryInfo::UpdateInfoId() {
  // Without a data set or a volume name the track id alone becomes the key. The 511 characters
  // kept here and at the end leave room for the zero byte in a 512 byte buffer.
  if (mDataSetName.empty() || mVolumeName.empty()) {
    mInfoId = mTrackId.substr(0, 511);
    return;
  }
  std::string dataSet = mDataSetName.substr(0, 255);
  // DOS volumes do not keep the letter case of names.
  Volume* v = gVolumeManager ? gVolumeManager->FindVolume(mVolumeName.c_str()) : nullptr;
  // The data set name is raised to upper case here so that two spellings of one DOS name give the
  // same key. A volume that is not mounted, or no volume manager, leaves the letters as they are.
  if (v && v->GetVolumeType() == kFat32Volume)
    for (char& c : dataSet) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The parts are joined in the order track id, track name, data set, volume. An empty track name
  // is left out together with its separator, so such a key has three parts instead of four.
  std::string key = mTrackId;
  if (!mTrackName.empty()) key += kTrackKeySeparator + mTrackName;
  key += kTrackKeySeparator + dataSet + kTrackKeySeparator + mVolumeName;
  mInfoId = key.substr(0, 511);
}

// Copies the name up to its first unprintable character. The buffer must hold that many characters
// and a zero byte, as no size is passed in.
void TrackQueryInfo::GetTrackName(char* out) const {
  size_t n = 0;
  while (n < mTrackName.size() && std::isprint(static_cast<unsigned char>(mTrackName[n]))) ++n;
  std::memcpy(out, mTrackName.data(), n);
  out[n] = 0;
}

// Tokens count from 1. With / for the separator, "A/B/C" and n = 2 pass one separator, set the
// start to 2, find the end at 3 and give "B". Token 0 or one past the last gives an empty string,
// which is why the buffer is cleared first.
void TrackQueryInfo::ExtractSortToken(char* out, unsigned char n) const {
  out[0] = 0;
  if (n == 0) return;
  size_t at = 0;
  for (unsigned char i = 1; i < n; ++i) {
    at = mSortString.find(kTrackKeySeparator, at);
    if (at == std::string::npos) return;
    ++at;
  }
  size_t const end = mSortString.find(kTrackKeySeparator, at);
  std::string const token =
      mSortString.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::memcpy(out, token.c_str(), token.size() + 1);
}

// Gives the first n tokens joined, where ExtractSortToken gives the n-th one alone.
void TrackQueryInfo::ExtractSortCompareString(char* out, unsigned char n) const {
  std::string const s = TrackQueryManager::FirstTokens(mSortString.c_str(), n);
  std::memcpy(out, s.c_str(), s.size() + 1);
}

// ---- the manager's state -------------------------------------------------------------

namespace {

// The state shared by the whole query manager. Functions that hold the lock call others that take
// it again, as UpdateQueryList does with LevelNext, so the owning thread must be able to obtain it
// more than once.
struct QueryState {
  CMutex lock{const_cast<char*>("TrackQueries")};
  TrackQueryList* full = new TrackQueryList("Full");
  // Set from the volume manager's thread under its own locks: no lock here.
  std::atomic<bool> dirty{true};
  // Must be cleared or moved before its record or the full list is deleted.
  TrackQueryInfo* cursor = nullptr;  // inside the full list
  std::string key;                   // the menu's current key
  std::vector<std::string> attributes[TrackQueryManager::kNumFormats];

  QueryState() { ResetAttributes(); }
  ~QueryState() { delete full; }
  void ResetAttributes() {
    for (auto& a : attributes) a.clear();
    // Format 7 starts with four levels; the other formats have none until AddSortAttribute gives
    // them some.
    attributes[7] = {"File", "Folder", "Path", "Track"};
  }
};

// Built on first use, so it does not depend on the order in which static objects of other files
// are set up.
QueryState& State() {
  static QueryState state;
  return state;
}

// Holds the query lock for a scope. With take = false it does nothing, for callers of KeyStart and
// KeyNext that already have the lock; the flag is remembered so that the destructor releases only
// what was obtained.
struct Hold {
  explicit Hold(bool take = true) : taken(take) {
    if (taken) State().lock.obtain(TL_WAIT_FOREVER);
  }
  ~Hold() {
    if (taken) State().lock.release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool taken;
};

// The slot where the track is loaded now, on either machine.
unsigned short LoadedSlot(TrackQueryInfo* r) {
  unsigned long machine = 0;
  return TrackManager::GetLoadedTrackIndexAndDoc(r, machine);
}

// The record's parent group: its first level - 1 tokens.
std::string Parent(const char* key) {
  // A key of one token has the empty string as its parent, and KeyEqual matches that with every
  // record.
  int const level = TrackQueryManager::KeyLevel(key);
  return TrackQueryManager::FirstTokens(key, level > 0 ? level - 1 : 0);
}

void Quoted(std::string& out, const char* text) {
  out += '"';
  // Null is written as an empty pair of quotes. A backslash goes before quotes and backslashes, so
  // the end of the text can be told from a quote inside it.
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  out += '"';
}

std::string Token(TrackQueryInfo* r, int n) {
  char token[512];
  r->ExtractSortToken(token, static_cast<unsigned char>(n));
  return token;
}

// The nearest record after r (forward) or before it that leaves key's group
// but stays in r's parent group; null past that parent.
TrackQueryInfo* LevelStep(const char* key, TrackQueryInfo* r, bool forward) {
  // With / for the separator, key "A/B" and r in "A/B/1", a forward step passes over "A/B/2",
  // returns "A/C/1", and gives null if "D/1" comes first. A backward step returns the last record
  // of the group before, not its first; SelectTrackMenuItem corrects for that.
  if (!r) return nullptr;
  Hold hold;
  // The parent comes from r and not from the key. For a key of one token it is empty, so the step
  // may go anywhere in the list.
  std::string const parent =
      TrackQueryManager::FirstTokens(r->GetSortString(), TrackQueryManager::KeyLevel(key) - 1);
  TrackQueryList* full = State().full;
  for (TrackQueryInfo* n = forward ? full->GetNext(r) : full->GetPrev(r); n;
       n = forward ? full->GetNext(n) : full->GetPrev(n)) {
    if (!TrackQueryManager::KeyEqual(parent.c_str(), n->GetSortString())) return nullptr;
    if (!TrackQueryManager::KeyEqual(key, n->GetSortString())) return n;
  }
  return nullptr;
}

}  // namespace

// The row is the format and the column the level - 1; empty strings fill the levels a format
// lacks. The export takes its group titles from here, while the number of levels comes from the
// attribute lists.
const char* const TrackQueryManager::cTrackLevelName[kNumFormats][kMaxLevels] = {
    {"Project", "Episode", "Act", "Version", "Device", "Track"},
    {"File", "Folder", "Path", "Track", "", ""},
    {"File", "Folder", "Path", "Track", "", ""},
    {"Project", "Volume", "Track", "", "", ""},
    {"Project", "Track", "", "", "", ""},
    {"Project", "Volume", "Track", "", "", ""},
    {"File", "Folder", "Path", "Track", "", ""},
    {"Project", "Folder", "Path", "Track", "", ""},
    {"", "", "", "", "", ""},
};

void TrackQueryManager::SetDirty() { State().dirty = true; }

bool TrackQueryManager::IsDirty() { return State().dirty; }

// The list, cursor and key go together, since the cursor points into the list. The tree is left
// marked, so the next query scans the volumes again.
void TrackQueryManager::Reset() {
  Hold hold;
  QueryState& s = State();
  delete s.full;
  s.full = new TrackQueryList("Full");
  s.cursor = nullptr;
  s.key.clear();
  s.dirty = true;
  s.ResetAttributes();
}

// The pointer is good only until UpdateQueryList rebuilds the tree or Reset is called, as both
// delete this list.
TrackQueryList* TrackQueryManager::GetRegistered() { return State().full; }

// Rebuilds the tree when it is marked; otherwise the records stay and their slot numbers alone are
// looked up again. The cursor is carried over by key, because its record is deleted with the old
// list.
void TrackQueryManager::UpdateQueryList() {
  QueryState& s = State();
  bool goTop = false;
  {
    Hold hold;
    // Cleared first: a mark made while the tree is rebuilt is kept.
    if (!s.dirty.exchange(false)) {
      for (TrackQueryInfo* r = s.full->Head(); r; r = s.full->GetNext(r))
        r->SetTrackIndex(LoadedSlot(r));
      return;
    }
    // The cursor is found again by its key, else by a former neighbour's.
    std::vector<std::string> keep;
    if (s.cursor) {
      // The ids are copied as strings, since the old records are gone by the time they are looked
      // up. Their order is the order of preference: the cursor itself, then the next group, then
      // the previous one.
      keep.push_back(s.cursor->GetInfoId());
      if (TrackQueryInfo* n = LevelNext(s.key.c_str(), s.cursor)) keep.push_back(n->GetInfoId());
      if (TrackQueryInfo* p = LevelPrev(s.key.c_str(), s.cursor)) keep.push_back(p->GetInfoId());
      s.cursor = nullptr;
    }
    delete s.full;
    s.full = new TrackQueryList("Full");
    if (gVolumeManager) {
      for (int type = kNativeVolume; type <= kMorvuVolume; ++type) {
        // Foreign disks (Mac, DOS) and the host folders that hold projects;
        // the recorder's own disk is where conversions write, never a source.
        if (type != kNativeVolume && type != kMacVolume && type != kFat32Volume) continue;
        VolumeList* table = gVolumeManager->GetVolTable(static_cast<VolumeType>(type));
        // The scan ends between two volumes once the track library is closed, which leaves the
        // list with what was found so far. A type without a table is passed over.
        for (Volume* v = table ? table->GetFirstVolume() : nullptr;
             v && !TrackLibraryLife::Closed(); v = table->GetNextVolume(v))
          v->FillQueryList(7, s.full);
      }
    }
    for (const std::string& k : keep)
      if ((s.cursor = s.full->FindQueryInfo(k.c_str()))) break;
    // When none of the kept ids is found, the menu starts over at the first record with a key of
    // one token. An empty tree clears the key as well.
    if (!s.cursor && (s.cursor = s.full->Head())) s.key = FirstTokens(s.cursor->GetSortString(), 1);
    if (!s.cursor) s.key.clear();
    // A cursor with an empty key arises when AddTrackQueryInfo set the cursor before a menu level
    // was chosen, as it leaves the key alone.
    goTop = s.cursor && s.key.empty();
  }
  // Called after the block has released the lock, since SelectTrackMenuLevel(2) comes back into
  // UpdateQueryList.
  if (goTop) SelectTrackMenuLevel(2);
}

void TrackQueryManager::AddTrackQueryInfo(TrackQueryInfo* info) {
  if (!info) return;
  TrackQueryInfo* copy = info->CopyTrackQueryInfo();
  // A slot the record already carries is kept; the loaded slot is looked up only when it has none.
  if (copy->GetTrackIndex() == kNoSlot) copy->SetTrackIndex(LoadedSlot(copy));
  Hold hold;
  State().full->Put(copy);
  // The first record added gives the menu a cursor. The key is not set here, so GetTrackMenuLevel
  // still reports 255 until a level is selected.
  if (!State().cursor) State().cursor = State().full->Head();
}

void TrackQueryManager::AddTrackQueryInfo(TrackQueryInfo* info, unsigned short slot) {
  if (!info) return;
  TrackQueryInfo* copy = info->CopyTrackQueryInfo();
  unsigned long machine = 0;
  bool const current =
      gVolumeManager && gVolumeManager->IsACurrentProject(info->GetProjectId(), machine);
  copy->SetTrackIndex(current && slot <= 163 ? slot : kNoSlot);
  Hold hold;
  State().full->Put(copy);
  if (!State().cursor) State().cursor = State().full->Head();
}

// Leaves the slot number and the cursor as they are, unlike the two adds. The caller must not
// delete the record afterwards.
void TrackQueryManager::PutTrackQueryInfo(TrackQueryInfo* info) {
  if (!info) return;
  Hold hold;
  State().full->Put(info);
}

bool TrackQueryManager::RemoveTrackQueryInfo(TrackQueryInfo* info) {
  if (!info) return false;
  {
    Hold hold;
    QueryState& s = State();
    // The search goes by key, so the caller may pass a copy instead of the list's own record.
    TrackQueryInfo* r = s.full->FindQueryInfo(info->GetInfoId());
    if (!r) return false;
    // The cursor has to move before the record is unlinked, while its neighbours can still be
    // reached.
    if (r == s.cursor) {
      int level = KeyLevel(s.key.c_str());
      if (level > 0) --level;
      std::string const p = FirstTokens(info->GetSortString(), level);
      TrackQueryInfo* next = s.full->GetNext(r);
      TrackQueryInfo* prev = s.full->GetPrev(r);
      auto matches = [&](TrackQueryInfo* x) {
        return x && FirstTokens(x->GetSortString(), level) == p;
      };
      // A neighbour in the same parent group is preferred, the next before the previous; failing
      // that any neighbour will do, and null remains when this was the last record. With / for the
      // separator and key "A/B", the parent is "A", so "A/C/1" is taken before a record under "D".
      s.cursor = matches(next) ? next : matches(prev) ? prev : next ? next : prev;
      // Back to the top level; the tree is not scanned again from here.
      s.key = s.cursor ? FirstTokens(s.cursor->GetSortString(), 1) : "";
    }
    s.full->Remove(r);
    // A caller that passed the list's own record gets it back unlinked and now owns it. For a
    // copy, the list's record is deleted here and the copy stays with the caller.
    if (r != info) delete r;
  }
  return true;
}

// The lock covers the search alone. The record may be deleted by a later rebuild or removal, so a
// caller that keeps it longer should use CopyQueryInfo.
TrackQueryInfo* TrackQueryManager::FindQueryInfo(const char* key) {
  Hold hold;
  return State().full->FindQueryInfo(key);
}

TrackQueryInfo* TrackQueryManager::FindQueryInfo(unsigned short index) {
  Hold hold;
  return State().full->FindQueryInfo(index);
}

TrackQueryInfo* TrackQueryManager::CopyQueryInfo(const char* key) {
  Hold hold;
  TrackQueryInfo* r = State().full->FindQueryInfo(key);
  return r ? r->CopyTrackQueryInfo() : nullptr;
}

namespace {
// The common part of the list queries: it brings a marked tree up to date, then copies the records
// that keep accepts. The predicate runs with the lock held. Without a name the new list takes the
// full list's level name.
template <class Keep>
TrackQueryList* Copies(const char* name, Keep keep) {
  if (TrackQueryManager::IsDirty()) TrackQueryManager::UpdateQueryList();
  Hold hold;
  TrackQueryList* full = State().full;
  auto* out = new TrackQueryList(name ? name : full->GetLevelName());
  // Appended in the full list's order, which is rank order already.
  for (TrackQueryInfo* r = full->Head(); r; r = full->GetNext(r))
    if (keep(r)) out->PutTail(r->CopyTrackQueryInfo());
  return out;
}
}  // namespace

TrackQueryList* TrackQueryManager::GetQueryList() {
  return Copies(nullptr, [](TrackQueryInfo*) { return true; });
}

// A null volume name gives an empty list, not the whole tree.
TrackQueryList* TrackQueryManager::GetQueryList(const char* volumeName) {
  return Copies(nullptr, [&](TrackQueryInfo* r) {
    return volumeName && std::strcmp(r->GetVolumeName(), volumeName) == 0;
  });
}

// Here a null volume name means any volume, but a null project gives an empty list. Records
// without a project id are never included.
TrackQueryList* TrackQueryManager::GetProjectList(const char* projectId, const char* volumeName) {
  return Copies(nullptr, [&](TrackQueryInfo* r) {
    if (!*r->GetProjectId() || !projectId || std::strcmp(r->GetProjectId(), projectId) != 0)
      return false;
    return !volumeName || std::strcmp(r->GetVolumeName(), volumeName) == 0;
  });
}

TrackQueryList* TrackQueryManager::GetQueryList(const char* key, unsigned char level) {
  std::string prefix;
  bool found = false;
  {
    // The tree is refreshed before the search, so that a key from a newly mounted volume is found.
    if (IsDirty()) UpdateQueryList();
    Hold hold;
    if (TrackQueryInfo* r = State().full->FindQueryInfo(key)) {
      // The level counts from 0: level 0 collects the records that share the first token, level 1
      // those that share the first two. The prefix is a string of its own, so it still holds if
      // Copies rebuilds the tree.
      prefix = FirstTokens(r->GetSortString(), level + 1);
      found = true;
    }
  }
  return Copies(key, [&](TrackQueryInfo* r) {
    // An unknown key must be caught by the flag, because its empty prefix would match every
    // record.
    return found && KeyEqual(prefix.c_str(), r->GetSortString());
  });
}

void TrackQueryManager::AddSortAttribute(EDLFormat format, const char* name) {
  if (format >= kNumFormats || !name) return;
  Hold hold;
  State().attributes[format].push_back(name);
}

// Walks the names one call at a time. For the starting names of format 7, null gives "File",
// "File" gives "Folder", and "Track" gives null. The pointer leads into the stored list, so an
// added attribute or a Reset can make it invalid.
const char* TrackQueryManager::GetNextSortAttribute(EDLFormat format, const char* previous) {
  if (format >= kNumFormats) return nullptr;
  Hold hold;
  auto& list = State().attributes[format];
  if (!previous) return list.empty() ? nullptr : list.front().c_str();
  // Written as i + 1 < size because size - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    if (list[i] == previous) return list[i + 1].c_str();
  return nullptr;
}

int TrackQueryManager::NumLevels(EDLFormat format) {
  if (format >= kNumFormats) return 0;
  Hold hold;
  return static_cast<int>(State().attributes[format].size());
}

// ---- keys ----------------------------------------------------------------------------

std::string TrackQueryManager::FirstTokens(const char* s, int n) {
  // With / for the separator, "A/B/C" and n = 2 find separators at 1 and 3 and give "A/B". A text
  // with fewer than n tokens comes back whole, and null or n of 0 or less gives an empty string.
  if (!s || n <= 0) return "";
  std::string const text = s;
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    size_t const next = text.find(kTrackKeySeparator, at);
    if (next == std::string::npos) return text;
    if (i == n - 1) return text.substr(0, next);
    at = next + 1;
  }
  return text;
}

// Tests whether s lies in the group named by key. With / for the separator, "A/B" matches "A/B"
// and "A/B/C" but not "A/BC", which is why the character after the prefix is checked. An empty key
// matches everything, even a null s.
bool TrackQueryManager::KeyEqual(const char* key, const char* s) {
  if (!key || !*key) return true;
  size_t const n = std::strlen(key);
  if (!s || std::strlen(s) < n) return false;
  return std::strncmp(s, key, n) == 0 && (s[n] == 0 || s[n] == kTrackKeySeparator);
}

// The level is the number of separators plus one, so an empty key has to be handled apart to give
// 0.
int TrackQueryManager::KeyLevel(const char* key) {
  if (!key || !*key) return 0;
  int n = 1;
  for (const char* c = key; *c; ++c)
    if (*c == kTrackKeySeparator) ++n;
  return n;
}

// Returns the group's first record in list order. Pass 0 for lock only while the query lock is
// held.
TrackQueryInfo* TrackQueryManager::KeyStart(const char* key, unsigned char lock) {
  Hold hold(lock != 0);
  TrackQueryList* full = State().full;
  for (TrackQueryInfo* r = full->Head(); r; r = full->GetNext(r))
    if (KeyEqual(key, r->GetSortString())) return r;
  return nullptr;
}

// Looks at the direct neighbour alone, which is enough because the list's order keeps the records
// of one group together. Null means that the group ends here.
TrackQueryInfo* TrackQueryManager::KeyNext(const char* key, TrackQueryInfo* r, unsigned char lock) {
  Hold hold(lock != 0);
  TrackQueryInfo* n = r ? State().full->GetNext(r) : nullptr;
  return n && KeyEqual(key, n->GetSortString()) ? n : nullptr;
}

TrackQueryInfo* TrackQueryManager::KeyPrev(const char* key, TrackQueryInfo* r) {
  Hold hold;
  TrackQueryInfo* p = r ? State().full->GetPrev(r) : nullptr;
  return p && KeyEqual(key, p->GetSortString()) ? p : nullptr;
}

// Starts at the parent's first record, which may lie in another group than the key's own.
TrackQueryInfo* TrackQueryManager::LevelStart(const char* key) {
  return KeyStart(Parent(key).c_str(), 1);
}

TrackQueryInfo* TrackQueryManager::LevelNext(const char* key, TrackQueryInfo* r) {
  return LevelStep(key, r, true);
}

TrackQueryInfo* TrackQueryManager::LevelPrev(const char* key, TrackQueryInfo* r) {
  return LevelStep(key, r, false);
}

// ---- the menu --------------------------------------------------------------------------

unsigned char TrackQueryManager::GetTrackMenuLevel() {
  Hold hold;
  return State().key.empty() ? 255 : static_cast<unsigned char>(KeyLevel(State().key.c_str()));
}

// The depth of the cursor's record, so it can change as the cursor moves between records of
// different formats.
unsigned char TrackQueryManager::GetNumAvailLevels() {
  Hold hold;
  return State().cursor ? static_cast<unsigned char>(KeyLevel(State().cursor->GetSortString())) : 0;
}

bool TrackQueryManager::AtMenuTrackLevel() {
  Hold hold;
  return State().cursor && GetTrackMenuLevel() == GetNumAvailLevels();
}

// Going down adds tokens of the cursor's sort string to the key and going up takes them off; the
// cursor itself does not move. Both pass over levels that offer no choice.
void TrackQueryManager::SelectTrackMenuLevel(int direction) {
  if (direction == 2) {
    UpdateQueryList();
    Hold hold;
    if (State().cursor) State().key = FirstTokens(State().cursor->GetSortString(), 1);
    return;
  }
  if (!State().cursor || IsDirty()) UpdateQueryList();
  Hold hold;
  QueryState& s = State();
  if (!s.cursor) return;
  // The record's own depth is the lower limit, and it is the track level.
  int const avail = KeyLevel(s.cursor->GetSortString());
  for (;;) {
    int const level = KeyLevel(s.key.c_str());
    if (direction == 0) {
      if (level >= avail) return;
      // With / for the separator, a cursor at "P/F/D/T" and F as the only folder, one step down
      // from "P" passes "P/F" and reaches at least "P/F/D".
      s.key = FirstTokens(s.cursor->GetSortString(), level + 1);
      if (KeyLevel(s.key.c_str()) >= avail) return;
      TrackQueryInfo* first = LevelStart(s.key.c_str());
      if (LevelNext(s.key.c_str(), first)) return;  // a level of one entry is skipped
    } else {
      // Going up stops at one token and never empties the key.
      if (level <= 1) return;
      s.key = FirstTokens(s.cursor->GetSortString(), level - 1);
      if (KeyLevel(s.key.c_str()) <= 1) return;
      // Both sides are checked, since the cursor may be in the last group of its parent and have
      // neighbours only before it.
      if (LevelNext(s.key.c_str(), s.cursor) || LevelPrev(s.key.c_str(), s.cursor)) return;
    }
  }
}

// Moves the cursor to another group of the same level and makes the key follow it. False means
// that there was nothing to move to, and the cursor and key are then unchanged.
bool TrackQueryManager::SelectTrackMenuItem(int which) {
  if (which == 2 || !State().cursor || IsDirty()) UpdateQueryList();
  Hold hold;
  QueryState& s = State();
  if (!s.cursor) return false;
  int const level = KeyLevel(s.key.c_str());
  TrackQueryInfo* to = nullptr;
  if (which == 0) {
    to = LevelNext(s.key.c_str(), s.cursor);
  } else if (which == 1) {
    // LevelPrev lands on the last record of the previous group. With / for the separator and key
    // "P/F", it may give "P/E/2"; KeyStart on "P/E" then goes to "P/E/1". At the track level the
    // record is its own group and needs no such step.
    to = LevelPrev(s.key.c_str(), s.cursor);
    if (to && level < KeyLevel(to->GetSortString()))
      to = KeyStart(FirstTokens(to->GetSortString(), level).c_str(), 1);
  } else {
    to = KeyStart(s.key.c_str(), 1);
  }
  if (!to) return false;
  s.cursor = to;
  // The key is cut to the same number of tokens as before, so moving sideways does not change the
  // menu level.
  s.key = FirstTokens(to->GetSortString(), level);
  return true;
}

int TrackQueryManager::GetTrackMenuItemFormat() {
  Hold hold;
  return State().cursor ? State().cursor->GetEDLFormat() : 255;
}

void TrackQueryManager::GetTrackMenuItemName(char* out) {
  Hold hold;
  QueryState& s = State();
  if (!s.cursor) {
    std::strcpy(out, "No Tracks Available!");
    return;
  }
  // At the track level the display name is shown, above it the token of the current level.
  std::string name =
      AtMenuTrackLevel() ? s.cursor->GetDisplayName() : Token(s.cursor, KeyLevel(s.key.c_str()));
  // The name ends before its first bar, so "Mix|2" is shown as "Mix".
  size_t const bar = name.find('|');
  if (bar != std::string::npos) name.resize(bar);
  std::memcpy(out, name.c_str(), name.size() + 1);
}

// The text belongs to the cursor's record and is lost when that record is deleted.
const char* TrackQueryManager::GetTrackMenuItemId() {
  Hold hold;
  return State().cursor ? State().cursor->GetInfoId() : nullptr;
}

unsigned short TrackQueryManager::GetTrackMenuItemIndex() {
  Hold hold;
  return State().cursor ? State().cursor->GetTrackIndex() : kNoSlot;
}

// ---- export ----------------------------------------------------------------------------

namespace {

// Writes r at level d and the records after it that share its group;
// returns the record after the last one written (null at the list's end).
TrackQueryInfo* WriteLevel(std::string& out, TrackQueryList* list, TrackQueryInfo* r, int d,
                           bool first, bool last) {
  EDLFormat const format = static_cast<EDLFormat>(r->GetEDLFormat());
  int const levels = TrackQueryManager::NumLevels(format);
  // A record with fewer levels than the current depth is passed over. Handing back its successor
  // keeps the caller's loop moving.
  if (levels < d) return list ? list->GetNext(r) : nullptr;
  if (first) {
    out += '{';
    Quoted(out, TrackQueryManager::cTrackLevelName[format][d - 1]);
  }
  TrackQueryInfo* next = nullptr;
  if (d == levels) {
    Quoted(out, r->GetDisplayName());
    out += '(';
    Quoted(out, r->GetInfoId());
    out += ')';
    next = list ? list->GetNext(r) : nullptr;
  } else {
    Quoted(out, Token(r, d).c_str());
    std::string const group = TrackQueryManager::FirstTokens(r->GetSortString(), d);
    TrackQueryInfo* at = r;
    bool inner = true;
    // The inner call may write several records and returns the one after them. The loop ends when
    // that record leaves this group, and it goes back up for the outer level to place.
    while (at) {
      at = WriteLevel(out, list, at, d + 1, inner, false);
      inner = false;
      if (!at || TrackQueryManager::FirstTokens(at->GetSortString(), d) != group) break;
    }
    // Closes the brace that the first inner call opened; the inner calls get last = false and
    // leave it open. Only the outermost level is closed by its own last flag.
    out += '}';
    next = at;
  }
  if (last) out += '}';
  return next;
}

// A zero byte is put after the text but not counted in the length.
char* ToBuffer(const std::string& text, unsigned long& length) {
  length = static_cast<unsigned long>(text.size());
  auto* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return buffer;
}

}  // namespace

char* TrackQueryManager::QueryListToMsgBuff(TrackQueryList* list, unsigned long& length) {
  std::string out;
  for (TrackQueryInfo* r = list ? list->Head() : nullptr; r;) {
    // A format without levels has no titles to write, so its records are left out.
    if (NumLevels(static_cast<EDLFormat>(r->GetEDLFormat())) == 0) {
      r = list->GetNext(r);
      continue;
    }
    // Each group of the top level is written as a complete bracket of its own, since first and
    // last are both set.
    r = WriteLevel(out, list, r, 1, true, true);
  }
  // A list with nothing to write gives a single "*", whereas QueryInfoToMsgBuff gives a text of
  // length 0.
  if (out.empty()) out.push_back('*');
  return ToBuffer(out, length);
}

char* TrackQueryManager::QueryInfoToMsgBuff(TrackQueryInfo* info, unsigned long& length) {
  // With no list to walk, WriteLevel ends after this one record and writes the brackets around it.
  std::string out;
  if (info && NumLevels(static_cast<EDLFormat>(info->GetEDLFormat())) > 0)
    WriteLevel(out, nullptr, info, 1, true, true);
  return ToBuffer(out, length);
}
