// A test client of the iapc wire: builds request blocks field by field
// (little-endian, no padding), cuts them into chunks at the server port's
// capacity, and collects the reply messages of its own reply port. It uses
// nothing of the server's code but the port calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"

namespace wire {

// Each appender returns the block itself, so a request is written as one chain, and the order of
// the calls is the order of the bytes.
class Block {
 public:
  Block& I32(int32 v) {
    // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8(uint32(v) >> (8 * i)));
    return *this;
  }
  Block& I64(int64 v) {
    I32(int32(uint64(v)));
    return I32(int32(uint64(v) >> 32));
  }
  Block& U8(uint8 v) {
    bytes.push_back(v);
    return *this;
  }
  // No length is written; the zero byte marks the end, unlike Array, which writes a count and no
  // terminator.
  Block& Str(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  Block& Raw(const void* p, size_t n) {
    auto const* b = static_cast<const uint8*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  // "ab" becomes 02 00 00 00 61 62.
  Block& Array(const std::string& s) {
    I32(int32(s.size()));
    return Raw(s.data(), s.size());
  }
  std::vector<uint8> bytes;
};

// Reads a reply's fields in order.
class Reply {
 public:
  Reply() = default;
  explicit Reply(std::vector<uint8> b) : bytes(std::move(b)) {}
  int32 I32() {
    int32 v = 0;
    if (Need(4)) {
      for (int i = 0; i < 4; ++i) v |= int32(uint32(bytes[at + size_t(i)]) << (8 * i));
      at += 4;
    }
    return v;
  }
  int64 I64() {
    // Each half passes through uint32, or a low half with its top bit set would sign-extend over
    // the high half: FF FF FF FF 00 00 00 00 reads as 4294967295, not -1.
    uint64 lo = uint32(I32());
    uint64 hi = uint32(I32());
    return int64(lo | hi << 32);
  }
  uint8 U8() { return Need(1) ? bytes[at++] : 0; }
  std::string Raw(size_t n) {
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return s;
  }
  std::string Array() { return Raw(size_t(I32())); }
  bool AtEnd() const { return at == bytes.size(); }
  size_t Size() const { return bytes.size(); }

  std::vector<uint8> bytes;
  size_t at = 0;

 private:
  // A short reply is recorded as a test failure without ending the test. The position then moves
  // to the end, so later fields fail too instead of being read from the wrong place, and the
  // numeric readers give 0.
  bool Need(size_t n) {
    if (at + n <= bytes.size()) return true;
    ADD_FAILURE() << "reply too short: " << bytes.size() << " bytes, field at " << at;
    at = bytes.size();
    return false;
  }
};

struct Message {
  int32 code;
  size_t size;
};

class Client {
 public:
  explicit Client(port_id server, const char* name = "test reply")
      : server_(server), reply_(create_port(2048, name)) {
    port_info info;
    if (get_port_info(server_, &info) == B_OK) chunk_ = size_t(info.capacity);
  }
  ~Client() { delete_port(reply_); }
  port_id ReplyPort() const { return reply_; }

  // The request block: reply port, payload, 3 trailing bytes.
  std::vector<uint8> Request(const Block& payload) const {
    Block b;
    b.I32(reply_).Raw(payload.bytes.data(), payload.bytes.size()).U8(0).U8(0).U8(0);
    return b.bytes;
  }

  // Sends the block in chunks; returns the messages it took.
  int Send(int32 code, const std::vector<uint8>& block) const {
    // A block of exactly chunk_ bytes still goes as one message with the plain code.
    if (block.size() <= chunk_) {
      EXPECT_EQ(write_port(server_, code, block.data(), block.size()), B_OK);
      return 1;
    }
    // A negated code tells the receiver that more follows, so code must be above zero.
    EXPECT_EQ(write_port(server_, -code, block.data(), chunk_), B_OK);
    int messages = 1;
    for (size_t at = chunk_; at < block.size();) {
      // Later messages give up 7 bytes to a header. With chunk_ at 2048, a block of 5000 bytes
      // carries 2048, 2041 and 911 bytes of it, in three messages.
      size_t const n = std::min(chunk_ - 7, block.size() - at);
      // The header repeats the reply port, the block's first 4 bytes; the other 3 keep the 0xee
      // filler.
      std::vector<uint8> m(7 + n, 0xee);
      memcpy(m.data(), block.data(), 4);
      memcpy(m.data() + 7, block.data() + at, n);
      at += n;
      // Since at has already moved on, this asks whether the message just built ends the block.
      EXPECT_EQ(write_port(server_, at < block.size() ? -code : code, m.data(), m.size()), B_OK);
      ++messages;
    }
    return messages;
  }

  // Collects one reply; false when none came within the time-out.
  bool Receive(Reply* reply, std::vector<Message>* messages = nullptr,
               bigtime_t timeout = 20000000) const {
    std::vector<uint8> all;
    for (;;) {
      // The time-out starts afresh for each message, not once for the whole reply.
      ssize_t const size = port_buffer_size_etc(reply_, B_RELATIVE_TIMEOUT, timeout);
      if (size < 0) return false;
      std::vector<uint8> m(size_t(size) + 1);
      int32 code = 0;
      ssize_t const got = read_port(reply_, &code, m.data(), size_t(size));
      if (got < 0) return false;
      // Reply messages are joined whole: unlike in Send, no header is cut from the later ones.
      all.insert(all.end(), m.begin(), m.begin() + got);
      if (messages != nullptr) messages->push_back({code, size_t(got)});
      if (code >= 0) break;
    }
    *reply = Reply(std::move(all));
    return true;
  }

  Reply Call(int32 code, const Block& payload) const {
    Send(code, Request(payload));
    Reply reply;
    EXPECT_TRUE(Receive(&reply)) << "no reply to request " << code;
    return reply;
  }

  // The id is the first four bytes of the reply; with no reply the test fails and the result is 0.
  int32 FunctionId(const std::string& signature) const {
    return Call(17, Block().Str(signature)).I32();
  }

 private:
  port_id server_;
  port_id reply_;
  size_t chunk_ = 2048;
};

}  // namespace wire
