// The track library's resource-fork reader on arbitrary bytes: the input is
// the whole fork. What loads is looked up as the Mac volume does (the
// "STR " and "ddRL" resources, the region list read from its data), edited,
// written back and read again: a fork the writer made must load. A crash, a
// leak or a read outside the fork is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ra2424/volumes/MacResource.h"
#include "file/ra2424/volumes/SD2RegionList.h"
#include "tests/support/StringFork.h"

namespace {
using forktest::StringForkManager;

void* const kHandle = reinterpret_cast<void*>(0x1000);

int Count(MacResourceManager& m) {
  MacResourceTable* t = m.FindResourceTable(kHandle);
  return t ? t->GetNumResources() : 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SD2RegionList direct(data, size);
  (void)direct.GetRecordTime();

  StringForkManager m;
  m.fork.assign(reinterpret_cast<const char*>(data), size);
  m.HOpenResFile("Disk", 16, "Kick.L", 0, kHandle);
  for (int16_t id = 1000; id <= 1002; ++id)
    if (MacResource* r = m.GetResource("STR ", id)) {
      const unsigned char* p = r->GetResourceActualDataPtr();
      uint32_t const n = r->GetResourceDataLength();
      if (p && n) {
        uint32_t len = p[0] < n - 1 ? p[0] : n - 1;
        std::string const text(reinterpret_cast<const char*>(p + 1), len);
        (void)text;
      }
    }
  if (MacResource* r = m.GetResource("ddRL", 1000)) {
    SD2RegionList regions(r->GetResourceActualDataPtr(), r->GetResourceDataLength());
    (void)regions.GetRecordTime();
    m.RemoveResource(r);
  }
  int const loaded = Count(m);
  if (loaded == 0) return 0;
  // An edit, then the whole fork written back.
  auto* b = new unsigned char[6];
  uint32_t const two = 2;
  std::memcpy(b, &two, 4);
  b[4] = 1;
  b[5] = '3';
  bool const added = m.AddResource("Disk", "16:Kick.L", b, "STR ", 1000, "sample-size") != nullptr;
  if (!added) delete[] b;
  int const expected = Count(m);
  m.SetUpdateOnClose(kHandle, "Sd2f", "Sd2a");
  std::string const before = m.fork;
  m.CloseResFile(kHandle, "Kick.L", false);
  if (m.fork == before) return 0;  // not written (a map the format cannot express)

  StringForkManager again;
  again.fork = m.fork;
  again.HOpenResFile("Disk", 16, "Kick.L", 0, kHandle);
  if (Count(again) != expected) std::abort();
  return 0;
}
