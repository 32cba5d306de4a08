// The node tree: reference and use counts, sorted entries, the vnode
// manager's ids and free list, and the notification queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "remfold/server/NodeTree.h"
#include "tests/support/MemoryFileSystem.h"

namespace {

// Counts the nodes that reach the file system's DoneNode.
class CountingFileSystem : public memfs::MemoryFileSystem {
 public:
  CountingFileSystem() : MemoryFileSystem(MountParameters{}) {}
  void DoneNode(Node* node) override {
    ++done;
    MemoryFileSystem::DoneNode(node);
  }
  int done = 0;
};

}  // namespace

TEST(RemfoldNodeTree, ReferencesAndUsesDecideWhenANodeGoes) {
  CountingFileSystem fs;
  EXPECT_EQ(fs.fRoot->fMode, 16895u);
  EXPECT_EQ(fs.fRoot->fID, -1);
  EXPECT_NE(fs.fRoot->fCreationTime, 0);

  auto* lone = new File(&fs);
  // A new node has no links and stays until a link is dropped: DoneNode comes when the count falls
  // from 1 back to 0, not while it is 0 from the start.
  EXPECT_EQ(lone->Links(), 0);
  EXPECT_TRUE(lone->fRemote);
  lone->Link();
  lone->Unlink();
  EXPECT_EQ(fs.done, 1) << "linked and unlinked once: gone";

  // An open file outlives its entry.
  auto* open = new File(&fs);
  // The entry and the use count hold one link each, which makes 2. Deleting the entry leaves 1, so
  // the node goes when the use count drops.
  auto* entry = new Entry("open", open);
  open->IncreaseUseCount();
  EXPECT_EQ(open->Links(), 2);
  delete entry;
  EXPECT_EQ(fs.done, 1);
  EXPECT_EQ(open->UseCount(), 1);
  open->DecreaseUseCount();
  EXPECT_EQ(fs.done, 2);

  // A directory destroys its entries, each unlinking its node.
  auto* dir = new Directory(&fs);
  // The directory needs a link of its own so that Unlink can take it from 1 to 0. The count then
  // rises from 2 to 5: x, y and the directory.
  dir->Link();
  dir->AddEntry(new Entry("x", new File(&fs)));
  dir->AddEntry(new Entry("y", new File(&fs)));
  dir->Unlink();
  EXPECT_EQ(fs.done, 5);
}

TEST(RemfoldNodeTree, EntriesStaySortedAndReadingContinuesAfterAName) {
  CountingFileSystem fs;
  Directory* root = fs.fRoot;
  struct Case {
    std::vector<std::string> names;
    const char* after;
    int32 next;
  } const cases[] = {
      {{"a", "b", "c"}, "b", 2}, {{"a", "c"}, "b", 1}, {{"a", "b", "c"}, "", 0},
      {{"a", "b", "c"}, "c", 3}, {{}, "b", 0},
  };
  for (const Case& c : cases) {
    root->RemoveAllEntries();
    // Names go in backwards, so an ascending order can come from AddEntry alone and not from the
    // order of the calls.
    for (auto it = c.names.rbegin(); it != c.names.rend(); ++it)
      root->AddEntry(new Entry(it->c_str(), new File(&fs)));
    // The result is the index of the first entry that sorts after the name, whether or not the
    // name is there: in a, c the name b gives 1. After the last name it equals the entry count,
    // which means the end.
    EXPECT_EQ(root->IndexOfNextEntry(c.after), c.next) << c.after;
  }
  root->RemoveAllEntries();
  for (const char* n : {"b", "B", "a", "b"}) root->AddEntry(new Entry(n, new File(&fs)));
  std::string order;
  for (int32 i = 0; i < root->CountEntries(); ++i) order += root->EntryAt(i)->fName;
  EXPECT_EQ(order, "Babb") << "byte order; equal names are kept";
  EXPECT_NE(root->FindEntry("B"), nullptr);
  EXPECT_EQ(root->FindEntry("c"), nullptr);
  Node* a = root->FindEntry("a")->fNode;
  EXPECT_EQ(root->FindEntry(a), root->FindEntry("a"));
  EXPECT_EQ(root->GetParent(), nullptr);
  root->RemoveAllEntries();
}

TEST(RemfoldNodeTree, RemoveAllEntriesStopsAtTheParentLinks) {
  CountingFileSystem fs;
  Directory* root = fs.fRoot;
  auto* sub = new memfs::MemDirectory(&fs);
  auto* subsub = new memfs::MemDirectory(&fs);
  root->AddEntry(new Entry("sub", sub));
  // An entry named ".." points back up, so root and sub now refer to each other. GetParent answers
  // with that entry's node, and a walk down the tree has to leave it out to end.
  sub->AddEntry(new Entry("..", root));
  sub->AddEntry(new Entry("subsub", subsub));
  subsub->AddEntry(new Entry("..", sub));
  subsub->AddEntry(new Entry("f", new File(&fs)));
  EXPECT_EQ(subsub->GetParent(), sub);
  EXPECT_EQ(sub->GetParent(), root);

  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  fs.Print(out);
  fclose(out);
  // The buffer and size are settled by fclose, so the copy follows it; the caller frees what
  // open_memstream allocated.
  std::string const listing(text, size);
  free(text);
  EXPECT_NE(listing.find("sub UNASSIGNEDNODE"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nDirectory of subsub\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Directory has 2 entries"), std::string::npos) << listing;

  root->RemoveAllEntries();  // must not loop through ".."
  EXPECT_EQ(root->CountEntries(), 0);
  EXPECT_EQ(fs.done, 3) << "sub, subsub and f are gone";
}

TEST(RemfoldNodeTree, VNodeIdsCountUpAndReleasedOnesGoToTheFreeList) {
  CountingFileSystem fs;
  VNodeManager& m = fs.fVNodeManager;
  std::vector<File*> nodes;
  for (int i = 0; i < 1030; ++i) {
    nodes.push_back(new File(&fs));
    // The test's own link keeps each node alive after it is unregistered or replaced, so its fID
    // can still be read and the final Unlink has something to drop.
    nodes.back()->Link();
    m.RegisterNode(nodes.back());
    ASSERT_EQ(nodes.back()->fID, i);
  }
  EXPECT_EQ(m.FindNode(517), nodes[517]);
  EXPECT_EQ(m.FindNode(5000), nullptr);
  EXPECT_TRUE(m.IsFreeListEmpty());
  // Ids 0 to 1024 are 1025 ids: the first 1024 fill one chunk and the last one opens a second.
  for (int i = 0; i < 1025; ++i) m.UnregisterNode(nodes[size_t(i)]);
  EXPECT_EQ(m.CountFreeChunks(), 2) << "1024 ids a chunk";
  EXPECT_TRUE(m.AssertExists(1024));
  EXPECT_FALSE(m.AssertExists(1026));
  EXPECT_EQ(m.FindNode(3), nullptr);
  // Registration never reuses an id.
  auto* fresh = new File(&fs);
  fresh->Link();
  m.RegisterNode(fresh);
  EXPECT_EQ(fresh->fID, 1030);
  EXPECT_EQ(m.FreeListGet(), 1024) << "the last put comes first";
  // Id 1024 was alone in the newer chunk, so this call has to go back to the full one.
  EXPECT_EQ(m.FreeListGet(), 1023);

  auto* replacement = new File(&fs);
  replacement->Link();
  m.ReplaceNode(nodes[1027], replacement);
  EXPECT_EQ(replacement->fID, 1027);
  EXPECT_EQ(nodes[1027]->fID, -1);
  EXPECT_EQ(m.FindNode(1027), replacement);
  auto* none = new File(&fs);
  m.ReplaceNode(none, nodes[1027]);  // no id: nothing changes
  EXPECT_EQ(nodes[1027]->fID, -1);
  delete none;
  for (File* n : nodes) n->Unlink();
  fresh->Unlink();
  replacement->Unlink();
}

TEST(RemfoldNotificationQueue, KeepsOrderLetsTheStopMarkerJumpAndCutsNames) {
  NotificationQueue q;
  q.Enqueue(1, 5, 10, 11, 12, "first");
  q.Enqueue(2, 5, 20, 21, 22, "second");
  q.Enqueue(3, 6, 30, 0, 0, "");
  q.Stop();
  int32 op;
  nspace_id ns;
  vnode_id a, b, c;
  char name[8];
  // On the way in len is the room in the buffer, on the way out the bytes written, counting the
  // terminator when it fits. It has to be set again before each call.
  int32 len = sizeof name;
  EXPECT_FALSE(q.Dequeue(&op, &ns, &a, &b, &c, name, &len)) << "the stop marker first";
  EXPECT_EQ(op, -1);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(name[0], '\0');
  memset(name, 'x', sizeof name);
  len = 6;  // "first" and its terminator exactly
  ASSERT_TRUE(q.Dequeue(&op, &ns, &a, &b, &c, name, &len));
  EXPECT_EQ(op, 1);
  EXPECT_EQ(ns, 5);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(len, 6);
  EXPECT_STREQ(name, "first");
  EXPECT_EQ(name[6], 'x') << "nothing past the buffer";
  len = 3;
  ASSERT_TRUE(q.Dequeue(&op, &ns, &a, &b, &c, name, &len));
  EXPECT_EQ(op, 2);
  EXPECT_EQ(len, 3) << "cut: no room for the terminator";
  EXPECT_EQ(std::string(name, 3), "sec");
  len = 8;
  ASSERT_TRUE(q.Dequeue(&op, &ns, &a, &b, &c, name, &len));
  EXPECT_EQ(op, 3);
  EXPECT_EQ(len, 1);

  // A waiter is woken by the next post.
  std::thread waiter([&] {
    // The thread has its own buffer and length but writes op and the ids of the test, so op is
    // read only after the join. If the post comes before the thread waits, Dequeue finds it
    // queued.
    int32 n = 8;
    char buffer[8];
    EXPECT_TRUE(q.Dequeue(&op, &ns, &a, &b, &c, buffer, &n));
  });
  q.Enqueue(9, 1, 0, 0, 0, "late");
  waiter.join();
  EXPECT_EQ(op, 9);
  EXPECT_EQ(q.Drain(), 0);
}
