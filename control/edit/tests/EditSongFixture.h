// A song with undo levels over two recordings on the fade-file disk, with
// the controller's preferences hooked in as the edits read them; the song
// ends with no region leaked or deleted twice.
#pragma once

#include <gtest/gtest.h>

#include "control/edit/tests/EditPrefs.h"
#include "control/tests/FadeFileFixture.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/Song.h"
#include "model/System.h"

namespace fadetest {

class EditSongTest : public FadeFileTest, public edittest::EditPrefs {
 public:
  static constexpr long long X0 = kBias + 16 * S;  // where the recordings start
  static constexpr int kClusters = 12;

  // The song and the system record the host's edits work on.
  template <class Host>
  void StartSong(char const* name, Host& host) {
    live = Region::GlobalCount();
    InstallPrefs();
    song = new Song(SampleNumber(0), 0, name);
    song->UndoDimension(10);
    host.song = song;
    host.system = &system;
  }
  void EndSong() {
    for (int l = 0; l < Song::kUndoLevels; l++) song->UndoReset(l);
    delete song;
    song = nullptr;
    EXPECT_EQ(Region::GlobalCount(), live) << "regions leaked or deleted twice";
    RemovePrefs();
  }

  // The two recordings (seeds 1 and 2), then laid at X0 on tracks 1 and 2.
  void RecordTwo() {
    a = Recorded(kClusters, 1);
    b = Recorded(kClusters, 2);
  }
  void LayTwo() {
    Lay(0, X0, a, 0, kClusters * S);
    Lay(1, X0, b, 0, kClusters * S);
  }
  void Lay(int t, long long start, FileID file, long long offset, long long length) {
    song->RegionList(t)->AddRawRegion(
        new Region(SampleNumber(start), file, SampleNumber(offset), SampleNumber(length)), nullptr,
        1);
  }
  // The recordings as they were.
  static int32_t A(long long p) {
    return p >= X0 && p < X0 + kClusters * S ? Pattern(1, p - X0) : 0;
  }
  static int32_t B(long long p) {
    return p >= X0 && p < X0 + kClusters * S ? Pattern(2, p - X0) : 0;
  }

  int live = 0;
  System system;
  Song* song = nullptr;
  FileID a, b;
};

}  // namespace fadetest
