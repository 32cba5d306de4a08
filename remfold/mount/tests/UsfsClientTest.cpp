// The client half of the request layer against an iapc server in this
// process: resolving every signature or none, requests cut into chunks and
// long replies put together, a reply longer than the caller's room, and the
// pool of reply ports (one per call in flight, a deleted one never handed
// out again).
#include "remfold/mount/UsfsClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "remfold/usfs/Iapc.h"

namespace {

// A request the server lets fall (its reply port kept, to answer late), and
// one it holds until released.
std::atomic<port_id> gDropped{-1};
sem_id gHeld = -1;
std::atomic<int> gHolding{0};

// The server side of the test: usfs_write answers the bytes it got (as its
// len_written), usfs_read answers as many bytes as asked (byte i = i mod
// 251), usfs_readdir claims more bytes than it was given room for.
status_t Dispatch(int32 code, uint8* block, size_t length) {
  port_id const reply = iapc_get_int32(block);
  std::vector<uint8> body;
  auto put32 = [&body](int32 v) {
    size_t const at = body.size();
    body.resize(at + 4);
    iapc_put_int32(body.data() + at, v);
  };
  if (code == kUsfsWrite && length >= 4 + 24) {
    int32 const n = iapc_get_int32(block + 4 + 20);
    int32 sum = 0;
    for (int32 i = 0; i < n; ++i) sum += block[4 + 24 + i];
    put32(n);
    put32(sum);  // as the result: the bytes arrived intact
  } else if (code == kUsfsRead && length >= 4 + 24) {
    int32 const capacity = iapc_get_int32(block + 4 + 20);
    put32(capacity);
    for (int32 i = 0; i < capacity; ++i) body.push_back(uint8(i % 251));
    put32(0);
  } else if (code == kUsfsReadDir && length >= 4 + 16) {
    // Four bytes more than the room: the reply still fits the client's
    // buffer (its spare bytes), the length does not.
    int32 const claimed = iapc_get_int32(block + 4 + 12) + 4;
    put32(1);
    put32(claimed);
    body.resize(body.size() + size_t(claimed), 'x');
    put32(0);
  } else if (code == kUsfsRStat) {
    gDropped = reply;
    return 0;
  } else if (code == kUsfsAccess) {
    ++gHolding;
    acquire_sem(gHeld);
    put32(42);
  } else {
    return -1;
  }
  return iapc_reply(reply, 1, body.data(), body.size());
}

class UsfsClientTest : public ::testing::Test {
 protected:
  void Start(int32 count) {
    name = "usfs client test " + std::to_string(getpid());
    server = std::thread([this, count] {
      iapc_run_server(name.c_str(), name_to_id_usfs_server, count, Dispatch, 4);
    });
    while (find_port(name.c_str()) < 0) snooze(1000);
  }
  void TearDown() override {
    close_usfs_server();
    if (!server.joinable()) return;
    // A connection that resolves nothing can still ask the server to quit.
    iapc_handle* handle = open_iapc(name.c_str(), nullptr, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(iapc_quit_server(handle), B_OK);
    close_iapc(handle);
    server.join();
  }
  std::string name;
  std::thread server;
};

TEST_F(UsfsClientTest, EverySignatureOrNoConnection) {
  Start(kUsfsFunctionCount - 1);  // the table lacks the last signature
  EXPECT_FALSE(open_usfs_server_etc(name.c_str()));
  EXPECT_EQ(gServer, nullptr);
  EXPECT_FALSE(open_usfs_server_etc("no such server"));
  // Without a connection a call says so and writes nothing.
  int result = 77;
  EXPECT_EQ(usfs_stop_server(&result), -1);
  EXPECT_EQ(result, 77);
}

TEST_F(UsfsClientTest, ChunkedRequestsLongRepliesAndTooLongOnes) {
  Start(kUsfsFunctionCount);
  ASSERT_TRUE(open_usfs_server_etc(name.c_str()));
  for (int id = 0; id < kUsfsFunctionCount; ++id) EXPECT_EQ(gMapping[id].id, 256 + id);

  // 10 000 bytes go out in chunks of the server port's size and arrive whole.
  std::vector<uint8> data(10000);
  int32 sum = 0;
  for (size_t i = 0; i < data.size(); ++i) sum += data[i] = uint8(i * 7);
  size_t written = 0;
  int result = 0;
  ASSERT_EQ(usfs_write(1, 2, 3, 0, data.data(), data.size(), &written, &result), B_OK);
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(result, sum);

  // A reply of 10 000 bytes comes in 2048-byte messages, put together.
  std::vector<uint8> buffer(10000);
  size_t length = buffer.size();
  ASSERT_EQ(usfs_read(1, 2, 3, 0, buffer.data(), &length, &result), B_OK);
  ASSERT_EQ(length, 10000u);
  for (size_t i = 0; i < length; ++i) ASSERT_EQ(buffer[i], uint8(i % 251)) << i;

  // More than the room given: refused, nothing written.
  std::vector<char> entries(512, '-');
  long num = 9;
  size_t size = entries.size();
  result = 5;
  EXPECT_EQ(usfs_readdir(1, 2, 3, &num, entries.data(), &size, &result), B_NO_MEMORY);
  EXPECT_EQ(num, 9);
  EXPECT_EQ(size, 512u);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(entries[0], '-');
}

// A request that no server thread works on fails after the bound of
// silence, and its late reply is never taken for another call's; a request
// that is worked on for longer than the bound is waited for.
TEST_F(UsfsClientTest, ACallFailsOnlyWhenNobodyWorksOnIt) {
  constexpr bigtime_t kSilence = 1500000;
  gHeld = create_sem(0, "held request");
  Start(kUsfsFunctionCount);
  ASSERT_TRUE(open_usfs_server_etc(name.c_str()));
  iapc_set_reply_silence(kSilence);
  bigtime_t const start = system_time();
  std::atomic<bigtime_t> heldFor{0};
  int heldResult = 0;
  status_t heldStatus = -1;
  std::thread held([&] {
    heldStatus = usfs_access(1, 2, 0, &heldResult);
    heldFor = system_time() - start;
  });
  usfs_stat st = {};
  int result = 0;
  EXPECT_EQ(usfs_rstat(1, 2, &st, &result), B_TIMED_OUT);
  bigtime_t const failedAfter = system_time() - start;
  EXPECT_GE(failedAfter, kSilence);
  EXPECT_LT(failedAfter, 3 * kSilence);
  // The late reply has nowhere to go; the next call gets its own.
  ASSERT_GT(gDropped.load(), 0);
  uint8 stale[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_NE(iapc_reply(gDropped, 1, stale, sizeof stale), B_OK);
  std::vector<uint8> buffer(16);
  size_t length = buffer.size();
  ASSERT_EQ(usfs_read(1, 2, 3, 0, buffer.data(), &length, &result), B_OK);
  ASSERT_EQ(length, 16u);
  EXPECT_EQ(buffer[1], 1);

  // Held past twice the bound, the other call still waits, then succeeds.
  while (system_time() - start < 2 * kSilence + kSilence / 2) snooze(20000);
  EXPECT_EQ(heldFor.load(), 0);
  release_sem(gHeld);
  held.join();
  EXPECT_EQ(heldStatus, B_OK);
  EXPECT_EQ(heldResult, 42);
  EXPECT_GE(heldFor.load(), 2 * kSilence);
  iapc_set_reply_silence(0);
  delete_sem(gHeld);
}

status_t Nothing(void*) { return 0; }

// A request that no worker can be made for (no thread can be had) is
// tried again for a while, then answered as refused, never dropped: its
// call ends well before the bound of silence instead of waiting for a reply
// nobody works on. (Another thread of the process may end meanwhile and
// give the request its worker.)
TEST_F(UsfsClientTest, ARequestNoWorkerCanTakeIsNeverLeftUnanswered) {
  gHeld = create_sem(0, "held request");
  gHolding = 0;
  Start(kUsfsFunctionCount);
  ASSERT_TRUE(open_usfs_server_etc(name.c_str()));
  iapc_set_reply_silence(3000000);
  // The one worker so far is kept busy.
  int heldResult = 0;
  std::thread held([&] { usfs_access(1, 2, 0, &heldResult); });
  for (int i = 0; i < 5000 && gHolding == 0; ++i) snooze(1000);
  EXPECT_EQ(gHolding, 1);
  // Every thread the system gives is taken (made, never started).
  std::vector<thread_id> taken;
  for (thread_id t; (t = spawn_thread(Nothing, "taken", B_NORMAL_PRIORITY, nullptr)) >= 0;)
    taken.push_back(t);
  ASSERT_FALSE(taken.empty());
  std::vector<uint8> buffer(16);
  size_t length = buffer.size();
  int result = 0;
  bigtime_t const start = system_time();
  status_t const status = usfs_read(1, 2, 3, 0, buffer.data(), &length, &result);
  EXPECT_TRUE(status == B_BUSY || status == B_OK) << status;
  EXPECT_LT(system_time() - start, bigtime_t(2500000));
  for (thread_id t : taken) resume_thread(t);
  release_sem(gHeld);
  held.join();
  EXPECT_EQ(heldResult, 42);
  length = buffer.size();
  EXPECT_EQ(usfs_read(1, 2, 3, 0, buffer.data(), &length, &result), B_OK);
  iapc_set_reply_silence(0);
  delete_sem(gHeld);
}

TEST_F(UsfsClientTest, ReplyPortsOnePerCallAndNeverADeletedOne) {
  ASSERT_EQ(open_port_pool(), B_OK);
  port_id const a = port_pool_get();
  port_id const b = port_pool_get();  // a second call while the first is out
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  port_info info;
  ASSERT_EQ(get_port_info(b, &info), B_OK);
  std::string const second = info.name;
  port_pool_put(a);
  port_pool_put(b);
  EXPECT_EQ(port_pool_get(), b);  // the last one put back comes first
  port_pool_put(b);

  // Deleted by someone else: a new port under the next name instead.
  delete_port(b);
  port_id const c = port_pool_get();
  ASSERT_GT(c, 0);
  if (c != a) {
    ASSERT_EQ(get_port_info(c, &info), B_OK);
    EXPECT_NE(std::string(info.name), second);
  }
  EXPECT_NE(c, b);
  port_pool_put(c);
  EXPECT_EQ(close_port_pool(), B_OK);
}

}  // namespace
