// The browse tree of stored tracks: record keys and sort tokens, the
// queries by project and volume, the bracketed export, the menu's walk
// through the levels and a removal under the cursor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file/ra2424/tracks/TrackQueryManager.h"

namespace track_query_test {

namespace {

const std::string S(1, kTrackKeySeparator);

std::string Join(std::initializer_list<const char*> tokens) {
  std::string out;
  for (const char* t : tokens) out += (out.empty() ? "" : S) + t;
  return out;
}

TrackQueryInfo* Record(const char* id, const char* name, const char* project, const char* volume,
                       const std::string& sort) {
  return new TrackQueryInfo(id, name, project, volume, (std::string("TF/") + name).c_str(), nullptr,
                            7, sort.c_str());
}

class TrackQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { TrackQueryManager::Reset(); }
  void TearDown() override { TrackQueryManager::Reset(); }
  // Records put straight into the tree, as the volume scans leave them.
  void Tree(std::vector<TrackQueryInfo*> records) {
    TrackQueryManager::UpdateQueryList();  // no volumes: an empty tree, not dirty
    for (TrackQueryInfo* r : records) {
      TrackQueryManager::AddTrackQueryInfo(r);
      delete r;
    }
  }
  static std::string Names(TrackQueryList* list) {
    std::string out;
    for (TrackQueryInfo* r = list->Head(); r; r = list->GetNext(r))
      out += std::string(r->GetDisplayName()) + ";";
    delete list;
    return out;
  }
  static std::string Export(TrackQueryList* list) {
    unsigned long n = 0;
    char* b = TrackQueryManager::QueryListToMsgBuff(list, n);
    std::string out(b, n);
    delete[] b;
    return out;
  }
  static std::string Menu() {
    char name[300];
    TrackQueryManager::GetTrackMenuItemName(name);
    return std::to_string(TrackQueryManager::GetTrackMenuLevel()) + ":" + name;
  }
};

TEST_F(TrackQueryTest, KeysAndSortTokens) {
  TrackQueryInfo r("3", "Bass", "P", "Disk", "TF/Bass", nullptr, 7,
                   Join({"A", "B", "C", "D"}).c_str());
  EXPECT_EQ(r.GetKey(), Join({"3", "Bass", "TF/Bass", "Disk"}));
  // Without a data set the key is the id alone, until it is computed again.
  TrackQueryInfo bare("4", "Kick", "P", "Disk", nullptr);
  EXPECT_STREQ(bare.GetInfoId(), "4");
  bare.SetDataSetName("TF/Kick");
  EXPECT_STREQ(bare.GetInfoId(), "4");
  bare.SetTrackId("5");
  EXPECT_EQ(bare.GetKey(), Join({"5", "Kick", "TF/Kick", "Disk"}));

  char out[300];
  struct Case {
    unsigned char n;
    const char* token;
    std::string first;
  };
  for (Case const& c :
       {Case{0, "", ""}, Case{1, "A", "A"}, Case{2, "B", Join({"A", "B"})},
        Case{4, "D", Join({"A", "B", "C", "D"})}, Case{5, "", Join({"A", "B", "C", "D"})}}) {
    r.ExtractSortToken(out, c.n);
    EXPECT_STREQ(out, c.token) << int(c.n);
    r.ExtractSortCompareString(out, c.n);
    EXPECT_EQ(out, c.first) << int(c.n);
  }
  r.SetDisplayName(("Bass" + S + "x").c_str());
  r.GetTrackName(out);
  EXPECT_STREQ(out, "Bass");

  EXPECT_TRUE(TrackQueryManager::KeyEqual("", "anything"));
  EXPECT_FALSE(TrackQueryManager::KeyEqual("AB", "ABC"));
  EXPECT_TRUE(TrackQueryManager::KeyEqual("AB", ("AB" + S + "C").c_str()));
  EXPECT_TRUE(TrackQueryManager::KeyEqual("AB", "AB"));
  EXPECT_FALSE(TrackQueryManager::KeyEqual("ABC", "AB"));
  EXPECT_EQ(TrackQueryManager::KeyLevel(""), 0);
  EXPECT_EQ(TrackQueryManager::KeyLevel(Join({"A", "B", "C"}).c_str()), 3);
}

TEST_F(TrackQueryTest, QueriesByProjectAndVolumeKeepRankOrder) {
  Tree({Record("1", "b-two", "Song", "Mac A", Join({"SONG", "F", "P", "1"})),
        Record("2", "a-one", "Song", "Mac A", Join({"song", "f", "p", "1"})),
        Record("3", "other", "Other", "Mac B", Join({"OTHER", "f", "p", "1"})),
        Record("4", "no project", "", "Mac A", Join({"Z", "f", "p", "1"})),
        Record("5", "same song elsewhere", "Song", "Mac B", Join({"song", "g", "p", "1"}))});
  // Sort strings that differ in letter case only rank equal: arrival order.
  EXPECT_EQ(Names(TrackQueryManager::GetQueryList()),
            "other;b-two;a-one;same song elsewhere;no project;");
  EXPECT_EQ(Names(TrackQueryManager::GetProjectList("Song", nullptr)),
            "b-two;a-one;same song elsewhere;");
  EXPECT_EQ(Names(TrackQueryManager::GetProjectList("Song", "Mac A")), "b-two;a-one;");
  EXPECT_EQ(Names(TrackQueryManager::GetProjectList("", nullptr)), "");
  EXPECT_EQ(Names(TrackQueryManager::GetProjectList("None", nullptr)), "");
  EXPECT_EQ(Names(TrackQueryManager::GetQueryList("Mac B")), "other;same song elsewhere;");
  // The copies are the caller's: the tree keeps its records.
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 5);
}

TEST_F(TrackQueryTest, TheExportNestsRecordsByTheirSortTokens) {
  std::unique_ptr<TrackQueryList> empty(new TrackQueryList("x"));
  EXPECT_EQ(Export(empty.get()), "*");

  TrackQueryList list;
  list.Put(Record("1", "N1", "P", "V", Join({"P", "F", "V", "T1"})));
  TrackQueryInfo* second = Record("2", "N\"2", "P", "V", Join({"P", "F", "V", "T2"}));
  list.Put(second);
  list.Put(Record("3", "N3", "P", "V", Join({"P", "G", "V", "T3"})));
  std::string const k1 = list.Head()->GetKey(), k3 = list.Tail()->GetKey();
  std::string k2;  // quoted in the text
  for (char c : second->GetKey()) k2 += c == '"' ? std::string("\\\"") : std::string(1, c);
  EXPECT_EQ(Export(&list), "{\"Project\"\"P\"{\"Folder\"\"F\"{\"Path\"\"V\"{\"Track\"\"N1\"(\"" +
                               k1 + "\")\"N\\\"2\"(\"" + k2 +
                               "\")}}\"G\"{\"Path\"\"V\"{\"Track\"\"N3\"(\"" + k3 + "\")}}}}");
  unsigned long n = 0;
  char* one = TrackQueryManager::QueryInfoToMsgBuff(list.Tail(), n);
  EXPECT_EQ(std::string(one, n),
            "{\"Project\"\"P\"{\"Folder\"\"G\"{\"Path\"\"V\"{\"Track\"\"N3\"(\"" + k3 + "\")}}}}");
  delete[] one;
}

// A level step leaves the key's group for the nearest record of another
// group under the same parent, either way, and stops at the parent's end.
TEST_F(TrackQueryTest, LevelStepsLeaveTheGroupButNotItsParent) {
  Tree({Record("1", "A1", "A", "V", Join({"Alpha", "F", "P", "1"})),
        Record("2", "A2", "A", "V", Join({"Alpha", "F", "P", "2"})),
        Record("3", "AG", "A", "V", Join({"Alpha", "G", "P", "1"})),
        Record("4", "B1", "B", "V", Join({"Beta", "F", "P", "1"}))});
  std::string const f = Join({"Alpha", "F"}), g = Join({"Alpha", "G"});
  TrackQueryInfo* a1 = TrackQueryManager::KeyStart(f.c_str(), 1);
  TrackQueryInfo* ag = TrackQueryManager::KeyStart(g.c_str(), 1);
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(ag, nullptr);
  auto name = [](TrackQueryInfo* r) { return std::string(r ? r->GetDisplayName() : "-"); };
  EXPECT_EQ(name(TrackQueryManager::LevelNext(f.c_str(), a1)), "AG");  // past A2, in F
  EXPECT_EQ(name(TrackQueryManager::LevelNext(g.c_str(), ag)), "-");   // Beta is another parent
  EXPECT_EQ(name(TrackQueryManager::LevelPrev(g.c_str(), ag)), "A2");
  EXPECT_EQ(name(TrackQueryManager::LevelPrev(f.c_str(), a1)), "-");  // the first record
  EXPECT_EQ(TrackQueryManager::LevelNext(f.c_str(), nullptr), nullptr);
  EXPECT_EQ(TrackQueryManager::LevelPrev(f.c_str(), nullptr), nullptr);
}

TEST_F(TrackQueryTest, TheMenuWalksTheLevelsAndSkipsSingleEntries) {
  EXPECT_FALSE(TrackQueryManager::SelectTrackMenuItem(2));
  EXPECT_EQ(Menu(), "255:No Tracks Available!");
  Tree({Record("1", "Kick|mono", "A", "V", Join({"Alpha", "F", "Path", "1"})),
        Record("2", "Snare", "A", "V", Join({"Alpha", "F", "Path", "2"})),
        Record("3", "Bass", "B", "V", Join({"Beta", "F", "Path", "1"}))});
  TrackQueryManager::SelectTrackMenuLevel(2);
  EXPECT_EQ(Menu(), "1:Alpha");
  EXPECT_TRUE(TrackQueryManager::SelectTrackMenuItem(0));
  EXPECT_EQ(Menu(), "1:Beta");
  EXPECT_FALSE(TrackQueryManager::SelectTrackMenuItem(0));  // the last project
  EXPECT_TRUE(TrackQueryManager::SelectTrackMenuItem(1));
  EXPECT_EQ(Menu(), "1:Alpha");
  EXPECT_TRUE(TrackQueryManager::SelectTrackMenuItem(2));
  EXPECT_EQ(Menu(), "1:Alpha");
  // Folder and path hold one entry each: down goes straight to the tracks.
  TrackQueryManager::SelectTrackMenuLevel(0);
  EXPECT_EQ(Menu(), "4:Kick");  // the name is cut at "|"
  EXPECT_TRUE(TrackQueryManager::AtMenuTrackLevel());
  EXPECT_TRUE(TrackQueryManager::SelectTrackMenuItem(0));
  EXPECT_EQ(Menu(), "4:Snare");
  EXPECT_FALSE(TrackQueryManager::SelectTrackMenuItem(0));  // Beta's track is no sibling
  EXPECT_EQ(std::string(TrackQueryManager::GetTrackMenuItemId()),
            Join({"2", "Snare", "TF/Snare", "V"}));
  // Up skips the single-entry levels the same way.
  TrackQueryManager::SelectTrackMenuLevel(1);
  EXPECT_EQ(Menu(), "1:Alpha");

  // Removing the record under the cursor moves it to a sibling, and the
  // menu back to the top.
  TrackQueryManager::SelectTrackMenuLevel(0);
  ASSERT_EQ(Menu(), "4:Snare");
  std::unique_ptr<TrackQueryInfo> copy(
      TrackQueryManager::CopyQueryInfo(Join({"2", "Snare", "TF/Snare", "V"}).c_str()));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(TrackQueryManager::RemoveTrackQueryInfo(copy.get()));
  EXPECT_FALSE(TrackQueryManager::RemoveTrackQueryInfo(copy.get()));
  EXPECT_EQ(Menu(), "1:Alpha");
  TrackQueryManager::SelectTrackMenuLevel(0);
  EXPECT_EQ(Menu(), "4:Kick");
  EXPECT_EQ(Names(TrackQueryManager::GetQueryList()), "Kick|mono;Bass;");
}

}  // namespace

}  // namespace track_query_test
