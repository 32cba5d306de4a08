// The sample size of audio files is program-wide: a test that records or
// edits 24-bit audio must not leave it to the next test of this program.
#include "file/filelib/FileSystem.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::AtEachTestEnd const restoreSampleFormat([] {
  FileSystem::ByteRatio(2);
  FileSystem::BytesPerCluster(0);
});

}  // namespace
