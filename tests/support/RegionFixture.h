// Helpers of the region and region-list tests: the file system's cluster
// size set for one test, lists built from and described as short texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "file/filelib/records/FileSystem.h"
#include "model/Region.h"
#include "RTXDebug.h"
#include "model/RegionList.h"
#include "tests/support/CaptureDevice.h"

namespace regiontest {

// A test with the debug log captured (debug output on) that leaves as many
// regions as it found.
class RegionCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RTXDebug::DebugDevice(&log);
    RTXDebug::DebugFlag(1);
    live = Region::GlobalCount();
  }
  void TearDown() override {
    RTXDebug::DebugDevice(nullptr);
    EXPECT_EQ(Region::GlobalCount(), live) << "regions leaked or deleted twice";
  }

  testsupport::CaptureDevice log;
  int live = 0;
};

// Sets bytes per cluster and the byte ratio; the old values come back at
// the end of the scope. Regions take their cluster sizes when made.
class ClusterSize {
 public:
  ClusterSize(unsigned long bytesPerCluster, int byteRatio)
      : bytes(FileSystem::BytesPerCluster()), ratio(FileSystem::ByteRatio()) {
    FileSystem::BytesPerCluster(static_cast<int>(bytesPerCluster));
    FileSystem::ByteRatio(byteRatio);
  }
  ~ClusterSize() {
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    FileSystem::ByteRatio(ratio);
  }
  ClusterSize(ClusterSize const&) = delete;
  ClusterSize& operator=(ClusterSize const&) = delete;

 private:
  unsigned long bytes;
  int ratio;
};

// The list checks on or off for one scope.
class CheckLists {
 public:
  explicit CheckLists(int on) : old(MORVU_checkListFlag) { MORVU_checkListFlag = on; }
  ~CheckLists() { MORVU_checkListFlag = old; }
  CheckLists(CheckLists const&) = delete;
  CheckLists& operator=(CheckLists const&) = delete;

 private:
  int old;
};

struct Piece {
  long long start;  // unbiased
  long long length;
  unsigned long file;
  long long offset;
};

inline Region* Make(Piece const& p) {
  return new Region(SampleNumber(p.start).Bias(), FileID(p.file), SampleNumber(p.offset),
                    SampleNumber(p.length));
}

inline void Fill(RegionList* list, std::initializer_list<Piece> pieces) {
  for (Piece const& p : pieces) list->AddTail(Make(p), 1);
}

// "start+length:file@offset" per region, unbiased, in list order.
inline std::string Describe(RegionList const& list) {
  std::string out;
  for (RegionList::Position pos = list.GetHeadPosition(); pos != nullptr;) {
    Region const* r = list.GetNext(pos);
    char piece[96];
    std::snprintf(piece, sizeof piece, "%s%lld+%lld:%lx@%lld", out.empty() ? "" : " ",
                  r->StartSample().Unbias().Sample(), r->Length().Sample(), r->File().ID(),
                  r->FileOffset().Sample());
    out += piece;
  }
  return out;
}

}  // namespace regiontest
