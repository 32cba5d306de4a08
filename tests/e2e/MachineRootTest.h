// A test of one recorder on a machine root of its own: made before each
// test, with the machine.ini the test names (none when it is empty: the
// test writes its own), and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/Recorder.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {

class MachineRootTest : public ::testing::Test {
 protected:
  // keepFailed: a failed test's root may stay for a look (TempMachineRoot::Keep).
  explicit MachineRootTest(char const* tag, std::string ini = {}, bool keepFailed = false)
      : tag_(tag), ini_(std::move(ini)), keepFailed_(keepFailed) {}
  void SetUp() override {
    ASSERT_TRUE(machine.Make(tag_));
    if (!ini_.empty()) WriteIni(ini_);
  }
  void TearDown() override {
    if (keepFailed_ && HasFailure()) machine.Keep();
    machine.Remove();
  }
  void WriteIni(std::string const& ini) const {
    machine.WriteFile("home/config/settings/machine.ini", ini);
  }
  // The default machine with this audio input and output.
  void Machine(std::string const& input, std::string const& output) const {
    WriteIni(MachineIni(input, output));
  }
  // With `input` as the audio input, tracks first..last recorded from zero
  // for `length` seconds, then quit; *log: what the recorder logged.
  void RecordFromZero(std::string const& input, int first, int last, int length,
                      std::string* log = nullptr) const {
    Machine(input, "null");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Take(first, last, length, std::chrono::seconds(length + 10)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    if (log != nullptr) *log = s.program.Output();
  }
  // The project played from zero for `length` seconds into out.wav, then quit.
  void PlayFromZero(int length) const {
    Machine("silence", "wav:out.wav");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.PlayFromZero(length, std::chrono::seconds(length + 10)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::string Image() const { return machine.Path("disks/audio0.img"); }
  // The image of the audio disk at SCSI id `id`.
  std::string Image(int id) const {
    return machine.Path("disks/audio" + std::to_string(id) + ".img");
  }

  testsupport::TempMachineRoot machine;

 private:
  char const* tag_;
  std::string ini_;
  bool keepFailed_;
};

}  // namespace e2e
