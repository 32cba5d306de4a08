// A test on a FAT image at a SCSI id with the runtime's tasks running
// (events, queues and tasks), started after the image's set-up and ended
// before it.
#pragma once

#include <memory>

#include "tests/support/ArchiverFixture.h"
#include "tests/support/FatFixture.h"

namespace archivertest {

class FatTasksTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    FatTest::SetUp();
    runtime = std::make_unique<RuntimeTasks>();
  }
  void TearDown() override {
    runtime.reset();
    FatTest::TearDown();
  }

  std::unique_ptr<RuntimeTasks> runtime;
};

}  // namespace archivertest
