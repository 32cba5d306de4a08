// The tests' 9-pin master: ninepin_master.py, a separate process that
// speaks only the wire format, on the recorder's run/sony0. Requests go one
// a line to its standard input, answers come one a line back.
#pragma once

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LinePeer.h"

namespace e2e {

// "20 01" and the like, with the checksum the wire adds.
inline std::string WithChecksum(std::string const& hex) {
  std::istringstream in(hex);
  std::string word, out;
  unsigned sum = 0;
  while (in >> word) {
    sum += static_cast<unsigned>(std::stoul(word, nullptr, 16));
    out += word + " ";
  }
  char last[4];
  std::snprintf(last, sizeof last, "%02x", sum & 0xFF);
  return out + last;
}

// The bytes of an answer without its latency.
inline std::string Bytes(std::string const& answer) {
  return answer.substr(0, answer.find(" ms="));
}

// The latency of an answer in milliseconds (-1 none).
inline double Millis(std::string const& answer) {
  size_t const at = answer.find(" ms=");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + 4));
}

class NinePinMaster : public LinePeer {
 public:
  explicit NinePinMaster(std::string const& line)
      : LinePeer("tests/e2e/ninepin_master.py", {line}, 30000) {}

  // A packet (checksum added) and the bytes of its reply.
  std::string Send(std::string const& hex) { return Bytes(Ask("send " + hex)); }
  std::string Raw(std::string const& hex) { return Bytes(Ask("raw " + hex)); }
  void Pause(int ms) { Ask("pause " + std::to_string(ms)); }
};

// The bytes of a reply; none for "none" (no reply within the master's
// time-out) or anything else that is not hex, so a late reply fails the
// check that reads it rather than throwing out of the test.
inline std::vector<unsigned> ReplyBytes(std::string const& reply) {
  std::istringstream in(reply);
  std::vector<unsigned> b;
  std::string w;
  while (in >> w) {
    if (w.size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[0])) ||
        !std::isxdigit(static_cast<unsigned char>(w[1])))
      return {};
    b.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
  }
  return b;
}

// Time data of a reply (frames, seconds, minutes, hours in BCD from byte
// `at`) in frames at `fps`; -1 when the reply is too short.
inline long ReplyFrames(std::string const& reply, size_t at, int fps) {
  std::vector<unsigned> const b = ReplyBytes(reply);
  if (b.size() < at + 4) return -1;
  auto bcd = [](unsigned v) { return static_cast<long>((v >> 4) * 10 + (v & 0x0F)); };
  return ((bcd(b[at + 3] & 0x3F) * 60 + bcd(b[at + 2] & 0x7F)) * 60 + bcd(b[at + 1] & 0x7F)) * fps +
         bcd(b[at] & 0x3F);
}

// Byte i of a reply (-1 when it has none).
inline int ReplyByte(std::string const& reply, size_t i) {
  std::vector<unsigned> const b = ReplyBytes(reply);
  return i < b.size() ? static_cast<int>(b[i]) : -1;
}

}  // namespace e2e
