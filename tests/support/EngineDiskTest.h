// The hardware engine booted on the simulated machine over image disks it
// formats itself, as a first use does, and let go again after each test;
// with mtools to read a disk's first partition as another computer would.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "tests/support/EngineOnMachine.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "platform/exec/CommandRunner.h"
#include "sim/machine/Machine.h"
#include "tests/support/Bytes.h"
#include "tests/support/DiskImage.h"

namespace enginetest {

class EngineDiskTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    saved.Save();
    platform::Clock::Get().SetAutoAdvance(true);
  }
  void TearDown() override {
    if (theQD6 == engine) theQD6 = nullptr;
    delete engine;
    RealQD6B::Quit();
    if (theFileSystem != nullptr) FileSystem::Quit();
    SCSI::Quit();
    sim::Machine::Teardown();
    saved.Restore();
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }

  std::string Image(unsigned id) { return machine.Path("disk" + std::to_string(id) + ".img"); }

  // One card and a disk of diskBytes at each id, each formatted by the
  // engine in this format, then configured (one group a disk, as the ids
  // come) and mounted. Callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Boot(std::initializer_list<unsigned> ids, long long diskBytes, int clusterBytes,
            int metaClusters, int kind) {
    ASSERT_NO_FATAL_FAILURE(Format(ids, diskBytes, clusterBytes, metaClusters, kind, 1));
    engine->ConfigDisks(0);
    ASSERT_EQ(engine->Mount(), 0) << log->Text();
  }
  // The same up to the engine's initialisation: the disks formatted (with
  // or without waveform files), neither configured nor mounted.
  void Format(std::initializer_list<unsigned> ids, long long diskBytes, int clusterBytes,
              int metaClusters, int kind, int withWaveforms) {
    sim::MachineConfig config;
    config.board.cards = 1;
    for (unsigned id : ids)
      config.scsi[id] = {sim::MachineConfig::ScsiTarget::kDisk, Image(id), diskBytes, "", {}};
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    SCSI::Init();
    FileSystem::Init();
    ASSERT_NE(theFileSystem, nullptr);
    ASSERT_EQ(RealQD6B::Init(), 1) << log->Text();
    SCSI::Scan();
    engine = new RealQD6B;
    for (unsigned id : ids)
      ASSERT_EQ(engine->InitDisk(static_cast<int>(id), clusterBytes, metaClusters, kind,
                                 withWaveforms, 0),
                0)
          << log->Text();
    theQD6 = engine;
    engine->Initialize();
  }

  // mtools on the first partition of disk id's image. The clusters the
  // engine keeps reserved for recording stay marked in the table (the next
  // mount frees them), and mtools's table check refuses that mark: the
  // check is skipped.
  platform::RunResult Mtools(unsigned id, std::string const& program,
                             std::vector<std::string> args) {
    args.insert(args.begin(), {program, "-i", testsupport::MtoolsImage(Image(id))});
    testsupport::ToolOptions options;
    options.environment = testsupport::CleanFatToolsEnvironment();
    options.environment.emplace_back("MTOOLS_SKIP_CHECK", "1");
    options.deadlineMicros = 60'000'000;
    return testsupport::RunCaptured(args, options);
  }
  static std::string HostFile(std::string const& path) { return testsupport::ReadAll(path); }

  RealQD6B* engine = nullptr;

 private:
  SavedStorage saved;
};

}  // namespace enginetest
