#include "dialog/system/Sha256.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256 {
 public:
  void Update(unsigned char const* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
      block[used++] = data[i];
      if (used == 64) {
        Compress();
        used = 0;
      }
    }
    length += size;
  }
  std::string Hex() {
    uint64_t const bits = length * 8;
    unsigned char const one = 0x80;
    Update(&one, 1);
    unsigned char const zero = 0;
    while (used != 56) Update(&zero, 1);
    for (int i = 7; i >= 0; i--) {
      unsigned char const b = static_cast<unsigned char>(bits >> (8 * i));
      Update(&b, 1);
    }
    std::string out;
    char hex[9];
    for (uint32_t v : state) {
      std::snprintf(hex, sizeof hex, "%08x", v);
      out += hex;
    }
    return out;
  }

 private:
  void Compress() {
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
      w[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
             static_cast<uint32_t>(block[4 * i + 1]) << 16 |
             static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; i++) {
      uint32_t const s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t const s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
      uint32_t const t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t const t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }

  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block[64] = {};
  size_t used = 0;
  uint64_t length = 0;
};

}  // namespace

std::string Sha256Hex(std::string const& bytes) {
  Sha256 h;
  h.Update(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
  return h.Hex();
}

std::string Sha256FileHex(std::string const& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::string();
  Sha256 h;
  char chunk[65536];
  while (in) {
    in.read(chunk, sizeof chunk);
    std::streamsize const n = in.gcount();
    if (n > 0) h.Update(reinterpret_cast<unsigned char const*>(chunk), static_cast<size_t>(n));
  }
  if (in.bad()) return std::string();
  return h.Hex();
}
