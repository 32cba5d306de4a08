/*
 * Checks that ports queue coded messages in order, hold no more than their capacity, and wake
 * blocked threads with the right status. The blocking cases share a pattern: Start a thread that
 * blocks in a port call, Idle until it waits, then step the virtual clock, write, read or delete
 * to wake it, and Join. Results cross threads in atomics preset to 1, a value no blocked call here
 * is expected to return, so a 1 means the call is still waiting. The last test gathers chunked
 * replies through ReadPortRun, whose PortRun carries progress from one call to the next.
 */
#include <atomic>
#include <cstring>
#include <string>

#include "TestUtil.h"
#include "platform/kernel/PortExport.h"

TEST(Port, KeepsOrderAndTruncatesToReaderBuffer) {
  port_id p = create_port(8, "order");
  ASSERT_GT(p, 0);
  for (int32 i = 0; i < 5; ++i) {
    std::string text = "message " + std::to_string(i);
    // The size includes the terminating NUL: "message 0" is 9 characters, so each message is 10
    // bytes, the size expected below. Five messages stay under the capacity of 8, so no write
    // blocks.
    ASSERT_EQ(write_port(p, 100 + i, text.c_str(), text.size() + 1), B_OK);
  }
  EXPECT_EQ(port_count(p), 5);
  EXPECT_EQ(port_buffer_size(p), 10);
  for (int32 i = 0; i < 4; ++i) {
    char buf[32] = {};
    int32 code = 0;
    ASSERT_EQ(read_port(p, &code, buf, sizeof buf), 10);
    EXPECT_EQ(code, 100 + i);
    EXPECT_EQ(std::string(buf), "message " + std::to_string(i));
  }
  char small[4];
  int32 code;
  // The fifth message is cut to the 4 bytes that fit and its tail is dropped, not left queued: the
  // next read returns the empty message with code 7.
  EXPECT_EQ(read_port(p, &code, small, sizeof small), 4);
  EXPECT_EQ(memcmp(small, "mess", 4), 0);
  EXPECT_EQ(code, 104);
  // Empty messages carry their code.
  EXPECT_EQ(write_port(p, 7, nullptr, 0), B_OK);
  EXPECT_EQ(read_port(p, &code, nullptr, 0), 0);
  EXPECT_EQ(code, 7);
  port_info info;
  ASSERT_EQ(get_port_info(p, &info), B_OK);
  EXPECT_EQ(info.capacity, 8);
  EXPECT_EQ(info.queue_count, 0);
  // Counts messages over the port's life, not those queued: five texts plus the empty one.
  EXPECT_EQ(info.total_count, 6);
  EXPECT_STREQ(info.name, "order");
  EXPECT_EQ(find_port("order"), p);
  EXPECT_EQ(find_port("no such port"), B_NAME_NOT_FOUND);
  EXPECT_EQ(delete_port(p), B_OK);
  EXPECT_EQ(port_count(p), B_BAD_PORT_ID);
  EXPECT_EQ(write_port(p, 1, "x", 1), B_BAD_PORT_ID);
  EXPECT_EQ(find_port("order"), B_NAME_NOT_FOUND);
  EXPECT_EQ(create_port(0, "bad"), B_BAD_VALUE);
}

TEST(Port, FullPortBlocksWritersAndTimesOut) {
  auto& clock = VirtualClock();
  port_id p = create_port(1, "full");
  int32 word = 1;
  ASSERT_EQ(write_port(p, 0, &word, sizeof word), B_OK);
  // A relative timeout of 0 is a poll, so a full port answers B_WOULD_BLOCK; B_TIMED_OUT is for a
  // wait that really ran out.
  EXPECT_EQ(write_port_etc(p, 0, &word, sizeof word, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  std::atomic<status_t> timed{1};
  thread_id t = Start([&] {
    timed = write_port_etc(p, 0, &word, sizeof word, B_RELATIVE_TIMEOUT, 1000);
    return B_OK;
  });
  // The writer must be waiting before the clock moves. A wait begun after the step would count its
  // 1000 µs from the later time, and Join would hang.
  Idle();
  clock.Step(1000);
  Join(t);
  EXPECT_EQ(timed.load(), B_TIMED_OUT);

  // A blocked writer gets in as soon as a reader makes room, in order.
  std::atomic<status_t> blocked{1};
  t = Start([&] {
    int32 two = 2;
    blocked = write_port(p, 0, &two, sizeof two);
    return B_OK;
  });
  Idle();
  EXPECT_EQ(blocked.load(), 1);
  int32 got = 0, code;
  EXPECT_EQ(read_port(p, &code, &got, sizeof got), 4);
  EXPECT_EQ(got, 1);
  Join(t);
  EXPECT_EQ(blocked.load(), B_OK);
  EXPECT_EQ(read_port(p, &code, &got, sizeof got), 4);
  EXPECT_EQ(got, 2);
  // Both messages were delivered once, so the port is empty again.
  EXPECT_EQ(read_port_etc(p, &code, &got, sizeof got, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
}

TEST(Port, ReaderWaitsAndTimesOut) {
  auto& clock = VirtualClock();
  port_id p = create_port(4, "empty");
  std::atomic<ssize_t> r{1};
  thread_id t = Start([&] {
    int32 code;
    char buf[8];
    r = read_port_etc(p, &code, buf, sizeof buf, B_RELATIVE_TIMEOUT, 50'000);
    return B_OK;
  });
  Idle();
  thread_info info;
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_RECEIVING);
  // One microsecond short of the 50'000 deadline, so the reader must still be blocked; the later
  // step of 1 reaches it exactly.
  clock.Step(49'999);
  Idle();
  EXPECT_EQ(r.load(), 1);
  clock.Step(1);
  Join(t);
  EXPECT_EQ(r.load(), B_TIMED_OUT);
}

TEST(Port, DeleteFailsBlockedReadersAndWriters) {
  // Virtual time is never stepped here, so the writer's timeout cannot expire and only the deletes
  // can end the two waits.
  VirtualClock();
  port_id empty = create_port(1, "empty");
  port_id full = create_port(1, "full");
  // Fills the single slot, so that the second write has to block.
  write_port(full, 0, "a", 1);
  std::atomic<ssize_t> reader{1};
  std::atomic<status_t> writer{1};
  thread_id r = Start([&] {
    int32 code;
    char c;
    reader = read_port(empty, &code, &c, 1);
    return B_OK;
  });
  thread_id w = Start([&] {
    writer = write_port_etc(full, 0, "b", 1, B_RELATIVE_TIMEOUT, 1'000'000);
    return B_OK;
  });
  Idle();
  EXPECT_EQ(delete_port(empty), B_OK);
  EXPECT_EQ(delete_port(full), B_OK);
  Join(r);
  Join(w);
  EXPECT_EQ(reader.load(), B_BAD_PORT_ID);
  EXPECT_EQ(writer.load(), B_BAD_PORT_ID);
}

TEST(Port, ClosedPortDrainsThenFails) {
  port_id p = create_port(4, "closing");
  write_port(p, 1, "x", 1);
  EXPECT_EQ(close_port(p), B_OK);
  // Closing refuses new messages at once, while the one already queued can still be read with its
  // code; only then do reads fail.
  EXPECT_EQ(write_port(p, 2, "y", 1), B_BAD_PORT_ID);
  int32 code;
  char c;
  EXPECT_EQ(read_port(p, &code, &c, 1), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_port(p, &code, &c, 1), B_BAD_PORT_ID);
  EXPECT_EQ(delete_port(p), B_OK);
}

// A reader handed a message and a delete right behind it: the reader either
// gets the message or B_BAD_PORT_ID, never a message that is gone.
TEST(Port, DeleteRightAfterWakingAReader) {
  for (int i = 0; i < 200; ++i) {
    port_id p = create_port(1, "race");
    std::atomic<ssize_t> r{1};
    thread_id t = Start([&] {
      int32 code, v = 0;
      r = read_port(p, &code, &v, sizeof v);
      return B_OK;
    });
    Idle();
    int32 v = 9;
    write_port(p, 0, &v, sizeof v);
    delete_port(p);
    Join(t);
    // 4 is sizeof v, a whole message. Any other size or status means the reader woke to a message
    // the delete had taken.
    ASSERT_TRUE(r.load() == 4 || r.load() == B_BAD_PORT_ID) << r.load();
  }
}

// A reply's chunks taken in one go: all that are queued, up to and with the
// last (the next reply stays queued), each at most a chunk long, cut at the
// capacity with the overflow told, the first one waited for.
TEST(Port, ReadPortRunTakesOneReplyAtATime) {
  using platform::kernel::PortRun;
  using platform::kernel::ReadPortRun;
  auto& clock = VirtualClock();
  port_id p = create_port(64, "run");
  std::string data(10000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13);
  // 10000 bytes become four chunks of 2048 and one of 1808. The first four carry code -1, meaning
  // more follows, and the last carries 1, which ends the run.
  ASSERT_EQ(platform::kernel::WritePortChunks(p, -1, 1, data.data(), data.size(), 2048), B_OK);
  ASSERT_EQ(write_port(p, 1, "next", 4), B_OK);
  std::string got(20000, '\0');
  PortRun run;
  ASSERT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, 0, 0), B_OK);
  EXPECT_TRUE(run.ended);
  EXPECT_FALSE(run.overflow);
  EXPECT_EQ(run.code, 1);
  ASSERT_EQ(run.total, data.size());
  EXPECT_EQ(got.substr(0, data.size()), data);
  EXPECT_EQ(port_count(p), 1);
  char next[8];
  int32 code = 0;
  EXPECT_EQ(read_port(p, &code, next, sizeof next), 4);

  // Past the capacity: what fits, and the overflow; a message longer than
  // the chunk gives a chunk of it.
  ASSERT_EQ(platform::kernel::WritePortChunks(p, -1, 1, data.data(), 5000, 2048), B_OK);
  // ReadPortRun continues from the state in run, so a new reply needs a fresh PortRun or its bytes
  // would land after the previous ones.
  run = PortRun{};
  // The 5000 bytes are queued as 2048, 2048 and 904. The buffer takes 2048 and then 952; the rest
  // is consumed and dropped, so the run still ends and nothing of it leaks into the next.
  ASSERT_EQ(ReadPortRun(p, got.data(), 3000, 2048, &run, 0, 0), B_OK);
  EXPECT_TRUE(run.ended && run.overflow);
  EXPECT_EQ(run.total, 3000u);
  EXPECT_EQ(got.substr(0, 3000), data.substr(0, 3000));
  ASSERT_EQ(write_port(p, 2, data.data(), 3000), B_OK);
  run = PortRun{};
  ASSERT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, 0, 0), B_OK);
  EXPECT_TRUE(run.ended && !run.overflow);
  EXPECT_EQ(run.total, 2048u);
  EXPECT_EQ(port_count(p), 0);

  // A reply still coming: what is there, then a wait for the rest.
  ASSERT_EQ(write_port(p, -1, data.data(), 2048), B_OK);
  run = PortRun{};
  ASSERT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, 0, 0), B_OK);
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(run.total, 2048u);
  // The same run is passed again: with the last chunk still outstanding and nothing queued, a zero
  // timeout reports B_WOULD_BLOCK and keeps the 2048 bytes already counted.
  EXPECT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, B_RELATIVE_TIMEOUT, 0),
            B_WOULD_BLOCK);
  std::atomic<status_t> waited{1};
  thread_id t = Start([&] {
    waited = ReadPortRun(p, got.data(), got.size(), 2048, &run, B_RELATIVE_TIMEOUT, 50'000);
    return B_OK;
  });
  Idle();
  clock.Step(49'999);
  Idle();
  EXPECT_EQ(waited.load(), 1);
  // The clock stays 1 µs before the deadline, so it is this message that ends the wait. Its 100
  // bytes are appended at offset 2048, giving 2148.
  ASSERT_EQ(write_port(p, 1, data.data() + 2048, 100), B_OK);
  Join(t);
  EXPECT_EQ(waited.load(), B_OK);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.total, 2148u);
  EXPECT_EQ(got.substr(0, 2148), data.substr(0, 2148));
  EXPECT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, B_RELATIVE_TIMEOUT, 0),
            B_WOULD_BLOCK);
  EXPECT_EQ(delete_port(p), B_OK);
  EXPECT_EQ(ReadPortRun(p, got.data(), got.size(), 2048, &run, 0, 0), B_BAD_PORT_ID);
}
