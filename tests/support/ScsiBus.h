// The SCSI layer against the simulated machine's targets: a fixture that
// builds a machine of image-file targets and helpers that read the images
// independently of the targets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ClusterID.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXSemaphore.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "tests/support/StorageCard.h"
#include "tests/support/TempMachineRoot.h"

namespace scsibus {

using Target = sim::MachineConfig::ScsiTarget;

// The SIMH tape format read independently of the target: each record a
// little-endian 32-bit length, the data padded to even length, the length
// again; 0 is a tape mark. -1 in `lengths` marks a tape mark.
struct TapeImage {
  std::vector<long> lengths;
  std::vector<std::vector<unsigned char>> records;
  bool ok = true;
};

inline TapeImage ReadSimh(std::string const& path) {
  TapeImage tape;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  size_t at = 0;
  auto word = [&](size_t p) {
    return static_cast<uint32_t>(bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16) |
           static_cast<uint32_t>(bytes[p + 3]) << 24;
  };
  while (at + 4 <= bytes.size()) {
    uint32_t const n = word(at);
    if (n == 0xFFFFFFFF) break;
    if (n == 0) {
      tape.lengths.push_back(-1);
      at += 4;
      continue;
    }
    size_t const padded = n + (n & 1);
    if (at + 8 + padded > bytes.size() || word(at + 4 + padded) != n) {
      tape.ok = false;
      break;
    }
    tape.lengths.push_back(n);
    tape.records.emplace_back(bytes.begin() + static_cast<long>(at) + 4,
                              bytes.begin() + static_cast<long>(at + 4 + n));
    at += 8 + padded;
  }
  if (at != bytes.size()) tape.ok = false;
  return tape;
}

inline void WriteSimhRecord(std::ofstream& out, std::vector<unsigned char> const& data) {
  uint32_t const n = static_cast<uint32_t>(data.size());
  unsigned char w[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                        static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  out.write(reinterpret_cast<char const*>(w), 4);
  out.write(reinterpret_cast<char const*>(data.data()), static_cast<long>(data.size()));
  if (n & 1) out.put(0);
  out.write(reinterpret_cast<char const*>(w), 4);
}

inline std::vector<unsigned char> Pattern(size_t size, int seed) {
  std::vector<unsigned char> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>(i * 31 + seed * 7 + i / 512);
  return v;
}

inline std::vector<unsigned char> FileBytes(std::string const& path, off_t at, size_t n) {
  std::vector<unsigned char> v(n);
  int fd = ::open(path.c_str(), O_RDONLY);
  ssize_t got = fd >= 0 ? ::pread(fd, v.data(), n, at) : -1;
  if (fd >= 0) ::close(fd);
  if (got != static_cast<ssize_t>(n)) v.clear();
  return v;
}

class ScsiBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("scsibus"));
    card.Start(new Storage);
  }
  void TearDown() override {
    card.Stop([this] {
      sim::Machine::Teardown();
      for (auto const& path : own) platform::DeviceRegistry::Get().Unregister(path);
    });
    machine.Remove();
  }

  std::string Image(char const* name) { return machine.Path(name); }

  void Disk(unsigned id, long long bytes, std::vector<sim::ScsiFault> faults = {}) {
    Target t;
    t.kind = Target::kDisk;
    t.image = Image(("disk" + std::to_string(id) + ".img").c_str());
    t.size = bytes;
    t.faults = std::move(faults);
    config.scsi[id] = t;
  }

  // A target made by the test (a drive model of its own) at an id.
  template <class T>
  std::shared_ptr<T> Put(unsigned id, std::shared_ptr<T> target) {
    std::string const path = sim::ScsiTarget::Path(id);
    EXPECT_EQ(platform::DeviceRegistry::Get().Register(path, target), B_OK) << path;
    own.push_back(path);
    return target;
  }

  // A 1 MB disk of a drive model (type, vendor, product) at an id.
  std::shared_ptr<sim::DiskTarget> ModelDisk(unsigned id, int type, char const* vendor,
                                             char const* product) {
    sim::ScsiTarget::Identity identity;
    identity.type = type;
    identity.vendor = vendor;
    identity.product = product;
    std::string const image = Image(("model" + std::to_string(id) + ".img").c_str());
    EXPECT_TRUE(sim::DiskTarget::CreateImage(image, 1 << 20));
    return Put(id, std::make_shared<sim::DiskTarget>(identity, image));
  }

  void Start() {
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    SCSI::Init();
  }

  testsupport::TempMachineRoot machine;
  sim::MachineConfig config;
  testsupport::StorageCard card;
  std::vector<std::string> own;
};

}  // namespace scsibus
