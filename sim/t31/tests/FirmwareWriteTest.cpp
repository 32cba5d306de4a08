// The firmware images are written whole or not at all: a reader never finds
// a short image while they are rewritten, and a writer killed anywhere
// leaves only whole ones (a start keeps an image that is there).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/t31/Firmware.h"
#include "tests/support/TempMachineRoot.h"

namespace firmware_write_test {

namespace {

bool ReadAll(std::string const& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

TEST(FirmwareWrite, AWriterKilledAnywhereLeavesOnlyWholeImages) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("firmware"));
  std::string const folder = machine.Path("drivers");
  std::vector<uint8_t> const dsp = sim::t31::DspImage(sim::t31::DspProgram::Standard, 256);
  std::vector<uint8_t> const kelchip = sim::t31::KelchipImage(sim::t31::KelchipProgram::Standard);
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove_all(folder);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;)
        if (!sim::t31::WriteFirmwareImages(folder, false)) _exit(3);
    }
    // Read (never write) while it writes, then kill it wherever it is.
    int whole = 0, broken = 0;
    std::vector<uint8_t> data;
    for (int tries = 0; tries < 200000 && whole < 2000; ++tries) {
      if (ReadAll(folder + "/t31.bin", &data)) (data == dsp ? whole : broken)++;
      if (ReadAll(folder + "/kelchip.bin", &data)) (data == kelchip ? whole : broken)++;
    }
    EXPECT_GE(whole, 2000) << "the writer did not get going";
    EXPECT_EQ(broken, 0) << "a reader found a short image";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed";
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
      std::string const name = entry.path().filename();
      if (name == "t31.bin") {
        ASSERT_TRUE(ReadAll(entry.path(), &data));
        EXPECT_EQ(data, dsp);
      } else if (name == "kelchip.bin") {
        ASSERT_TRUE(ReadAll(entry.path(), &data));
        EXPECT_EQ(data, kelchip);
      }
    }
  }
  machine.Remove();
}

}  // namespace

}  // namespace firmware_write_test
