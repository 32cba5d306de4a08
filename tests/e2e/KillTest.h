// A test that kills the recorder in the middle of a job, on a machine root
// of its own that stays for a look after a failure: the take saved before
// the job, and the check that it came through the kill as it was.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"

namespace e2e {

class KillTest : public MachineRootTest {
 protected:
  explicit KillTest(char const* tag, std::string ini = {})
      : MachineRootTest(tag, std::move(ini), true) {}

  // Every wave file of the audio folder, read back through mtools.
  std::map<std::string, Take> Takes() { return ReadTakes(Image(), machine.Path("copied.wav")); }
  // A file of the audio volume, copied out with mtools.
  std::string Extract(std::string const& file) {
    return VolumeFile(Image(), file, machine.Path("extracted.bin"));
  }

  // A take on tracks first to last from zero until the counter shows
  // atLeast seconds, saved by quitting: its files (one a track) and the
  // project file it went into.
  void SaveATake(int first, int last, int atLeast, Clock::duration bound,
                 std::map<std::string, Take>* takes, std::string* project) {
    {
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
      ASSERT_TRUE(s.TakeFromZero(first, last, atLeast, bound));
      ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    }
    *takes = Takes();
    ASSERT_EQ(takes->size(), static_cast<size_t>(last - first + 1)) << ListVolume(Image()).out;
    *project = Extract("PROJECTS/PROJ01.BIN");
    ASSERT_FALSE(project->empty()) << ListVolume(Image()).out;
  }

  // The saved take's project file as it was (`changed` says otherwise),
  // and each of its files still there, whole, on the same blocks.
  void ExpectAsSaved(std::map<std::string, Take> const& takes, std::string const& project,
                     char const* changed) {
    EXPECT_TRUE(Extract("PROJECTS/PROJ01.BIN") == project) << changed;
    std::map<std::string, Take> const after = Takes();
    for (auto const& [name, take] : takes) {
      SCOPED_TRACE(name);
      ASSERT_EQ(after.count(name), 1u) << ListVolume(Image()).out;
      EXPECT_EQ(after.at(name).fault, "");
      EXPECT_EQ(after.at(name).blocks, take.blocks);
    }
  }
};

}  // namespace e2e
