// Shared set-up of the HFS engine tests: sparse disk images on the SCSI bus
// and Debian's hfsutils (hformat, hmount, hcopy, hls, ...) run on the same
// images with a private HOME (hmount keeps its state in $HOME/.hcwd) and UTC
// as the time zone.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/VolumeFixture.h"
#include "file/hfs/hfs.h"
#include "file/hfs/tests/HPlusFixture.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/scsi/ImageTarget.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"

namespace hfstest {

// The result of a tool run: "output" has the standard output first and the error text after it,
// not interleaved as they were printed.
struct Tool {
  bool ok;
  std::string output;
};

class HFSTest : public voltest::VolumeTest {
 protected:
  // Unmounts what a test left open before the base fixture takes its own set-up down, so that a
  // failed assertion doesn't leak a mounted volume into the next test.
  void TearDown() override {
    hfs_umountall();
    voltest::VolumeTest::TearDown();
  }

  // Sizes count 512-byte blocks: the default 8192 makes 4 MiB. A failure to create the image is
  // recorded, yet the path is still returned.
  std::string Blank(char const* name, unsigned long blocks = 8192) {
    std::string const path = temp + "/" + name;
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, static_cast<long long>(blocks) * 512));
    return path;
  }

  // Attaching again under the same id puts the new image in place of the old one, which tests rely
  // on when they go through several images.
  void Attach(unsigned id, std::string const& image) {
    SCSI::InstallDevice(id, new sim::ImageTarget(id, image));
  }

  // Tools run inside the temporary directory, so relative names find the test's files. The fixed
  // locale keeps their texts comparable, and a hanging tool is stopped after 60 seconds.
  Tool Run(std::vector<std::string> const& args, std::string const& input = "") {
    testsupport::ToolOptions options;
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"HOME", temp}, {"TZ", "UTC"}};
    options.workingDirectory = temp;
    options.input = input;
    options.deadlineMicros = 60'000'000;
    platform::RunResult const r = testsupport::RunCaptured(args, options);
    return {r.Succeeded(), r.output + r.errors};
  }

  // Runs a tool and fails the test when it fails.
  std::string Must(std::vector<std::string> const& args) {
    Tool const t = Run(args);
    EXPECT_TRUE(t.ok) << args[0] << ": " << t.output;
    return t.output;
  }

  // Must come before the tools that work on the current volume, since they find it through the
  // state hmount leaves in the shared HOME. Partition 0 passes no number at all.
  void Hmount(std::string const& image, int partition = 0) {
    if (partition == 0)
      Must({"/usr/bin/hmount", image});
    else
      Must({"/usr/bin/hmount", image, std::to_string(partition)});
  }

  std::string Write(char const* name, std::string const& bytes) {
    std::string const path = temp + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
  }

  static std::string Slurp(std::string const& path) { return testsupport::ReadAll(path); }

  // A disk with an Apple partition map from block 1 and one HFS partition
  // from block 64 to the end, which hformat fills.
  std::string Partitioned(char const* name, unsigned long blocks = 8192) {
    std::string const path = Blank(name, blocks);
    // Three blocks: the driver descriptor in block 0 and the two map entries in blocks 1 and 2.
    std::vector<unsigned char> head(3 * 512, 0);
    // Stores a number with its highest byte first, as the map needs: 8192 in four bytes becomes 00
    // 00 20 00.
    auto be = [](unsigned char* p, unsigned long v, int bytes) {
      for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
    };
    head[0] = 'E', head[1] = 'R';
    be(&head[2], 512, 2);
    be(&head[4], blocks, 4);
    struct {
      unsigned long start, count;
      char const* name;
      char const* type;
    } const entries[] = {{1, 63, "Apple", "Apple_partition_map"},
                         {64, blocks - 64, "MacOS", "Apple_HFS"}};
    // Entry i goes to block i + 1, and both carry the total of 2 entries at offset 4. With 8192
    // blocks the HFS partition gets 8128, from 64 up to the end. The names need no terminator, as
    // the buffer is zeroed.
    for (int i = 0; i < 2; ++i) {
      unsigned char* e = &head[static_cast<size_t>(i + 1) * 512];
      e[0] = 'P', e[1] = 'M';
      be(e + 4, 2, 4);
      be(e + 8, entries[i].start, 4);
      be(e + 12, entries[i].count, 4);
      std::memcpy(e + 16, entries[i].name, std::strlen(entries[i].name));
      std::memcpy(e + 48, entries[i].type, std::strlen(entries[i].type));
    }
    // Opening for both reading and writing keeps the rest of the image; an output stream alone
    // would cut the file down to these three blocks.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .write(reinterpret_cast<char const*>(head.data()), static_cast<long>(head.size()));
    return path;
  }
};

using hplustest::Pattern;

// The whole of the selected fork of a file, or "<error>".
inline std::string ReadFork(hfsvol* vol, char const* path, int fork) {
  hfsfile* f = hfs_open(vol, path);
  if (f == nullptr) return "<error>";
  // Any fork number but 0 selects the resource fork; without this call the file stays on the data
  // fork it was opened with.
  if (fork != 0) hfs_setfork(f, 1);
  std::string out;
  char buf[1000];
  long n;
  while ((n = hfs_read(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  hfs_close(f);
  // A failure part way drops the bytes already read, so a damaged fork can't pass for a short one.
  return n < 0 ? "<error>" : out;
}

// Returns 0 only when both forks were written in full and the close succeeded too. A short write
// counts as a failure, and the file is closed on each path but stays on the volume.
inline int WriteFile(hfsvol* vol, char const* path, std::string const& data,
                     std::string const& rsrc = "", char const* type = "TEXT",
                     char const* creator = "UNIX") {
  hfsfile* f = hfs_create(vol, path, type, creator);
  if (f == nullptr) return -1;
  if (hfs_write(f, data.data(), data.size()) != static_cast<long>(data.size())) {
    hfs_close(f);
    return -1;
  }
  if (!rsrc.empty()) {
    if (hfs_setfork(f, 1) != 0 ||
        hfs_write(f, rsrc.data(), rsrc.size()) != static_cast<long>(rsrc.size())) {
      hfs_close(f);
      return -1;
    }
  }
  return hfs_close(f);
}

// MacBinary II of a file (name, type, creator, both forks), as hcopy -m
// reads and writes it.
inline unsigned short Crc16(unsigned char const* p, size_t n) {
  unsigned short crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // Brings the next byte in at the top, then shifts out eight bits. The single byte 0x01 starts
    // as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
    crc = static_cast<unsigned short>(crc ^ (p[i] << 8));
    for (int b = 0; b < 8; ++b)
      crc = static_cast<unsigned short>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The name may have at most 63 bytes, as the type follows at 65, and type and creator must supply
// four bytes each. Nothing here checks this.
inline std::string MacBinary(std::string const& name, char const* type, char const* creator,
                             std::string const& data, std::string const& rsrc) {
  unsigned char h[128] = {};
  h[1] = static_cast<unsigned char>(name.size());
  std::memcpy(h + 2, name.data(), name.size());
  std::memcpy(h + 65, type, 4);
  std::memcpy(h + 69, creator, 4);
  auto be32 = [](unsigned char* p, size_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  be32(h + 83, data.size());
  be32(h + 87, rsrc.size());
  h[122] = 129;
  h[123] = 129;
  // The checksum covers bytes 0 to 123, so it has to be computed after all the other fields are
  // set.
  unsigned short const crc = Crc16(h, 124);
  h[124] = static_cast<unsigned char>(crc >> 8);
  h[125] = static_cast<unsigned char>(crc);
  std::string out(reinterpret_cast<char*>(h), 128);
  auto pad = [](std::string s) {
    // Rounds a fork up to whole 128-byte blocks: 5000 bytes become 5120, while 128 and 0 stay as
    // they are.
    s.resize((s.size() + 127) / 128 * 128, '\0');
    return s;
  };
  return out + pad(data) + pad(rsrc);
}

struct MacBinaryFile {
  std::string name, type, creator, data, rsrc;
};

// Input shorter than the header gives empty fields, and a fork that would run past the end is left
// empty instead of cut short. The checksum isn't compared.
inline MacBinaryFile ParseMacBinary(std::string const& bin) {
  MacBinaryFile f;
  if (bin.size() < 128) return f;
  auto const* h = reinterpret_cast<unsigned char const*>(bin.data());
  auto be32 = [&](size_t at) {
    // Widening before the shift keeps a high byte of 0x80 or more from ending up in the sign bit
    // of an int.
    return (static_cast<size_t>(h[at]) << 24) | (static_cast<size_t>(h[at + 1]) << 16) |
           (static_cast<size_t>(h[at + 2]) << 8) | h[at + 3];
  };
  f.name.assign(bin, 2, h[1]);
  f.type.assign(bin, 65, 4);
  f.creator.assign(bin, 69, 4);
  size_t const dlen = be32(83), rlen = be32(87);
  // The resource fork starts after the padded data fork: 5000 data bytes put it at 128 + 5120 =
  // 5248. Its own padding may be absent, as the check below counts only rlen.
  size_t const rstart = 128 + (dlen + 127) / 128 * 128;
  if (128 + dlen <= bin.size()) f.data.assign(bin, 128, dlen);
  if (rstart + rlen <= bin.size()) f.rsrc.assign(bin, rstart, rlen);
  return f;
}

}  // namespace hfstest
