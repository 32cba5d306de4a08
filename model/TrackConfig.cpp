// Which disk group each of the 48 physical tracks recorded to when a backup was made.
#include "model/TrackConfig.h"

#include <cstdio>

#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileStream.h"
#include "model/RecordWords.h"

namespace {

// Records a disk group for each track and works out how those old groups fit the groups in use
// now. The track table is the source: InitMap derives the group masks, the old-to-new group
// numbers and linearMapFlag from it and from the engine's current grouping. Reset fills the table
// from the engine, while Import and Read fill it from a stream, and all three finish with InitMap
// so that the derived values match. The binary form goes through a byte image with fixed offsets.
constexpr int kDefaultTracksPerGroup = 8;  // the text form's default grouping

// The engine's current disk groups; a machine without an engine yet groups
// as the engine would by default.
int CurrentGroup(int track) {
  return theQD6 != nullptr ? theQD6->Track2Group(track) : track / kDefaultTracksPerGroup;
}

// Must group tracks the same way as CurrentGroup. Without an engine, group 2 is tracks 16 to 23,
// just as track 17 divided by 8 gives group 2.
TrackConfig::Mask CurrentGroupMask(int group) {
  if (theQD6 != nullptr) return theQD6->GroupMask(group);
  TrackConfig::Mask mask;
  for (int t = 0; t < TrackConfig::kTracks; t++) {
    if (t / kDefaultTracksPerGroup == group) mask.SetTrack(t);
  }
  return mask;
}

using model_words::GetWord;
using model_words::PutWord;

// Byte offsets in the image, each following from the part before: 48 track words end at 192, four
// unused words at 208, the flag at 212, eight masks of 8 bytes at 276 and eight group numbers at
// 308. The cluster size then ends at 312, so a change to one part moves all that follow.
constexpr int kUnusedAt = 192;
constexpr int kLinearAt = 208;
constexpr int kMaskAt = 212;
constexpr int kNewGroupAt = 276;
constexpr int kClusterAt = 308;

}  // namespace

TrackConfig::TrackConfig() { Reset(24, 0); }

void TrackConfig::Reset(int count, int first) {
  for (int t = 0; t < count && t < kTracks; t++) trackGroup[t] = CurrentGroup(t);
  InitMap(count, first);
}

// Rebuilds the derived values from nothing, so it can be called again after each change to the
// track table. Tracks outside the given range appear in no mask.
void TrackConfig::InitMap(int count, int first) {
  for (int g = 0; g < kGroups; g++) {
    newGroup[g] = -1;
    groupMask[g].ClearAllTracks();
  }
  for (int t = first < 0 ? 0 : first; t < first + count && t < kTracks; t++) {
    int const g = trackGroup[t];
    // Group numbers can come from a file, so one outside the table is passed over instead of being
    // used as an index.
    if (g >= 0 && g < kGroups) groupMask[g].SetTrack(t);
  }
  linearMapFlag = 1;
  for (int j = 0; j < kGroups; j++) {
    Mask const& old = groupMask[j];
    // An old group without tracks keeps -1 and does not clear the flag.
    if (old.IsZero()) continue;
    for (int k = 0; k < kGroups; k++) {
      Mask const now = CurrentGroupMask(k);
      Mask const both = now & old;
      if (both.IsZero()) continue;
      // An old group maps only if it lies whole within one current group. Old tracks 8 to 15
      // inside a current group 0 of tracks 0 to 15 give 0. If 8 to 11 and 12 to 15 are now
      // separate groups, neither overlap equals the old mask and the flag drops to 0.
      if (both == old) {
        newGroup[j] = k;
      } else {
        Printf("TrackConfig: INCOMPLETE: old[%x:%06x %06x] new[%x:%06x %06x]", j,
               static_cast<unsigned>(old.Mask(0)), static_cast<unsigned>(old.Mask(1)), k,
               static_cast<unsigned>(now.Mask(0)), static_cast<unsigned>(now.Mask(1)));
        linearMapFlag = 0;
      }
    }
    // Reached by old groups that match no current tracks and also by those split over several
    // current groups.
    if (newGroup[j] == -1) {
      Printf("TrackConfig: NO TRACKS: old[%x:%06x %06x]", j, static_cast<unsigned>(old.Mask(0)),
             static_cast<unsigned>(old.Mask(1)));
      linearMapFlag = 0;
    }
  }
}

int TrackConfig::Group2Track(int group) const {
  for (int t = 0; t < kTracks; t++) {
    if (trackGroup[t] == group) return t;
  }
  return -1;
}

int TrackConfig::TrackGroup(int track) const {
  return track >= 0 && track < kTracks ? trackGroup[track] : -1;
}

TrackConfig::Mask TrackConfig::GroupMask(int group) const {
  return group >= 0 && group < kGroups ? groupMask[group] : Mask();
}

int TrackConfig::NewGroup(int group) const {
  return group >= 0 && group < kGroups ? newGroup[group] : -1;
}

// Files only the track table, the cluster size and the unused words; Import works out the masks
// and the map again.
int TrackConfig::Export(FileStream* stream) const {
  int status = stream->WriteHeader("TrackConfig");
  if (status != 0) return status;
  if ((status = stream->Write(static_cast<unsigned int>(clusterSize), "ClusterSize")) != 0)
    return status;
  char key[16];
  for (int n = 0; n < kTracks; n++) {
    std::snprintf(key, sizeof key, "Track%02dGroup", n);
    if ((status = stream->Write(static_cast<int>(trackGroup[n]), key)) != 0) return status;
  }
  for (int n = 0; n < 4; n++) {
    std::snprintf(key, sizeof key, "Unused%d", n + 1);
    if ((status = stream->Write(static_cast<unsigned int>(unused[n]), key)) != 0) return status;
  }
  return 0;
}

int TrackConfig::Import(FileStream* stream) {
  int status = stream->ReadHeader("TrackConfig");
  if (status == 0) {
    unsigned int cluster = 0;
    status = stream->Read(&cluster, "ClusterSize", 0u);
    if (status == 0) clusterSize = cluster;
  }
  char key[16];
  for (int n = 0; n < kTracks && status == 0; n++) {
    std::snprintf(key, sizeof key, "Track%02dGroup", n);
    int group = 0;
    // A missing key falls back to eight tracks per group, so track 17 gets group 2.
    status = stream->Read(&group, key, n / kDefaultTracksPerGroup);
    if (status == 0) trackGroup[n] = group;
  }
  for (int n = 0; n < 4 && status == 0; n++) {
    std::snprintf(key, sizeof key, "Unused%d", n + 1);
    unsigned int word = 0;
    status = stream->Read(&word, key, 0u);
    if (status == 0) unused[n] = word;
  }
  // Runs after an error too, so that the masks agree with the tracks read up to that point. Only
  // the first 24 tracks are mapped.
  InitMap(24, 0);
  return status;
}

void TrackConfig::ToImage(unsigned char* image) const {
  for (int t = 0; t < kTracks; t++) PutWord(image + 4 * t, static_cast<uint32_t>(trackGroup[t]));
  for (int n = 0; n < 4; n++) PutWord(image + kUnusedAt + 4 * n, unused[n]);
  PutWord(image + kLinearAt, static_cast<uint32_t>(linearMapFlag));
  for (int g = 0; g < kGroups; g++) {
    // Each mask takes two words, so group 3 starts at 212 + 24 = 236.
    PutWord(image + kMaskAt + 8 * g, static_cast<uint32_t>(groupMask[g].Mask(0)));
    PutWord(image + kMaskAt + 8 * g + 4, static_cast<uint32_t>(groupMask[g].Mask(1)));
  }
  for (int g = 0; g < kGroups; g++)
    PutWord(image + kNewGroupAt + 4 * g, static_cast<uint32_t>(newGroup[g]));
  PutWord(image + kClusterAt, clusterSize);
}

void TrackConfig::FromImage(unsigned char const* image) {
  // The cast back to a signed value restores negative numbers, such as the -1 of an unmapped
  // group, which ToImage stored as unsigned words.
  for (int t = 0; t < kTracks; t++) trackGroup[t] = static_cast<int32_t>(GetWord(image + 4 * t));
  for (int n = 0; n < 4; n++) unused[n] = GetWord(image + kUnusedAt + 4 * n);
  linearMapFlag = static_cast<int32_t>(GetWord(image + kLinearAt));
  for (int g = 0; g < kGroups; g++) {
    groupMask[g] = Mask(GetWord(image + kMaskAt + 8 * g), GetWord(image + kMaskAt + 8 * g + 4));
  }
  for (int g = 0; g < kGroups; g++)
    newGroup[g] = static_cast<int32_t>(GetWord(image + kNewGroupAt + 4 * g));
  clusterSize = GetWord(image + kClusterAt);
}

int TrackConfig::Write(FileStream* stream) const {
  unsigned char image[kImageSize];
  ToImage(image);
  return stream->Write(image, kImageSize);
}

int TrackConfig::Read(FileStream* stream) {
  // Starts from the current contents, so a stream that reads nothing (the
  // text form has no raw data) changes nothing.
  unsigned char image[kImageSize];
  ToImage(image);
  int const status = stream->Read(image, kImageSize);
  if (status == 0) FromImage(image);
  // Replaces the masks, group numbers and flag that came with the image, because they must
  // describe the engine's grouping now and not the one at the time of writing.
  InitMap(24, 0);
  return status;
}
