// The archiver's WAV and Broadcast-WAV chunk reader on arbitrary bytes: the
// input is a file of the archive folder, checked as the import dialogs
// check one and then added to the import file list and taken out again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "engine/QD6.h"
#include "fuzz/FuzzSupport.h"

namespace {

ArchiverTask& TheArchiver() {
  static ArchiverTask* archiver = [] {
    fuzzsupport::Volume();  // the machine root, the volume manager and the log
    RTXEvent::Init();
    RTXQueue::Init();
    RTXTask::Init();
    QD6::Create();
    auto* a = new ArchiverTask;
    a->Device(FileSystem::kNumSCSI + 2);
    a->ArchiveFolderPath("/boot");
    return a;
  }();
  return *archiver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  ArchiverTask& archiver = TheArchiver();
  std::string const file = std::string(std::getenv("MORVU_BOOT")) + "/in.wav";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  char name[] = "in.wav";
  CImportFileData info;
  archiver.CheckFile(name, &info, 0, 0, 2, false);
  // The targets the recorder imports at, from the input's first byte.
  int const rate = size > 0 && (data[0] & 1) != 0 ? 96000 : 48000;
  int const bits = size > 0 && (data[0] & 2) != 0 ? 24 : 16;
  int track = -1;
  archiver.AddFile(name, &track, rate, bits, 2);
  archiver.DelFile(nullptr, 1);
  archiver.MessageReset();
  return 0;
}
