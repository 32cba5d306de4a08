// The iapc server loop against a client that speaks only the wire format.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "remfold/usfs/Iapc.h"
#include "remfold/usfs/IapcClient.h"
#include "remfold/usfs/tests/WireClient.h"

namespace {

// Runs the real server loop on a thread of its own and talks to it through its port. The fixture
// starts the server under a name of its own, waits for the port to appear, and at teardown sends
// the quit request and joins the thread. The two table functions have replies that are easy to
// predict, so the tests can check how requests and replies are split into messages and put
// together again. Some tests write raw messages to the port to control chunk order or to send
// malformed ones.
const iapc_function_entry kTable[] = {
    {"int echo(in array void * buf, in value size_t len)", 256},
    {"int big(in value int size)", 257},
};

// echo: replies the payload as it came (its length first); big: a reply of
// the asked size, byte i = i mod 251.
status_t TestDispatch(int32 code, uint8* block, size_t length) {
  // A request block opens with the port the reply goes to; the parameters follow at offset 4.
  port_id const reply = iapc_get_int32(block);
  if (code == 256) {
    std::vector<uint8> body(4 + length - 4);
    // The count covers everything after the reply port, so it includes the 3-byte trailer of the
    // request.
    iapc_put_int32(body.data(), int32(length - 4));
    memcpy(body.data() + 4, block + 4, length - 4);
    return iapc_reply(reply, 1, body.data(), body.size());
  }
  // A block under 8 bytes has no complete size parameter at offset 4.
  if (code == 257 && length >= 8) {
    std::vector<uint8> body(size_t(iapc_get_int32(block + 4)));
    // The pattern does not line up with the chunk size: 2048 mod 251 = 40, so the second chunk
    // starts with 40 instead of 0, and swapped or repeated chunks show up.
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8(i % 251);
    return iapc_reply(reply, 1, body.data(), body.size());
  }
  return -1;
}

class IapcServerTest : public ::testing::Test {
 protected:
  void Start(int32 threads) {
    // Built from the fixture's address to keep port names of different fixtures apart.
    name_ = "iapc test " + std::to_string(reinterpret_cast<uintptr_t>(this) % 100000);
    // A value the tests do not expect from the loop, so that a later 0 must come from its return.
    result_ = 99;
    thread_ = std::thread([this, threads] {
      result_ = iapc_run_server(name_.c_str(), kTable, 2, TestDispatch, threads);
    });
    while ((port_ = find_port(name_.c_str())) < 0) snooze(1000);
  }
  void Quit() {
    wire::Client client(port_);
    wire::Reply reply = client.Call(kIapcQuit, wire::Block());
    EXPECT_EQ(reply.Size(), 0u);
    // The result is stored by the server thread just before it ends, so it is read after the join.
    thread_.join();
    EXPECT_EQ(result_.load(), 0);
    EXPECT_LT(find_port(name_.c_str()), 0) << "the port is deleted";
  }
  void TearDown() override {
    // A test that has ended the server itself has already joined the thread, and a second quit
    // would find no server. A thread still joinable must be joined, or its destructor ends the
    // process.
    if (thread_.joinable()) Quit();
  }

  std::string name_;
  port_id port_ = -1;
  std::thread thread_;
  std::atomic<status_t> result_{0};
};

}  // namespace

TEST_F(IapcServerTest, QuitIsAnsweredEmptyAndEndsTheLoop) {
  Start(1);
  wire::Client client(port_);
  // The quit request is 7 bytes: reply port and trailer.
  EXPECT_EQ(client.Request(wire::Block()).size(), 7u);
  std::vector<wire::Message> messages;
  // Sent and received in two steps, unlike in Quit, to see the single messages of the reply.
  client.Send(kIapcQuit, client.Request(wire::Block()));
  wire::Reply reply;
  ASSERT_TRUE(client.Receive(&reply, &messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, 1);
  EXPECT_EQ(messages[0].size, 0u);
  // Joining here also tells TearDown that there is nothing left to stop.
  thread_.join();
  EXPECT_EQ(result_.load(), 0);
}

TEST_F(IapcServerTest, RefusesABadStart) {
  // Zero threads are refused, so this call returns at once instead of entering the loop.
  EXPECT_EQ(iapc_run_server("never made", kTable, 2, TestDispatch, 0), -1);
  Start(1);
  // The server from Start still owns the port of that name.
  EXPECT_EQ(iapc_run_server(name_.c_str(), kTable, 2, TestDispatch, 4), -1) << "name taken";
}

TEST_F(IapcServerTest, FunctionIdsAreExactSignatures) {
  Start(1);
  wire::Client client(port_);
  EXPECT_EQ(client.FunctionId(kTable[0].signature), 256);
  EXPECT_EQ(client.FunctionId(kTable[1].signature), 257);
  std::string near = kTable[1].signature;
  // Same length and one different character at the end, so a comparison of a prefix or of the
  // length would wrongly match.
  near.back() = ']';
  EXPECT_EQ(client.FunctionId(near), -1);
  EXPECT_EQ(client.FunctionId(""), -1);
  // A signature without its terminator is no signature.
  std::vector<uint8> block{0, 0, 0, 0, 'i', 'n', 't'};
  // Fills the four leading zeros with the reply port, so that the refusal can come back to this
  // client.
  iapc_put_int32(block.data(), client.ReplyPort());
  client.Send(kIapcGetFunctionId, block);
  wire::Reply reply;
  ASSERT_TRUE(client.Receive(&reply));
  EXPECT_EQ(reply.I32(), -1);
}

TEST_F(IapcServerTest, RequestsAreCutAtTheCapacityAndRebuilt) {
  Start(1);
  wire::Client client(port_);
  // Payload sizes around the chunk size: the block is reply port + echo
  // payload (4 + n) + trailer 3.
  struct Case {
    // A first message carries 2048 bytes of the block. A later one repeats a 7-byte header and so
    // carries 2041. A block of 2048 + 2041 = 4089 bytes fills two messages, and one byte more
    // needs a third. For 50000 bytes the remaining 47952 need 24 more, 25 in all.
    size_t blockSize;
    int messages;
  } const cases[] = {{2048, 1}, {2049, 2}, {2048 + 2041, 2}, {2048 + 2042, 3}, {50000, 25}};
  for (Case c : cases) {
    // Takes off the reply port (4), the array's own length (4) and the trailer (3), so that the
    // finished block has the wanted size.
    std::string payload(c.blockSize - 4 - 4 - 3, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char('a' + i % 26);
    auto block = client.Request(wire::Block().Array(payload));
    ASSERT_EQ(block.size(), c.blockSize);
    EXPECT_EQ(client.Send(256, block), c.messages) << c.blockSize;
    wire::Reply reply;
    ASSERT_TRUE(client.Receive(&reply));
    // The first number is the echo's count of what followed the reply port: array length, payload
    // and trailer. The second is the length inside the array itself.
    EXPECT_EQ(size_t(reply.I32()), 4 + payload.size() + 3);
    EXPECT_EQ(int32(size_t(reply.I32())), int32(payload.size()));
    EXPECT_EQ(reply.Raw(payload.size()), payload) << c.blockSize;
  }
}

TEST_F(IapcServerTest, LongRepliesComeInChunksOfTheReplyPortsCapacity) {
  Start(4);
  wire::Client client(port_);
  std::vector<wire::Message> messages;
  client.Send(257, client.Request(wire::Block().I32(10000)));
  wire::Reply reply;
  ASSERT_TRUE(client.Receive(&reply, &messages));
  ASSERT_EQ(messages.size(), 5u);
  // Code -1 marks a chunk with more to come and code 1 the last one. Reply chunks carry no header,
  // so the four full ones hold 8192 bytes and the last holds 1808.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].code, -1);
    EXPECT_EQ(messages[i].size, 2048u);
  }
  EXPECT_EQ(messages[4].code, 1);
  EXPECT_EQ(messages[4].size, 10000u - 4 * 2048);
  ASSERT_EQ(reply.Size(), 10000u);
  for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(reply.bytes[i], uint8(i % 251)) << i;
}

TEST_F(IapcServerTest, InterleavedChunksOfTwoClientsAreKeptApart) {
  Start(4);
  wire::Client a(port_, "a"), b(port_, "b");
  std::string pa(5000, 'A'), pb(3000, 'B');
  // Marks the very end of the longer payload, so a lost or misplaced tail is noticed.
  pa[4999] = 'z';
  auto ba = a.Request(wire::Block().Array(pa));
  auto bb = b.Request(wire::Block().Array(pb));
  // First chunks of both, then the rest of each, by hand.
  auto chunk = [](const std::vector<uint8>& block, size_t from, size_t n) {
    // A continuation starts with 7 bytes, of which the first four repeat the reply port. That port
    // is what tells the two senders' chunks apart; the other three stay zero here.
    std::vector<uint8> m(7 + n);
    memcpy(m.data(), block.data(), 4);
    memcpy(m.data() + 7, block.data() + from, n);
    return m;
  };
  // A negated function id means that more chunks follow; the plain id closes the request.
  ASSERT_EQ(write_port(port_, -256, ba.data(), 2048), B_OK);
  ASSERT_EQ(write_port(port_, -256, bb.data(), 2048), B_OK);
  // The blocks are 5011 and 3011 bytes long. Client a is sent as 2048 + 2041 + 922 and client b as
  // 2048 + 963, so b is complete while a still lacks its last chunk.
  auto a2 = chunk(ba, 2048, 2041);
  auto b2 = chunk(bb, 2048, bb.size() - 2048);
  auto a3 = chunk(ba, 2048 + 2041, ba.size() - 2048 - 2041);
  ASSERT_EQ(write_port(port_, -256, a2.data(), a2.size()), B_OK);
  ASSERT_EQ(write_port(port_, 256, b2.data(), b2.size()), B_OK);
  ASSERT_EQ(write_port(port_, 256, a3.data(), a3.size()), B_OK);
  wire::Reply ra, rb;
  ASSERT_TRUE(a.Receive(&ra));
  ASSERT_TRUE(b.Receive(&rb));
  // Skips the echo's count to get to the array.
  ra.I32();
  rb.I32();
  EXPECT_EQ(ra.Array(), pa);
  EXPECT_EQ(rb.Array(), pb);
}

TEST_F(IapcServerTest, BadMessagesAreDroppedAndTheServerKeepsServing) {
  Start(1);
  wire::Client client(port_);
  port_id const reply = client.ReplyPort();
  uint8 id[4];
  iapc_put_int32(id, reply);
  // Empty and short messages, codes nobody answers, an unknown function,
  // and a continuation shorter than its header: none gets a reply. The
  // function-id request after them is answered first, so nothing came.
  ASSERT_EQ(write_port(port_, 256, nullptr, 0), B_OK);
  // Three bytes cannot hold a reply port.
  ASSERT_EQ(write_port(port_, 17, id, 3), B_OK);
  for (int32 code : {1, 15, 18, 255, 300})
    client.Send(code, client.Request(wire::Block().Str("x")));
  std::vector<uint8> first(2048, 0);
  memcpy(first.data(), id, 4);
  // Opens a request that needs a continuation; the five-byte message below is shorter than the
  // 7-byte header and breaks it off.
  ASSERT_EQ(write_port(port_, -256, first.data(), first.size()), B_OK);
  uint8 shortHeader[5] = {};
  memcpy(shortHeader, id, 4);
  ASSERT_EQ(write_port(port_, 256, shortHeader, sizeof shortHeader), B_OK);
  EXPECT_EQ(client.FunctionId(kTable[0].signature), 256);
  EXPECT_EQ(port_count(reply), 0);
  // The broken request left nothing behind: a whole one is served again.
  wire::Reply r = client.Call(256, wire::Block().Array("again"));
  r.I32();
  EXPECT_EQ(r.Array(), "again");
  EXPECT_EQ(port_count(reply), 0);
}

TEST_F(IapcServerTest, TheToolsClientTalksToIt) {
  Start(4);
  IapcClient client(name_.c_str());
  ASSERT_EQ(client.InitCheck(), B_OK);
  EXPECT_EQ(client.FunctionId(kTable[1].signature), 257);
  std::vector<uint8> payload(4), reply;
  // The client takes the bare parameters; the reply port and trailer are not part of this payload.
  iapc_put_int32(payload.data(), 6000);
  ASSERT_EQ(client.Call(257, payload, &reply), B_OK);
  EXPECT_EQ(reply.size(), 6000u);
  std::vector<uint8> big(9000, 7);
  // The array length leaves out its own four bytes: 9000 - 4 = 8996.
  iapc_put_int32(big.data(), 8996);
  ASSERT_EQ(client.Call(256, big, &reply), B_OK);
  // The echo counts the 9000 payload bytes and the 3-byte trailer that the client added.
  EXPECT_EQ(iapc_get_int32(reply.data()), 9000 + 3);
  EXPECT_EQ(IapcClient("no such server").InitCheck(), B_NAME_NOT_FOUND);
}
