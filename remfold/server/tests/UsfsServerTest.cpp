// The usfs requests over the iapc wire, answered by the server's dispatch
// from a file system held in memory: mounts, lookups and vnode ids,
// directory reads, files, attributes, notifications, and the bad requests
// the server must refuse and survive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/exec/CommandRunner.h"
#include "remfold/server/Global.h"
#include "remfold/server/Handles.h"
#include "remfold/server/UsfsServer.h"
#include "tests/support/MemoryFileSystem.h"
#include "remfold/usfs/MountData.h"
#include "remfold/usfs/tests/WireClient.h"

namespace {

// The strings and options are packed into one flat block, which is copied by its explicit size
// because the bytes may include zeros. The size must be computed from the same arguments as the
// block. The block is released with free once it has been copied.
std::string MountData(const std::string& host, const std::string& user, const std::string& pw,
                      const std::string& options) {
  const char* strings[3] = {host.c_str(), user.c_str(), pw.c_str()};
  void* block = driver_marshal_arguments(3, strings, options.c_str());
  size_t const size = driver_marshalled_size(3, strings, options.c_str());
  std::string data(static_cast<const char*>(block), size);
  free(block);
  return data;
}

// Filled from the mount reply, which carries ns, rootID and root before the result, not in the
// order of these fields. A result of 0 means success; a mount refused as a duplicate has ns 0.
struct Mounted {
  int32 result;
  uint32 ns;
  int64 rootID;
  uint32 root;
};

// Each test runs its own server thread on its own port and talks to it through client_. The file
// system constructor and the notification queue belong to the whole process, so they are reset
// around the tests.
class UsfsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constructor and the reset come before the server thread starts, so that the thread does
    // not begin with what the previous test left.
    SetFileSystemConstructor(memfs::Make);
    ResetUsfsServerForTest();
    // What earlier tests left queued (their changes, their stop markers).
    FileSystem::Queue().Drain();
    // The counter gives each test a new port name, so the find_port loop below cannot pick up the
    // port of an earlier test.
    static int serial = 0;
    name_ = "usfs test " + std::to_string(++serial);
    thread_ = std::thread([this] { run_usfs_server_etc(name_.c_str(), 8); });
    while ((port_ = find_port(name_.c_str())) < 0) snooze(1000);
    client_ = std::make_unique<wire::Client>(port_);
  }
  void TearDown() override {
    // A test may already have quit the server. Its port is then gone, and the requests are skipped
    // because nothing would answer them.
    if (find_port(name_.c_str()) >= 0) {
      for (uint32 ns : mounted_) Call(kUsfsUnmount, wire::Block().I32(int32(ns)));
      client_->Call(kIapcQuit, wire::Block());
    }
    // The join waits for the server loop to return, so it has to follow the quit.
    thread_.join();
    client_.reset();
    SetFileSystemConstructor(nullptr);
    ResetUsfsServerForTest();
    EXPECT_EQ(UsfsUseCount(), 0);
    // The file systems built during the test must be destroyed by now; one that is still held
    // shows up here.
    EXPECT_EQ(memfs::MemoryFileSystem::Live(), 0);
  }

  wire::Reply Call(int32 id, const wire::Block& b) { return client_->Call(id, b); }

  // Mounted by owner (a process id, as the mount tool sends its own).
  Mounted Mount(const std::string& host, const std::string& user, const std::string& options = "",
                const std::string& pw = "secret", int32 owner = getpid()) {
    std::string const data = MountData(host, user, pw, options);
    wire::Reply r = Call(kUsfsMount, wire::Block().I32(owner).Str("").I32(0).Array(data));
    Mounted m{};
    // The reads follow the reply's layout: ns 4 bytes, rootID 8, root 4, result 4. AtEnd then
    // catches a reply that carries more than these.
    m.ns = uint32(r.I32());
    m.rootID = r.I64();
    m.root = uint32(r.I32());
    m.result = r.I32();
    EXPECT_TRUE(r.AtEnd());
    // Only successful mounts are remembered, so TearDown has no volume to unmount for a refused
    // one.
    if (m.result == 0) mounted_.push_back(m.ns);
    return m;
  }
  // For a volume that must unmount cleanly. It has to be in mounted_ still, since erasing end() is
  // undefined. Taking it out keeps TearDown from unmounting it a second time.
  void Unmount(uint32 ns) {
    EXPECT_EQ(Call(kUsfsUnmount, wire::Block().I32(int32(ns))).I32(), 0);
    mounted_.erase(std::find(mounted_.begin(), mounted_.end(), ns));
  }

  // The walk reply in wire order, except that result comes last there. The path is filled only for
  // a link that was asked to be followed; nsid is the owner id given at the mount.
  struct Walked {
    int32 result;
    std::string path;
    int64 vnid;
    int32 nsid;
  };
  // The capacity limits the bytes of the returned path, not the length of the name looked up.
  Walked Walk(uint32 ns, uint32 dir, const std::string& name, bool traverse = false,
              int32 capacity = 256) {
    wire::Reply r = Call(
        kUsfsWalk,
        wire::Block().I32(int32(ns)).I32(int32(dir)).Str(name).U8(traverse ? 1 : 0).I32(capacity));
    Walked w;
    w.path = r.Array();
    w.vnid = r.I64();
    w.nsid = r.I32();
    w.result = r.I32();
    EXPECT_TRUE(r.AtEnd());
    return w;
  }
  // read_vnode: the node's handle, or 0 with the error.
  uint32 ReadVNode(uint32 ns, int64 vnid, int32* result = nullptr) {
    wire::Reply r = Call(kUsfsReadVNode, wire::Block().I32(int32(ns)).I64(vnid).U8(0));
    uint32 const node = uint32(r.I32());
    int32 const status = r.I32();
    if (result != nullptr) *result = status;
    return node;
  }
  // The names of a directory, read one request at a time.
  std::vector<std::string> List(uint32 ns, uint32 dir) {
    // The open reply gives a cookie that the reads, the close and the free below must pass back
    // along with the directory's handle.
    wire::Reply open = Call(kUsfsOpenDir, wire::Block().I32(int32(ns)).I32(int32(dir)));
    uint32 const cookie = uint32(open.I32());
    EXPECT_EQ(open.I32(), 0);
    std::vector<std::string> names;
    for (;;) {
      wire::Reply r = Call(
          kUsfsReadDir, wire::Block().I32(int32(ns)).I32(int32(dir)).I32(int32(cookie)).I32(4096));
      int32 const num = r.I32();
      std::string const bytes = r.Array();
      EXPECT_EQ(r.I32(), 0);
      // A count of 0 marks the end of the directory. A failed read also answers 0, so the loop
      // ends then as well.
      if (num == 0) break;
      // dev 4, pdev 4, ino 8, pino 8, reclen 2, name.
      EXPECT_GE(bytes.size(), kUsfsDirentHeader + 1);
      // The header fields add up to 26 bytes, and the name follows them up to its zero byte. One
      // name is taken per reply, so the list relies on the server sending one entry at a time.
      names.emplace_back(bytes.c_str() + kUsfsDirentHeader);
    }
    // Closing does not release the cookie; that takes the second request, whose result is checked.
    Call(kUsfsCloseDir, wire::Block().I32(int32(ns)).I32(int32(dir)).I32(int32(cookie)));
    EXPECT_EQ(
        Call(kUsfsFreeDirCookie, wire::Block().I32(int32(ns)).I32(int32(dir)).I32(int32(cookie)))
            .I32(),
        0);
    return names;
  }

  std::string name_;
  port_id port_ = -1;
  std::thread thread_;
  std::unique_ptr<wire::Client> client_;
  std::vector<uint32> mounted_;
};

}  // namespace

// Function ids are 256 plus the position in the table, so an entry inserted in the middle would
// shift the ids of those after it. A signature that is not in the table gives -1.
TEST_F(UsfsServerTest, TheTableAnswersEverySignatureInOrder) {
  for (int32 i = 0; i < kUsfsFunctionCount; ++i)
    EXPECT_EQ(client_->FunctionId(name_to_id_usfs_server[i].signature), 256 + i);
  EXPECT_EQ(client_->FunctionId("int usfs_stop_server( )"), -1);
}

TEST_F(UsfsServerTest, MountGivesTheRootAndLookupsKeepTheirVNodeIds) {
  // The server sees a backslash before the space in the options, which keeps both words in one
  // value: the volume name comes back as "My Share".
  Mounted m = Mount("ftp.example", "anna", "volume=My\\ Share port=2121");
  ASSERT_EQ(m.result, 0);
  EXPECT_NE(m.ns, 0u);
  EXPECT_EQ(m.rootID, 0) << "the first node registered is the root";

  wire::Reply info = Call(kUsfsRFSStat, wire::Block().I32(int32(m.ns)));
  std::string const bytes = info.Raw(kUsfsFsInfoSize);
  EXPECT_EQ(info.I32(), 0);
  usfs_fs_info fs{};
  usfs_decode_fs_info(reinterpret_cast<const uint8*>(bytes.data()), &fs);
  // The device number is the owner id sent with the mount, here this process's own.
  EXPECT_EQ(fs.dev, getpid());
  EXPECT_STREQ(fs.volume_name, "My Share");

  // mkdir, create, then look them up by name: ids stay what they were.
  wire::Reply mk =
      Call(kUsfsMkDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("docs").I32(0755));
  // The reply holds the parent's id, then the new node's id, then the status. Ids are handed out
  // in order: the root is 0, docs 1 and b.txt 2.
  int64 const dirID = mk.I64();
  int64 const docsID = mk.I64();
  EXPECT_EQ(mk.I32(), 0);
  EXPECT_EQ(dirID, 0);
  EXPECT_EQ(docsID, 1);
  uint32 const docs = ReadVNode(m.ns, docsID);
  ASSERT_NE(docs, 0u);
  wire::Reply cr = Call(
      kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(docs)).Str("b.txt").I32(2).I32(0644));
  // The create reply is the file's id (8 bytes), an open cookie (4), the node's handle (4) and the
  // directory's id (8), 24 bytes before the status.
  int64 const fileID = cr.I64();
  uint32 const cookie = uint32(cr.I32());
  uint32 const file = uint32(cr.I32());
  EXPECT_EQ(cr.I64(), docsID);
  EXPECT_EQ(cr.I32(), 0);
  EXPECT_EQ(fileID, 2);
  Call(kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(docs)).Str("a.txt").I32(2).I32(0644));

  Walked w = Walk(m.ns, docs, "b.txt");
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.vnid, fileID);
  EXPECT_EQ(w.nsid, getpid());
  EXPECT_EQ(w.path, "") << "not a link: no path";
  EXPECT_EQ(Walk(m.ns, docs, "..").vnid, 0);
  EXPECT_EQ(Walk(m.ns, docs, "missing").result, B_ENTRY_NOT_FOUND);
  // Reading the vnode again must give the handle that the create returned, not a second one for
  // the same node.
  EXPECT_EQ(ReadVNode(m.ns, fileID), file);

  // Write across several chunks, read back across several replies.
  std::string data(10000, '\0');
  // Multiplying by an odd number modulo 256 runs through all the byte values, zeros included, so
  // data cut at a zero byte would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  wire::Reply wr =
      Call(kUsfsWrite,
           wire::Block().I32(int32(m.ns)).I32(int32(file)).I32(int32(cookie)).I64(0).Array(data));
  EXPECT_EQ(wr.I32(), 10000);
  EXPECT_EQ(wr.I32(), 0);
  // The read asks for 20000 bytes of a 10000 byte file; the short answer is a success, not an
  // error.
  wire::Reply rd =
      Call(kUsfsRead,
           wire::Block().I32(int32(m.ns)).I32(int32(file)).I32(int32(cookie)).I64(0).I32(20000));
  EXPECT_EQ(rd.Array(), data);
  EXPECT_EQ(rd.I32(), 0);
  wire::Reply st = Call(kUsfsRStat, wire::Block().I32(int32(m.ns)).I32(int32(file)));
  std::string const stat = st.Raw(kUsfsStatSize);
  EXPECT_EQ(st.I32(), 0);
  usfs_stat s{};
  usfs_decode_stat(reinterpret_cast<const uint8*>(stat.data()), &s);
  EXPECT_EQ(s.ino, fileID);
  EXPECT_EQ(s.size, 10000);
  // The top four mode bits hold the file type, and 0x8000 is a regular file.
  EXPECT_EQ(s.mode & 0xf000, 0x8000u);

  // Zero bytes: the array part is the length 0 alone.
  wire::Reply w0 =
      Call(kUsfsWrite,
           wire::Block().I32(int32(m.ns)).I32(int32(file)).I32(int32(cookie)).I64(5).Array(""));
  EXPECT_EQ(w0.I32(), 0);
  EXPECT_EQ(w0.I32(), 0);

  // The names come back sorted although b.txt was created first, and ".." is listed because docs
  // is not the root.
  EXPECT_EQ(List(m.ns, docs), (std::vector<std::string>{"..", "a.txt", "b.txt"}));
  EXPECT_EQ(
      Call(kUsfsFreeCookie, wire::Block().I32(int32(m.ns)).I32(int32(file)).I32(int32(cookie)))
          .I32(),
      0);
}

TEST_F(UsfsServerTest, LinksAreFollowedOnlyWhenAskedAndCutAtTheCapacity) {
  Mounted m = Mount("links.example", "bo");
  ASSERT_EQ(m.result, 0);
  wire::Reply sl = Call(
      kUsfsSymlink, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("ln").Str("target/file"));
  // The parent's id comes first and is read only to reach the link's own id.
  sl.I64();
  int64 const linkID = sl.I64();
  EXPECT_EQ(sl.I32(), 0);
  Walked plain = Walk(m.ns, m.root, "ln", false);
  EXPECT_EQ(plain.path, "");
  EXPECT_EQ(plain.vnid, linkID);
  Walked followed = Walk(m.ns, m.root, "ln", true);
  // The target is 11 characters, so with enough room the path is 12 bytes including its
  // terminator.
  EXPECT_EQ(followed.path, std::string("target/file") + '\0');
  Walked cut = Walk(m.ns, m.root, "ln", true, 6);
  EXPECT_EQ(cut.path, "target") << "cut at the capacity, without a terminator";
  uint32 const link = ReadVNode(m.ns, linkID);
  // Reading the link directly is cut the same way: a capacity of 4 gives four characters and
  // status 0.
  wire::Reply rl = Call(kUsfsReadLink, wire::Block().I32(int32(m.ns)).I32(int32(link)).I32(4));
  EXPECT_EQ(rl.Array(), "targ");
  EXPECT_EQ(rl.I32(), 0);
}

TEST_F(UsfsServerTest, AttributesAreWrittenReadAndListed) {
  Mounted m = Mount("attrs.example", "cy");
  ASSERT_EQ(m.result, 0);
  uint32 const ns = m.ns, root = m.root;
  wire::Reply w = Call(kUsfsWriteAttr, wire::Block()
                                           .I32(int32(ns))
                                           .I32(int32(root))
                                           .Str("_trk/pinfo")
                                           .I32(0x52415757)
                                           .Array("seven b")
                                           .I64(0));
  EXPECT_EQ(w.I32(), 7);
  EXPECT_EQ(w.I64(), 0) << "the node's id comes back";
  EXPECT_EQ(w.I32(), 0);
  wire::Reply st =
      Call(kUsfsStatAttr, wire::Block().I32(int32(ns)).I32(int32(root)).Str("_trk/pinfo"));
  EXPECT_EQ(uint32(st.I32()), 0x52415757u);
  EXPECT_EQ(st.I64(), 7);
  EXPECT_EQ(st.I32(), 0);
  // Reading starts at offset 2 of the 7 stored bytes, so 5 come back although 100 were allowed.
  wire::Reply rd =
      Call(kUsfsReadAttr,
           wire::Block().I32(int32(ns)).I32(int32(root)).Str("_trk/pinfo").I32(0).I32(100).I64(2));
  EXPECT_EQ(rd.Array(), "ven b");
  EXPECT_EQ(rd.I32(), 0);

  wire::Reply od = Call(kUsfsOpenAttrDir, wire::Block().I32(int32(ns)).I32(int32(root)));
  uint32 const cookie = uint32(od.I32());
  EXPECT_EQ(od.I32(), 0);
  wire::Reply ra = Call(kUsfsReadAttrDir,
                        wire::Block().I32(int32(ns)).I32(int32(root)).I32(int32(cookie)).I32(512));
  EXPECT_EQ(ra.I32(), 1);
  // Attribute entries use the same header as directory entries, so the name is found at the same
  // offset.
  EXPECT_STREQ(ra.Array().c_str() + kUsfsDirentHeader, "_trk/pinfo");
  // An attribute cookie is not a directory cookie.
  wire::Reply wrong =
      Call(kUsfsReadDir, wire::Block().I32(int32(ns)).I32(int32(root)).I32(int32(cookie)).I32(512));
  EXPECT_EQ(wrong.I32(), 0);
  EXPECT_EQ(wrong.Array(), "");
  EXPECT_EQ(wrong.I32(), B_BAD_VALUE);
  EXPECT_EQ(
      Call(kUsfsFreeAttrCookie, wire::Block().I32(int32(ns)).I32(int32(root)).I32(int32(cookie)))
          .I32(),
      0);
  EXPECT_EQ(
      Call(kUsfsRemoveAttr, wire::Block().I32(int32(ns)).I32(int32(root)).Str("_trk/pinfo")).I32(),
      0);
  wire::Reply gone =
      Call(kUsfsStatAttr, wire::Block().I32(int32(ns)).I32(int32(root)).Str("_trk/pinfo"));
  // The type (4 bytes) and the size (8) are present in a failed reply too, ahead of the status.
  gone.Raw(12);
  EXPECT_EQ(gone.I32(), B_ENTRY_NOT_FOUND);
}

TEST_F(UsfsServerTest, ChangesAreNotifiedAndTheLastUnmountStopsAWaitingRequest) {
  Mounted m = Mount("notes.example", "di");
  ASSERT_EQ(m.result, 0);
  // Both changes are queued before anyone asks for them, and the two requests further down receive
  // them in the order they were made.
  Call(kUsfsMkDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("new").I32(0755));
  Call(kUsfsRmDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("new"));
  struct Event {
    int32 op, nsid;
    int64 a, b;
    std::string name;
    uint8 result;
  };
  auto next = [&](wire::Client& client, int32 capacity) {
    wire::Reply r = client.Call(kUsfsRequestNotification, wire::Block().I32(capacity));
    Event e;
    e.op = r.I32();
    e.nsid = r.I32();
    e.a = r.I64();
    e.b = r.I64();
    // This third id is not compared, but it has to be read for the name after it to be found.
    r.I64();
    e.name = r.Array();
    e.result = r.U8();
    EXPECT_TRUE(r.AtEnd());
    return e;
  };
  // A separate client, because one of its calls will block on another thread while client_ sends
  // the unmount.
  wire::Client waiter(port_, "waiter");
  Event created = next(waiter, 64);
  EXPECT_EQ(created.op, memfs::kEntryCreated);
  EXPECT_EQ(created.nsid, getpid());
  // The first id is the directory, the root with id 0; the second is the new node, with id 1.
  EXPECT_EQ(created.a, 0);
  EXPECT_EQ(created.b, 1);
  EXPECT_EQ(created.name, std::string("new") + '\0');
  EXPECT_EQ(created.result, 1);
  Event removed = next(waiter, 3);
  EXPECT_EQ(removed.op, memfs::kEntryRemoved);
  EXPECT_EQ(removed.name, "new") << "cut at the capacity";

  // A request that waits is released by the last unmount.
  std::atomic<bool> done{false};
  Event stopped{};
  std::thread pending([&] {
    stopped = next(waiter, 16);
    done = true;
  });
  while (FileSystem::Queue().Waiting() == 0) snooze(1000);
  // The queue reports a waiting request by now, so this shows that the request had not been
  // answered before the unmount.
  EXPECT_FALSE(done);
  Unmount(m.ns);
  // The other thread writes stopped, so it may be read only after the join. The stop answer has op
  // -1, an empty name and a result byte of 0, where an event has 1.
  pending.join();
  EXPECT_EQ(stopped.op, -1);
  EXPECT_EQ(stopped.result, 0);
  EXPECT_EQ(stopped.name, "");
}

TEST_F(UsfsServerTest, StoppingRefusesNewMountsAndKeepsMountedOnes) {
  Mounted m = Mount("stop.example", "ed");
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(Call(kUsfsStopServer, wire::Block()).I32(), 1);
  // The new mount is refused with -1, and the use count below stays at the one volume already
  // mounted.
  EXPECT_EQ(Mount("other.example", "ed").result, -1);
  EXPECT_EQ(UsfsUseCount(), 1);
  EXPECT_EQ(Walk(m.ns, m.root, ".").result, 0) << "the mounted volume still serves";
}

TEST_F(UsfsServerTest, OneMountPerHostAndUser) {
  Mounted first = Mount("host.example", "fay");
  ASSERT_EQ(first.result, 0);
  Mounted again = Mount("host.example", "fay");
  EXPECT_EQ(again.result, -102);
  EXPECT_EQ(again.ns, 0u);
  // The same host with another user is a different pair and is accepted.
  Mounted other = Mount("host.example", "gus");
  EXPECT_EQ(other.result, 0);
  Unmount(first.ns);
  // Sent directly rather than through Unmount, which expects success and a volume still in
  // mounted_.
  EXPECT_EQ(Call(kUsfsUnmount, wire::Block().I32(int32(first.ns))).I32(), B_BAD_VALUE)
      << "a volume unmounted once is gone";
  EXPECT_EQ(Mount("host.example", "fay").result, 0) << "free again after the unmount";

  // A login the file system refuses: its status, and the pair is free again.
  EXPECT_EQ(Mount("refuse.example", "hal", "", "wrong").result, -101);
  // The same host and user with the right password succeeds at once, so the refused attempt did
  // not keep the pair taken.
  EXPECT_EQ(Mount("refuse.example", "hal").result, 0);
  // The volumes left are the one for gus, the second one for fay and the one for hal; neither the
  // refused mounts nor the unmounted one count.
  EXPECT_EQ(UsfsUseCount(), 3);
}

// A volume whose mount process has ended without unmounting it does not
// refuse the next mount of its host and user; it is let go of.
TEST_F(UsfsServerTest, AVolumeWhoseProcessEndedGivesWayToTheNextMount) {
  platform::RunOptions quiet;
  // A real child process supplies a process id that did exist and has since ended.
  std::unique_ptr<platform::ChildProcess> gone =
      platform::CommandRunner::Start(platform::Command("/bin/true"), quiet);
  ASSERT_TRUE(gone != nullptr);
  int32 const ended = int32(gone->Pid());
  // On POSIX an ended child keeps its process id until it is waited for, so the wait must come
  // before the mount that uses the id.
  gone->Wait();
  Mounted orphan = Mount("host.example", "hal", "", "secret", ended);
  ASSERT_EQ(orphan.result, 0);
  // This mount is owned by the running test process. With a living owner on the first volume, the
  // same request would get -102.
  EXPECT_EQ(Mount("host.example", "hal").result, 0);
  EXPECT_EQ(Call(kUsfsUnmount, wire::Block().I32(int32(orphan.ns))).I32(), B_BAD_VALUE)
      << "the orphan is let go of";
  mounted_.erase(std::find(mounted_.begin(), mounted_.end(), orphan.ns));
  EXPECT_EQ(UsfsUseCount(), 1);
  // Only the new volume's file system is left, so the orphan's was destroyed and not merely
  // dropped from the roster.
  EXPECT_EQ(memfs::MemoryFileSystem::Live(), 1);
}

TEST_F(UsfsServerTest, HandlesThatWereNeverIssuedOrAreGoneAreRefused) {
  Mounted m = Mount("handles.example", "ida");
  ASSERT_EQ(m.result, 0);
  Call(kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("f").I32(2).I32(0644));
  Walked w = Walk(m.ns, m.root, "f");
  // This handle is kept past the unlink below to serve as the node that is gone.
  uint32 const file = ReadVNode(m.ns, w.vnid);
  ASSERT_NE(file, 0u);
  int32 result = 0;
  // vnode ids that were never issued, or were released.
  EXPECT_EQ(ReadVNode(m.ns, 999, &result), 0u);
  EXPECT_EQ(result, B_ENTRY_NOT_FOUND);
  vnode_id dir = 0, vnid = 0;
  wire::Reply un = Call(kUsfsUnlink, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("f"));
  dir = un.I64();
  vnid = un.I64();
  EXPECT_EQ(un.I32(), 0);
  EXPECT_EQ(vnid, w.vnid);
  EXPECT_EQ(ReadVNode(m.ns, w.vnid, &result), 0u);
  EXPECT_EQ(result, B_ENTRY_NOT_FOUND);

  Mounted other = Mount("handles2.example", "ida");
  ASSERT_EQ(other.result, 0);
  struct Case {
    const char* what;
    uint32 ns, node;
  } const cases[] = {
      {"a volume never issued", 0x7ffffff0u, m.root},
      {"a node as the volume", m.root, m.root},
      {"the volume as the node", m.ns, m.ns},
      {"a node of another volume", m.ns, other.root},
      {"a node that is gone", m.ns, file},
      {"null", 0, 0},
  };
  for (Case c : cases) {
    wire::Reply r = Call(kUsfsRStat, wire::Block().I32(int32(c.ns)).I32(int32(c.node)));
    // An error reply still has the full stat area before the status, so a client can decode both
    // outcomes with one layout.
    EXPECT_EQ(r.Raw(kUsfsStatSize).size(), kUsfsStatSize) << c.what;
    EXPECT_EQ(r.I32(), B_BAD_VALUE) << c.what;
  }
  // A file where a directory belongs.
  Call(kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("g").I32(2).I32(0));
  uint32 const g = ReadVNode(m.ns, Walk(m.ns, m.root, "g").vnid);
  EXPECT_EQ(Walk(m.ns, g, "x").result, B_BAD_VALUE);
  wire::Reply od = Call(kUsfsOpenDir, wire::Block().I32(int32(m.ns)).I32(int32(g)));
  // A failed open gives the cookie 0 ahead of its error.
  EXPECT_EQ(od.I32(), 0);
  EXPECT_EQ(od.I32(), B_BAD_VALUE);
  EXPECT_EQ(dir, 0);
}

TEST_F(UsfsServerTest, NamesThatLeaveTheirDirectoryAreRefused) {
  Mounted m = Mount("names.example", "jo");
  ASSERT_EQ(m.result, 0);
  // Names that stay in place, climb out, are empty or contain a slash are refused by the three
  // requests that create an entry name.
  for (const char* name : {"..", ".", "", "a/b", "../up", "/abs"}) {
    wire::Reply mk =
        Call(kUsfsMkDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str(name).I32(0755));
    mk.I64();
    mk.I64();
    EXPECT_EQ(mk.I32(), B_BAD_VALUE) << name;
    wire::Reply cr = Call(
        kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str(name).I32(2).I32(0));
    cr.Raw(24);
    EXPECT_EQ(cr.I32(), B_BAD_VALUE) << name;
    wire::Reply rn = Call(
        kUsfsRename,
        wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("x").I32(int32(m.root)).Str(name));
    rn.Raw(24);
    EXPECT_EQ(rn.I32(), B_BAD_VALUE) << name;
  }
  // A walk refuses a slash too, but it accepts "." and "..", which other tests look up
  // successfully.
  EXPECT_EQ(Walk(m.ns, m.root, "a/b").result, B_BAD_VALUE);
  // The list is empty, so none of the refused requests left an entry behind. The root also lists
  // no ".." of its own.
  EXPECT_EQ(List(m.ns, m.root), std::vector<std::string>{});
}

TEST_F(UsfsServerTest, RequestsTooShortForTheirFieldsGetTheirLayoutAndBadValue) {
  Mounted m = Mount("short.example", "kim");
  ASSERT_EQ(m.result, 0);
  // Each request cut after its handles; the reply still has every field.
  struct Case {
    int32 id;
    // For the walk this is an empty path's length (4), the vnode id (8) and the nsid (4).
    size_t replyFields;  // bytes before the result
  } const cases[] = {
      {kUsfsWalk, 4 + 8 + 4},
      {kUsfsReadVNode, 4},
      {kUsfsRStat, kUsfsStatSize},
      {kUsfsWStat, 8},
      {kUsfsCreate, 24},
      {kUsfsRead, 4},
      {kUsfsWrite, 4},
      {kUsfsRename, 24},
      {kUsfsReadDir, 8},
      {kUsfsRFSStat, kUsfsFsInfoSize},
      {kUsfsWFSStat, 0},
      {kUsfsStatAttr, 12},
      {kUsfsReadAttr, 4},
      {kUsfsWriteAttr, 12},
  };
  for (Case c : cases) {
    // Only the volume, and for some not even that in full.
    for (size_t keep : {size_t(0), size_t(2), size_t(4)}) {
      if (c.id == kUsfsRFSStat && keep == 4) continue;  // the volume is all it takes
      wire::Block b;
      b.I32(int32(m.ns));
      // Keeping 0, 2 or 4 bytes leaves no volume, half of it, or the volume with nothing after it.
      b.bytes.resize(keep);
      // The block is built by hand: the first four bytes are the reply port, followed by the cut
      // request. The port must stay intact for the error to reach this client.
      std::vector<uint8> block{0, 0, 0, 0};
      iapc_put_int32(block.data(), client_->ReplyPort());
      block.insert(block.end(), b.bytes.begin(), b.bytes.end());
      client_->Send(c.id, block);
      wire::Reply r;
      ASSERT_TRUE(client_->Receive(&r)) << c.id;
      // The fields are followed by a 4 byte status, so the shortest reply, the one for
      // kUsfsWFSStat, is 4 bytes in total.
      ASSERT_EQ(r.Size(), c.replyFields + 4) << c.id << " cut at " << keep;
      r.Raw(c.replyFields);
      EXPECT_EQ(r.I32(), B_BAD_VALUE) << c.id;
    }
  }
  // An in-array longer than the request.
  wire::Block lying;
  // The last field announces 1073741824 bytes of data, and none follow it.
  lying.I32(int32(m.ns)).I32(int32(m.root)).I32(0).I64(0).I32(1 << 30);
  wire::Reply r = Call(kUsfsWrite, lying);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_EQ(r.I32(), B_BAD_VALUE);
  // A capacity past the bound is served as the bound.
  Call(kUsfsCreate, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("f").I32(2).I32(0));
  uint32 const f = ReadVNode(m.ns, Walk(m.ns, m.root, "f").vnid);
  wire::Reply od = Call(kUsfsOpen, wire::Block().I32(int32(m.ns)).I32(int32(f)).I32(0));
  uint32 const cookie = uint32(od.I32());
  wire::Reply big = Call(kUsfsRead, wire::Block()
                                        .I32(int32(m.ns))
                                        .I32(int32(f))
                                        .I32(int32(cookie))
                                        .I64(0)
                                        .I32(int32(0x7fffffff)));
  // The file is empty, so the huge capacity yields an empty array and a success.
  EXPECT_EQ(big.Array(), "");
  EXPECT_EQ(big.I32(), 0);
  Call(kUsfsClose, wire::Block().I32(int32(m.ns)).I32(int32(f)).I32(int32(cookie)));
  Call(kUsfsFreeCookie, wire::Block().I32(int32(m.ns)).I32(int32(f)).I32(int32(cookie)));
  // Still serving.
  EXPECT_EQ(Walk(m.ns, m.root, "f").result, 0);
}

TEST_F(UsfsServerTest, AReadDirWithNoRoomGetsTheEmptyLayout) {
  Mounted m = Mount("room.example", "lu");
  ASSERT_EQ(m.result, 0);
  // The directory is given an entry, so the empty answer below comes from the lack of room and not
  // from having nothing to list.
  Call(kUsfsMkDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).Str("d").I32(0755));
  wire::Reply open = Call(kUsfsOpenDir, wire::Block().I32(int32(m.ns)).I32(int32(m.root)));
  uint32 const cookie = uint32(open.I32());
  wire::Reply r = Call(kUsfsReadDir,
                       wire::Block().I32(int32(m.ns)).I32(int32(m.root)).I32(int32(cookie)).I32(0));
  EXPECT_EQ(r.I32(), 0) << "num";
  EXPECT_EQ(r.Array(), "");
  // The status is read only to reach the end of the reply; its value is left open here.
  r.I32();
  EXPECT_TRUE(r.AtEnd());
  Call(kUsfsFreeDirCookie, wire::Block().I32(int32(m.ns)).I32(int32(m.root)).I32(int32(cookie)));
}

TEST_F(UsfsServerTest, AMountWithoutAFileSystemOrWithBrokenDataFails) {
  // Mount data whose strings run past its end.
  std::string data = MountData("h", "u", "p", "");
  // Six bytes are too few for the strings that the data describes.
  data.resize(6);
  wire::Reply r = Call(kUsfsMount, wire::Block().I32(1).Str("").I32(0).Array(data));
  // These 16 bytes are ns (4), rootID (8) and root (4), which come before the status in a failed
  // mount too.
  r.Raw(16);
  EXPECT_EQ(r.I32(), B_BAD_VALUE);
  // The server is already running, so this also shows that the constructor is looked up when a
  // mount arrives.
  SetFileSystemConstructor(nullptr);
  EXPECT_EQ(Mount("none.example", "mo").result, B_ERROR);
  EXPECT_EQ(UsfsUseCount(), 0);
  SetFileSystemConstructor(memfs::Make);
  EXPECT_EQ(Mount("none.example", "mo").result, 0) << "the failed mount left no roster entry";
}

TEST_F(UsfsServerTest, AQuitReleasesAWaitingNotificationRequest) {
  wire::Client waiter(port_, "waiter");
  std::thread pending([&] {
    wire::Reply r = waiter.Call(kUsfsRequestNotification, wire::Block().I32(8));
    EXPECT_EQ(r.I32(), -1);
    // After op come the nsid (4 bytes) and three ids of 8, 28 bytes up to the name.
    r.Raw(28);
    r.Array();
    EXPECT_EQ(r.U8(), 0);
  });
  while (FileSystem::Queue().Waiting() == 0) snooze(1000);
  // The quit must end the loop although a request still waits.
  client_->Call(kIapcQuit, wire::Block());
  // This join returns only if the quit ended the server loop, so a loop still held by the waiting
  // request would hang the test here.
  thread_.join();
  pending.join();
  // TearDown joins thread_ whatever happened, and joining a thread that was already joined throws.
  // An empty thread gives it one to join.
  thread_ = std::thread([] {});
}
