// Resource forks as the published format lays them out, built and read by
// the tests independently of the library's own reader and writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace forktest {

// Builds a resource fork in memory and parses one back into a plain map, so that tests can check
// fork bytes without the code under test. Both directions rest on the same big-endian helpers,
// which work at byte offsets within a string. BuildFork gathers data, names and references first
// and then computes the offsets that link them; ReadFork follows those offsets from the header to
// the map and on to each resource.
inline uint32_t Be32(const std::string& s, size_t at) {
  // Going through unsigned char keeps bytes of 0x80 and above from sign-extending and spoiling the
  // combined value.
  auto const* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint32_t Be16(const std::string& s, size_t at) {
  auto const* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  // Overwrites bytes in place and does not grow the string, so callers size it first. The shifts
  // run 24, 16, 8, 0, putting the high byte first.
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
inline void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}

// A Pascal string as an STR resource holds it: a length byte, then the text.
inline std::string Pascal(const std::string& text) {
  // One length byte limits the text to 255 bytes.
  return std::string(1, static_cast<char>(text.size())) + text;
}

struct Res {
  std::string type;
  int id;
  std::string name;  // empty: none
  std::string data;
};

// A fork by the published layout: header, data at 256, map with the types
// in the order given (each type's references together).
inline std::string BuildFork(const std::vector<Res>& rs) {
  std::vector<std::string> types;
  for (const Res& r : rs)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  std::string data, names;
  std::vector<std::string> refs(types.size());
  for (size_t t = 0; t < types.size(); ++t)
    for (const Res& r : rs) {
      // Rescanning the whole list for each type groups the references even when the input mixes
      // types; data and names end up in that grouped order too.
      if (r.type != types[t]) continue;
      std::string ref(12, '\0');
      Put16(ref, 0, static_cast<uint16_t>(r.id));
      if (r.name.empty()) {
        Put16(ref, 2, 0xFFFF);
      } else {
        Put16(ref, 2, static_cast<uint32_t>(names.size()));
        names += static_cast<char>(r.name.size()) + r.name;
      }
      // The top byte stays 0 only while the data is under 16 MB.
      Put32(ref, 4, static_cast<uint32_t>(data.size()));  // attributes 0, 24-bit offset
      std::string len(4, '\0');
      Put32(len, 0, static_cast<uint32_t>(r.data.size()));
      data += len + r.data;
      refs[t] += ref;
    }
  size_t count = 0;
  for (const auto& r : refs) count += r.size() / 12;
  std::string map(30 + 8 * types.size(), '\0');
  Put16(map, 24, 28);
  Put16(map, 26, static_cast<uint32_t>(30 + 8 * types.size() + 12 * count));
  // Counts are stored less one, so an empty list gives 0xFFFF, which ReadFork turns back into 0
  // types.
  Put16(map, 28, static_cast<uint32_t>(types.size() - 1));
  // Reference offsets count from the type list at map offset 28, not from the map's start. With
  // two types the first is 2 + 16 = 18, which is map offset 46, just past the type entries.
  size_t refAt = 2 + 8 * types.size();
  for (size_t t = 0; t < types.size(); ++t) {
    // A type must be exactly four bytes; another length would shift everything behind it.
    map.replace(30 + 8 * t, 4, types[t]);
    Put16(map, 34 + 8 * t, static_cast<uint32_t>(refs[t].size() / 12 - 1));
    Put16(map, 36 + 8 * t, static_cast<uint32_t>(refAt));
    refAt += refs[t].size();
  }
  for (const auto& r : refs) map += r;
  map += names;
  std::string header(16, '\0');
  Put32(header, 0, 256);
  Put32(header, 4, static_cast<uint32_t>(256 + data.size()));
  Put32(header, 8, static_cast<uint32_t>(data.size()));
  Put32(header, 12, static_cast<uint32_t>(map.size()));
  // The map begins with a copy of the header, possible only now that its final size is known.
  // Sixteen bytes replace sixteen, so that size still holds.
  map.replace(0, 16, header);
  std::string fork = header + std::string(240, '\0') + data + map;
  return fork;
}

// What an independent reader of the format finds: "type id" -> name|data.
inline std::map<std::string, std::string> ReadFork(const std::string& f) {
  std::map<std::string, std::string> out;
  uint32_t const dataAt = Be32(f, 0), mapAt = Be32(f, 4);
  uint32_t const typeList = mapAt + Be16(f, mapAt + 24), nameList = mapAt + Be16(f, mapAt + 26);
  int const types = static_cast<int16_t>(Be16(f, typeList)) + 1;
  for (int t = 0; t < types; ++t) {
    size_t const item = typeList + 2 + 8 * t;
    int const n = static_cast<int16_t>(Be16(f, item + 4)) + 1;
    for (int i = 0; i < n; ++i) {
      size_t const ref = typeList + Be16(f, item + 6) + 12 * i;
      int const nameAt = static_cast<int16_t>(Be16(f, ref + 2));
      std::string name;
      // The stored 0xFFFF reads as -1 and leaves the name empty.
      if (nameAt >= 0)
        name = f.substr(nameList + nameAt + 1, static_cast<unsigned char>(f[nameList + nameAt]));
      // The mask drops the attributes byte that shares this word with the offset.
      uint32_t const d = dataAt + (Be32(f, ref + 4) & 0xFFFFFF);
      // Type "STR " with id 128 gives the key "STR  128", with two spaces. A repeated type and id
      // keeps the last one read.
      out[f.substr(item, 4) + " " + std::to_string(static_cast<int16_t>(Be16(f, ref)))] =
          name + "|" + f.substr(d + 4, Be32(f, d));
    }
  }
  return out;
}

}  // namespace forktest
