// The simulated board's firmware tool, audio inputs and outputs, and its
// installation in the device registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/exec/CommandRunner.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"
#include "MorvuTestPaths.h"
#include "tests/support/Bytes.h"

namespace sim_t31_test {

namespace {

using testsupport::Le32;

using testsupport::ReadBytes;

// Exercises the board's parts through their public calls and checks them against values the tests
// work out themselves: containers are parsed byte by byte, wave files go through Python, and disks
// are maps behind a bus lambda. Tests that need files own a temporary folder whose destructor
// removes it, so cleanup also happens when an ASSERT leaves the test early. Installed boards stay
// in the shared device registry after the call that adds them, so the install test removes them
// itself. The cluster store tests set bus, geometry and sample width before the first write.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a literal.
    char pattern[] = "/tmp/morvu-simt31-XXXXXX";
    // An empty path marks a failed mkdtemp; the destructor then has nothing to remove.
    path = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal through ec, where the other one would throw
    // out of a destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The script travels as one argument after -c with no shell between, so its quotes and newlines
// need no escaping. Both streams are captured: output is the value to compare, errors explain a
// failed run.
platform::RunResult Python(std::string const& script) {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  return platform::CommandRunner::Run(platform::Command("/usr/bin/python3").Arg("-c").Arg(script),
                                      options);
}

}  // namespace

TEST(SimT31Firmware, ToolWritesEveryContainerTheLoadersRead) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  std::string const tool = std::string(MORVU_BINARY_DIR) + "/sim/tools/t31_firmware";
  // The drivers folder does not exist yet, so this run also depends on the tool creating it.
  auto const run = platform::CommandRunner::Run(platform::Command(tool).Arg(dir.path + "/drivers"));
  ASSERT_EQ(run.outcome, platform::RunResult::Outcome::Exited);
  ASSERT_EQ(run.exitCode, 0);
  for (char const* name : {"t31cfg.bin", "t31.bin", "velmp.bin"}) {
    auto const v = ReadBytes(dir.path + "/drivers/" + name);
    ASSERT_GE(v.size(), 8u) << name;
    EXPECT_EQ(Le32(v, 0), 0x00030000u) << name;
    // The second word counts the program words behind the eight header bytes: a count of 64 means
    // 8 + 4 * 64 = 264 bytes, with nothing trailing.
    EXPECT_EQ(v.size(), 8 + 4 * size_t(Le32(v, 4))) << name;
  }
  for (char const* name :
       {"kelchip.bin", "kelchip2.bin", "kelchipa2.bin", "orvane.bin", "orvan2.bin"}) {
    auto const v = ReadBytes(dir.path + "/drivers/" + name);
    ASSERT_GE(v.size(), 4u) << name;
    // The second 16-bit word decides the form: 0xFFF2 or 0xFFFF means a one-word length, and any
    // other value is the upper half of a two-word length.
    uint32_t const second = v[2] | v[3] << 8;
    bool const shortForm = second == 0xFFF2 || second == 0xFFFF;
    uint32_t const length = shortForm ? (v[0] | v[1] << 8) : (v[0] | v[1] << 8 | second << 16);
    // In the short form the marker word already belongs to the program, so only one word is taken
    // off. A length of 32 gives a file of 33 words, and 33 - 1 = 32.
    EXPECT_EQ(v.size() / 2 - (shortForm ? 1 : 2), length) << name;
  }
  // Without a folder the tool prints its usage to stderr and exits with the usage code. Capturing
  // stderr keeps that text out of the test's own output.
  auto const usage = platform::CommandRunner::Run(platform::Command(tool), [] {
    platform::RunOptions o;
    o.errors = platform::RunOptions::Output::Capture;
    return o;
  }());
  EXPECT_EQ(usage.exitCode, 2);
}

// A counter with an offset runs that far ahead of the position, wrapping
// with the counter's 18 bits.
TEST(SimT31Audio, ACounterWithAnOffsetRunsAheadOfThePosition) {
  std::string error;
  // The offset is four short of 2^18 = 262144. Read from position 100 the counter stands at
  // 262240, which wraps to 96, so the whole block lies behind the wrap.
  auto const source = sim::t31::MakeSource("counter:262140", 48000, nullptr, &error);
  ASSERT_NE(source, nullptr) << error;
  int32_t got[8] = {};
  source->Fill(3, 100, got, 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(got[i], sim::t31::CounterSource::Sample(3, 100 + 262140 + i)) << i;
}

TEST(SimT31Audio, BadInputsAndOutputsAreRefusedWithAReason) {
  // The last spec is the first offset that no longer fits 18 bits; 262140 is accepted by the test
  // above.
  for (char const* spec :
       {"noise", "tone:0,0", "tone:440,3", "tone:440,x", "loop:out.48", "loop:in.1",
        "wav:/nonexistent/x.wav", "counter:", "counter:x", "counter:262144"}) {
    // A fresh string for each spec, so that a reason left by an earlier one cannot satisfy the
    // check.
    std::string error;
    EXPECT_EQ(sim::t31::MakeSource(spec, 48000, nullptr, &error), nullptr) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
  for (char const* spec : {"speaker", "wav:", "wav:/nonexistent/x.wav"}) {
    std::string error;
    EXPECT_EQ(sim::t31::MakeSink(spec, 48000, &error), nullptr) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
  std::string error;
  sim::t31::BoardConfig config;
  config.input = "noise";
  EXPECT_EQ(sim::t31::InstallBoards(config, &error), B_BAD_VALUE);
  // A refused configuration must not leave a board half installed, so the path of the first board
  // has to be absent from the registry.
  EXPECT_FALSE(platform::DeviceRegistry::Get().IsRegistered("/dev/misc/morvu/t31/1"));
}

TEST(SimT31Audio, LoopInputReadsWhatTheOutputPlayed) {
  std::string error;
  auto sink = sim::t31::MakeSink("capture", 48000, &error);
  // The source gets the sink itself and reads back what that sink has captured, so the write has
  // to come before the fill.
  auto loop = sim::t31::MakeSource("loop:out.2", 48000, sink, &error);
  ASSERT_TRUE(sink && loop);
  int32_t const played[4] = {1, -2, 3, -4};
  sink->Write(2, played, 4);
  int32_t heard[4] = {};
  // Input 0 is filled although the samples were played on output 2: the channel comes from the
  // spec and not from the input asked for.
  loop->Fill(0, 0, heard, 4);
  EXPECT_EQ(std::vector<int32_t>(heard, heard + 4), std::vector<int32_t>(played, played + 4));
}

// Read while the sink still writes too: the header counts what is there
// once a tenth of a second more has come, and all of it once the transport
// stops.
TEST(SimT31Audio, WavOutputReadsBackWithAnIndependentReaderWhileItGrows) {
  TempFolder dir;
  std::string error;
  std::vector<int32_t> samples(12000);
  // The values run from -8000500 to just under 8000000, so they use nearly the whole signed 24-bit
  // range without leaving it, and neighbouring samples differ.
  for (int i = 0; i < 12000; ++i) samples[i] = (i % 1000 - 500) * 16001 + i;
  // The sink is given out.wav and puts the output number before the extension, so output 3 lands
  // in out.3.wav.
  std::string const file = dir.path + "/out.3.wav";
  auto readBack = [&] {
    // Python's wave module trusts the header's frame count, so len(v) shows what the header says
    // at that moment. The first and last samples show whether the data lines up with it.
    auto const r = Python(
        "import wave\n"
        "w=wave.open('" +
        file +
        "')\n"
        "d=w.readframes(w.getnframes())\n"
        "v=[int.from_bytes(d[i:i+3],'little',signed=True) for i in range(0,len(d),3)]\n"
        "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),len(v),v[0],v[-1])\n");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return r.output;
  };
  // The expected line is one channel, three bytes a sample and 96000 frames a second, then the
  // frame count and the samples at both ends.
  auto want = [&](int frames) {
    char text[128];
    std::snprintf(text, sizeof text, "1 3 96000 %d %d %d\n", frames, samples[0],
                  samples[frames - 1]);
    return std::string(text);
  };
  {
    auto sink = sim::t31::MakeSink("wav:" + dir.path + "/out.wav", 96000, &error);
    ASSERT_TRUE(sink) << error;
    sink->Write(3, samples.data(), 600);
    sink->Settle();
    EXPECT_EQ(readBack(), want(600));
    // These two writes add 5000 + 4600 = 9600 frames, exactly a tenth of a second at 96000, which
    // is what moves the header from 600 to 10200 without a Settle.
    sink->Write(3, samples.data() + 600, 5000);
    sink->Write(3, samples.data() + 5600, 4600);  // a tenth of a second since the header
    EXPECT_EQ(readBack(), want(10200));
    // 1800 frames are less than a tenth of a second and no Settle follows. Destroying the sink at
    // the end of this block has to bring the header up to 12000.
    sink->Write(3, samples.data() + 10200, 1800);
  }
  EXPECT_EQ(readBack(), want(12000));
}

TEST(SimT31Audio, WavInputPlaysAFileWrittenElsewhere) {
  TempFolder dir;
  std::string const file = dir.path + "/in.wav";
  auto const r = Python(
      "import wave\n"
      "w=wave.open('" +
      file +
      "','wb')\n"
      "w.setnchannels(2);w.setsampwidth(3);w.setframerate(48000)\n"
      "w.writeframes(b''.join((i*100).to_bytes(3,'little',signed=True)+(-i).to_bytes(3,'little',"
      "signed=True) for i in range(50)))\n"
      "w.close()\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::string error;
  auto source = sim::t31::MakeSource("wav:" + file, 48000, nullptr, &error);
  ASSERT_TRUE(source) << error;
  // Ten samples more than the file's 50 frames, so that the fill runs past the end.
  int32_t left[60], right[60];
  source->Fill(0, 0, left, 60);
  source->Fill(3, 0, right, 60);  // input 3 plays file channel 3 mod 2
  // The left channel climbs by 100 and the right one falls by 1, so swapped channels or a lost
  // sign would show at once.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(left[i], i * 100);
    EXPECT_EQ(right[i], -i);
  }
  EXPECT_EQ(left[55], 0);  // silence behind the end
}

TEST(SimT31Install, BoardsAreRegisteredOnceAndRemoved) {
  sim::t31::BoardConfig config;
  config.boards = 2;
  ASSERT_EQ(sim::t31::InstallBoards(config), B_OK);
  auto& reg = platform::DeviceRegistry::Get();
  EXPECT_TRUE(reg.IsRegistered("/dev/misc/morvu/t31/1"));
  EXPECT_TRUE(reg.IsRegistered("/dev/misc/morvu/t31/2"));
  // A second install is refused while the first one stands, even with the same configuration.
  EXPECT_EQ(sim::t31::InstallBoards(config), B_FILE_EXISTS);
  // Both boards work on one cluster store. Boards are indexed from 0 here, while the device paths
  // count from 1.
  EXPECT_EQ(sim::t31::InstalledBoard(0)->Store(), sim::t31::InstalledBoard(1)->Store());
  // Uninstalling must clear the registry and the board table alike; it also leaves nothing behind
  // for a test that runs later in this process.
  sim::t31::UninstallBoards();
  EXPECT_FALSE(reg.IsRegistered("/dev/misc/morvu/t31/1"));
  EXPECT_EQ(sim::t31::InstalledBoard(1), nullptr);
}

// The cluster store on a disk: samples leave as the disk's bytes (three or
// two little-endian bytes, or four big-endian), a cluster's unused end is
// zero even where the store wrote a longer cluster before, and what the
// disk holds reads back sign-extended, also once the cache has turned over.
TEST(SimT31ClusterStore, ClustersReachTheDiskInItsSampleFormatAndReadBack) {
  std::map<uint32_t, std::vector<uint8_t>> disk;  // by first sector
  auto bus = [&disk](int, uint8_t const* cdb, bool write, std::vector<uint8_t>& data,
                     std::vector<uint8_t>&) -> uint8_t {
    // In the ten-byte SCSI read and write commands, bytes 2 to 5 hold the block address with the
    // high byte first, so 00 00 00 03 is sector 3.
    uint32_t const lba = uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
    if (write) {
      disk[lba] = data;
    } else {
      // A sector never written reads as zeros in the size the caller asked for, like a blank disk.
      auto it = disk.find(lba);
      if (it == disk.end())
        std::fill(data.begin(), data.end(), 0);
      else
        data = it->second;
    }
    return 0;
  };
  constexpr uint32_t kSectors = 3;  // 1536 bytes: 512 samples of three bytes
  struct Case {
    int bits;
    uint32_t width;
  } const cases[] = {{24, 3}, {16, 2}, {32, 4}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.bits);
    sim::t31::ClusterStore store;
    store.UseDisks(bus);
    // Three sectors a cluster, starting at sector 0: cluster 2 begins at sector 6.
    store.SetGeometry(0, kSectors, 0);
    store.SetSampleBits(c.bits);
    disk.clear();
    // The same 1536 bytes hold 512, 768 or 384 samples at three, two or four bytes each.
    uint32_t const capacity = kSectors * 512 / c.width;
    std::vector<int32_t> samples(capacity);
    // The product wraps in 32 bits, the shift keeps its upper 24, and the subtraction centres them
    // on zero, so both signs occur. Sample 0 is -8388608.
    for (uint32_t i = 0; i < capacity; ++i)
      samples[i] = static_cast<int32_t>((i * 0x9E3779B1u) >> 8) - 0x800000 + (i & 1);
    // A full cluster, then a shorter one of an odd count into fresh
    // clusters, which may reuse the first one's memory.
    uint32_t const shorter = capacity / 2 - 1;
    ASSERT_TRUE(store.Write(1, 0, samples.data(), capacity));
    // Twice as many clusters as the cache holds, so slots must be given up and used again. Their
    // data starts one sample later than cluster 1's, so bytes left from that cluster do not match
    // by chance.
    for (uint32_t id = 2; id < 2 + 2 * sim::t31::ClusterStore::kCachedClusters; ++id)
      ASSERT_TRUE(store.Write(id, 0, samples.data() + 1, shorter));
    for (uint32_t id : {1u, 2u, 2u + 2 * uint32_t(sim::t31::ClusterStore::kCachedClusters) - 1}) {
      std::vector<uint8_t> const& bytes = disk[id * kSectors];
      // Indexing the map yields an empty vector for a cluster that never reached the disk, and
      // this size check catches it. A short cluster is still written at full length.
      ASSERT_EQ(bytes.size(), kSectors * 512);
      uint32_t const n = id == 1 ? capacity : shorter;
      int32_t const* from = samples.data() + (id == 1 ? 0 : 1);
      for (uint32_t i = 0; i < n; ++i) {
        auto const v = static_cast<uint32_t>(from[i]);
        uint8_t const* b = &bytes[i * c.width];
        uint32_t got = 0, want = 0;
        if (c.width == 3) {
          got = b[0] | b[1] << 8 | b[2] << 16;
          want = v & 0xFFFFFF;
        } else if (c.width == 2) {
          got = b[0] | b[1] << 8;
          // Two-byte disks keep the upper 16 of 24 bits: 0x123456 is stored as 0x1234, in the
          // bytes 34 12.
          want = (v >> 8) & 0xFFFF;
        } else {
          got = uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
          want = v;
        }
        ASSERT_EQ(got, want) << "cluster " << id << " sample " << i;
      }
      // For three-byte samples the short clusters hold 255, so bytes 765 to 1535 must be zero.
      for (size_t i = n * c.width; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << "cluster " << id << " byte " << i;
    }
    // Read back from the disk, every cluster, so that the cache turns over
    // and reads land in memory that held other clusters.
    auto expected = [&](int32_t v) {
      // Shifting up by 8 and back down copies bit 23 into the top byte. For two-byte samples the
      // mask also drops what the disk never held: 0x123456 comes back as 0x123400.
      auto const u = static_cast<uint32_t>(v);
      return c.width == 3   ? static_cast<int32_t>(u << 8) >> 8
             : c.width == 2 ? static_cast<int32_t>(u << 8 & 0xFFFF0000u) >> 8
                            : v;
    };
    std::vector<int32_t> back(capacity);
    store.Read(1, 0, back.data(), capacity);
    for (uint32_t i = 0; i < capacity; ++i) ASSERT_EQ(back[i], expected(samples[i])) << i;
    for (uint32_t id = 2; id < 2 + 2 * sim::t31::ClusterStore::kCachedClusters; ++id) {
      // The whole cluster is read although only its first part was written. The rest must be
      // overwritten with zeros, since the buffer still holds the previous read.
      store.Read(id, 0, back.data(), capacity);
      for (uint32_t i = 0; i < capacity; ++i)
        ASSERT_EQ(back[i], i < shorter ? expected(samples[i + 1]) : 0) << id << " " << i;
    }
    // After all these writes and reads the cache must still be within its limit.
    EXPECT_LE(store.CachedClusters(), sim::t31::ClusterStore::kCachedClusters);
  }
}

// The record mirror: a cluster written to the source disk lands on the same
// sectors of the destination disk too (at the source's geometry, which the
// destination never had set); other disks are not copied, and a mirror
// switched off copies nothing more.
TEST(SimT31ClusterStore, TheMirrorCopiesTheSourceDisksClustersOnly) {
  std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> disks;  // (device, first sector)
  auto bus = [&disks](int device, uint8_t const* cdb, bool write, std::vector<uint8_t>& data,
                      std::vector<uint8_t>&) -> uint8_t {
    uint32_t const lba = uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
    if (write) disks[{device, lba}] = data;
    return 0;
  };
  sim::t31::ClusterStore store;
  store.UseDisks(bus);
  store.SetGeometry(0, 3, 96);
  // Disk 2 starts at sector 0 and disk 0 at 96, so the same cluster number lands on different
  // sectors and a mix-up of geometries would show.
  store.SetGeometry(2, 3, 0);
  store.SetSampleBits(24);
  std::vector<int32_t> samples(512);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i * 977 + 5);
  // The disk number sits above bit 28 and the cluster below it, so cluster 7 of disk 2 is
  // 0x20000007.
  auto id = [](uint32_t disk, uint32_t cluster) { return disk << 28 | cluster; };

  store.SetMirror(0, 1);
  ASSERT_TRUE(store.Write(id(0, 7), 0, samples.data(), samples.size()));
  ASSERT_TRUE(store.Write(id(2, 7), 0, samples.data(), samples.size()));
  // Cluster 7 lies at 96 + 21 = 117, on the source and on its mirror.
  uint32_t const at = 96 + 7 * 3;
  // count does not insert, unlike indexing the map, which would add empty entries and spoil the
  // size check further down.
  ASSERT_EQ(disks.count(std::make_pair(0, at)), 1u);
  ASSERT_EQ(disks.count(std::make_pair(1, at)), 1u) << "not mirrored";
  std::vector<uint8_t> const& master = disks[std::make_pair(0, at)];
  std::vector<uint8_t> const& copy = disks[std::make_pair(1, at)];
  EXPECT_EQ(copy, master) << "the mirror's copy differs";
  EXPECT_EQ(disks.count(std::make_pair(1, 7 * 3)), 0u) << "disk 2's cluster went to the mirror";
  // Exactly three writes: sector 117 on disks 0 and 1, and sector 21 on disk 2.
  EXPECT_EQ(disks.size(), 3u);

  // A source of -1 switches the mirror off; cluster 8 would otherwise appear at sector 120 of disk
  // 1.
  store.SetMirror(-1, -1);
  ASSERT_TRUE(store.Write(id(0, 8), 0, samples.data(), samples.size()));
  EXPECT_EQ(disks.count(std::make_pair(1, 96 + 8 * 3)), 0u) << "mirrored after it was switched off";
}

}  // namespace sim_t31_test
